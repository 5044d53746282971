// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A PipeWire camera's image properties through the library (the amplifier over the node's
// properties), and an open controls page following the values another program sets.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QSlider>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frames/video_image.h"
#include "platform/com/com_api.h"
#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/pages/control_changes.h"
#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "platform/vcl/system.h"
#include "tests/support/fake_v4l2_kernel.h"
#include "tests/support/pipewire/pipewire_daemon.h"
#include "tests/support/qt_wait.h"

namespace {

// The producer's camera with its controls, the only camera listed.
class PipeWireProcAmpTest : public ::testing::Test {
 protected:
  // SetUp is the gate for each test here: a failed ASSERT in it makes GoogleTest skip the test
  // body, so the bodies may take entries_[0] without checking that the list has an entry.
  void SetUp() override {
    ASSERT_TRUE(daemon_.ready()) << "pipewire did not start";
    producer_ = startProducer({"--name", "Amp Camera", "--controls", "yes"});
    PipeWireDeviceProvider provider;
    // The last listing stays in entries_, so openFilter uses the very list that held exactly one
    // camera. A listing made before the producer's node is announced only means another try.
    ASSERT_TRUE(waitUntil([&] {
      entries_ = provider.listDevices();
      return entries_.size() == 1;
    }));
  }

  // The camera opened as a source filter, as one program does.
  ComPtr<CaptureFilter> openFilter() {
    // EXPECT is used because the ASSERT macros need a function that returns void. A failed opening
    // therefore comes back as a null filter, which callers have to check. Each call opens a source
    // of its own, so two calls give two independent filters on the same node.
    std::unique_ptr<DeviceSource> source;
    EXPECT_EQ(entries_[0]->open(&source), S_OK);
    if (!source) return nullptr;
    return makeComObject<CaptureFilter>(std::move(source));
  }

