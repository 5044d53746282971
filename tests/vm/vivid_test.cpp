// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Integration tests of the V4L2 source against the kernel's vivid driver, inside the test VM.
//
// scripts/vm-tests.sh runs them with two vivid devices: the first a webcam (one capture
// node, /dev/video0), the second with vivid's default node types (capture /dev/video1, then
// output, VBI, metadata, radio, software radio and touch nodes). vivid names every device
// "vivid". The v4l2loopback devices of the Motion-JPEG and repacked-format tests are loaded
// too: with no producer they are no capture devices. The tests run in order; the one that
// disconnects a device comes last.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/device_enum.h"
#include "frames/video_image.h"
#include "frames/yuv_convert.h"
#include "frames/yuv_tables.h"
#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/bitmap.h"
#include "tests/support/controls_page_probe.h"
#include "tests/support/qt_wait.h"
#include "tests/support/virtual_camera_graph.h"
#include "tests/vm/colour_bars.h"

namespace {

// Generous: the VM emulates its processor.
constexpr int kWaitMs = 60000;

#define REQUIRE_VIVID()                                          \
  if (qEnvironmentVariable("TARNELO_VM") != "1") {               \
    GTEST_SKIP() << "runs in the test VM (scripts/vm-tests.sh)"; \
  }

// A descriptor of the test's own on a vivid node, as another program would hold one.
class RawNode {
 public:
  explicit RawNode(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK)) {}
  ~RawNode() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawNode(const RawNode&) = delete;
  RawNode& operator=(const RawNode&) = delete;

  bool ok() const { return fd_ >= 0; }

  // The id of the control called `name`, or 0.
  std::uint32_t control(const std::string& name) const {
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (::ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0) {
      if (name == reinterpret_cast<const char*>(q.name)) return q.id;
      q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return 0;
  }
  std::int32_t get(std::uint32_t id) const {
    v4l2_control c{id, 0};
    EXPECT_EQ(0, ::ioctl(fd_, VIDIOC_G_CTRL, &c)) << std::strerror(errno);
    return c.value;
  }
  bool set(std::uint32_t id, std::int32_t value) const {
    v4l2_control c{id, value};
    return ::ioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
  }
  // Takes the device's buffers, as a program that captures from it does.
  bool takeBuffers() const {
    v4l2_requestbuffers req{};
    req.count = 2;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    return ::ioctl(fd_, VIDIOC_REQBUFS, &req) == 0;
  }

 private:
  int fd_;
};

// Decodes a sample into a bottom-up blue, green, red picture and checks its bars.
void expectColourBarsInSample(const VideoFormat& format, const std::vector<BYTE>& sample,
                              const std::string& what, bool grey = false) {
  const int w = format.width;
  const int h = format.height;
  const int stride = rgb24Stride(w);
  if (format.compression == kRgb24) {
    expectColourBars(sample.data(), w, h, stride, what);
    return;
  }
  static TYUVTables tables{};
  PrepareYUY2Tables(tables);
  std::vector<BYTE> picture(std::size_t(stride) * std::size_t(h));
  BYTE* top = picture.data() + std::ptrdiff_t(h - 1) * stride;
  if (format.compression == kYuy2)
    unpackYUY2Frame(tables, sample.data(), w, h, top, -stride);
  else
    unpackI420Frame(tables, sample.data(), w, h, format.compression == kYv12, top, -stride);
  expectColourBars(picture.data(), w, h, stride, what, grey);
}

// Descriptors this process has open: what a failure must give back.
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// Starts the viewer's video image object on `request` and waits for three frames.
bool capturesFrames(const std::u16string& request) {
  TVideoImage image;
  int frames = 0;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++frames; });
  if (image.VideoStart(request) != 0) return false;
  const bool ok = processEventsUntil([&] { return frames >= 3; }, kWaitMs);
  image.VideoStop();
  return ok;
}

// The pixel format the device at `path` is set to now.
std::uint32_t kernelFormat(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  const bool ok = fd >= 0 && ::ioctl(fd, VIDIOC_G_FMT, &f) == 0;
  if (fd >= 0) ::close(fd);
  return ok ? f.fmt.pix.pixelformat : 0;
}

std::unique_ptr<V4l2DeviceSource> openSource(const std::string& path) {
  std::unique_ptr<V4l2DeviceSource> source;
  std::string error;
  EXPECT_EQ(S_OK, V4l2DeviceSource::Open(systemV4l2Kernel(), path, &source, &error)) << error;
  return source;
}

