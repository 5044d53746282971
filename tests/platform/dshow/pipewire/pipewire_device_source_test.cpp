// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The PipeWire device source against a private daemon: listing, each format's frames compared
// with the producer's, the producer vanishing mid-stream, and no daemon at all.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "platform/jpeg/jpeg_codec.h"
#include "tests/support/pipewire/numbered_frames.h"
#include "tests/support/pipewire/numbered_jpeg.h"
#include "tests/support/pipewire/pipewire_daemon.h"
#include "tests/support/pipewire/wait_frame.h"
#include "tests/support/repack_reference.h"

namespace {

std::u16string nameOf(const DeviceEntry& entry) {
  std::u16string name;
  EXPECT_EQ(entry.friendlyName(&name), S_OK);
  return name;
}

// The provider's entries once `count` are listed (or its last list after five seconds).
std::vector<std::shared_ptr<const DeviceEntry>> listWhen(std::size_t count) {
  PipeWireDeviceProvider provider;
  std::vector<std::shared_ptr<const DeviceEntry>> entries;
  waitUntil([&] {
    entries = provider.listDevices();
    return entries.size() == count;
  });
  return entries;
}

// The sample the source should make of a producer frame (rows packed).
std::vector<std::uint8_t> expectedSample(const std::string& format,
                                         const std::vector<std::uint8_t>& frame, int w, int h) {
  if (format == "UYVY") return referenceRepack(RepackFormat::kUyvy, frame.data(), 2 * w, w, h);
  if (format == "NV12") return referenceRepack(RepackFormat::kNv12, frame.data(), w, w, h);
  if (format == "GRAY8") return referenceRepack(RepackFormat::kGrey, frame.data(), w, w, h);
  if (format == "RGB" || format == "BGR") {
    // Blue, green, red rows, bottom-up, padded to four bytes.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<std::uint8_t> out(std::size_t(stride * h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = &frame[std::size_t((y * w + x) * 3)];
        std::uint8_t* q = &out[std::size_t((h - 1 - y) * stride + x * 3)];
        const bool rgb = format == "RGB";
        q[0] = rgb ? p[2] : p[0];
        q[1] = p[1];
        q[2] = rgb ? p[0] : p[2];
      }
    return out;
  }
  return frame;  // YUY2, I420, YV12: the same bytes
}

// The number of the producer frame a sample was made of: the frame's first four bytes, where
// the format's copy put them.
std::uint32_t numberInSample(const std::string& format, const BYTE* sample, int w, int h) {
  const std::size_t lastRow = std::size_t((h - 1) * ((w * 3 + 3) & ~3));
  std::array<std::size_t, 4> at{0, 1, 2, 3};
  if (format == "UYVY") at = {1, 0, 3, 2};                                     // pairs exchanged
  if (format == "RGB") at = {lastRow + 2, lastRow + 1, lastRow, lastRow + 5};  // bottom-up, swapped
  if (format == "BGR") at = {lastRow, lastRow + 1, lastRow + 2, lastRow + 3};  // bottom-up
  const std::uint8_t bytes[4] = {sample[at[0]], sample[at[1]], sample[at[2]], sample[at[3]]};
  return frameNumber(bytes);
}

// Lists the one camera the daemon offers and opens it, its name in *name; null, the test
// failed, when not exactly one is listed or it does not open.
std::unique_ptr<DeviceSource> openTheOnlyCamera(std::u16string* name = nullptr) {
  const auto entries = listWhen(1);
  if (entries.size() != 1) {
    ADD_FAILURE() << entries.size() << " cameras listed, not one";
    return nullptr;
  }
  if (name) *name = nameOf(*entries[0]);
  std::unique_ptr<DeviceSource> source;
  const HRESULT hr = entries[0]->open(&source);
  EXPECT_EQ(hr, S_OK) << "the camera did not open";
  return SUCCEEDED(hr) ? std::move(source) : nullptr;
}

class PipeWireSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon_.ready()) << "pipewire did not start"; }
  // Opens the one camera listed, takes a frame, stops the daemon under it and returns what the
  // source answers after the frames already on their way; the source is stopped.
  FrameStatus streamUntilTheDaemonStops() {
    const auto source = openTheOnlyCamera();
    if (!source || source->startStreaming() != S_OK) return FrameStatus::kError;
    std::vector<BYTE> sample(source->currentFormat().imageSize);
    EXPECT_EQ(waitFrameWithin(*source, sample).status, FrameStatus::kFrame);
    daemon_.stop();
    FrameResult r;
    do
      r = waitFrameWithin(*source, sample);
    while (r.status == FrameStatus::kFrame);
    source->stopStreaming();
    return r.status;
  }
  PipeWireDaemon daemon_;
};

TEST_F(PipeWireSourceTest, ListsEachVideoSourceByItsDescription) {
  auto first = startProducer({"--name", "Front Camera"});
  auto second = startProducer({"--name", "Rear Camera", "--format", "NV12"});
  const auto entries = listWhen(2);
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::u16string> names{nameOf(*entries[0]), nameOf(*entries[1])};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Front Camera", u"Rear Camera"}));

  // A producer that ends leaves the list.
  second->kill(SIGTERM);
  const auto after = listWhen(1);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(nameOf(*after[0]), u"Front Camera");
}

struct FormatCase {
  const char* format;
  DWORD offeredAs;
};

class PipeWireFormatTest : public PipeWireSourceTest,
                           public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PipeWireFormatTest, StreamsTheProducersFramesExactly) {
  const FormatCase c = GetParam();
  constexpr int kWidth = 64, kHeight = 48;
  auto producer = startProducer({"--format", c.format, "--size", "64x48", "--rate", "30"});
  const auto source = openTheOnlyCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->capabilityCount(), 1);
  const VideoFormat format = source->currentFormat();
  EXPECT_EQ(format.width, kWidth);
  EXPECT_EQ(format.height, kHeight);
  EXPECT_EQ(format.frameInterval, kReferenceTimePerSecond / 30);
  EXPECT_EQ(format.compression, c.offeredAs == kRgb24 ? DWORD(BI_RGB) : c.offeredAs);

  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> sample(format.imageSize);
  for (int i = 0; i < 3; ++i) {
    const FrameResult r = waitFrameWithin(*source, sample);
    ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
    ASSERT_EQ(r.length, sample.size());
    const std::uint32_t n = numberInSample(c.format, sample.data(), kWidth, kHeight);
    const auto frame = numberedFrame(n, producerFrameBytes(c.format, kWidth, kHeight));
    const auto expected = expectedSample(c.format, frame, kWidth, kHeight);
    ASSERT_EQ(std::vector<std::uint8_t>(sample.begin(), sample.end()), expected)
        << c.format << " frame " << n;
  }
  source->stopStreaming();
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeWireFormatTest,
                         ::testing::Values(FormatCase{"YUY2", kYuy2}, FormatCase{"UYVY", kYuy2},
                                           FormatCase{"NV12", kI420}, FormatCase{"I420", kI420},
                                           FormatCase{"YV12", kYv12}, FormatCase{"GRAY8", kI420},
                                           FormatCase{"RGB", kRgb24}, FormatCase{"BGR", kRgb24}),
                         [](const auto& info) { return std::string(info.param.format); });

