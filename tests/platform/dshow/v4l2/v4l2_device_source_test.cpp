// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The V4L2 device source against the fake kernel: formats, runs, dropped frames, failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "platform/dshow/v4l2/v4l2_error.h"
#include "platform/dshow/v4l2/v4l2_formats.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

// Drives a capture source through whole runs on a fake kernel and checks the bytes, times, error
// texts and resources that come out. A test adds a device, opens a source on its node path and, in
// most cases, starts streaming, queues frames, takes them with waitFrame and stops. The kernel
// object is shared between test and source, so a test can read the device's state, inject an errno
// or unplug the device in the middle of a run. Everything happens on one thread, so a frame must
// be queued before waitFrame is called for it.
class V4l2DeviceSourceTest : public ::testing::Test {
 protected:
  // Adds the device and opens it in one step, so a test that must touch the device before the
  // source sees it cannot use this. ASSERT needs a function returning void, hence EXPECT: a failed
  // open is reported with its error text, and the caller still gets the pointer as Open left it.
  std::unique_ptr<V4l2DeviceSource> open(FakeV4l2DeviceConfig config) {
    kernel_->addDevice("video0", std::move(config));
    std::unique_ptr<V4l2DeviceSource> source;
    std::string error;
    EXPECT_EQ(S_OK, V4l2DeviceSource::Open(kernel_, "/dev/video0", &source, &error)) << error;
    return source;
  }

  // A frame of the device's current format, filled with counting bytes.
  FakeV4l2Frame frame(std::uint8_t first) const {
    // The size is read from the device at each call, not from the source. The source's choice
    // reaches the device when streaming starts, so frames are made after startStreaming.
    const v4l2_pix_format f = kernel_->state("video0").format;
    return FakeV4l2Frame{countingBytes(f.sizeimage, first)};
  }

  // gtest builds a new fixture for each test, so devices and injected faults do not carry over to
  // the next one.
  std::shared_ptr<FakeV4l2Kernel> kernel_ = std::make_shared<FakeV4l2Kernel>();
};

TEST_F(V4l2DeviceSourceTest, ARunDeliversFramesAndLeavesNothingBehind) {
  auto source = open(fakeWebcam());
  ASSERT_EQ(kYuy2, source->currentFormat().compression);
  ASSERT_EQ(S_OK, source->startStreaming());
  // This is a copy taken during the run; the state after stopping needs a second call.
  const FakeV4l2DeviceState running = kernel_->state("video0");
  EXPECT_TRUE(running.streaming);
  // A driver may grant another number of buffers than it was asked for, so the request is checked
  // exactly and the granted count only against an upper limit.
  EXPECT_EQ(kV4l2BufferCount, running.requestedBuffers);
  EXPECT_LE(running.buffers, 4u);
  EXPECT_EQ(V4L2_PIX_FMT_YUYV, running.format.pixelformat);

  std::vector<BYTE> sample(source->currentFormat().imageSize);
  // Five frames are more than the four buffers allowed above, so the loop can only finish if each
  // buffer is queued again after its frame was copied. Each frame starts with another byte, so a
  // stale sample would not compare equal.
  for (std::uint8_t n = 0; n < 5; ++n) {
    kernel_->queueFrame("video0", frame(n));
    const FrameResult r = source->waitFrame(sample.data(), sample.size());
    ASSERT_EQ(FrameStatus::kFrame, r.status);
    ASSERT_EQ(sample.size(), r.length);
    EXPECT_EQ(countingBytes(sample.size(), n), sample) << "frame " << int(n);
  }
  source->stopStreaming();
  // Stopping has to undo the whole start: stream off, buffers unmapped and buffers given back. A
  // mapping or buffer left over would show here as a count above zero.
  const FakeV4l2DeviceState stopped = kernel_->state("video0");
  EXPECT_FALSE(stopped.streaming);
  EXPECT_EQ(0u, stopped.buffers);
  EXPECT_EQ(0, kernel_->mappings());
  EXPECT_EQ(0, source->droppedFrames());

  // A second run works the same.
  ASSERT_EQ(S_OK, source->startStreaming());
  kernel_->queueFrame("video0", frame(9));
  EXPECT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
  source->stopStreaming();
  // The descriptor is only expected to be closed once the source itself is destroyed, so it is
  // checked here and not after each stop.
  source.reset();
  EXPECT_EQ(0, kernel_->openDescriptors());
}