// The first event of a graph's run, or nothing when none came in time.
struct GraphEvent {
  LONG code = 0;
  LONG_PTR param = 0;
};
std::optional<GraphEvent> runUntilEvent(HandBuiltGraph& g) {
  ComPtr<IMediaEvent> events;
  if (g.graph.As(events) != S_OK || g.control->Run() != S_OK) return std::nullopt;
  GraphEvent e;
  LONG_PTR p2 = 0;
  if (events->GetEvent(&e.code, &e.param, &p2, kWaitMs) != S_OK) return std::nullopt;
  return e;
}

TEST(Vivid, OnlyCaptureNodesAreListedInNodeOrderUnderTheCardName) {
  REQUIRE_VIVID();
  // The second device brings nodes of the other kinds.
  for (const char* node : {"/dev/video2", "/dev/video3", "/dev/radio0", "/dev/vbi0"})
    ASSERT_TRUE(std::filesystem::exists(node)) << node;

  const auto devices = listV4l2CaptureDevices(systemV4l2Kernel());
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("/dev/video0", devices[0].path);
  EXPECT_EQ("/dev/video1", devices[1].path);
  for (const auto& d : devices)
    EXPECT_EQ("vivid", d.card);
  EXPECT_EQ("platform:vivid-000", devices[0].busInfo);
  EXPECT_EQ("platform:vivid-001", devices[1].busInfo);

  // As the viewer lists them.
  ScopedVirtualCameras noVirtualCameras({});
  TStringList names;
  TStringList* list = &names;
  ASSERT_EQ(S_OK, GetListOfCaptureDevices(list));
  EXPECT_EQ(2, names.Count());
  for (int i = 0; i < names.Count(); ++i)
    EXPECT_EQ(u"vivid", names.Strings(i));
}

TEST(Vivid, TheNameSelectsTheFirstDeviceAndHashTwoTheSecond) {
  REQUIRE_VIVID();
  // Tell the devices apart by their brightness.
  RawNode first("/dev/video0"), second("/dev/video1");
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(first.set(V4L2_CID_BRIGHTNESS, 60));
  ASSERT_TRUE(second.set(V4L2_CID_BRIGHTNESS, 190));
  ScopedVirtualCameras noVirtualCameras({});

  struct Request {
    std::u16string name;
    LONG brightness;
  };
  for (const Request& r :
       {Request{u"vivid", 60}, Request{u"  VIVID ", 60}, Request{u"#1", 60}, Request{u"#2", 190}}) {
    SCOPED_TRACE(std::string(r.name.begin(), r.name.end()));
    String selected;
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, SelectCaptureDevice(r.name, selected, &filter));
    EXPECT_EQ(u"vivid", selected);
    ComPtr<IAMVideoProcAmp> amp;
    ASSERT_EQ(S_OK, filter.As(amp));
    LONG value = 0, flags = 0;
    ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Brightness, &value, &flags));
    EXPECT_EQ(r.brightness, value);
  }
  String selected;
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_FALSE, SelectCaptureDevice(u"#3", selected, &filter));
  first.set(V4L2_CID_BRIGHTNESS, 128);
  second.set(V4L2_CID_BRIGHTNESS, 128);
}

struct CaptureCase {
  const char* name;
  std::uint32_t pixelFormat;
  DWORD code;
  bool grey = false;
};