// A JPEG decoded into top-down R, G, B pixels on the decoder's fastest path (what the viewer
// takes), or on libjpeg's own path (the reference).
std::vector<std::uint8_t> decodedPixels(const std::vector<std::uint8_t>& jpeg, JpegPath path) {
  JpegDecoderOptions options;
  options.path = path;
  std::string error;
  const auto decoder = JpegDecoder::create(options, &error);
  int w = 0, h = 0;
  if (!decoder || !decoder->readHeader(jpeg.data(), jpeg.size(), &w, &h, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 3);
  if (!decoder->readPixels(JpegPixelOrder::kRgb, pixels.data(), std::ptrdiff_t(w) * 3, &error))
    ADD_FAILURE() << error;
  return pixels;
}

TEST_F(PipeWireSourceTest, MotionJpegFramesArriveWholeAndDecodeAsTheProducersPicture) {
  constexpr int kWidth = 64, kHeight = 48;
  auto producer = startProducer({"--format", "MJPG", "--size", "64x48", "--rate", "30"});
  const auto source = openTheOnlyCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->capabilityCount(), 1);
  const VideoFormat format = source->currentFormat();
  EXPECT_EQ(format.compression, kMjpg);
  EXPECT_EQ(format.width, kWidth);
  EXPECT_EQ(format.height, kHeight);

  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> sample(format.imageSize);
  for (int i = 0; i < 3; ++i) {
    const FrameResult r = waitFrameWithin(*source, sample);
    ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
    ASSERT_GT(r.length, kJpegNumberOffset + 4);
    const std::uint32_t n = frameNumber(sample.data() + kJpegNumberOffset);
    const auto sent = numberedJpeg(n, kWidth, kHeight);
    // The sample is the frame the producer sent, at its own length.
    const std::vector<std::uint8_t> received(sample.begin(), sample.begin() + long(r.length));
    ASSERT_EQ(received, sent) << "frame " << n;
    EXPECT_EQ(decodedPixels(received, JpegPath::kFusedThreads),
              decodedPixels(sent, JpegPath::kLibjpeg))
        << "frame " << n;
  }
  source->stopStreaming();
}

// A producer that pads each picture with zero bytes beyond the sample's size: the sample keeps
// the frame's first bytes, as many as it holds, nothing is written past it, and the picture,
// which ends before the padding, decodes whole.
TEST_F(PipeWireSourceTest, AMotionJpegFrameLongerThanTheSampleKeepsItsFirstBytes) {
  constexpr int kWidth = 64, kHeight = 48;
  constexpr std::size_t kGuard = 64;
  constexpr BYTE kUntouched = 0xA5;
  // More padding than the sample holds, whatever the picture's own size.
  auto producer = startProducer(
      {"--format", "MJPG", "--size", "64x48", "--mjpeg-pad", std::to_string(kWidth * kHeight * 4)});
  const auto source = openTheOnlyCamera();
  ASSERT_TRUE(source);
  const std::size_t capacity = source->currentFormat().imageSize;
  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> buffer(capacity + kGuard, kUntouched);
  const FrameResult r = waitFrameWithin(*source, buffer, capacity);
  source->stopStreaming();
  ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
  EXPECT_EQ(r.length, capacity);
  EXPECT_EQ(std::vector<BYTE>(buffer.begin() + long(capacity), buffer.end()),
            std::vector<BYTE>(kGuard, kUntouched))
      << "written past the sample";
  const std::uint32_t n = frameNumber(buffer.data() + kJpegNumberOffset);
  const auto picture = numberedJpeg(n, kWidth, kHeight);
  ASSERT_LT(picture.size(), capacity);
  std::vector<std::uint8_t> sent = picture;
  sent.resize(capacity, 0);  // the picture, then the padding as far as the sample reaches
  const std::vector<std::uint8_t> received(buffer.begin(), buffer.begin() + long(capacity));
  ASSERT_EQ(received, sent) << "frame " << n;
  EXPECT_EQ(decodedPixels(received, JpegPath::kFusedThreads),
            decodedPixels(picture, JpegPath::kLibjpeg));
}

