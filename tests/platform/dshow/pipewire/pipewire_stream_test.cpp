// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The PipeWire source's runs against a private daemon: a camera another program streams in one
// of its two sizes, corrupted frames, planes in blocks of their own, a run that gets no frame,
// and a start on a broken connection.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "platform/dshow/pipewire/pipewire_device_source.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/pipewire/numbered_frames.h"
#include "tests/support/pipewire/pipewire_daemon.h"
#include "tests/support/pipewire/wait_frame.h"
#include "tests/support/qt_wait.h"
#include "tests/support/repack_reference.h"

namespace {

// Opens the one camera the daemon lists, as a PipeWire source; null (the test failed) when not
// exactly one is listed within five seconds or it does not open.
std::unique_ptr<PipeWireDeviceSource> openCamera() {
  PipeWireDeviceProvider provider;
  std::vector<std::shared_ptr<const DeviceEntry>> entries;
  waitUntil([&] {
    entries = provider.listDevices();
    return entries.size() == 1;
  });
  if (entries.size() != 1) {
    ADD_FAILURE() << entries.size() << " cameras listed, not one";
    return nullptr;
  }
  std::unique_ptr<DeviceSource> source;
  if (const HRESULT hr = entries[0]->open(&source); FAILED(hr)) {
    ADD_FAILURE() << "the camera did not open: " << std::hex << hr;
    return nullptr;
  }
  return std::unique_ptr<PipeWireDeviceSource>(
      dynamic_cast<PipeWireDeviceSource*>(source.release()));
}

VideoFormat yuy2(int width, int height) {
  return makeVideoFormat(kYuy2, width, height, kReferenceTimePerSecond / 30);
}

std::string sizeOf(const VideoFormat& f) {
  return std::to_string(f.width) + "x" + std::to_string(f.height);
}

// Takes a frame and checks that it is the producer's numbered YUY2 frame at the size asked.
void expectProducerFrame(PipeWireDeviceSource& source) {
  std::vector<BYTE> sample(source.currentFormat().imageSize);
  const FrameResult r = waitFrameWithin(source, sample);
  ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
  ASSERT_EQ(r.length, sample.size());
  EXPECT_EQ(std::vector<std::uint8_t>(sample.begin(), sample.end()),
            numberedFrame(frameNumber(sample.data()), sample.size()));
}

class PipeWireStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon_.ready()) << "pipewire did not start"; }
  PipeWireDaemon daemon_;
};

// A producer of two sizes that another program (a source of its own connection) streams in
// one of them: a second consumer that asks for the other size fails to start with the cause,
// cannot switch to it, and gets frames in the running size; a camera opened then offers the
// running size first and starts in it.
struct BusyCase {
  int runW, runH;  // what the other program streams
  int askW, askH;  // what the second consumer asks for
};

class PipeWireBusyTest : public PipeWireStreamTest,
                         public ::testing::WithParamInterface<BusyCase> {};

