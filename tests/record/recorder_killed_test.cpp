// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A recording whose program is killed (SIGKILL) keeps every frame up to about the last second,
// in a file FFmpeg reads: Matroska in flushed clusters, MP4 in fragments.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "tests/record/movie_file.h"

namespace {

// Runs the recording program on `file` until it has handed `frames` frames to its recorder,
// then kills it; the number of frames it had handed.
int recordAndKill(const std::string& file, const char* code, int frames) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* program = RECORD_UNTIL_KILLED;
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(file.c_str()),
                        const_cast<char*>(code), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  std::FILE* lines = fdopen(out[0], "r");
  int handed = 0;
  char line[32];
  while (handed < frames && std::fgets(line, sizeof line, lines))
    handed = std::atoi(line);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  std::fclose(lines);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return handed;
}

TEST(RecorderKilledTest, AKilledRecordingKeepsItsFramesUpToAboutTheLastSecond) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {{"killed.mkv", "mjpg"}, {"killed.mp4", "yuy2"}};
  constexpr int kHanded = 120;  // four seconds
  // A second of frames in the open cluster or fragment, up to half a second in the recorder's
  // queue on a busy machine.
  constexpr int kMayLose = 45;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const std::string file = dir.filePath(c.name).toStdString();
    ASSERT_EQ(recordAndKill(file, c.code, kHanded), kHanded);

    const Movie movie = readMovie(file);
    const int kept = int(movie.packets.size());
    EXPECT_GE(kept, kHanded - kMayLose);
    EXPECT_LE(kept, kHanded);
    const record::FrameFormat format{c.code[0] == 'm' ? record::kMjpg : record::kYuy2, 320, 240};
    if (format.fourCC == record::kMjpg) {
      for (int i = 0; i < kept; ++i)
        EXPECT_TRUE(movie.packets[i].bytes == testFrame(format, std::uint64_t(i))) << i;
    } else {
      ASSERT_EQ(int(movie.pictures.size()), kept);
      for (int i = 0; i < kept; ++i) {
        const MoviePicture want = testPicture(320, 240, std::uint64_t(i));
        EXPECT_GE(psnr(want.y, movie.pictures[i].y), 40.0) << i;
      }
    }
  }
}

}  // namespace