TEST_F(PipeWireSourceTest, EachOfferedSizeStreamsAtItsSize) {
  auto producer = startProducer({"--format", "NV12", "--size", "64x48,32x24,16x8"});
  const auto source = openTheOnlyCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->capabilityCount(), 3);
  // The largest first, then smaller, then back: each run at the size chosen before it.
  for (int index : {0, 2, 1, 0}) {
    VideoCapability cap;
    ASSERT_EQ(source->capability(index, &cap), S_OK);
    SCOPED_TRACE(std::to_string(cap.format.width) + "x" + std::to_string(cap.format.height));
    ASSERT_EQ(source->setFormat(cap.format), S_OK);
    ASSERT_EQ(source->startStreaming(), S_OK);
    std::vector<BYTE> sample(cap.format.imageSize);
    const FrameResult r = waitFrameWithin(*source, sample);
    ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
    const int w = cap.format.width, h = cap.format.height;
    const auto frame = numberedFrame(frameNumber(sample.data()), producerFrameBytes("NV12", w, h));
    EXPECT_EQ(std::vector<std::uint8_t>(sample.begin(), sample.end()),
              expectedSample("NV12", frame, w, h));
    source->stopStreaming();
  }
}

TEST_F(PipeWireSourceTest, TheProducerVanishingMidStreamIsDeviceLost) {
  auto producer = startProducer({});
  const auto source = openTheOnlyCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  ASSERT_EQ(waitFrameWithin(*source, sample).status, FrameStatus::kFrame);

  producer->kill(SIGKILL);
  FrameResult r;
  do
    r = waitFrameWithin(*source, sample);
  while (r.status == FrameStatus::kFrame);
  EXPECT_EQ(r.status, FrameStatus::kDeviceLost);
  EXPECT_EQ(r.error, kHresultDeviceNotConnected);
  EXPECT_NE(r.message.find("Test Camera"), std::string::npos) << r.message;
  source->stopStreaming();
}

TEST_F(PipeWireSourceTest, TheDaemonStoppingMidStreamIsDeviceLost) {
  auto producer = startProducer({});
  EXPECT_EQ(streamUntilTheDaemonStops(), FrameStatus::kDeviceLost);
  EXPECT_TRUE(PipeWireDeviceProvider().listDevices().empty());
}

TEST_F(PipeWireSourceTest, TheSameCameraStreamsAgainOncePipeWireIsBack) {
  auto producer = startProducer({"--format", "YUY2"});
  ASSERT_EQ(streamUntilTheDaemonStops(), FrameStatus::kDeviceLost);
  producer->kill(SIGKILL);  // it left with the daemon, or is leaving

  ASSERT_TRUE(daemon_.start()) << "pipewire did not start again";
  producer = startProducer({"--format", "YUY2"});
  std::u16string name;
  const auto source = openTheOnlyCamera(&name);
  ASSERT_TRUE(source);
  EXPECT_EQ(name, u"Test Camera");
  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  for (int i = 0; i < 3; ++i) {
    const FrameResult r = waitFrameWithin(*source, sample);
    ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
    EXPECT_EQ(std::vector<std::uint8_t>(sample.begin(), sample.end()),
              numberedFrame(frameNumber(sample.data()), sample.size()));
  }
  source->stopStreaming();
}

// Two programs on one camera: this process streams it while a second process, our PipeWire
// source in tarnelo-pw-test-consumer, takes frames from the same producer; both get every
// frame they take exactly as the producer sent it.
TEST_F(PipeWireSourceTest, TwoProcessesStreamOneCameraAtOnce) {
  auto producer = startProducer({"--format", "YUY2", "--size", "64x48", "--rate", "30"});
  const auto source = openTheOnlyCamera();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  ASSERT_EQ(waitFrameWithin(*source, sample).status, FrameStatus::kFrame);

  ChildProcess other({TARNELO_PIPEWIRE_TEST_CONSUMER, "--name", "Test Camera", "--frames", "10"});
  ASSERT_TRUE(other.running());
  // Frames keep coming here, each the producer's, for as long as the other process takes.
  int frames = 0, status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!other.exited(&status) && std::chrono::steady_clock::now() < deadline) {
    const FrameResult r = waitFrameWithin(*source, sample);
    ASSERT_EQ(r.status, FrameStatus::kFrame) << r.message;
    ASSERT_EQ(std::vector<std::uint8_t>(sample.begin(), sample.end()),
              numberedFrame(frameNumber(sample.data()), sample.size()));
    ++frames;
  }
  ASSERT_TRUE(other.exited(&status)) << "the other process did not end within 30 s";
  EXPECT_EQ(status, 0) << "the other process did not get its frames";
  EXPECT_GT(frames, 0);
  // And after the other process left.
  const FrameResult r = waitFrameWithin(*source, sample);
  EXPECT_EQ(r.status, FrameStatus::kFrame) << r.message;
  source->stopStreaming();
}

