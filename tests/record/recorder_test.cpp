// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recorder, read back with FFmpeg: Motion-JPEG copied byte for byte, raw formats encoded to
// H.264 close to the camera's picture, each frame at its capture time, the ends of a recording
// (finished, another format, a file that cannot grow) and the frames it drops.
#include "record/recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <thread>

#include "record/movie_writer.h"
#include "tests/record/movie_file.h"

using namespace record;

namespace {

constexpr std::int64_t kStart = 5'000'000'000;  // a capture time far from 0
constexpr std::int64_t kFrame = 33'333;         // 30 frames per second
// Each plane of the H.264 pictures against the camera's: on the test picture (bars and counter
// cells) x264 at CRF 23 gives 44 to 61 dB; 40 dB leaves room for another x264 and is far above
// a picture with swapped chroma, the wrong range or shifted by a frame.
constexpr double kMinimumPsnr = 40.0;

class RecorderTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const char* name) const {
    return std::filesystem::path(dir_.path().toStdString()) / name;
  }
  // Pushes one frame and waits until the worker has taken it, as a camera slower than the
  // recorder would: no frame is dropped for lack of room.
  static void pushPaced(Recorder& recorder, const std::vector<std::uint8_t>& bytes,
                        const FrameFormat& format, std::int64_t time) {
    const std::uint64_t before = recorder.framesWritten() + recorder.framesDropped();
    recorder.push({bytes.data(), bytes.size(), format, time});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder.framesWritten() + recorder.framesDropped() == before &&
           recorder.end() == RecordingEnd::kRunning && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  static void finish(Recorder& recorder) {
    recorder.finish();
    ASSERT_TRUE(recorder.waitEnded(10000));
  }

  QTemporaryDir dir_;
};

TEST_F(RecorderTest, MotionJpegGoesIntoMatroskaByteForByteAtItsCaptureTimes) {
  const FrameFormat format{kMjpg, 320, 240};
  // 30 frames at 30 per second, then the camera slows down to 15 (low light).
  std::vector<std::int64_t> times;
  for (int i = 0; i < 45; ++i)
    times.push_back(kStart + (i <= 30 ? i * kFrame : 30 * kFrame + (i - 30) * 2 * kFrame));
  std::vector<std::vector<std::uint8_t>> frames;
  Recorder recorder(file("mjpeg.mkv"), {});
  for (int i = 0; i < 45; ++i) {
    frames.push_back(testFrame(format, std::uint64_t(i)));
    pushPaced(recorder, frames.back(), format, times[i]);
  }
  finish(recorder);
  EXPECT_EQ(recorder.end(), RecordingEnd::kFinished);
  EXPECT_EQ(recorder.framesWritten(), 45u);
  EXPECT_EQ(recorder.framesDropped(), 0u);
  EXPECT_EQ(recorder.recordedTime(), times.back() - kStart);
  EXPECT_EQ(recorder.bytesWritten(), std::int64_t(std::filesystem::file_size(file("mjpeg.mkv"))));

  const Movie movie = readMovie(file("mjpeg.mkv"));
  EXPECT_EQ(movie.container, "matroska,webm");
  EXPECT_EQ(movie.codec, "mjpeg");
  EXPECT_EQ(movie.width, 320);
  EXPECT_EQ(movie.height, 240);
  EXPECT_FALSE(movie.truncated);
  ASSERT_EQ(movie.packets.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(movie.packets[i].bytes == frames[i]);
    EXPECT_NEAR(double(movie.packets[i].time), double(times[i] - kStart), 1000.0);  // ms ticks
  }
  // The file lasts as long as the camera sent frames: the last one lasts like the one before.
  EXPECT_NEAR(double(movie.duration), double(times.back() - kStart + 2 * kFrame), double(kFrame));
}

