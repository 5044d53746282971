// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// LogFile: opened from the environment, written a line at a time.
#include "app/log_file.h"

#include <cstdarg>
#include <cstdlib>

LogFile::LogFile(const char* variable, Mode mode) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return;
  file_.reset(std::fopen(path, mode == Mode::kAppend ? "a" : "w"));
}

void LogFile::writeLine(const char* format, ...) {
  if (!file_) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file_.get(), format, arguments);
  va_end(arguments);
  std::fputc('\n', file_.get());
  std::fflush(file_.get());
}