TEST(Vivid, EachFormatAtTwoSizesDecodesToTheColourBars) {
  REQUIRE_VIVID();
  const CaptureCase cases[] = {
      {"YUYV", V4L2_PIX_FMT_YUYV, kYuy2},
      {"YU12", V4L2_PIX_FMT_YUV420, kI420},
      {"YV12", V4L2_PIX_FMT_YVU420, kYv12},
      {"RGB24", V4L2_PIX_FMT_RGB24, kRgb24},
      {"BGR24", V4L2_PIX_FMT_BGR24, kRgb24},
      // Repacked into the code they are offered as (vivid offers that code natively as well).
      {"NV12", V4L2_PIX_FMT_NV12, kI420},
      {"NV21", V4L2_PIX_FMT_NV21, kI420},
      {"UYVY", V4L2_PIX_FMT_UYVY, kYuy2},
      {"YVYU", V4L2_PIX_FMT_YVYU, kYuy2},
      {"GREY", V4L2_PIX_FMT_GREY, kI420, true},
  };
  const std::pair<LONG, LONG> sizes[] = {{320, 180}, {640, 480}};
  auto source = openSource("/dev/video0");
  ASSERT_NE(nullptr, source);
  for (const CaptureCase& c : cases) {
    for (const auto& [w, h] : sizes) {
      const std::string what =
          std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h);
      SCOPED_TRACE(what);
      ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(c.code, w, h, 0)));
      // RGB24 and BGR24 give the same sample, and so do YU12 and NV12, ...; the device format
      // is chosen for the test.
      ASSERT_EQ(S_OK, source->useDevicePixelFormat(c.pixelFormat));
      const VideoFormat format = source->currentFormat();
      ASSERT_EQ(S_OK, source->startStreaming()) << source->lastError();
      std::vector<BYTE> sample(format.imageSize);
      FrameResult r;
      for (int n = 0; n < 3; ++n) {
        r = source->waitFrame(sample.data(), sample.size());
        ASSERT_EQ(FrameStatus::kFrame, r.status) << source->lastError();
      }
      source->stopStreaming();
      EXPECT_EQ(std::size_t(format.imageSize), r.length);
      EXPECT_EQ(c.pixelFormat, kernelFormat("/dev/video0")) << "the format captured";
      expectColourBarsInSample(format, sample, what, c.grey);
    }
  }
}

// vivid sends NV12, NV21, UYVY, YVYU and GREY beside YU12 and YUYV at the same sizes and rates:
// each mode is listed once, under the code the decoders read, and captured natively.
TEST(Vivid, ModesOfRepackedFormatsAreListedOnceUnderTheNativeCode) {
  REQUIRE_VIVID();
  auto source = openSource("/dev/video0");
  ASSERT_NE(nullptr, source);
  int i420 = 0, yuy2 = 0;
  for (int i = 0; i < source->capabilityCount(); ++i) {
    VideoCapability cap;
    ASSERT_EQ(S_OK, source->capability(i, &cap));
    const DWORD code = cap.format.compression;
    EXPECT_FALSE(repackFormatOf(code).has_value()) << "listed as " << formatCodeName(cap.format);
    if (cap.format.width != 640 || cap.format.height != 480) continue;
    i420 += code == kI420;
    yuy2 += code == kYuy2;
  }
  EXPECT_EQ(1, i420);
  EXPECT_EQ(1, yuy2);
  ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(kI420, 640, 480, 0)));
  EXPECT_EQ(V4L2_PIX_FMT_YUV420, source->pixelFormat());
  ASSERT_EQ(S_OK, source->setFormat(makeVideoFormat(kYuy2, 640, 480, 0)));
  EXPECT_EQ(V4L2_PIX_FMT_YUYV, source->pixelFormat());
}

ComPtr<IBaseFilter> selectFilter(const std::u16string& request) {
  ScopedVirtualCameras noVirtualCameras({});
  String selected;
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, SelectCaptureDevice(request, selected, &filter));
  return filter;
}

TEST(Vivid, BrightnessSetThroughTheAmplifierReachesTheDriver) {
  REQUIRE_VIVID();
  RawNode node("/dev/video0");
  ComPtr<IAMVideoProcAmp> amp;
  ASSERT_EQ(S_OK, selectFilter(u"#1").As(amp));
  LONG min, max, step, def, caps;
  ASSERT_EQ(S_OK, amp->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &def, &caps));
  EXPECT_EQ(0, min);
  EXPECT_EQ(255, max);
  EXPECT_EQ(1, step);
  EXPECT_EQ(128, def);
  EXPECT_EQ(VideoProcAmp_Flags_Manual, caps);
  for (LONG value : {200, 3, 128}) {
    ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, value, VideoProcAmp_Flags_Manual));
    EXPECT_EQ(value, node.get(V4L2_CID_BRIGHTNESS));
  }
  // vivid has no sharpness, gamma, white balance or backlight compensation.
  for (LONG p : std::vector<LONG>{VideoProcAmp_Sharpness, VideoProcAmp_Gamma,
                                  VideoProcAmp_WhiteBalance, VideoProcAmp_BacklightCompensation}) {
    LONG value = 0, flags = 0;
    EXPECT_EQ(E_PROP_ID_UNSUPPORTED, amp->Get(p, &value, &flags)) << p;
  }
}