// Runs `call` on a thread of its own and gives its result, or nothing when it has not returned
// within `limit` (the thread is then left behind; the test has failed anyway).
template <class Call>
auto resultWithin(Call call, std::chrono::seconds limit) -> std::optional<decltype(call())> {
  auto result = std::make_shared<std::promise<decltype(call())>>();
  auto future = result->get_future();
  std::thread([result, call]() mutable { result->set_value(call()); }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// No daemon listening, a socket nobody answers on, or a daemon stopped (SIGSTOP) after it
// announced a camera: an empty list, and the listing returns (a daemon that never answers must
// not hold start-up; the waits end about a second after the listing starts, well below the
// test's own generous bound, which only catches a listing that never returns). A camera listed
// before the daemon stopped does not open, and the opening returns too.
enum class Daemon { kMissing, kSilent, kStopped };

const char* nameOf(Daemon daemon) {
  switch (daemon) {
    case Daemon::kMissing:
      return "Missing";
    case Daemon::kSilent:
      return "Silent";
    case Daemon::kStopped:
      return "Stopped";
  }
  return "";
}

void PrintTo(Daemon daemon, std::ostream* os) {
  *os << nameOf(daemon);
}

class NoDaemonTest : public ::testing::TestWithParam<Daemon> {};

TEST_P(NoDaemonTest, ListsNothingAndReturns) {
  std::optional<PipeWireDaemon> daemon;
  std::unique_ptr<ChildProcess> producer;
  std::vector<std::shared_ptr<const DeviceEntry>> before;
  RuntimeFolder folder;
  std::optional<EnvironmentVariable> runtime, remote;
  int silent = -1;
  if (GetParam() == Daemon::kStopped) {
    daemon.emplace();
    ASSERT_TRUE(daemon->ready()) << "pipewire did not start";
    producer = startProducer({});
    before = listWhen(1);
    ASSERT_EQ(before.size(), 1u);
    daemon->pause();
  } else {
    runtime.emplace("PIPEWIRE_RUNTIME_DIR", folder.path().c_str());
    remote.emplace("PIPEWIRE_REMOTE", nullptr);
  }
  if (GetParam() == Daemon::kSilent) {
    silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder.path() + "/pipewire-0";
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 4), 0);
  }
  const auto listed = resultWithin([] { return PipeWireDeviceProvider().listDevices().size(); },
                                   std::chrono::seconds(20));
  ASSERT_TRUE(listed.has_value()) << "the listing did not return within 20 s";
  EXPECT_EQ(*listed, 0u);
  if (!before.empty()) {
    const auto opened = resultWithin(
        [entry = before[0]] {
          std::unique_ptr<DeviceSource> source;
          return entry->open(&source);
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(opened.has_value()) << "the opening did not return within 20 s";
    EXPECT_EQ(*opened, kHresultDeviceNotConnected);
  }
  if (silent >= 0) close(silent);
}

INSTANTIATE_TEST_SUITE_P(Daemons, NoDaemonTest,
                         ::testing::Values(Daemon::kMissing, Daemon::kSilent, Daemon::kStopped),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