// The driver's timestamp is the capture time where its flags say it is monotonic; an unknown
// or copied timestamp (v4l2loopback copies its producer's), or none, gives the arrival time.
TEST_F(V4l2DeviceSourceTest, AFrameCarriesTheDriversMonotonicTimestampOrElseItsArrival) {
  // The last member picks the check: true expects the timestamp converted to microseconds, false
  // expects a time between two clock readings around the wait.
  struct Case {
    const char* what;
    std::uint32_t flags;
    timeval timestamp;
    bool driversTime;
  };
  // The second case sets a timestamp source bit beside the monotonic one, so the type has to be
  // masked out of the flags; comparing the flags as a whole would miss it. The last case has the
  // right flag but a zero time, which counts as no timestamp.
  const Case cases[] = {
      {"monotonic", V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC, {1234, 567890}, true},
      {"monotonic, start of exposure",
       V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE,
       {7, 1},
       true},
      {"copied", V4L2_BUF_FLAG_TIMESTAMP_COPY, {1234, 567890}, false},
      {"unknown", V4L2_BUF_FLAG_TIMESTAMP_UNKNOWN, {1234, 567890}, false},
      {"monotonic but empty", V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC, {0, 0}, false},
  };
  auto source = open(fakeWebcam());
  ASSERT_EQ(S_OK, source->startStreaming());
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeV4l2Frame f = frame(1);
    f.flags = c.flags;
    f.timestamp = c.timestamp;
    kernel_->queueFrame("video0", f);
    // The first reading comes after the frame was queued, so the arrival time must be taken inside
    // waitFrame; a time noted at queueing would be too early.
    const std::int64_t before = monotonicMicroseconds();
    const FrameResult r = source->waitFrame(sample.data(), sample.size());
    const std::int64_t after = monotonicMicroseconds();
    ASSERT_EQ(FrameStatus::kFrame, r.status);
    if (c.driversTime) {
      // The seconds are widened to 64 bits before multiplying. For 1234 s and 567890 us the result
      // is 1234567890, for 7 s and 1 us it is 7000001.
      EXPECT_EQ(std::int64_t(c.timestamp.tv_sec) * 1000000 + c.timestamp.tv_usec, r.captureTime);
    } else {
      EXPECT_GE(r.captureTime, before);
      EXPECT_LE(r.captureTime, after);
    }
  }
  source->stopStreaming();
}

// Buffers are dequeued in the order they were filled, so to return frame 3 a single waitFrame has
// to take frames 1 and 2 off the queue first and pass them over.
TEST_F(V4l2DeviceSourceTest, TheNewestOfSeveralWaitingFramesIsHandedOut) {
  auto source = open(fakeWebcam());
  ASSERT_EQ(S_OK, source->startStreaming());
  for (std::uint8_t n = 1; n <= 3; ++n)
    kernel_->queueFrame("video0", frame(n));
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  ASSERT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
  EXPECT_EQ(countingBytes(sample.size(), 3), sample);
  // Passing over complete frames is no dropping.
  EXPECT_EQ(0, source->droppedFrames());
  source->stopStreaming();
}

// The function gets a complete frame and changes one thing in it, so each case differs from a good
// frame only in the defect it is named after.
struct BadFrame {
  const char* name;
  std::function<void(FakeV4l2Frame&)> spoil;
};