  // Members are destroyed in reverse order, so the daemon, declared first, outlives the producer
  // and the device entries. Keep it first.
  PipeWireDaemon daemon_;
  std::unique_ptr<ChildProcess> producer_;
  std::vector<std::shared_ptr<const DeviceEntry>> entries_;
  ScopedDeviceProviders onlyPipeWire_{DeviceProviderRank::kReal,
                                      {std::make_shared<PipeWireDeviceProvider>()}};
  ScopedDeviceProviders noVirtualCameras_{DeviceProviderRank::kVirtual, {}};
};

// What GetVideoPropertySettings gives.
struct Settings {
  // The order of the fields matters: the expected values below are brace lists read as min, max,
  // step, default, actual and autoMode.
  std::int32_t min, max, step, defaultValue, actual;
  bool autoMode;
  bool operator==(const Settings&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Settings. A failed comparison then shows the fields by name.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{" << s.min << ".." << s.max << " step " << s.step << " default " << s.defaultValue
      << " actual " << s.actual << (s.autoMode ? " AutoMode" : " not AutoMode") << "}";
}

// The fields are filled in place even when the call fails, which the missing hue case below relies
// on.
HRESULT readSettings(TVideoImage& video, TVideoProperty vp, Settings* out) {
  return video.GetVideoPropertySettings(vp, out->min, out->max, out->step, out->defaultValue,
                                        out->actual, out->autoMode);
}

// The amplifier's answer for a property a V4L2 camera lacks (the fake webcam has no hue):
// GetRange's and Set's results.
std::pair<HRESULT, HRESULT> v4l2AnswerForMissingHue() {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  kernel->addDevice("video0", fakeWebcam("V4L2 Camera"));
  std::unique_ptr<V4l2DeviceSource> source;
  std::string error;
  // If the fake camera does not open, the pair holds two successes. The caller expects
  // E_PROP_ID_UNSUPPORTED for the range, so this shows up as a failure there and is not mistaken
  // for the reference answer.
  if (V4l2DeviceSource::Open(kernel, "/dev/video0", &source, &error) != S_OK) return {S_OK, S_OK};
  ProcAmpRange range;
  // A braced list is evaluated from left to right, so the range is asked for before the value is
  // set.
  return {source->procAmpRange(VideoProcAmp_Hue, &range),
          source->setProcAmp(VideoProcAmp_Hue, 0, VideoProcAmp_Flags_Manual)};
}

TEST_F(PipeWireProcAmpTest, TheLibrarysPropertyCallsReadAndSetTheNodesProperties) {
  TVideoImage video;
  ASSERT_EQ(video.VideoStart(u""), 0) << toUtf8(video.LastFailure().Message);

  // Ranges and values as the node describes them. The facade's AutoMode is true for the manual
  // flags word: the white balance, in its automatic mode, reads false.
  struct RangeCase {
    TVideoProperty property;
    const char* name;
    Settings expected;
  };
  const RangeCase ranges[] = {
      {VP_Brightness, "brightness (SPA_PROP_brightness)", {0, 255, 1, 128, 128, true}},
      {VP_Contrast, "contrast (SPA_PROP_contrast)", {0, 100, 1, 50, 50, true}},
      {VP_WhiteBalance, "white balance (its V4L2 controls)", {2800, 6500, 1, 4600, 4600, false}},
  };
  for (const RangeCase& c : ranges) {
    // Zeroed anew for each case, so that no case can match on values left by the one before.
    Settings s{};
    EXPECT_EQ(S_OK, readSettings(video, c.property, &s)) << c.name;
    EXPECT_EQ(s, c.expected) << c.name;
  }

  // Set, then read back.
  Settings s{};
  // 200 lies within 0..255 and differs from the default of 128, so a setting that was lost would
  // show in the read below.
  ASSERT_EQ(S_OK, video.SetVideoPropertySettings(VP_Brightness, 200, true));
  ASSERT_EQ(S_OK, readSettings(video, VP_Brightness, &s));
  EXPECT_EQ(s.actual, 200);
  EXPECT_TRUE(s.autoMode);

  // A manual white balance switches its automatic mode off first; the automatic mode back on
  // keeps the value.
  ASSERT_EQ(S_OK, video.SetVideoPropertySettings(VP_WhiteBalance, 4000, true));
  ASSERT_EQ(S_OK, readSettings(video, VP_WhiteBalance, &s));
  EXPECT_EQ(s, (Settings{2800, 6500, 1, 4600, 4000, true}));
  // The 0 lies outside 2800..6500 and is not taken over: with the automatic mode asked for, the
  // read below still gives the 4000 set before.
  ASSERT_EQ(S_OK, video.SetVideoPropertySettings(VP_WhiteBalance, 0, false));
  ASSERT_EQ(S_OK, readSettings(video, VP_WhiteBalance, &s));
  EXPECT_EQ(s, (Settings{2800, 6500, 1, 4600, 4000, false}));

  // A property the node lacks answers as a V4L2 camera lacking the control does.
  const auto [v4l2Range, v4l2Set] = v4l2AnswerForMissingHue();
  // Pins the reference answer itself, so the comparison on the next line cannot pass with both
  // cameras wrongly reporting success.
  EXPECT_EQ(v4l2Range, E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(readSettings(video, VP_Hue, &s), v4l2Range);
  // Before the failed read s still held the white balance, 2800 to 6500 with 4000 as its value, so
  // this also shows that each field was overwritten.
  EXPECT_EQ(s, (Settings{-1, -1, 0, 0, 0, true})) << "the facade's values for a failed read";
  EXPECT_EQ(video.SetVideoPropertySettings(VP_Hue, 0, true), v4l2Set);
  video.VideoStop();
}

TEST_F(PipeWireProcAmpTest, ANodeWithoutPropertiesHasNoAmplifierAndTellsNoChanges) {
  // Dropped before the next producer starts. Assigning directly would evaluate startProducer first
  // and hold both producers for a moment.
  producer_.reset();
  producer_ = startProducer({"--name", "Plain Camera"});
  PipeWireDeviceProvider provider;
  std::u16string name;
  // The count alone is not enough, since the single entry could still be the first producer's
  // camera. The name tells them apart.
  ASSERT_TRUE(waitUntil([&] {
    entries_ = provider.listDevices();
    return entries_.size() == 1 && SUCCEEDED(entries_[0]->friendlyName(&name)) &&
           name == u"Plain Camera";
  }));
  ComPtr<CaptureFilter> filter = openFilter();
  ASSERT_TRUE(filter);
  ComPtr<IAMVideoProcAmp> amp;
  EXPECT_EQ(E_NOINTERFACE,
            filter->QueryInterface(IID_IAMVideoProcAmp, amp.ReleaseAndGetVoidAddress()));
  ComPtr<IControlChangeNotify> notify;
  EXPECT_EQ(E_NOINTERFACE,
            filter->QueryInterface(IID_IControlChangeNotify, notify.ReleaseAndGetVoidAddress()));
}

TEST_F(PipeWireProcAmpTest, AnOpenControlsPageFollowsValuesAnotherProgramSets) {
  ComPtr<CaptureFilter> ours = openFilter();
  ComPtr<CaptureFilter> theirs = openFilter();
  ASSERT_TRUE(ours && theirs);
  ComPtr<IAMVideoProcAmp> theirAmp;
  ASSERT_EQ(S_OK, theirs->QueryInterface(IID_IAMVideoProcAmp, theirAmp.ReleaseAndGetVoidAddress()));

  ComPtr<IPropertyPage> page;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TarneloCameraControlsPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.ReleaseAndGetVoidAddress()));
  // The page gets the IUnknown reached through IBaseFilter. This raw pointer holds no reference of
  // its own; ours keeps the filter alive.
  IUnknown* object = static_cast<IBaseFilter*>(ours.Get());
  ASSERT_EQ(S_OK, page->SetObjects(1, &object));
  QWidget host;
  ASSERT_EQ(S_OK, page->Activate(&host));
  // The sliders are found by their Qt object names, so these strings have to match the names the
  // page gives them. A missing slider gives null.
  auto* brightness = host.findChild<QSlider*>("Brightness");
  auto* temperature = host.findChild<QSlider*>("White Balance Temperature");
  ASSERT_TRUE(brightness && temperature);
  EXPECT_EQ(brightness->value(), 128);
  EXPECT_EQ(temperature->value(), 4600);

  ASSERT_EQ(S_OK, theirAmp->Set(VideoProcAmp_Brightness, 37, VideoProcAmp_Flags_Manual));
  // The slider moves only while events are processed, so the value is polled with the event loop
  // running and not read straight after Set.
  EXPECT_TRUE(processEventsUntil([&] { return brightness->value() == 37; }))
      << "the page shows " << brightness->value();
  ASSERT_EQ(S_OK, theirAmp->Set(VideoProcAmp_WhiteBalance, 3300, VideoProcAmp_Flags_Manual));
  EXPECT_TRUE(processEventsUntil([&] { return temperature->value() == 3300; }))
      << "the page shows " << temperature->value();
  // host is declared after page and so destroyed before it. Deactivating here ends the page's use
  // of host while the widget still exists.
  page->Deactivate();
}

TEST_F(PipeWireProcAmpTest, OnlyChangesMadeElsewhereAreToldUntilUnadvised) {
  ComPtr<CaptureFilter> ours = openFilter();
  ComPtr<CaptureFilter> theirs = openFilter();
  ASSERT_TRUE(ours && theirs);
  ComPtr<IAMVideoProcAmp> ourAmp, theirAmp;
  ASSERT_EQ(S_OK, ours->QueryInterface(IID_IAMVideoProcAmp, ourAmp.ReleaseAndGetVoidAddress()));
  ASSERT_EQ(S_OK, theirs->QueryInterface(IID_IAMVideoProcAmp, theirAmp.ReleaseAndGetVoidAddress()));
  ComPtr<IControlChangeNotify> notify;
  ASSERT_EQ(S_OK,
            ours->QueryInterface(IID_IControlChangeNotify, notify.ReleaseAndGetVoidAddress()));

  std::vector<DWORD> told;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, notify->Advise([&](DWORD id) { told.push_back(id); }, &cookie));
  // Following begins with every control once.
  const std::vector<DWORD> all = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_HFLIP,
                                  V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_WHITE_BALANCE_TEMPERATURE};
  // Waiting for at least five lets a surplus call end the wait too; the comparison below then
  // catches it, along with a wrong order.
  ASSERT_TRUE(processEventsUntil([&] { return told.size() >= all.size(); }));
  EXPECT_EQ(told, all);
  told.clear();

