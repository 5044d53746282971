// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Integration tests of the Motion-JPEG path through a kernel driver: the test's own producer
// writes JPEG frames into v4l2loopback, the viewer's video image captures them. Inside the test
// VM only (scripts/vm-tests.sh loads v4l2loopback with the card label below).
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/device_enum.h"
#include "frames/video_image.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/video_format.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/bitmap.h"
#include "tests/support/qt_wait.h"
#include "tests/vm/frame_number.h"
#include "tests/vm/mjpeg_producer.h"

namespace {

constexpr char kLabel[] = "Tarnelo MJPEG Camera";
constexpr char16_t kLabel16[] = u"Tarnelo MJPEG Camera";
// Generous: the VM emulates its processor, and encoding and decoding are slow there.
constexpr int kWaitMs = 180000;

bool cameraListed() {
  for (const V4l2DeviceInfo& d : listV4l2CaptureDevices(systemV4l2Kernel()))
    if (d.card == kLabel) return true;
  return false;
}

// libjpeg-turbo's own decode, default settings, as blue, green, red rows top-down; empty when
// it fails, or warns unless `warningsToo` (a truncated frame warns).
std::vector<std::uint8_t> referenceDecode(const std::vector<std::uint8_t>& jpeg, int width,
                                          int height, bool warningsToo) {
  std::vector<std::uint8_t> bgr(std::size_t(width) * height * 3);
  tjhandle decoder = tjInitDecompress();
  const int r = tjDecompress2(decoder, jpeg.data(), (unsigned long)jpeg.size(), bgr.data(), width,
                              0, height, TJPF_BGR, 0);
  const bool warned = r != 0 && tjGetErrorCode(decoder) == TJERR_WARNING;
  tjDestroy(decoder);
  if (r != 0 && !(warningsToo && warned)) return {};
  return bgr;
}

// Whether the top `rows` rows of the bitmap are those of a decode.
bool sameRows(const TBitmap& bitmap, const std::vector<std::uint8_t>& bgr, int rows) {
  const std::size_t row = std::size_t(bitmap.Width()) * 3;
  if (bgr.size() != row * std::size_t(bitmap.Height()) || rows > bitmap.Height()) return false;
  for (int y = 0; y < rows; ++y)
    if (std::memcmp(bitmap.ScanLine(y), bgr.data() + row * y, row) != 0) return false;
  return true;
}

// The mark the video image draws over the picture it showed before, for data of `size` bytes.
std::unique_ptr<TBitmap> markedPicture(const TBitmap& before, std::size_t size) {
  auto marked = std::make_unique<TBitmap>();
  marked->Assign(&before);
  TCanvas* canvas = marked->Canvas();
  canvas->TextOut(0, 0, u"Unknown compression");
  canvas->TextOut(0, canvas->TextHeight(u"X"),
                  u"DataSize: " + fromUtf8(std::to_string(size)) + u"  FourCC: MJPG");
  return marked;
}

bool samePixels(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.BitsSize() == b.BitsSize() &&
         std::memcmp(a.Bits(), b.Bits(), a.BitsSize()) == 0;
}

// A video image on the loopback camera whose frame event checks every frame it sees against
// what the producer wrote: a JPEG frame must show exactly libjpeg's decode and the number drawn
// into it, one that is no JPEG the mark over the picture shown before, a truncated one either.
class CheckedViewer {
 public:
  explicit CheckedViewer(const MjpegProducer& producer) : producer_(producer) {
    image.SetOnNewVideoFrame(
        [this](TObject*, std::int32_t, std::int32_t, void* data) { check(data); });
  }
  ~CheckedViewer() { image.VideoStop(); }

  // Frames checked and found right, by damage.
  int checked(FrameDamage damage) const {
    auto it = checked_.find(damage);
    return it == checked_.end() ? 0 : it->second;
  }
  const std::vector<std::string>& faults() const { return faults_; }
  std::uint32_t lastNumber() const { return last_; }

  TVideoImage image;

 private:
  void check(void* data) {
    const auto tag = frameTag(static_cast<const std::uint8_t*>(data));
    TBitmap now;
    image.GetBitmap(&now);
    const auto frame = tag ? producer_.frame(*tag) : std::nullopt;
    if (!tag) {
      faults_.push_back("a frame without its number reached the event");
    } else if (frame) {
      const std::string fault = compare(*frame, now);
      if (fault.empty())
        ++checked_[frame->damage];
      else
        faults_.push_back("frame " + std::to_string(*tag) + " (" + damageName(frame->damage) +
                          "): " + fault);
      last_ = *tag;
    }
    shown_.Assign(&now);
  }