TEST_F(RecorderTest, OtherFormatsAreEncodedToH264CloseToTheCamerasPicture) {
  struct Case {
    std::uint32_t code;
    const char* name;
    const char* container;
  };
  const Case cases[] = {
      {kYuy2, "yuy2.mkv", "matroska,webm"},
      {kI420, "i420.mkv", "matroska,webm"},
      {kYv12, "yv12.mkv", "matroska,webm"},
      {kRgb24, "rgb24.mkv", "matroska,webm"},
      {kYuy2, "yuy2.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
      // MP4 takes no Motion-JPEG: it is decoded and encoded.
      {kMjpg, "mjpeg.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
  };
  constexpr int kFrames = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameFormat format{c.code, 320, 240};
    Recorder recorder(file(c.name), {});
    for (int i = 0; i < kFrames; ++i)
      pushPaced(recorder, testFrame(format, std::uint64_t(i)), format, kStart + i * kFrame);
    finish(recorder);
    EXPECT_EQ(recorder.end(), RecordingEnd::kFinished) << recorder.failure();
    EXPECT_EQ(recorder.framesWritten(), std::uint64_t(kFrames));

    const Movie movie = readMovie(file(c.name));
    EXPECT_EQ(movie.container, c.container);
    EXPECT_EQ(movie.codec, "h264");
    EXPECT_EQ(movie.packets.size(), std::size_t(kFrames));
    ASSERT_EQ(movie.pictures.size(), std::size_t(kFrames));
    double worst = 100;
    for (int i = 0; i < kFrames; ++i) {
      const MoviePicture& got = movie.pictures[i];
      ASSERT_EQ(got.width, 320);
      ASSERT_EQ(got.height, 240);
      const MoviePicture want = testPicture(320, 240, std::uint64_t(i));
      worst = std::min({worst, psnr(want.y, got.y), psnr(want.u, got.u), psnr(want.v, got.v)});
    }
    EXPECT_GE(worst, kMinimumPsnr);
    EXPECT_NEAR(double(movie.duration), double(kFrames * kFrame), double(kFrame));
  }
}

TEST_F(RecorderTest, AnotherFormatOrSizeEndsTheRecordingWithAFinishedFile) {
  struct Case {
    const char* name;
    FrameFormat next;
  };
  const Case cases[] = {
      {"size.mkv", {kYuy2, 640, 480}},
      {"format.mkv", {kI420, 320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameFormat format{kYuy2, 320, 240};
    Recorder recorder(file(c.name), {});
    for (int i = 0; i < 10; ++i)
      pushPaced(recorder, testFrame(format, std::uint64_t(i)), format, kStart + i * kFrame);
    pushPaced(recorder, testFrame(c.next, 10), c.next, kStart + 10 * kFrame);
    ASSERT_TRUE(recorder.waitEnded(10000));
    EXPECT_EQ(recorder.end(), RecordingEnd::kFormatChanged);
    pushPaced(recorder, testFrame(format, 11), format, kStart + 11 * kFrame);  // taken no more
    EXPECT_EQ(recorder.framesWritten(), 10u);

    const Movie movie = readMovie(file(c.name));
    EXPECT_FALSE(movie.truncated);
    EXPECT_EQ(movie.pictures.size(), 10u);
    EXPECT_NEAR(double(movie.duration), double(10 * kFrame), double(kFrame));
  }
}

TEST_F(RecorderTest, TwoRecordingsInARowGiveTwoFilesOfTheirOwnFrames) {
  const FrameFormat format{kMjpg, 320, 240};
  const std::pair<const char*, int> recordings[] = {{"first.mkv", 5}, {"second.mkv", 7}};
  std::uint64_t n = 0;
  std::vector<std::vector<std::vector<std::uint8_t>>> sent;
  for (const auto& [name, count] : recordings) {
    Recorder recorder(file(name), {});
    sent.emplace_back();
    for (int i = 0; i < count; ++i, ++n) {
      sent.back().push_back(testFrame(format, n));
      pushPaced(recorder, sent.back().back(), format, kStart + std::int64_t(n) * kFrame);
    }
    finish(recorder);
  }
  for (std::size_t r = 0; r < 2; ++r) {
    const Movie movie = readMovie(file(recordings[r].first));
    ASSERT_EQ(movie.packets.size(), sent[r].size());
    for (std::size_t i = 0; i < sent[r].size(); ++i)
      EXPECT_TRUE(movie.packets[i].bytes == sent[r][i]);
    EXPECT_EQ(movie.packets[0].time, 0);  // each file starts at its own first frame
  }
}

TEST_F(RecorderTest, AFileThatCannotGrowEndsTheRecordingWithItsCauseAndKeepsWhatItHolds) {
  // The process may write files of 1 MiB at most; the signal that would end it is ignored, so
  // the write fails with EFBIG as on a full disk it fails with ENOSPC.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  const FrameFormat format{kMjpg, 320, 240};
  std::vector<std::vector<std::uint8_t>> frames;
  Recorder recorder(file("full.mkv"), {});
  for (int i = 0; i < 300 && recorder.end() == RecordingEnd::kRunning; ++i) {
    frames.push_back(testFrame(format, std::uint64_t(i)));
    pushPaced(recorder, frames.back(), format, kStart + i * kFrame);
  }
  const bool ended = recorder.waitEnded(10000);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  ASSERT_TRUE(ended);
  EXPECT_EQ(recorder.end(), RecordingEnd::kFailed);
  EXPECT_EQ(recorder.failure(), "File too large");
  EXPECT_LT(frames.size(), 300u);

  const Movie movie = readMovie(file("full.mkv"));
  EXPECT_EQ(movie.codec, "mjpeg");
  EXPECT_GE(movie.packets.size(), 30u);  // at least the clusters written whole
  EXPECT_LT(movie.packets.size(), frames.size());
  for (std::size_t i = 0; i < movie.packets.size(); ++i)
    EXPECT_TRUE(movie.packets[i].bytes == frames[i]);
}

TEST_F(RecorderTest, AFileThatCannotBeMadeIsRefusedWithItsCause) {
  const FrameFormat format{kMjpg, 320, 240};
  { Recorder existing(file("taken.mkv"), {}); }
  // An ended recording without a frame leaves no file; make one that stays.
  {
    std::FILE* f = std::fopen(file("taken.mkv").c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
  }
  EXPECT_THROW(Recorder(file("taken.mkv"), {}), FileExistsError);
  EXPECT_EQ(std::filesystem::file_size(file("taken.mkv")), 0u);  // never overwritten
  struct Case {
    const char* what;
    std::filesystem::path path;
    const char* cause;
  };
  const Case cases[] = {
      {"a container it does not write", file("movie.avi"), "a recording is a .mkv or .mp4 file"},
      {"a missing folder", file("missing") / "movie.mkv", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Recorder recorder(c.path, {});
      ADD_FAILURE() << "made";
    } catch (const RecordError& e) {
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
    }
  }
  // Replacing is for a program that was told to (the grabber's --record).
  Recorder::Options replace;
  replace.create = FileSink::Create::kReplace;
  Recorder replacing(file("taken.mkv"), replace);
  pushPaced(replacing, testFrame(format, 0), format, kStart);
  finish(replacing);
  EXPECT_EQ(readMovie(file("taken.mkv")).packets.size(), 1u);
}

TEST_F(RecorderTest, ARecordingEndedBeforeItsFirstFrameLeavesNoFile) {
  Recorder recorder(file("empty.mkv"), {});
  EXPECT_TRUE(std::filesystem::exists(file("empty.mkv")));  // the name is taken at once
  finish(recorder);
  EXPECT_EQ(recorder.end(), RecordingEnd::kFinished);
  EXPECT_FALSE(std::filesystem::exists(file("empty.mkv")));
}

TEST_F(RecorderTest, FramesTheWorkerCannotKeepUpWithAreDroppedAtItsQueueAndCounted) {
  const FrameFormat format{kYuy2, 1280, 720};
  const std::vector<std::uint8_t> frame = testFrame(format, 0);
  Recorder::Options options;
  options.queueFrames = 2;
  Recorder recorder(file("busy.mkv"), options);
  constexpr int kFrames = 100;
  for (int i = 0; i < kFrames; ++i)
    recorder.push({frame.data(), frame.size(), format, kStart + i * kFrame});
  finish(recorder);
  EXPECT_GT(recorder.framesDropped(), 0u);
  EXPECT_EQ(recorder.framesWritten() + recorder.framesDropped(), std::uint64_t(kFrames));
  EXPECT_EQ(readMovie(file("busy.mkv")).pictures.size(), recorder.framesWritten());
}

}  // namespace
