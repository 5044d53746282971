// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Start/stop stress of the video image object with the virtual camera sending 1920 x 1080 (and
// smaller) frames as fast as they are taken: random pauses, resolution and format switches and
// idle stretches between the cycles. A watchdog ends the process when no cycle completes for
// 10 seconds, so a hang fails the run instead of waiting for the test's timeout.
//
// TARNELO_STRESS_CYCLES sets the number of cycles (default 1000) and TARNELO_STRESS_SECONDS
// the time after which the test stops early (default 20, for the test command; 0 for none).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "frames/video_image.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/qt_wait.h"

namespace {

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Every thread's stack, printed by gdb where it is installed, so that a hang says where it
// hangs: the process lets its own children trace it. The test's own thread comes first, so a
// shortened log still shows it.
void printThreadStacks() {
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string(getpid()) +
                              " -batch -nx -ex 'thread 1' -ex bt -ex 'thread apply all bt' 1>&2";
  std::fflush(stderr);
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "watchdog: no stacks (gdb)\n");
}

// Aborts the process when `progress()` has not been called for `limit`, printing every
// thread's stack first.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : limit_(limit), last_(Clock::now()), thread_([this] { run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void progress(int cycle) {
    std::lock_guard lock(mutex_);
    last_ = Clock::now();
    cycle_ = cycle;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void run() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      wake_.wait_for(lock, std::chrono::milliseconds(500));
      if (!done_ && Clock::now() - last_ > limit_) {
        std::fprintf(stderr, "watchdog: no cycle completed for %lld s after cycle %d\n",
                     static_cast<long long>(limit_.count()), cycle_);
        printThreadStacks();
        std::abort();
      }
    }
  }
  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  Clock::time_point last_;
  int cycle_ = 0;
  std::thread thread_;
};

TEST(VideoImageStress, StartStopCyclesWithPausesAndFormatSwitchesAtFullRate) {
  VirtualCameraConfig camera;
  camera.codes = {kYuy2, kMjpg, kRgb24, kI420, kYv12};
  camera.sizes = {{1920, 1080}, {640, 480}, {320, 240}};
  camera.framesPerSecond = 0;  // unthrottled
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera});

  const int cycles = envInt("TARNELO_STRESS_CYCLES", 1000);
  const int seconds = envInt("TARNELO_STRESS_SECONDS", 20);
  std::mt19937 random(20261215);
  TVideoImage image;
  int frames = 0;
  int pictures = 0;
  TBitmap picture;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    ++frames;
    if (frames % 8 == 0) {
      image.GetBitmap(&picture);
      ++pictures;
    }
  });
  Watchdog watchdog(std::chrono::seconds(10));
  QElapsedTimer elapsed;
  elapsed.start();
  int done = 0;
  for (; done < cycles && (seconds == 0 || elapsed.elapsed() < seconds * 1000LL); ++done) {
    ASSERT_EQ(image.VideoStart(u"#1"), 0) << "cycle " << done;
    const int before = frames;
    ASSERT_TRUE(processEventsUntil([&] { return frames > before; }, 8000)) << "cycle " << done;
    switch (random() % 4) {
      case 0:
        image.VideoPause();
        processEventsUntil([] { return false; }, int(random() % 20));
        image.VideoResume();
        break;
      case 1: {
        TStringList sizes;
        image.GetListOfSupportedVideoSizes(&sizes);
        if (sizes.Count() > 0) image.SetResolutionByIndex(std::int32_t(random() % sizes.Count()));
        break;
      }
      case 2:
        image.VideoStart(u"#1");  // a restart while running
        break;
      default:
        break;
    }
    processEventsUntil([] { return false; }, int(random() % 30));
    image.VideoStop();
    EXPECT_FALSE(image.VideoRunning());
    watchdog.progress(done);
  }
  std::printf("stress: %d start/stop cycles, %d frames, %d pictures in %.1f s\n", done, frames,
              pictures, elapsed.elapsed() / 1000.0);
  EXPECT_GT(done, 0);
  EXPECT_GT(pictures, 0);
}

}  // namespace