  std::string compare(const WrittenFrame& frame, const TBitmap& now) const {
    const int w = image.VideoWidth();
    const int h = image.VideoHeight();
    // The frame event hands over the whole sample, whose size the mark names.
    const bool marked =
        samePixels(now, *markedPicture(shown_, makeVideoFormat(kMjpg, w, h, 0).imageSize));
    if (frame.damage == FrameDamage::kNotJpeg) return marked ? "" : "not the mark";
    if (frame.damage == FrameDamage::kTruncated) {
      // The sample goes on with what an earlier frame left in it, and the decoder may read on
      // into that: the mark, or a picture whose rows well above the cut are the frame's own.
      if (marked) return {};
      if (sameRows(now, referenceDecode(frame.written, w, h, true), h * 3 / 10)) return {};
      return "neither the mark nor the frame's picture above the cut";
    }
    const auto reference = referenceDecode(frame.written, w, h, false);
    if (reference.empty()) return "libjpeg cannot decode it";
    if (frame.damage == FrameDamage::kNoHuffmanTables &&
        reference != referenceDecode(frame.jpeg, w, h, false))
      return "libjpeg decodes it unlike the frame with its tables";
    if (!sameRows(now, reference, h)) return "the bitmap is not libjpeg's decode";
    const auto drawn = readFrameNumber(w, h, [&](int x, int y) {
      const auto* p = static_cast<const std::uint8_t*>(now.ScanLine(y)) + 3 * x;
      return (p[0] + p[1] + p[2]) / 3;
    });
    if (drawn != frame.number)
      return "the picture shows number " + (drawn ? std::to_string(*drawn) : "(unreadable)");
    return {};
  }

  const MjpegProducer& producer_;
  TBitmap shown_;  // what the video image showed after the previous frame
  std::map<FrameDamage, int> checked_;
  std::vector<std::string> faults_;
  std::uint32_t last_ = 0;
};

#define EXPECT_NO_FAULTS(viewer)                     \
  for (const std::string& fault : (viewer).faults()) \
  ADD_FAILURE() << fault

class MotionJpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("TARNELO_VM") != "1")
      GTEST_SKIP() << "runs in the test VM (scripts/vm-tests.sh)";
    node_ = findLoopbackNode(kLabel);
    ASSERT_FALSE(node_.empty()) << "no v4l2loopback device labelled " << kLabel;
    producer_ = std::make_unique<MjpegProducer>(node_);
  }

  // Starts the producer and waits until the camera is listed.
  void StartProducer(int width, int height, Sampling sampling) {
    std::string error;
    ASSERT_TRUE(producer_->start(width, height, sampling, &error)) << error;
    ASSERT_TRUE(processEventsUntil(cameraListed, kWaitMs)) << kLabel << " is not listed";
  }

  // Starts a checked viewer on the camera.
  void StartViewer(std::unique_ptr<CheckedViewer>* viewer) {
    *viewer = std::make_unique<CheckedViewer>(*producer_);
    ASSERT_EQ(0, (*viewer)->image.VideoStart(kLabel16));
  }

  // Runs the event loop until `done`, or a fault was found.
  bool WaitUntil(const CheckedViewer& viewer, const std::function<bool()>& done) {
    processEventsUntil([&] { return done() || !viewer.faults().empty(); }, kWaitMs);
    return done() && viewer.faults().empty();
  }
  bool WaitChecked(const CheckedViewer& viewer, FrameDamage damage, int count) {
    return WaitUntil(viewer, [&] { return viewer.checked(damage) >= count; });
  }

  ScopedVirtualCameras noVirtualCameras_{{}};
  std::string node_;
  std::unique_ptr<MjpegProducer> producer_;
};

TEST_F(MotionJpeg, TheLoopbackIsListedByItsLabelOnlyWhileAProducerFeedsIt) {
  EXPECT_FALSE(cameraListed());
  ASSERT_NO_FATAL_FAILURE(StartProducer(1280, 720, Sampling::k422));
  const auto devices = listV4l2CaptureDevices(systemV4l2Kernel());
  for (const V4l2DeviceInfo& d : devices) {
    if (d.card == kLabel) {
      EXPECT_EQ(node_, d.path);
    }
  }
  TStringList names;
  TStringList* list = &names;
  ASSERT_EQ(S_OK, GetListOfCaptureDevices(list));
  bool named = false;
  for (int i = 0; i < names.Count(); ++i)
    named = named || names.Strings(i) == kLabel16;
  EXPECT_TRUE(named);
  producer_->stop();
  EXPECT_FALSE(cameraListed());
}