TEST_F(V4l2DeviceSourceTest, FramesFlaggedAsErrorsOrTooShortAreNeverHandedOut) {
  // The short cases lower bytesUsed and leave the bytes themselves in place, so it is the length
  // the driver reports that decides. YUYV has a fixed frame size, which makes even one missing
  // byte an incomplete frame.
  const BadFrame cases[] = {
      {"flagged as error", [](FakeV4l2Frame& f) { f.flags = V4L2_BUF_FLAG_ERROR; }},
      {"one byte short", [](FakeV4l2Frame& f) { f.bytesUsed = std::uint32_t(f.bytes.size() - 1); }},
      {"empty", [](FakeV4l2Frame& f) { f.bytesUsed = 0; }},
  };
  for (const BadFrame& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own kernel because open adds video0 again. It has to be replaced before
    // open, which hands the current kernel to the source.
    kernel_ = std::make_shared<FakeV4l2Kernel>();
    auto source = open(fakeWebcam());
    ASSERT_EQ(S_OK, source->startStreaming());
    std::vector<BYTE> sample(source->currentFormat().imageSize);
    // The bad frame comes after a good one, so it would be the newest.
    kernel_->queueFrame("video0", frame(1));
    FakeV4l2Frame bad = frame(2);
    c.spoil(bad);
    kernel_->queueFrame("video0", bad);
    ASSERT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
    EXPECT_EQ(countingBytes(sample.size(), 1), sample);
    // The older good frame is returned although a newer one was waiting, and just the spoiled one
    // is counted. The count starts at zero because the source is new in each pass.
    EXPECT_EQ(1, source->droppedFrames());
    // The buffer went back to the device: streaming goes on.
    kernel_->queueFrame("video0", frame(3));
    ASSERT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
    EXPECT_EQ(countingBytes(sample.size(), 3), sample);
    source->stopStreaming();
  }
}

TEST_F(V4l2DeviceSourceTest, MotionJpegFramesOfAnySizeAreHandedOut) {
  auto source = open(fakeWebcam());
  VideoCapability cap;
  // The test relies on the fake webcam having Motion-JPEG at index 2; the next assertion stops it
  // if that list changes.
  ASSERT_EQ(S_OK, source->capability(2, &cap));
  ASSERT_EQ(kMjpg, cap.format.compression);
  ASSERT_EQ(S_OK, source->setFormat(cap.format));
  ASSERT_EQ(S_OK, source->startStreaming());
  EXPECT_EQ(V4L2_PIX_FMT_MJPEG, kernel_->state("video0").format.pixelformat);
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  // Compressed frames have no fixed length, so the check for complete frames must not apply to
  // them. The result's length tells how much of the sample is valid, and just that many bytes are
  // compared.
  for (std::size_t size : {std::size_t(321), std::size_t(4000)}) {
    kernel_->queueFrame("video0", FakeV4l2Frame{countingBytes(size, 5)});
    const FrameResult r = source->waitFrame(sample.data(), sample.size());
    ASSERT_EQ(FrameStatus::kFrame, r.status);
    EXPECT_EQ(size, r.length);
    EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + std::ptrdiff_t(size),
                           countingBytes(size, 5).begin()));
  }
  source->stopStreaming();
}

