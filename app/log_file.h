// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// LogFile: a text file named by an environment variable, into which the viewer writes figures
// for measuring scripts.
#pragma once

#include <cstdio>
#include <memory>

// Opens the file the environment variable names (appending to it, or emptying it first); with
// the variable unset or empty, or a file that cannot be opened, nothing is written and the
// viewer runs as it would without it. Every line is flushed at once, so that a reader sees it
// and the program can be stopped at any moment. Thread-bound: the thread that writes.
class LogFile {
 public:
  enum class Mode { kAppend, kEmpty };
  LogFile(const char* variable, Mode mode);

  explicit operator bool() const { return file_ != nullptr; }
  // One line in printf's format, without its newline.
  void writeLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};
