// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Long capture soak: the video image object captures 1920 x 1080 from the virtual camera in
// each of five formats, with a new-frame handler that fetches every picture. It samples the
// resident memory every second, reads the frame number from the picture's top and bottom rows
// (torn frames and frames going back), and blocks the user-interface thread for 2 s in the
// middle of each format to show FramesSkipped stepping then and only then. One line per
// format with its figures, ending PASS or FAIL; exits non-zero when one failed.
//
// Usage: long_capture_soak [SECONDS_PER_FORMAT] (default 120; the memory is judged after the
// first 30 s of each format, so give at least 40).
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/application.h"
#include "tests/support/qt_wait.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSettleSeconds = 30;
// Memory is flat when it grows by no more than this after the settling time.
constexpr double kFlatMegabytes = 8.0;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The frame number of the picture in a bitmap, read from its top and bottom counter rows;
// nullopt for a torn picture.
std::optional<std::uint32_t> frameNumber(TBitmap& bmp, std::vector<std::uint8_t>& rgb) {
  const int w = bmp.Width();
  const int h = bmp.Height();
  if (w < 32 || h < 2 * kCounterRows) return std::nullopt;
  rgb.assign(std::size_t(w) * h * 3, 0);
  for (int y : {kCounterRows / 2, h - kCounterRows / 2}) {
    const auto* src = static_cast<const std::uint8_t*>(bmp.ScanLine(y));
    std::uint8_t* dst = rgb.data() + std::size_t(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return readRgbFrameCounter(w, h, rgb.data());
}

struct Figures {
  long frames = 0;
  long torn = 0;
  long backwards = 0;
  double rssFirst = 0, rssSettled = 0, rssLast = 0, rssLargest = 0;
  int skippedBeforeBlock = 0, skippedAfterBlock = 0, skippedAtEnd = 0;
};

Figures runFormat(DWORD code, int seconds) {
  VirtualCameraConfig camera;
  camera.codes = {code};
  camera.sizes = {{kWidth, kHeight}};
  camera.framesPerSecond = 30;
  // Motion-JPEG frames too carry their own frame number (not a cycle of pictures).
  camera.encodeEveryFrame = true;
  ScopedVirtualCameras cameras({camera});

  Figures f;
  TVideoImage image;
  TBitmap picture;
  std::vector<std::uint8_t> rgb;
  std::optional<std::uint32_t> previous;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    image.GetBitmap(&picture);
    ++f.frames;
    const std::optional<std::uint32_t> n = frameNumber(picture, rgb);
    if (!n) {
      ++f.torn;
      return;
    }
    if (previous && *n < *previous) ++f.backwards;
    previous = n;
  });
  if (image.VideoStart(u"#1") != 0) {
    std::printf("long run %s: the capture did not start\n",
                formatCodeName(makeVideoFormat(code, kWidth, kHeight, 0)).c_str());
    f.torn = -1;
    return f;
  }
  bool blocked = false;
  for (int second = 1; second <= seconds; ++second) {
    processEventsUntil([] { return false; }, 1000);
    const double rss = residentMegabytes();
    if (second == 1) f.rssFirst = rss;
    if (second == kSettleSeconds) f.rssSettled = rss;
    if (second >= kSettleSeconds) f.rssLargest = std::max(f.rssLargest, rss);
    f.rssLast = rss;
    if (!blocked && second >= seconds / 2) {
      // The user-interface thread stops handling anything for 2 s.
      f.skippedBeforeBlock = image.FramesSkipped();
      std::this_thread::sleep_for(std::chrono::seconds(2));
      processEventsUntil([] { return false; }, 200);
      f.skippedAfterBlock = image.FramesSkipped();
      blocked = true;
    }
  }
  f.skippedAtEnd = image.FramesSkipped();
  image.VideoStop();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
  seconds = std::max(seconds, kSettleSeconds + 10);
  qputenv("TARNELO_VIRTUAL_CAMERA", "1");
  TApplication app(argc, argv);
  app.Initialize();
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});

  int failed = 0;
  for (DWORD code : {kYuy2, kMjpg, kRgb24, kI420, kYv12}) {
    const Figures f = runFormat(code, seconds);
    const bool flat = f.rssLargest - f.rssSettled <= kFlatMegabytes;
    const int during = f.skippedAfterBlock - f.skippedBeforeBlock;
    const int outside = f.skippedBeforeBlock + (f.skippedAtEnd - f.skippedAfterBlock);
    const bool ok =
        f.torn == 0 && f.backwards == 0 && flat && during > 0 && outside == 0 && f.frames > 0;
    std::printf(
        "long run %s %dx%d, %d s: %ld frames, %ld torn, %ld going back; RSS first %.1f MB, "
        "at %d s %.1f MB, last %.1f MB, largest after %d s %.1f MB; FramesSkipped %d -> %d across "
        "the 2 s block, %d outside it: %s\n",
        formatCodeName(makeVideoFormat(code, kWidth, kHeight, 0)).c_str(), kWidth, kHeight, seconds,
        f.frames, f.torn, f.backwards, f.rssFirst, kSettleSeconds, f.rssSettled, f.rssLast,
        kSettleSeconds, f.rssLargest, f.skippedBeforeBlock, f.skippedAfterBlock, outside,
        ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    if (!ok) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