TEST_F(V4l2DeviceSourceTest, Rgb24FramesReachTheSampleAsBottomUpBlueGreenRed) {
  FakeV4l2DeviceConfig config;
  config.formats = {fakeFormat(V4L2_PIX_FMT_RGB24, {{2, 2}})};
  auto source = open(config);
  ASSERT_EQ(MEDIASUBTYPE_RGB24, source->currentFormat().subtype);
  // Two pixels of three bytes make 6, padded to 8 so that the row ends on a four-byte boundary;
  // two rows make 16.
  ASSERT_EQ(16u, source->currentFormat().imageSize);
  ASSERT_EQ(S_OK, source->startStreaming());
  kernel_->queueFrame("video0", FakeV4l2Frame{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
  // The filler differs from zero, so the zeros expected in the padding prove that the copy wrote
  // them.
  std::vector<BYTE> sample(16, 0xEE);
  ASSERT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
  // The device's second row, 7 to 12, comes first, and each pixel is reversed: 7, 8, 9 becomes 9,
  // 8, 7. Two zero bytes end each row.
  EXPECT_EQ((std::vector<BYTE>{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}), sample);
  source->stopStreaming();
}

TEST_F(V4l2DeviceSourceTest, Rgb24CanBeCapturedWhereBgr24IsListed) {
  FakeV4l2DeviceConfig config;
  // Both device formats become the same RGB24 capability, so one entry is listed. BGR24 is the one
  // chosen although it comes second.
  config.formats = {fakeFormat(V4L2_PIX_FMT_RGB24, {{2, 1}}),
                    fakeFormat(V4L2_PIX_FMT_BGR24, {{2, 1}})};
  auto source = open(config);
  ASSERT_EQ(1, source->capabilityCount());
  EXPECT_EQ(V4L2_PIX_FMT_BGR24, source->pixelFormat());
  // A pixel format the device does not list is refused. The one accepted below reaches the device
  // when the run starts.
  EXPECT_EQ(E_INVALIDARG, source->useDevicePixelFormat(V4L2_PIX_FMT_YUYV));
  ASSERT_EQ(S_OK, source->useDevicePixelFormat(V4L2_PIX_FMT_RGB24));
  ASSERT_EQ(S_OK, source->startStreaming());
  EXPECT_EQ(V4L2_PIX_FMT_RGB24, kernel_->state("video0").format.pixelformat);
  kernel_->queueFrame("video0", FakeV4l2Frame{{1, 2, 3, 4, 5, 6}});
  std::vector<BYTE> sample(8, 0xEE);
  ASSERT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
  // The swapped bytes show that the conversion follows the overridden format; treated as BGR24 the
  // row would have stayed 1 to 6.
  EXPECT_EQ((std::vector<BYTE>{3, 2, 1, 6, 5, 4, 0, 0}), sample);
  source->stopStreaming();
}

TEST_F(V4l2DeviceSourceTest, StartsWithTheFormatTheDeviceHasWhenItIsListed) {
  FakeV4l2DeviceConfig config = fakeWebcam();
  kernel_->addDevice("video1", config);
  // Another program left the device at 32x24.
  const int fd = kernel_->open("/dev/video1", 0);
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.width = 32;
  f.fmt.pix.height = 24;
  f.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  ASSERT_EQ(0, kernel_->ioctl(fd, VIDIOC_S_FMT, &f));
  kernel_->close(fd);
  std::unique_ptr<V4l2DeviceSource> source;
  std::string error;
  ASSERT_EQ(S_OK, V4l2DeviceSource::Open(kernel_, "/dev/video1", &source, &error));
  EXPECT_EQ(32, source->currentFormat().width);
  EXPECT_EQ(24, source->currentFormat().height);
}

TEST_F(V4l2DeviceSourceTest, SetFormatTakesListedFormatsAndSetsTheFrameRate) {
  FakeV4l2DeviceConfig config = fakeWebcam();
  // This entry is the 32x24 size of the YUYV format. In units of 100 ns its intervals are 333333,
  // 666667 and 2000000.
  config.formats[0].sizes[1].intervals = {{1, 30}, {1, 15}, {1, 5}};
  auto source = open(config);
  VideoFormat wanted = makeVideoFormat(kYuy2, 32, 24, intervalFromFraction({1, 15}));
  ASSERT_EQ(S_OK, source->setFormat(wanted));
  EXPECT_EQ(32, source->currentFormat().width);
  // A fifteenth of a second is 666666.67 units and is rounded up.
  EXPECT_EQ(666667, source->currentFormat().frameInterval);

  // An interval between two listed ones becomes the nearest.
  wanted.frameInterval = 1500000;
  ASSERT_EQ(S_OK, source->setFormat(wanted));
  // 1500000 is 833333 away from 666667 but 500000 away from 2000000, so the longer interval wins.
  EXPECT_EQ(2000000, source->currentFormat().frameInterval);
  ASSERT_EQ(S_OK, source->startStreaming());
  // The device must get the listed fraction 1/5 itself, not an equal one built from 100 ns units
  // such as 2000000/10000000.
  const v4l2_fract interval = kernel_->state("video0").interval;
  EXPECT_EQ(1u, interval.numerator);
  EXPECT_EQ(5u, interval.denominator);
  source->stopStreaming();

  // An interval of 100 lies far below the shortest listed one and is refused, not moved to the
  // nearest. A size or type that is not listed has a different code, and an interval of 0 asks for
  // no particular rate.
  EXPECT_EQ(E_INVALIDARG, source->setFormat(makeVideoFormat(kYuy2, 32, 24, 100)));
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, source->setFormat(makeVideoFormat(kYuy2, 33, 24, 0)));
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, source->setFormat(makeVideoFormat(kI420, 32, 24, 0)));
  EXPECT_EQ(32, source->currentFormat().width);
}