TEST(Vivid, GainHasItsAutomaticControlAsTheAutoFlag) {
  REQUIRE_VIVID();
  RawNode node("/dev/video0");
  ComPtr<IAMVideoProcAmp> amp;
  ASSERT_EQ(S_OK, selectFilter(u"#1").As(amp));
  LONG min, max, step, def, caps;
  ASSERT_EQ(S_OK, amp->GetRange(VideoProcAmp_Gain, &min, &max, &step, &def, &caps));
  EXPECT_EQ(VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual, caps);
  LONG value = 0, flags = 0;
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Gain, &value, &flags));
  EXPECT_EQ(VideoProcAmp_Flags_Auto, flags);

  ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Gain, 77, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(0, node.get(V4L2_CID_AUTOGAIN));
  EXPECT_EQ(77, node.get(V4L2_CID_GAIN));
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Gain, &value, &flags));
  EXPECT_EQ(VideoProcAmp_Flags_Manual, flags);
  EXPECT_EQ(77, value);

  ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Gain, 0, VideoProcAmp_Flags_Auto));
  EXPECT_EQ(1, node.get(V4L2_CID_AUTOGAIN));
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Gain, &value, &flags));
  EXPECT_EQ(VideoProcAmp_Flags_Auto, flags);
}

TEST(Vivid, TheControlsPageGreysGainWhileAutomaticGainIsOnAndOpensWithoutAHorizontalBar) {
  REQUIRE_VIVID();
  RawNode node("/dev/video0");
  ASSERT_TRUE(node.set(V4L2_CID_AUTOGAIN, 1));
  ComPtr<IBaseFilter> filter = selectFilter(u"#1");
  ASSERT_NE(nullptr, filter);
  const ControlsPageView view = measureControlsPage(filter.Get(), [&](QWidget& page) {
    // vivid's read-only test control, and the gain while automatic gain is on, are greyed.
    for (const auto& [name, enabled] :
         {std::pair{"Brightness", true}, std::pair{"Gain, Automatic", true},
          std::pair{"Gain", false}, std::pair{"Read-Only Integer 32 Bits", false}}) {
      auto* widget = page.findChild<QWidget*>(QString::fromUtf8(name));
      ASSERT_NE(nullptr, widget) << name;
      EXPECT_EQ(enabled, widget->isEnabled()) << name;
    }
    auto* automatic = page.findChild<QCheckBox*>("Gain, Automatic");
    auto* gain = page.findChild<QSlider*>("Gain");
    ASSERT_TRUE(automatic && gain);
    EXPECT_TRUE(automatic->isChecked());
    automatic->click();
    EXPECT_EQ(0, node.get(V4L2_CID_AUTOGAIN));
    EXPECT_TRUE(gain->isEnabled());
    automatic->click();
    EXPECT_EQ(1, node.get(V4L2_CID_AUTOGAIN));
    EXPECT_FALSE(gain->isEnabled());
  });
  ASSERT_TRUE(view.opened);
  std::printf("controls page: %d rows, %d in view, horizontal bar %d\n", view.rows, view.rowsInView,
              view.horizontalScrollBar);
  EXPECT_FALSE(view.horizontalScrollBar);
  EXPECT_GE(view.rowsInView, 10) << "of " << view.rows;
  EXPECT_LE(view.rowsInView, 15) << "of " << view.rows;
}

// The processor time, in microseconds, that the process's threads other than the calling one
// spend while the calling thread's event loop waits for a second (from /proc, in clock ticks).
long idleProcessorMicrosOfOtherThreads() {
  const auto used = [] {
    long ticks = 0;
    const std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (task.path().filename() == self) continue;
      std::ifstream stat(task.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // The fields after the command's closing parenthesis; utime and stime are the 12th and
      // 13th of them.
      std::istringstream fields(line.substr(line.rfind(')') + 2));
      std::string field;
      for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::stol(field);
    }
    return ticks * 1000000L / sysconf(_SC_CLK_TCK);
  };
  const long before = used();
  QEventLoop idle;
  QTimer::singleShot(1000, &idle, &QEventLoop::quit);
  idle.exec();
  return used() - before;
}

