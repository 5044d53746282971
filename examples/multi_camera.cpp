// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Shows four cameras at once in one process: opens four video image objects at 1920 x 1080
// Motion-JPEG, decodes every frame of each, and prints each camera's frames, frame rate and
// skipped frames and the process's processor share, every ten seconds and at the end.
//   multi_camera [SECONDS [CAMERA...]]   (default 60 s, cameras #1 to #4)
// With the virtual camera: TARNELO_VIRTUAL_CAMERA=4 multi_camera 60
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <tarnelo/frames/video_image.h>
#include <tarnelo/platform/vcl/application.h>
#include <tarnelo/platform/vcl/bitmap.h>
#include <tarnelo/platform/vcl/string_list.h>

namespace {

constexpr char16_t kWantedFormat[] = u"1920*1080  (MJPG)";

double seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Camera {
  String name;
  TVideoImage video;
  TBitmap picture;
  long frames = 0;
  int skippedBefore = 0;  // skipped while the other cameras were started
};

// Switches a running camera to 1920 x 1080 Motion-JPEG when it is not there already.
bool chooseFormat(Camera& camera) {
  if (camera.video.FourCC() == MAKEFOURCC('M', 'J', 'P', 'G') &&
      camera.video.VideoWidth() == 1920 && camera.video.VideoHeight() == 1080)
    return true;
  TStringList sizes;
  camera.video.GetListOfSupportedVideoSizes(&sizes);
  for (int i = 0; i < sizes.Count(); ++i)
    if (sizes[i] == kWantedFormat) {
      camera.video.SetResolutionByIndex(i);
      return camera.video.VideoWidth() == 1920;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int duration = argc > 1 ? std::atoi(argv[1]) : 60;
  std::vector<String> names;
  for (int i = 2; i < argc; ++i)
    names.push_back(fromUtf8(argv[i]));
  if (names.empty()) names = {u"#1", u"#2", u"#3", u"#4"};
  TApplication application(argc, argv);
  application.Initialize();

  std::vector<std::unique_ptr<Camera>> cameras;
  for (const String& name : names) {
    auto camera = std::make_unique<Camera>();
    camera->name = name;
    if (camera->video.VideoStart(name) != 0) {
      std::fprintf(stderr, "multi_camera: cannot start %s: %s\n", toUtf8(name).c_str(),
                   toUtf8(camera->video.LastFailure().Message).c_str());
      return 1;
    }
    if (!chooseFormat(*camera))
      std::fprintf(stderr, "multi_camera: %s has no 1920 x 1080 Motion-JPEG; it runs as it is\n",
                   toUtf8(name).c_str());
    Camera* c = camera.get();
    c->video.SetOnNewVideoFrame([c](TObject*, std::int32_t, std::int32_t, void*) {
      ++c->frames;
      c->video.GetBitmap(&c->picture);  // decodes the newest frame, as a viewer would
    });
    cameras.push_back(std::move(camera));
  }

  // Counted from here, once every camera runs: frames a camera sent while the next ones were
  // started found no idle moment of the event loop and were skipped; they do not count.
  for (auto& c : cameras) {
    c->frames = 0;
    c->skippedBefore = c->video.FramesSkipped();
  }
  const double wall0 = seconds(CLOCK_MONOTONIC);
  const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
  auto report = [&](const char* when) {
    const double wall = seconds(CLOCK_MONOTONIC) - wall0;
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    std::printf("%s %.0f s: processor %.1f %% of one core\n", when, wall, 100 * cpu / wall);
    for (auto& c : cameras) {
      const int skipped = c->video.FramesSkipped() - c->skippedBefore;
      const long delivered = c->frames + skipped;
      std::printf("  %s: %d x %d, %ld frames, %.1f frames per second, %d skipped (%.2f %%)\n",
                  toUtf8(c->name).c_str(), c->video.VideoWidth(), c->video.VideoHeight(), c->frames,
                  double(c->frames) / wall, skipped,
                  delivered > 0 ? 100.0 * skipped / double(delivered) : 0.0);
    }
    std::fflush(stdout);
  };

  int elapsed = 0;
  QTimer everySecond;
  QObject::connect(&everySecond, &QTimer::timeout, [&] {
    ++elapsed;
    if (elapsed == duration) {
      application.Terminate();
    } else if (elapsed % 10 == 0) {
      report("after");
    }
  });
  everySecond.start(1000);
  application.Run();
  report("total");

  bool allRan = true;
  for (auto& c : cameras) {
    c->video.VideoStop();
    allRan = allRan && c->frames > 0;
  }
  return allRan ? 0 : 1;
}
