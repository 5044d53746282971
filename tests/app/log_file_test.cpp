// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The viewer's log files for measuring scripts: the shared writer and the frame log on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/frame_log.h"
#include "app/log_file.h"
#include "tests/support/environment_variable.h"

namespace {

std::filesystem::path logPath() {
  return std::filesystem::temp_directory_path() /
         ("tarnelo-log-file-test-" + std::to_string(getpid()) + ".log");
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What was in the file stays or goes by the mode; each line is there as soon as it is written,
// while the log is still open.
TEST(LogFile, AppendsOrEmptiesAndWritesEachLineThrough) {
  struct Case {
    LogFile::Mode mode;
    const char* after;
  };
  const Case cases[] = {
      {LogFile::Mode::kAppend, "earlier\n12 3\n"},
      {LogFile::Mode::kEmpty, "12 3\n"},
  };
  const std::filesystem::path path = logPath();
  EnvironmentVariable logTo("TARNELO_TEST_LOG", path.c_str());
  for (const Case& c : cases) {
    std::ofstream(path) << "earlier\n";
    LogFile log("TARNELO_TEST_LOG", c.mode);
    ASSERT_TRUE(log);
    log.writeLine("%d %d", 12, 3);
    EXPECT_EQ(contents(path), c.after);
  }
  std::filesystem::remove(path);
}

TEST(LogFile, WritesNothingWithoutTheVariable) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    EnvironmentVariable logTo("TARNELO_TEST_LOG", value);
    LogFile log("TARNELO_TEST_LOG", LogFile::Mode::kEmpty);
    EXPECT_FALSE(log);
    log.writeLine("%s", "nowhere");
  }
}

TEST(FrameLog, WritesTheFiguresOncePerThirtyFramesShown) {
  const std::filesystem::path path = logPath();
  std::filesystem::remove(path);
  EnvironmentVariable logTo("TARNELO_FRAME_LOG", path.c_str());
  FrameLog log;
  for (int frame = 1; frame <= 61; ++frame)
    log.frameShown(29.96, frame / 20);
  EXPECT_EQ(contents(path), "shown 30 fps 30.0 skipped 1\nshown 60 fps 30.0 skipped 3\n");
  std::filesystem::remove(path);
}

}  // namespace