// Another program changes the webcam's controls through a descriptor of its own while the
// controls page is open; the page shows each change. The times, and the processor time the
// threads beside the user-interface thread spend while nothing changes, are printed, not
// asserted.
TEST(Vivid, TheOpenControlsPageFollowsControlsAnotherProgramChanges) {
  REQUIRE_VIVID();
  RawNode other("/dev/video0");
  ASSERT_TRUE(other.set(V4L2_CID_BRIGHTNESS, 128));
  ASSERT_TRUE(other.set(V4L2_CID_CONTRAST, 128));
  ASSERT_TRUE(other.set(V4L2_CID_AUTOGAIN, 1));
  ComPtr<IBaseFilter> filter = selectFilter(u"#1");
  ASSERT_NE(nullptr, filter);
  const long idleBefore = idleProcessorMicrosOfOtherThreads();
  const ControlsPageView view = measureControlsPage(filter.Get(), [&](QWidget& page) {
    auto* brightness = page.findChild<QSlider*>("Brightness");
    auto* contrast = page.findChild<QSlider*>("Contrast");
    auto* automatic = page.findChild<QCheckBox*>("Gain, Automatic");
    auto* gain = page.findChild<QSlider*>("Gain");
    ASSERT_TRUE(brightness && contrast && automatic && gain);
    ASSERT_FALSE(gain->isEnabled());

    // Nothing changes for a second: the thread that waits for the control events costs
    // nothing then.
    std::printf(
        "controls page open and idle for 1 s: %ld us of processor time in the threads "
        "beside the user-interface thread (%ld us before the page opened)\n",
        idleProcessorMicrosOfOtherThreads(), idleBefore);

    struct Change {
      const char* what;
      std::uint32_t id;
      std::int32_t value;
      std::function<bool()> shown;
    };
    const Change changes[] = {
        {"brightness", V4L2_CID_BRIGHTNESS, 37, [&] { return brightness->value() == 37; }},
        {"contrast", V4L2_CID_CONTRAST, 201, [&] { return contrast->value() == 201; }},
        {"automatic gain off, gain active", V4L2_CID_AUTOGAIN, 0,
         [&] { return !automatic->isChecked() && gain->isEnabled(); }},
        {"automatic gain on, gain inactive", V4L2_CID_AUTOGAIN, 1,
         [&] { return automatic->isChecked() && !gain->isEnabled(); }},
    };
    for (const Change& c : changes) {
      QElapsedTimer shownAfter;
      shownAfter.start();
      ASSERT_TRUE(other.set(c.id, c.value)) << c.what;
      EXPECT_TRUE(processEventsUntil(c.shown, kWaitMs)) << c.what;
      std::printf("%s shown after %lld ms\n", c.what, static_cast<long long>(shownAfter.elapsed()));
    }
  });
  ASSERT_TRUE(view.opened);
  // The page changed nothing itself: what the other program set stays.
  EXPECT_EQ(37, other.get(V4L2_CID_BRIGHTNESS));
  EXPECT_EQ(201, other.get(V4L2_CID_CONTRAST));
  ASSERT_TRUE(other.set(V4L2_CID_BRIGHTNESS, 128));
  ASSERT_TRUE(other.set(V4L2_CID_CONTRAST, 128));
}

TEST(Vivid, TheViewersVideoImageShowsTheSecondDevicesColourBars) {
  REQUIRE_VIVID();
  RawNode second("/dev/video1");
  ASSERT_TRUE(second.set(V4L2_CID_BRIGHTNESS, 140));
  ScopedVirtualCameras noVirtualCameras({});
  TVideoImage image;
  int frames = 0;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++frames; });
  ASSERT_EQ(0, image.VideoStart(u"#2"));
  ASSERT_TRUE(processEventsUntil([&] { return frames >= 3; }, kWaitMs));
  std::int32_t min, max, step, def, actual;
  bool automatic;
  ASSERT_EQ(S_OK,
            image.GetVideoPropertySettings(VP_Brightness, min, max, step, def, actual, automatic));
  EXPECT_EQ(140, actual);
  // The facade writes AutoMode true as the manual flags word.
  ASSERT_EQ(S_OK, image.SetVideoPropertySettings(VP_Brightness, 128, true));
  // Frames decoded after the change show the bars at their usual brightness.
  const int seen = frames;
  ASSERT_TRUE(processEventsUntil([&] { return frames >= seen + 3; }, kWaitMs));
  TBitmap bitmap;
  image.GetBitmap(&bitmap);
  ASSERT_EQ(image.VideoWidth(), bitmap.Width());
  expectColourBars(static_cast<const BYTE*>(bitmap.ScanLine(bitmap.Height() - 1)), bitmap.Width(),
                   bitmap.Height(), bitmap.BytesPerScanLine(),
                   "video image, FourCC " + std::to_string(image.FourCC()));
  image.VideoStop();
  EXPECT_EQ(128, second.get(V4L2_CID_BRIGHTNESS));
}

