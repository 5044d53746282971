// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recorder on a video image object's frame tap with the virtual camera: every frame the
// camera sent is in the file, Motion-JPEG byte for byte.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <mutex>

#include "frames/video_image.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "record/frame_tap.h"
#include "record/recorder.h"
#include "tests/record/movie_file.h"
#include "tests/support/qt_wait.h"

namespace {

TEST(RecorderTapTest, EveryFrameTheCameraSentIsInTheFileAsItCame) {
  VirtualCameraConfig camera;
  camera.codes = {kMjpg};
  camera.sizes = {{320, 240}};
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera});
  QTemporaryDir dir;
  const std::filesystem::path file = dir.filePath("camera.mkv").toStdString();

  TVideoImage image;
  ASSERT_EQ(image.VideoStart(u"#1"), 0);
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> sent;  // what the tap saw, copied for the test
  std::vector<std::int64_t> times;
  auto recorder = std::make_unique<record::Recorder>(file, record::Recorder::Options{});
  image.SetFrameTap([&](const TVideoFrame& frame) {
    recorder->push(record::viewOfTapped(frame));
    std::lock_guard lock(mutex);
    sent.emplace_back(frame.Data, frame.Data + frame.Length);
    times.push_back(frame.CaptureTime);
  });
  EXPECT_TRUE(processEventsUntil(
      [&] {
        std::lock_guard lock(mutex);
        return sent.size() >= 45;
      },
      10000));
  image.SetFrameTap(nullptr);
  recorder->finish();
  ASSERT_TRUE(recorder->waitEnded(10000));
  image.VideoStop();
  EXPECT_EQ(recorder->end(), record::RecordingEnd::kFinished);
  EXPECT_EQ(recorder->framesDropped(), 0u);

  const Movie movie = readMovie(file);
  EXPECT_EQ(movie.codec, "mjpeg");
  EXPECT_EQ(movie.width, 320);
  ASSERT_EQ(movie.packets.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_TRUE(movie.packets[i].bytes == sent[i]) << i;
  // Each frame at its capture time; the last lasts as long as the one before it.
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_NEAR(double(movie.packets[i].time), double(times[i] - times[0]), 1000.0) << i;
  const std::int64_t last = times.back() - times.front();
  EXPECT_NEAR(double(movie.duration), double(last + times.back() - times[times.size() - 2]),
              2000.0);
}

}  // namespace
