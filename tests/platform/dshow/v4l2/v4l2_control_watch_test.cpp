// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Controls changed outside the program (another program's descriptor, the driver itself):
// control events told on the user-interface thread, and the open controls page following them.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/pages/camera_controls_page.h"
#include "platform/dshow/pages/control_changes.h"
#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "tests/support/fake_v4l2_kernel.h"
#include "tests/support/qt_wait.h"

namespace {

// The stock fake webcam plus a heading and a menu. The heading has no value to follow; the menu is
// the fifth control that has one.
FakeV4l2DeviceConfig watchedCamera() {
  FakeV4l2DeviceConfig c = fakeWebcam("Watched Camera");
  c.controls.push_back(fakeClass(V4L2_CID_USER_CLASS, "User Controls"));
  // Starts on item 1, so the later switch to item 2 is a real change.
  c.controls.push_back(fakeMenu(V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency",
                                {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}, 1));
  return c;
}

// The filter and a second descriptor work on one fake kernel, so a test can change the camera
// behind the filter's back and then pump events to see what arrives.
class V4l2ControlWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_->addDevice("video0", watchedCamera());
    std::unique_ptr<V4l2DeviceSource> source;
    std::string error;
    ASSERT_EQ(S_OK, V4l2DeviceSource::Open(kernel_, "/dev/video0", &source, &error)) << error;
    filter_ = makeComObject<CaptureFilter>(std::move(source));
    other_ = kernel_->open("/dev/video0", 0);
    ASSERT_GE(other_, 0);
    // Counted while the filter's device and other_ are open and nothing is advised, so an equal
    // count later shows that following the controls left no descriptor behind.
    baseDescriptors_ = kernel_->openDescriptors();
  }
  void TearDown() override { kernel_->close(other_); }

  // Another program sets a control through its own descriptor.
  void setElsewhere(std::uint32_t id, std::int32_t value) {
    v4l2_control c{id, value};
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_EQ(0, kernel_->ioctl(other_, VIDIOC_S_CTRL, &c));
  }

  std::shared_ptr<FakeV4l2Kernel> kernel_ = std::make_shared<FakeV4l2Kernel>();
  // Declared after kernel_, so it is destroyed before the fixture's hold on the kernel goes.
  ComPtr<CaptureFilter> filter_;
  int other_ = -1;
  int baseDescriptors_ = 0;
};

TEST_F(V4l2ControlWatchTest, ChangesElsewhereAreToldOnTheUserInterfaceThreadUntilUnadvised) {
  ComPtr<IControlChangeNotify> notify;
  ASSERT_EQ(S_OK,
            static_cast<IBaseFilter*>(filter_.Get())
                ->QueryInterface(IID_IControlChangeNotify, notify.ReleaseAndGetVoidAddress()));
  std::vector<DWORD> told;
  bool offThread = false;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, notify->Advise(
                      [&](DWORD id) {
                        // Or-ing keeps even one call on a wrong thread on record; a plain
                        // assignment would hold only the last call's answer.
                        offThread |= QThread::currentThread() != qApp->thread();
                        told.push_back(id);
                      },
                      &cookie));
  EXPECT_EQ(5, kernel_->eventSubscriptions()) << "every control with a value, no heading";

  // Following begins with each control once, so nothing changed before it is missed.
  ASSERT_TRUE(processEventsUntil([&] { return told.size() >= 5; }));
  // The predicate is never true, so this pumps events for the whole 50 ms and gives a surplus
  // sixth call time to arrive.
  processEventsUntil([] { return false; }, 50);
  EXPECT_EQ(5u, told.size());
  told.clear();

  // Another program's change, and what it changes with it (automatic gain off makes the
  // gain active).
  setElsewhere(V4L2_CID_BRIGHTNESS, 7);
  ASSERT_TRUE(processEventsUntil([&] { return told.size() >= 1; }));
  EXPECT_EQ(std::vector<DWORD>{V4L2_CID_BRIGHTNESS}, told);
  told.clear();
  setElsewhere(V4L2_CID_AUTOGAIN, 0);
  ASSERT_TRUE(processEventsUntil([&] { return told.size() >= 2; }));
  // The comparison is exact: the switch is told first, then the gain whose flags it changed, each
  // once.
  EXPECT_EQ((std::vector<DWORD>{V4L2_CID_AUTOGAIN, V4L2_CID_GAIN}), told);
  told.clear();
  // The driver changes a range.
  kernel_->updateControl("video0", V4L2_CID_CONTRAST,
                         [](FakeV4l2Control& c) { c.query.maximum = 127; });
  ASSERT_TRUE(processEventsUntil([&] { return told.size() >= 1; }));
  // The callback carries only the id, so a changed range is told just like a changed value.
  EXPECT_EQ(std::vector<DWORD>{V4L2_CID_CONTRAST}, told);
  told.clear();
  EXPECT_FALSE(offThread);

  // A change made through the filter itself is not told.
  ComPtr<IAMVideoProcAmp> amp;
  ASSERT_EQ(S_OK, static_cast<IBaseFilter*>(filter_.Get())
                      ->QueryInterface(IID_IAMVideoProcAmp, amp.ReleaseAndGetVoidAddress()));
  ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, 99, VideoProcAmp_Flags_Manual));
  // Checking at once would prove nothing, since calls arrive through the event loop; a wrong one
  // gets 100 ms to show up.
  processEventsUntil([] { return false; }, 100);
  EXPECT_TRUE(told.empty());

  ASSERT_EQ(S_OK, notify->Unadvise(cookie));
  // A cookie is good for one Unadvise; the second use is refused.
  EXPECT_EQ(E_INVALIDARG, notify->Unadvise(cookie));
  EXPECT_EQ(0, kernel_->eventSubscriptions());
  EXPECT_EQ(baseDescriptors_, kernel_->openDescriptors()) << "the wake-up descriptor went";
  // The filter last wrote 99, so 8 is a real change that would be told if anyone were still
  // advised.
  setElsewhere(V4L2_CID_BRIGHTNESS, 8);
  processEventsUntil([] { return false; }, 100);
  EXPECT_TRUE(told.empty()) << "nothing after Unadvise";
}