// NV12 at 60 and 30 frames per second beside YU12 at 30 only: both are listed as I420, and the
// rate asked for chooses which the device sends.
TEST_F(V4l2DeviceSourceTest, AFormatListedTwiceIsCapturedFromTheOneWithTheRateAskedFor) {
  FakeV4l2DeviceConfig config;
  config.formats = {fakeFormat(V4L2_PIX_FMT_YUV420, {{32, 24}}),
                    fakeFormat(V4L2_PIX_FMT_NV12, {{32, 24}})};
  config.formats[0].sizes[0].intervals = {{1, 30}};
  config.formats[1].sizes[0].intervals = {{1, 60}, {1, 30}};
  auto source = open(config);
  ASSERT_EQ(2, source->capabilityCount());
  const REFERENCE_TIME sixty = intervalFromFraction({1, 60});
  const REFERENCE_TIME thirty = intervalFromFraction({1, 30});
  // Just NV12 offers 60 frames per second, so asking for that rate must switch the device format
  // although the I420 type and the size are the same in both entries.
  ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(kI420, 32, 24, sixty)));
  EXPECT_EQ(V4L2_PIX_FMT_NV12, source->pixelFormat());
  EXPECT_EQ(sixty, source->currentFormat().frameInterval);
  // Both entries offer 30, and YU12 is expected although NV12 was in use after the previous call:
  // the choice is made anew each time. The same holds with no rate given.
  ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(kI420, 32, 24, thirty)));
  EXPECT_EQ(V4L2_PIX_FMT_YUV420, source->pixelFormat());
  ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(kI420, 32, 24, 0)));
  EXPECT_EQ(V4L2_PIX_FMT_YUV420, source->pixelFormat());
  EXPECT_EQ(E_INVALIDARG, source->setFormat(makeVideoFormat(kI420, 32, 24, 100)));
}

TEST_F(V4l2DeviceSourceTest, ADeviceInUseElsewhereCannotBeOpenedAndTheErrorNamesIt) {
  FakeV4l2DeviceConfig config = fakeWebcam("Office Camera");
  config.busy = true;
  kernel_->addDevice("video0", config);
  std::unique_ptr<V4l2DeviceSource> source;
  std::string error;
  // The open must fail without setting the source and must close the descriptor it used, or the
  // busy node would stay open for as long as the program runs.
  EXPECT_EQ(HRESULT_DEVICE_BUSY, V4l2DeviceSource::Open(kernel_, "/dev/video0", &source, &error));
  EXPECT_EQ(nullptr, source);
  EXPECT_NE(std::string::npos, error.find("Office Camera (/dev/video0)")) << error;
  EXPECT_NE(std::string::npos, error.find("in use by another program")) << error;
  EXPECT_EQ(0, kernel_->openDescriptors());
}

TEST_F(V4l2DeviceSourceTest, ADeviceTakenAfterOpeningFailsToStartNamingIt) {
  auto source = open(fakeWebcam("Office Camera"));
  // Another program takes the buffers between the choice of the device and the run.
  const int other = kernel_->open("/dev/video0", 0);
  v4l2_requestbuffers req{};
  req.count = 2;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  ASSERT_EQ(0, kernel_->ioctl(other, VIDIOC_REQBUFS, &req));

  EXPECT_EQ(HRESULT_DEVICE_BUSY, source->startStreaming());
  const std::string error = source->lastError();
  EXPECT_NE(std::string::npos, error.find("Office Camera (/dev/video0)")) << error;
  EXPECT_NE(std::string::npos, error.find("in use by another program")) << error;
  EXPECT_EQ(0, kernel_->mappings());
  kernel_->close(other);
}