TEST_P(PipeWireBusyTest, ASecondConsumerGetsTheRunningModeOrAFailureNeverAnotherPicture) {
  const BusyCase c = GetParam();
  const VideoFormat running = yuy2(c.runW, c.runH), asked = yuy2(c.askW, c.askH);
  auto producer = startProducer({"--format", "YUY2", "--size", "64x48,32x24", "--rate", "30"});
  const auto other = openCamera();
  const auto second = openCamera();
  ASSERT_TRUE(other && second);
  // Chosen while nobody streams the camera: any size may be had.
  ASSERT_EQ(second->setFormat(asked), S_OK);

  ASSERT_EQ(other->setFormat(running), S_OK);
  ASSERT_EQ(other->startStreaming(), S_OK) << other->lastError();
  expectProducerFrame(*other);

  // The camera runs in the other program's size: the start fails with that cause.
  EXPECT_EQ(second->startStreaming(), HRESULT_DEVICE_BUSY) << second->lastError();
  second->stopStreaming();
  const std::string runningWords = std::to_string(c.runW) + " \u00d7 " + std::to_string(c.runH);
  EXPECT_NE(second->lastError().find("in use by another program at " + runningWords + " YUY2"),
            std::string::npos)
      << second->lastError();

  // A switch to the size the other program does not run fails and keeps the mode chosen.
  ASSERT_EQ(second->setFormat(running), S_OK);
  EXPECT_EQ(second->setFormat(asked), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(sizeOf(second->currentFormat()), sizeOf(running));
  ASSERT_EQ(second->startStreaming(), S_OK) << second->lastError();
  expectProducerFrame(*second);
  second->stopStreaming();

  // Opened now, the camera offers the running mode first and starts in it.
  const auto third = openCamera();
  ASSERT_TRUE(third);
  VideoCapability first;
  ASSERT_EQ(third->capability(0, &first), S_OK);
  EXPECT_EQ(sizeOf(first.format), sizeOf(running));
  EXPECT_EQ(sizeOf(third->currentFormat()), sizeOf(running));
  EXPECT_EQ(third->capabilityCount(), 2);
  other->stopStreaming();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PipeWireBusyTest,
                         ::testing::Values(BusyCase{64, 48, 32, 24}, BusyCase{32, 24, 64, 48}),
                         [](const auto& info) {
                           return "Runs" + std::to_string(info.param.runW) + "Asks" +
                                  std::to_string(info.param.askW);
                         });

// The viewer's video image on a camera another program streams at 64 x 48 of the 32 x 24 and
// 64 x 48 it offers (in that order): the start takes the running size and its frames come; the
// size list stays sorted; a switch to 32 x 24 keeps 64 x 48 and the frames.
TEST_F(PipeWireStreamTest, TheVideoImageStartsInTheRunningSizeAndKeepsItOnASwitch) {
  auto producer = startProducer({"--format", "YUY2", "--size", "32x24,64x48", "--rate", "30"});
  const auto other = openCamera();
  ASSERT_TRUE(other);
  ASSERT_EQ(other->setFormat(yuy2(64, 48)), S_OK);
  ASSERT_EQ(other->startStreaming(), S_OK) << other->lastError();
  expectProducerFrame(*other);

  ScopedDeviceProviders pipewire(DeviceProviderRank::kReal,
                                 {std::make_shared<PipeWireDeviceProvider>()});
  ScopedVirtualCameras noVirtualCameras{{}};
  TVideoImage image;
  int frames = 0;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++frames; });
  ASSERT_EQ(0, image.VideoStart(u"Test Camera")) << toUtf8(image.LastFailure().Message);
  EXPECT_EQ(64, image.VideoWidth());
  EXPECT_EQ(48, image.VideoHeight());
  EXPECT_TRUE(processEventsUntil([&] { return frames >= 2; }, 5000)) << "no frames";

  TStringList sizes;
  image.GetListOfSupportedVideoSizes(&sizes);
  ASSERT_EQ(2, sizes.Count());
  EXPECT_EQ(u"32*24  (YUY2)", sizes[0]);
  EXPECT_EQ(u"64*48  (YUY2)", sizes[1]);
  image.SetResolutionByIndex(0);
  EXPECT_EQ(64, image.VideoWidth());
  frames = 0;
  EXPECT_TRUE(processEventsUntil([&] { return frames >= 2; }, 5000)) << "no frames after";
  LONG code = 0;
  while (image.nextGraphEvent(code))
    EXPECT_NE(code, EC_ERRORABORT);
  EXPECT_FALSE(image.LastFailure().Failed()) << toUtf8(image.LastFailure().Message);
  image.VideoStop();
  other->stopStreaming();
}