// Every run sets a new size, so the camera also changes its size between runs.
TEST_F(MotionJpeg, EachRunShowsLibjpegsDecodeOfEveryFrameAtTheProducersSizeAndSampling) {
  struct Run {
    int width, height;
    Sampling sampling;
    const char16_t* sizeText;
  };
  const Run runs[] = {{1280, 720, Sampling::k422, u"1280*720  (MJPG)"},
                      {1920, 1080, Sampling::k420, u"1920*1080  (MJPG)"},
                      {1280, 720, Sampling::k420, u"1280*720  (MJPG)"},
                      {1920, 1080, Sampling::k422, u"1920*1080  (MJPG)"}};
  for (const Run& run : runs) {
    SCOPED_TRACE(toUtf8(run.sizeText) + (run.sampling == Sampling::k422 ? " 4:2:2" : " 4:2:0"));
    ASSERT_NO_FATAL_FAILURE(StartProducer(run.width, run.height, run.sampling));
    std::unique_ptr<CheckedViewer> viewer;
    ASSERT_NO_FATAL_FAILURE(StartViewer(&viewer));
    EXPECT_EQ(kMjpg, viewer->image.FourCC());
    EXPECT_EQ(run.width, viewer->image.VideoWidth());
    EXPECT_EQ(run.height, viewer->image.VideoHeight());
    TStringList sizes;
    viewer->image.GetListOfSupportedVideoSizes(&sizes);
    ASSERT_EQ(1, sizes.Count());
    EXPECT_EQ(run.sizeText, sizes.Strings(0));
    EXPECT_TRUE(WaitChecked(*viewer, FrameDamage::kNone, 3));
    EXPECT_NO_FAULTS(*viewer);
    viewer.reset();
    producer_->stop();
  }
}

TEST_F(MotionJpeg, DamagedFramesShowThePictureOrTheMarkAndStreamingGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartProducer(1280, 720, Sampling::k420));
  std::unique_ptr<CheckedViewer> viewer;
  ASSERT_NO_FATAL_FAILURE(StartViewer(&viewer));
  ASSERT_TRUE(WaitChecked(*viewer, FrameDamage::kNone, 2));
  for (FrameDamage damage :
       {FrameDamage::kTrailingZeros, FrameDamage::kFilledBuffer, FrameDamage::kNoHuffmanTables,
        FrameDamage::kTruncated, FrameDamage::kNotJpeg}) {
    SCOPED_TRACE(damageName(damage));
    producer_->setDamage(damage);
    EXPECT_TRUE(WaitChecked(*viewer, damage, 2));
    producer_->setDamage(FrameDamage::kNone);
    EXPECT_TRUE(WaitChecked(*viewer, FrameDamage::kNone, viewer->checked(FrameDamage::kNone) + 2));
  }
  EXPECT_NO_FAULTS(*viewer);
}

TEST_F(MotionJpeg, TheViewerGoesOnWhenTheProducerStopsAndStartsAgain) {
  ASSERT_NO_FATAL_FAILURE(StartProducer(1280, 720, Sampling::k422));
  std::unique_ptr<CheckedViewer> viewer;
  ASSERT_NO_FATAL_FAILURE(StartViewer(&viewer));
  ASSERT_TRUE(WaitChecked(*viewer, FrameDamage::kNone, 2));
  producer_->stop();
  const std::uint32_t lastWritten = producer_->nextNumber() - 1;
  // The viewer holds the device, so it stays listed with its format while nothing is written.
  EXPECT_TRUE(cameraListed());
  std::string error;
  ASSERT_TRUE(producer_->start(1280, 720, Sampling::k422, &error)) << error;
  // Every frame the viewer sees is checked: the second one written after the restart, or a
  // later one, shows that streaming went on.
  EXPECT_TRUE(WaitUntil(*viewer, [&] { return viewer->lastNumber() >= lastWritten + 2; }));
  EXPECT_TRUE(viewer->image.VideoRunning());
  EXPECT_NO_FAULTS(*viewer);
}

}  // namespace