TEST(Vivid, ADeviceInUseByAnotherProgramFailsToStartNamingIt) {
  REQUIRE_VIVID();
  ScopedVirtualCameras noVirtualCameras({});
  {
    RawNode other("/dev/video0");
    ASSERT_TRUE(other.takeBuffers());
    std::unique_ptr<V4l2DeviceSource> source;
    std::string error;
    EXPECT_EQ(HRESULT_DEVICE_BUSY,
              V4l2DeviceSource::Open(systemV4l2Kernel(), "/dev/video0", &source, &error));
    EXPECT_NE(std::string::npos, error.find("vivid (/dev/video0)")) << error;
    EXPECT_NE(std::string::npos, error.find("in use by another program")) << error;
    // The viewer's start fails; the other device is still free.
    String selected;
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(HRESULT_DEVICE_BUSY, SelectCaptureDevice(u"#1", selected, &filter));
    TVideoImage image;
    EXPECT_EQ(1, image.VideoStart(u"#1"));
    EXPECT_EQ(0, image.VideoStart(u"#2"));
    image.VideoStop();
  }

  // Taken by the other program after the graph was built: the run aborts with the cause.
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  RawNode other("/dev/video0");
  ASSERT_TRUE(other.takeBuffers());
  const std::optional<GraphEvent> event = runUntilEvent(g);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(EC_ERRORABORT, event->code);
  EXPECT_EQ(HRESULT_DEVICE_BUSY, HRESULT(event->param));
  EXPECT_EQ(S_OK, g.control->Stop());
}

// Another process captures from the device: the start fails with the device's own error and
// gives back every descriptor it opened; once that process has gone the device starts.
TEST(Vivid, ADeviceBusyInAnotherProcessFailsCleanlyAndStartsOnceFreed) {
  REQUIRE_VIVID();
  ScopedVirtualCameras noVirtualCameras({});
  int ready[2], release[2];
  ASSERT_EQ(0, ::pipe(ready));
  ASSERT_EQ(0, ::pipe(release));
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // Only system calls after fork: the parent has threads.
    const int fd = ::open("/dev/video0", O_RDWR | O_NONBLOCK);
    v4l2_requestbuffers req{};
    req.count = 2;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    const char taken = fd >= 0 && ::ioctl(fd, VIDIOC_REQBUFS, &req) == 0 ? 1 : 0;
    [[maybe_unused]] ssize_t n = ::write(ready[1], &taken, 1);
    char done;
    n = ::read(release[0], &done, 1);
    ::_exit(0);
  }
  char taken = 0;
  ASSERT_EQ(1, ::read(ready[0], &taken, 1));
  ASSERT_EQ(1, taken);

  const int before = openDescriptors();
  String selected;
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(HRESULT_DEVICE_BUSY, SelectCaptureDevice(u"#1", selected, &filter));
  {
    TVideoImage image;
    EXPECT_EQ(1, image.VideoStart(u"#1"));
  }
  EXPECT_EQ(before, openDescriptors());

  ASSERT_EQ(1, ::write(release[1], "x", 1));
  int status = 0;
  ASSERT_EQ(other, ::waitpid(other, &status, 0));
  for (int fd : {ready[0], ready[1], release[0], release[1]})
    ::close(fd);
  EXPECT_TRUE(capturesFrames(u"#1"));
}

// vivid refuses VIDIOC_STREAMON once when asked to: the run ends with one abort event that
// carries the failure, nothing stays open, and the next start captures.
TEST(Vivid, AStreamOnFailureAbortsTheRunWithItsCauseAndLeavesNothingOpen) {
  REQUIRE_VIVID();
  ScopedVirtualCameras noVirtualCameras({});
  RawNode node("/dev/video0");
  const std::uint32_t inject = node.control("Inject VIDIOC_STREAMON Error");
  ASSERT_NE(0u, inject);
  const int before = openDescriptors();
  {
    HandBuiltGraph g;
    ASSERT_EQ(S_OK, g.build());
    ASSERT_TRUE(node.set(inject, 1));
    const std::optional<GraphEvent> event = runUntilEvent(g);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(EC_ERRORABORT, event->code);
    EXPECT_TRUE(FAILED(HRESULT(event->param))) << std::hex << event->param;
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(S_OK, g.graph.As(events));
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 500)) << "event " << code;
    EXPECT_EQ(0u, g.callback->count());
    EXPECT_EQ(S_OK, g.control->Stop());
  }
  EXPECT_EQ(before, openDescriptors());
  node.set(inject, 0);  // in case the driver keeps the request armed
  EXPECT_TRUE(capturesFrames(u"#1"));
}