// Every second frame flagged corrupted: those are dropped and counted, the others arrive.
TEST_F(PipeWireStreamTest, CorruptedFramesAreDroppedAndCounted) {
  auto producer = startProducer({"--format", "YUY2", "--corrupt-every", "2", "--rate", "60"});
  const auto source = openCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->startStreaming(), S_OK) << source->lastError();
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  for (int i = 0; i < 6; ++i) {
    const FrameResult r = waitFrameWithin(*source, sample);
    ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
    const std::uint32_t n = frameNumber(sample.data());
    EXPECT_EQ(n % 2, 0u) << "frame " << n << " was flagged corrupted";
  }
  EXPECT_GT(source->droppedFrames(), 0);
  source->stopStreaming();
}

// Every frame corrupted: no frame ever comes, and the run ends with an error (the filter's
// EC_ERRORABORT) within the first frame's bound, not as a lost camera and not never.
TEST_F(PipeWireStreamTest, ARunThatGetsNoFrameFailsWithinItsBound) {
  auto producer = startProducer({"--format", "YUY2", "--corrupt-every", "1"});
  const auto source = openCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->startStreaming(), S_OK) << source->lastError();
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  auto waited = std::async(std::launch::async,
                           [&] { return source->waitFrame(sample.data(), sample.size()); });
  if (waited.wait_for(kPipeWireFirstFrameWait + std::chrono::seconds(10)) !=
      std::future_status::ready) {
    source->interrupt();
    waited.wait();
    FAIL() << "waitFrame did not end without a frame";
  }
  const FrameResult r = waited.get();
  EXPECT_EQ(r.status, FrameStatus::kError);
  EXPECT_TRUE(FAILED(r.error));
  EXPECT_NE(r.message.find("no frame came"), std::string::npos) << r.message;
  EXPECT_GT(source->droppedFrames(), 0);
  source->stopStreaming();
}

// A producer that sends each plane in a data block of its own: the planes are gathered into
// the sample the format's copy makes of the whole frame.
class PipeWireSplitPlanesTest : public PipeWireStreamTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(PipeWireSplitPlanesTest, PlanesInBlocksOfTheirOwnMakeTheWholePicture) {
  const std::string format = GetParam();
  constexpr int kWidth = 64, kHeight = 48;
  auto producer = startProducer({"--format", format, "--size", "64x48", "--split-planes", "yes"});
  const auto source = openCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->startStreaming(), S_OK) << source->lastError();
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  for (int i = 0; i < 3; ++i) {
    const FrameResult r = waitFrameWithin(*source, sample);
    ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
    const auto frame = numberedFrame(frameNumber(sample.data()),
                                     producerFrameBytes(format.c_str(), kWidth, kHeight));
    const auto expected = format == "NV12" ? referenceRepack(RepackFormat::kNv12, frame.data(),
                                                             kWidth, kWidth, kHeight)
                                           : frame;
    ASSERT_EQ(std::vector<std::uint8_t>(sample.begin(), sample.end()), expected);
  }
  source->stopStreaming();
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeWireSplitPlanesTest,
                         ::testing::Values("I420", "YV12", "NV12"),
                         [](const auto& info) { return std::string(info.param); });

// The daemon gone under an opened camera: the start fails at once, without turning on the
// session's failed round trips until its deadline (the thread's processor time shows a spin).
TEST_F(PipeWireStreamTest, AStartOnABrokenConnectionFailsWithoutSpinning) {
  auto producer = startProducer({});
  const auto source = openCamera();
  ASSERT_TRUE(source);
  daemon_.stop();
  // Once the source's connection has seen the daemon go, every start fails.
  ASSERT_TRUE(waitUntil([&] {
    const bool failed = source->startStreaming() == kHresultDeviceNotConnected;
    source->stopStreaming();
    return failed;
  }));
  timespec before{}, after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  EXPECT_EQ(source->startStreaming(), kHresultDeviceNotConnected);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  source->stopStreaming();
  const double cpu =
      double(after.tv_sec - before.tv_sec) + 1e-9 * double(after.tv_nsec - before.tv_nsec);
  EXPECT_LT(cpu, 0.1) << "the start spent " << cpu << " s of processor time";
}

}  // namespace