TEST_F(V4l2DeviceSourceTest, ADeviceThatChangesTheFormatFailsToStart) {
  FakeV4l2DeviceConfig config = fakeWebcam();
  config.ignoresSize = true;
  auto source = open(config);
  // Choosing the format succeeds because it is checked against the listed ones. The device's own
  // answer comes at the start of the run.
  ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(kYuy2, 32, 24, 0)));
  // A driver may change the size in the format request and still report success, so the source has
  // to compare what came back. It asked for 32x24 and got 64x48, which the error text names.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, source->startStreaming());
  EXPECT_NE(std::string::npos, source->lastError().find("64x48")) << source->lastError();
  EXPECT_EQ(0u, kernel_->state("video0").buffers);
}

// A driver whose rows are longer than any frame may be: no frame of it would ever be copied,
// so the start fails and says why instead of waiting for ever.
TEST_F(V4l2DeviceSourceTest, ADriverWhoseRowsAreBeyondTheBoundsFailsToStart) {
  FakeV4l2DeviceConfig config = fakeWebcam();
  // Over 48 rows this comes to more than 24 GiB, which does not fit the 32-bit image size of V4L2.
  config.formats[0].rowPadding = 0x20000000;  // 512 MiB a row
  auto source = open(config);
  ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(kYuy2, 64, 48, 0)));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, source->startStreaming());
  EXPECT_NE(std::string::npos, source->lastError().find("frames are too large"))
      << source->lastError();
  EXPECT_EQ(0u, kernel_->state("video0").buffers);
}

TEST_F(V4l2DeviceSourceTest, ADeviceUnpluggedWhileStreamingIsLostOnceAndStopsCleanly) {
  auto source = open(fakeWebcam());
  ASSERT_EQ(S_OK, source->startStreaming());
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  kernel_->queueFrame("video0", frame(1));
  ASSERT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
  kernel_->unplug("video0");
  // No frame is waiting, so the call must notice the loss and return; otherwise the test would
  // hang here.
  const FrameResult lost = source->waitFrame(sample.data(), sample.size());
  EXPECT_EQ(FrameStatus::kDeviceLost, lost.status);
  EXPECT_EQ(kHresultDeviceNotConnected, lost.error);
  EXPECT_NE(std::string::npos, lost.message.find("has gone")) << lost.message;
  EXPECT_EQ(lost.message, source->lastError());
  // Stopping must still unmap the buffers although the device no longer answers.
  source->stopStreaming();
  EXPECT_EQ(0, kernel_->mappings());

  // The controls of a device that has gone answer with a failure, not a crash.
  LONG value = 0, flags = 0;
  EXPECT_EQ(kHresultDeviceNotConnected,
            source->getProcAmp(VideoProcAmp_Brightness, &value, &flags));
  // Starting again fails with the same cause.
  EXPECT_EQ(kHresultDeviceNotConnected, source->startStreaming());
  source.reset();
  EXPECT_EQ(0, kernel_->openDescriptors());
}

TEST_F(V4l2DeviceSourceTest, ADriverErrorEndsTheRunWithItsCodeAndNamesTheDeviceAndTheCall) {
  struct Case {
    int error;
    HRESULT code;
  };
  // EFAULT stands for the errors without a code of their own, which become E_FAIL.
  const Case cases[] = {
      {EIO, kHresultIoDevice}, {ENOMEM, E_OUTOFMEMORY}, {EINVAL, E_INVALIDARG}, {EFAULT, E_FAIL}};
  auto source = open(fakeWebcam("Error Camera"));
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, source->startStreaming());
    kernel_->failDequeue("video0", c.error);
    // The frame makes the device ready, so that the source really tries to dequeue and meets the
    // injected error.
    kernel_->queueFrame("video0", frame(1));
    const FrameResult r = source->waitFrame(sample.data(), sample.size());
    EXPECT_EQ(FrameStatus::kError, r.status) << c.error;
    EXPECT_EQ(c.code, r.error) << c.error;
    EXPECT_NE(std::string::npos, r.message.find("Error Camera (/dev/video0)")) << r.message;
    EXPECT_NE(std::string::npos,
              r.message.find("VIDIOC_DQBUF: " + std::string(std::strerror(c.error))))
        << r.message;
    EXPECT_EQ(r.message, source->lastError());
    source->stopStreaming();
    // Zero clears the fault. One source serves all the cases, so each pass also shows that a run
    // can start after an earlier one ended in an error.
    kernel_->failDequeue("video0", 0);
  }
  EXPECT_EQ(0, kernel_->mappings());
}

