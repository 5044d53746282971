// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The handler for exceptions that leave a window procedure.
#include "platform/win/window_proc_errors.h"

#include <cstdio>
#include <mutex>

namespace {
// Keeps one process-wide handler for exceptions caught around window procedures and gives it each
// reported one, falling back to stderr; the mutex lets installing and reporting happen on
// different threads.
std::mutex gMutex;
std::function<void(std::exception_ptr)> gHandler;
}  // namespace

void setWindowProcExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard lock(gMutex);
  gHandler = std::move(handler);
}

void reportWindowProcException(std::exception_ptr error) {
  std::function<void(std::exception_ptr)> handler;
  {
    // Copied under the lock but called outside it, so a handler that installs another does not
    // deadlock on gMutex.
    std::lock_guard lock(gMutex);
    handler = gHandler;
  }
  if (handler) {
    handler(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnelo: unhandled error in a window procedure: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tarnelo: unhandled error in a window procedure\n");
  }
}