TEST_F(V4l2ControlWatchTest, TheOpenControlsPageFollowsValuesRangesAndFlagsChangedElsewhere) {
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TarneloCameraControlsPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.ReleaseAndGetVoidAddress()));
  IUnknown* object = static_cast<IBaseFilter*>(filter_.Get());
  // The page needs its object before Activate, which builds the widgets for that object's
  // controls.
  ASSERT_EQ(S_OK, page->SetObjects(1, &object));
  QWidget host;
  ASSERT_EQ(S_OK, page->Activate(&host));
  // Each widget's object name is the control's name, which is how the test finds it.
  auto* brightness = host.findChild<QSlider*>("Brightness");
  auto* contrast = host.findChild<QSlider*>("Contrast");
  auto* automatic = host.findChild<QCheckBox*>("Gain, Automatic");
  auto* gain = host.findChild<QSlider*>("Gain");
  auto* power = host.findChild<QComboBox*>("Power Line Frequency");
  ASSERT_TRUE(brightness && contrast && automatic && gain && power);
  // Automatic gain starts on, which makes the gain inactive and its slider disabled.
  EXPECT_FALSE(gain->isEnabled());

  // One row of the table: a label, the change to make, and the test for the page having caught up.
  struct Change {
    const char* what;
    std::function<void()> make;
    std::function<bool()> shown;
  };
  // The rows run in order on one open page and nothing is reset between them; the brightness of
  // 200 from the first row is checked again after the page closes.
  const Change changes[] = {
      {"a value", [&] { setElsewhere(V4L2_CID_BRIGHTNESS, 200); },
       [&] { return brightness->value() == 200; }},
      {"a menu", [&] { setElsewhere(V4L2_CID_POWER_LINE_FREQUENCY, 2); },
       [&] { return power->currentText() == "60 Hz"; }},
      {"an automatic mode and the flags it sets", [&] { setElsewhere(V4L2_CID_AUTOGAIN, 0); },
       [&] { return !automatic->isChecked() && gain->isEnabled(); }},
      {"a range",
       [&] {
         kernel_->updateControl("video0", V4L2_CID_CONTRAST, [](FakeV4l2Control& c) {
           c.query.minimum = 10;
           c.query.maximum = 90;
           // The value moves together with the range, so it lies inside the new 10 to 90.
           c.value = 90;
         });
       },
       [&] {
         return contrast->minimum() == 10 && contrast->maximum() == 90 && contrast->value() == 90;
       }},
      {"a flag set by the driver",
       [&] {
         kernel_->updateControl("video0", V4L2_CID_BRIGHTNESS, [](FakeV4l2Control& c) {
           c.query.flags |= V4L2_CTRL_FLAG_GRABBED;
         });
       },
       [&] { return !brightness->isEnabled(); }},
  };
  for (const Change& c : changes) {
    QElapsedTimer shownAfter;
    shownAfter.start();
    c.make();
    // Returns as soon as the widget agrees, with 5 seconds as the limit. EXPECT lets the remaining
    // rows run after a failure.
    EXPECT_TRUE(processEventsUntil(c.shown, 5000)) << c.what;
    std::printf("%s shown after %lld ms\n", c.what, static_cast<long long>(shownAfter.elapsed()));
  }
  EXPECT_EQ(S_FALSE, page->IsPageDirty()) << "a change elsewhere is not the user's";

  page->Deactivate();
  EXPECT_EQ(0, kernel_->eventSubscriptions());
  // The page saw 200 arrive but did not set it, so Deactivate must not restore the brightness it
  // found on opening.
  EXPECT_EQ(200, kernel_->controlValue("video0", V4L2_CID_BRIGHTNESS))
      << "closing puts back only what the page changed";
  // Makes the page let go of the filter before the last reference to the page is dropped.
  page->SetObjects(0, nullptr);
  page = nullptr;
  // A change after the page went reaches nothing.
  setElsewhere(V4L2_CID_BRIGHTNESS, 1);
  // Nothing is asserted here: a leftover callback would run during this wait, into a page that is
  // gone.
  processEventsUntil([] { return false; }, 50);
}

}  // namespace
