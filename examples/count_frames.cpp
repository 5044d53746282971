// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Counts a camera's frames: prints the frame rate and the skipped frames once a second for N
// seconds, then saves the last picture as last.bmp.
//   count_frames [CAMERA [SECONDS]]   (CAMERA: a name or #n; default #1 for 5 seconds)
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include <tarnelo/frames/video_image.h>
#include <tarnelo/platform/vcl/application.h>
#include <tarnelo/platform/vcl/bitmap.h>

int main(int argc, char** argv) {
  const String camera = fromUtf8(argc > 1 ? argv[1] : "#1");
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  TApplication application(argc, argv);
  application.Initialize();

  TVideoImage video;
  if (video.VideoStart(camera) != 0) {
    std::fprintf(stderr, "count_frames: cannot start %s\n", toUtf8(camera).c_str());
    return 1;
  }
  long frames = 0;
  TBitmap last;
  video.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    ++frames;
    video.GetBitmap(&last);  // decodes the newest frame into a 24-bit bitmap
  });

  int elapsed = 0;
  long framesBefore = 0;
  QTimer everySecond;
  QObject::connect(&everySecond, &QTimer::timeout, [&] {
    // The frames counted this second; the library's own rate needs two 30-frame marks.
    std::printf("%d s: %ld frames per second, %d skipped, %ld frames in all (library: %.1f)\n",
                ++elapsed, frames - framesBefore, video.FramesSkipped(), frames,
                video.FramesPerSecond());
    std::fflush(stdout);
    framesBefore = frames;
    if (elapsed == seconds) application.Terminate();
  });
  everySecond.start(1000);
  application.Run();

  video.VideoStop();
  last.SaveToFile(u"last.bmp");
  std::printf("saved last.bmp, %d x %d\n", last.Width(), last.Height());
  return frames > 0 ? 0 : 1;
}
