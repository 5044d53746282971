// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Where exceptions raised by window procedures go: nothing unwinds through the event loop.
#pragma once

#include <exception>
#include <functional>

// Installed by the application object; without one the error is written to stderr.
void setWindowProcExceptionHandler(std::function<void(std::exception_ptr)> handler);
void reportWindowProcException(std::exception_ptr error);