// The V4L2 source inside a graph's capture filter.
V4l2DeviceSource* sourceOf(IBaseFilter* filter) {
  auto* capture = dynamic_cast<CaptureFilter*>(filter);
  return capture ? dynamic_cast<V4l2DeviceSource*>(&capture->source()) : nullptr;
}

TEST(Vivid, FramesTheDriverFlagsAsErrorsAreDroppedAndStreamingGoesOn) {
  REQUIRE_VIVID();
  ScopedVirtualCameras noVirtualCameras({});
  const int before = openDescriptors();
  {
    HandBuiltGraph g;
    ASSERT_EQ(S_OK, g.build());
    V4l2DeviceSource* source = sourceOf(g.source.Get());
    ASSERT_NE(nullptr, source);
    RawNode node("/dev/video0");
    const std::uint32_t inject = node.control("Inject V4L2_BUF_FLAG_ERROR");
    ASSERT_NE(0u, inject);

    ASSERT_EQ(S_OK, g.control->Run());
    ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() >= 3; }, kWaitMs));
    EXPECT_EQ(0, source->droppedFrames());
    ASSERT_TRUE(node.set(inject, 1));
    ASSERT_TRUE(processEventsUntil([&] { return source->droppedFrames() >= 1; }, kWaitMs));
    const std::size_t after = g.callback->count();
    EXPECT_TRUE(processEventsUntil([&] { return g.callback->count() >= after + 3; }, kWaitMs));
    EXPECT_EQ(1, source->droppedFrames());
    ASSERT_EQ(S_OK, g.control->Stop());
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(S_OK, g.graph.As(events));
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0)) << "event " << code;
  }
  EXPECT_EQ(before, openDescriptors());
  EXPECT_TRUE(capturesFrames(u"#1"));
}

// Last: vivid brings a disconnected device back only when every descriptor on it is closed.
TEST(Vivid, ADisconnectWhileStreamingGivesOneDeviceLostEventAndACleanStop) {
  REQUIRE_VIVID();
  ScopedVirtualCameras noVirtualCameras({});
  const int before = openDescriptors();
  {
    HandBuiltGraph g;
    ASSERT_EQ(S_OK, g.build());
    int notifications = 0;
    HWND window = AllocateHWnd([&](TMessage& m) {
      if (m.Msg == WM_APP + 1) ++notifications;
    });
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(S_OK, g.graph.As(events));
    ASSERT_EQ(S_OK, events->SetNotifyWindow(OAHWND(window), WM_APP + 1, 0));

    ASSERT_EQ(S_OK, g.control->Run());
    ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() >= 3; }, kWaitMs));
    {
      RawNode node("/dev/video0");
      const std::uint32_t disconnect = node.control("Disconnect");
      ASSERT_NE(0u, disconnect);
      ASSERT_TRUE(node.set(disconnect, 1));
    }
    ASSERT_TRUE(processEventsUntil([&] { return notifications > 0; }, kWaitMs));
    // Anything more would arrive now.
    processEventsUntil([] { return false; }, 1000);
    EXPECT_EQ(1, notifications);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_DEVICE_LOST, code);
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
    const std::size_t delivered = g.callback->count();
    EXPECT_EQ(S_OK, g.control->Stop());
    EXPECT_EQ(delivered, g.callback->count());
    events->SetNotifyWindow(0, 0, 0);
    DeallocateHWnd(window);
  }
  // With the graph gone every descriptor is closed and every buffer unmapped: vivid brings the
  // device back.
  EXPECT_EQ(before, openDescriptors());
  EXPECT_TRUE(processEventsUntil(
      [] { return listV4l2CaptureDevices(systemV4l2Kernel()).size() == 2; }, kWaitMs));
  // The device is back: it captures again.
  EXPECT_TRUE(capturesFrames(u"#1"));
}

}  // namespace