  // Our own setting is not told; theirs is, once, for the control it changed.
  ASSERT_EQ(S_OK, ourAmp->Set(VideoProcAmp_Contrast, 70, VideoProcAmp_Flags_Manual));
  ASSERT_EQ(S_OK, theirAmp->Set(VideoProcAmp_Brightness, 90, VideoProcAmp_Flags_Manual));
  ASSERT_TRUE(processEventsUntil([&] { return !told.empty(); }));
  // The condition never holds, so events run for the whole limit. This gives a late or repeated
  // notification time to arrive before told is compared.
  processEventsUntil([] { return false; }, 300);
  // The braces make a vector of one element, the control's id. Parentheses would make a vector of
  // that many zeros.
  EXPECT_EQ(told, std::vector<DWORD>{V4L2_CID_BRIGHTNESS});
  LONG value = 0, flags = 0;
  // Shows that our contrast setting did take effect, so its absence from told is not due to a
  // setting that was lost.
  ASSERT_EQ(S_OK, ourAmp->Get(VideoProcAmp_Contrast, &value, &flags));
  EXPECT_EQ(value, 70);

  // Unadvised, nothing more is told.
  ASSERT_EQ(S_OK, notify->Unadvise(cookie));
  // The first Unadvise used up the cookie, so a second one with the same value is refused.
  EXPECT_EQ(E_INVALIDARG, notify->Unadvise(cookie));
  told.clear();
  // 91 and not 90 again, so that the value really changes and silence can only come from the ended
  // advice.
  ASSERT_EQ(S_OK, theirAmp->Set(VideoProcAmp_Brightness, 91, VideoProcAmp_Flags_Manual));
  ASSERT_EQ(S_OK, theirAmp->Get(VideoProcAmp_Brightness, &value, &flags));
  processEventsUntil([] { return false; }, 300);
  EXPECT_TRUE(told.empty());
}

}  // namespace