TEST_F(V4l2DeviceSourceTest, AnInterruptEndsTheWaitUntilTheNextRun) {
  auto source = open(fakeWebcam());
  ASSERT_EQ(S_OK, source->startStreaming());
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  // The interrupt comes before the wait and a frame is ready, yet both waits return at once: the
  // request is remembered, takes precedence over frames and is not used up by the first wait.
  source->interrupt();
  kernel_->queueFrame("video0", frame(1));
  EXPECT_EQ(FrameStatus::kInterrupted, source->waitFrame(sample.data(), sample.size()).status);
  EXPECT_EQ(FrameStatus::kInterrupted, source->waitFrame(sample.data(), sample.size()).status);
  source->stopStreaming();
  ASSERT_EQ(S_OK, source->startStreaming());
  kernel_->queueFrame("video0", frame(2));
  EXPECT_EQ(FrameStatus::kFrame, source->waitFrame(sample.data(), sample.size()).status);
  source->stopStreaming();
}

TEST_F(V4l2DeviceSourceTest, OpeningFailsForNodesThatCannotServe) {
  FakeV4l2DeviceConfig output = fakeWebcam("Output");
  // The node can stream but not capture, so streaming alone must not be enough to open it.
  output.deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  kernel_->addDevice("video1", output);
  FakeV4l2DeviceConfig empty = fakeWebcam("Empty");
  empty.formats.clear();
  kernel_->addDevice("video2", empty);
  std::unique_ptr<V4l2DeviceSource> source;
  std::string error;
  EXPECT_TRUE(FAILED(V4l2DeviceSource::Open(kernel_, "/dev/video1", &source, &error)));
  EXPECT_NE(std::string::npos, error.find("Output (/dev/video1)")) << error;
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES,
            V4l2DeviceSource::Open(kernel_, "/dev/video2", &source, &error));
  // This node was never added, so there is no card name and the error can only give the path.
  EXPECT_TRUE(FAILED(V4l2DeviceSource::Open(kernel_, "/dev/video9", &source, &error)));
  EXPECT_NE(std::string::npos, error.find("/dev/video9")) << error;
  // One pointer served all three attempts, so none of them may have set it.
  EXPECT_EQ(nullptr, source);
  EXPECT_EQ(0, kernel_->openDescriptors());
}

}  // namespace

namespace {

TEST_F(V4l2DeviceSourceTest, StreamOnFailuresHaveTheirCodeAndTooLittleUsbBandwidthSaysSo) {
  struct Case {
    int error;
    HRESULT code;
    const char* words;
  };
  // USB camera drivers report a lack of bus bandwidth as ENOSPC, whose own text speaks of a full
  // device; the message puts the real cause first. The whole text is compared, including the C
  // library's English wording.
  const Case cases[] = {
      {ENOSPC, kHresultUsbBandwidth,
       "Bus Camera (/dev/video0): the camera needs more USB bandwidth than is free "
       "(VIDIOC_STREAMON: No space left on device)"},
      {EIO, kHresultIoDevice,
       "Bus Camera (/dev/video0): cannot start capturing (VIDIOC_STREAMON: Input/output error)"},
  };
  auto source = open(fakeWebcam("Bus Camera"));
  for (const Case& c : cases) {
    kernel_->failStreamOn("video0", c.error);
    EXPECT_EQ(c.code, source->startStreaming()) << c.error;
    EXPECT_EQ(c.words, source->lastError());
    // Stopping must be allowed after a start that failed. Stream on comes after the buffers are
    // mapped, so the two checks below show that they were released.
    source->stopStreaming();
    EXPECT_EQ(0, kernel_->mappings());
    EXPECT_EQ(0u, kernel_->state("video0").buffers);
  }
  // With room on the bus again, the same source streams.
  kernel_->failStreamOn("video0", 0);
  // The run is not stopped here; the source is destroyed while streaming, before the fixture's
  // kernel.
  ASSERT_EQ(S_OK, source->startStreaming());
  EXPECT_TRUE(kernel_->state("video0").streaming);
}

}  // namespace
