// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The property pages of a V4L2 device: every control as a widget, live changes, and the
// capture format page with the device's sizes and frame rates.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "platform/com/com_api.h"
#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/pages/camera_controls_page.h"
#include "platform/dshow/pages/video_format_page.h"
#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "tests/support/controls_page_probe.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

// A fake camera with one control of several kinds is opened as a real V4L2 device would be,
// wrapped in a capture filter, and its property pages are driven through their widgets. The
// fixture creates a page by CLSID, gives it the filter or its pin and activates it inside a plain
// host widget, where the tests find each child by its object name. Results are read behind the
// page's back, from the fake kernel's control values and write log or from the source's current
// format. A test that activates a page also deactivates it, because that step undoes whatever was
// not applied.
FakeV4l2DeviceConfig pagesCamera() {
  FakeV4l2DeviceConfig c;
  c.card = "Pages Camera";
  FakeV4l2Format yuyv = fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}, {32, 24}});
  // Intervals are seconds per frame, so these are 30, 15 and 5 frames per second, and only for
  // 64x48. The format page test builds its expected list of rates from these extremes.
  yuyv.sizes[0].intervals = {{1, 30}, {1, 15}, {1, 5}};
  // The order counts: YUYV comes first, so it is the format the page opens with, and Motion-JPEG
  // is index 1. Its larger size stands first, which lets a test see that the size list changed
  // with the format.
  c.formats = {yuyv, fakeFormat(V4L2_PIX_FMT_MJPEG, {{128, 96}, {64, 48}})};
  // Tests rely on these starting values. Automatic gain names gain as the control it governs and
  // starts at 1, so gain starts inactive; sharpness has a step of 10, so that a value between
  // steps can be tried.
  c.controls = {
      fakeClass(V4L2_CID_USER_CLASS, "User Controls"),
      fakeInteger(V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128),
      fakeInteger(V4L2_CID_SHARPNESS, "Sharpness", 0, 100, 10, 50),
      fakeBoolean(V4L2_CID_AUTOGAIN, "Gain, Automatic", 1, V4L2_CID_GAIN),
      fakeInteger(V4L2_CID_GAIN, "Gain", 0, 255, 1, 100),
      fakeMenu(V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency",
               {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}, 1),
      fakeButton(V4L2_CID_PRIVATE_BASE, "Restore Defaults"),
  };
  return c;
}

// The members are destroyed in reverse order: the host widget first, then the filter with the
// source it owns, and the kernel reference last.
class V4l2PagesTest : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so the test body does not run with a null filter.
  void SetUp() override {
    kernel_->addDevice("video0", pagesCamera());
    std::unique_ptr<V4l2DeviceSource> source;
    std::string error;
    ASSERT_EQ(S_OK, V4l2DeviceSource::Open(kernel_, "/dev/video0", &source, &error)) << error;
    // Taken before the move, since the unique_ptr is empty afterwards. The filter owns the source,
    // so this pointer is good only as long as filter_ lives.
    source_ = source.get();
    filter_ = makeComObject<CaptureFilter>(std::move(source));
  }

  // Creates a page of `clsid` for `object` and activates it in `host_`.
  ComPtr<IPropertyPage> activate(REFCLSID clsid, IUnknown* object) {
    ComPtr<IPropertyPage> page;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     page.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, page->SetObjects(1, &object));
    EXPECT_EQ(S_OK, page->Activate(&host_));
    return page;
  }

  // Reads what the fake driver holds rather than what a widget shows, so a match proves that the
  // change got through to the device.
  std::int32_t value(std::uint32_t id) const { return kernel_->controlValue("video0", id); }

  std::shared_ptr<FakeV4l2Kernel> kernel_ = std::make_shared<FakeV4l2Kernel>();
  V4l2DeviceSource* source_ = nullptr;
  ComPtr<CaptureFilter> filter_;
  QWidget host_;
};

TEST_F(V4l2PagesTest, TheDeviceListsOnePageForTheFilterAndOneForThePin) {
  // Whole lists are compared, so an additional page fails the test just as a missing one does.
  EXPECT_EQ(std::vector<CLSID>{CLSID_TarneloCameraControlsPage}, source_->filterPropertyPages());
  EXPECT_EQ(std::vector<CLSID>{CLSID_VideoFormatPage}, source_->pinPropertyPages());
}

TEST_F(V4l2PagesTest, TheControlsPageShowsEveryControlAsItsKindOfWidget) {
  auto page = activate(CLSID_TarneloCameraControlsPage, static_cast<IBaseFilter*>(filter_.Get()));
  PROPPAGEINFO info;
  ASSERT_EQ(S_OK, page->GetPageInfo(&info));
  EXPECT_EQ(u"Camera Controls", info.pszTitle);

  auto* brightness = host_.findChild<QSlider*>("Brightness");
  ASSERT_NE(nullptr, brightness);
  EXPECT_EQ(0, brightness->minimum());
  EXPECT_EQ(255, brightness->maximum());
  EXPECT_EQ(128, brightness->value());
  auto* autoGain = host_.findChild<QCheckBox*>("Gain, Automatic");
  ASSERT_NE(nullptr, autoGain);
  EXPECT_TRUE(autoGain->isChecked());
  auto* gain = host_.findChild<QSlider*>("Gain");
  ASSERT_NE(nullptr, gain);
  EXPECT_FALSE(gain->isEnabled()) << "inactive while automatic gain is on";
  auto* power = host_.findChild<QComboBox*>("Power Line Frequency");
  ASSERT_NE(nullptr, power);
  // Fatal, since the item texts below are read by index. The menu's values 0, 1 and 2 equal their
  // positions, so the default of 1 is the item "50 Hz".
  ASSERT_EQ(3, power->count());
  EXPECT_EQ("60 Hz", power->itemText(2));
  EXPECT_EQ("50 Hz", power->currentText());
  EXPECT_NE(nullptr, host_.findChild<QPushButton*>("Restore Defaults"));
  // The names of other controls may be labels too, so all labels are searched and one match is
  // enough.
  bool heading = false;
  for (auto* label : host_.findChildren<QLabel*>())
    heading |= label->text() == "User Controls";
  EXPECT_TRUE(heading);
  page->Deactivate();
}

TEST_F(V4l2PagesTest, ChangesReachTheDeviceAtOnceAndAreUndoneWithoutApply) {
  auto page = activate(CLSID_TarneloCameraControlsPage, static_cast<IBaseFilter*>(filter_.Get()));
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  host_.findChild<QSlider*>("Brightness")->setValue(200);
  EXPECT_EQ(200, value(V4L2_CID_BRIGHTNESS));
  // Switching automatic gain off makes gain usable; then gain is set.
  host_.findChild<QCheckBox*>("Gain, Automatic")->setChecked(false);
  EXPECT_EQ(0, value(V4L2_CID_AUTOGAIN));
  auto* gain = host_.findChild<QSlider*>("Gain");
  EXPECT_TRUE(gain->isEnabled());
  gain->setValue(30);
  EXPECT_EQ(30, value(V4L2_CID_GAIN));
  auto* power = host_.findChild<QComboBox*>("Power Line Frequency");
  // QComboBox emits this signal only when a user picks an item, so the test emits it itself. The
  // box's own index is not moved; the 2 that reaches the driver comes from the signal's argument.
  power->activated(2);
  EXPECT_EQ(2, value(V4L2_CID_POWER_LINE_FREQUENCY));
  EXPECT_EQ(S_OK, page->IsPageDirty());

  // Closing without Apply (Cancel) puts every value back.
  page->Deactivate();
  EXPECT_EQ(128, value(V4L2_CID_BRIGHTNESS));
  EXPECT_EQ(100, value(V4L2_CID_GAIN));
  EXPECT_EQ(1, value(V4L2_CID_AUTOGAIN));
  EXPECT_EQ(1, value(V4L2_CID_POWER_LINE_FREQUENCY));
  // Gain went back while automatic gain was still off, then automatic gain came back on.
  const auto writes = kernel_->state("video0").controlWrites;
  // The search runs from the end, so it finds the latest such write. The test itself wrote 30 to
  // gain and 0 to automatic gain, so the pairs sought here come from the undoing.
  const auto gainBack =
      std::find(writes.rbegin(), writes.rend(), std::make_pair(std::uint32_t(V4L2_CID_GAIN), 100));
  const auto autoBack = std::find(writes.rbegin(), writes.rend(),
                                  std::make_pair(std::uint32_t(V4L2_CID_AUTOGAIN), 1));
  // Both must be found before their places are compared: a missing gain write would sit at rend(),
  // the greatest distance, and the comparison below would pass without it.
  ASSERT_NE(writes.rend(), gainBack);
  ASSERT_NE(writes.rend(), autoBack);
  // Distances count back from the last write, so the smaller one is later. If the log ends with
  // gain 100 and then automatic gain 1, they are 1 and 0, and 0 < 1 holds.
  EXPECT_LT(autoBack - writes.rbegin(), gainBack - writes.rbegin());
}

// The source filter of a fake device /dev/video0 made from `config`; null when it cannot open.
ComPtr<CaptureFilter> filterOf(const std::shared_ptr<FakeV4l2Kernel>& kernel,
                               const FakeV4l2DeviceConfig& config) {
  kernel->addDevice("video0", config);
  std::unique_ptr<V4l2DeviceSource> source;
  std::string error;
  if (V4l2DeviceSource::Open(kernel, "/dev/video0", &source, &error) != S_OK) {
    // Records the failure without ending the test, as the function has to return something;
    // callers stop at the null filter with their own assertion.
    ADD_FAILURE() << error;
    return nullptr;
  }
  return makeComObject<CaptureFilter>(std::move(source));
}

TEST(CameraControlsPageStates, InactiveAndReadOnlyControlsAreGreyedAndFollowTheDriver) {
  FakeV4l2DeviceConfig camera = pagesCamera();
  // The private base itself is already the "Restore Defaults" button, so the added controls take
  // the next ids.
  FakeV4l2Control readOnly = fakeInteger(V4L2_CID_PRIVATE_BASE + 1, "Sensor Level", 0, 99, 1, 7);
  readOnly.query.flags |= V4L2_CTRL_FLAG_READ_ONLY;
  FakeV4l2Control readOnlyMenu =
      fakeMenu(V4L2_CID_PRIVATE_BASE + 2, "Sensor Mode", {{0, "Day"}, {1, "Night"}}, 1);
  readOnlyMenu.query.flags |= V4L2_CTRL_FLAG_READ_ONLY;
  camera.controls.push_back(readOnly);
  camera.controls.push_back(readOnlyMenu);
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  ComPtr<CaptureFilter> filter = filterOf(kernel, camera);
  ASSERT_NE(nullptr, filter);

  // The lambda runs while the page is open. By the time the call returns the page has been closed
  // without Apply, which the last check of this test depends on.
  measureControlsPage(static_cast<IBaseFilter*>(filter.Get()), [&](QWidget& page) {
    struct Expected {
      const char* name;
      bool enabled;
    };
    for (const Expected& e :
         {Expected{"Brightness", true}, Expected{"Gain, Automatic", true}, Expected{"Gain", false},
          Expected{"Sensor Level", false}, Expected{"Sensor Mode", false}}) {
      auto* widget = page.findChild<QWidget*>(QString::fromUtf8(e.name));
      // Inside a lambda a fatal assertion leaves only the lambda; the test goes on after
      // measureControlsPage.
      ASSERT_NE(nullptr, widget) << e.name;
      EXPECT_EQ(e.enabled, widget->isEnabled()) << e.name;
    }
    // A greyed control must still show the driver's value, here 7 and the second menu item.
    EXPECT_EQ(7, page.findChild<QSlider*>("Sensor Level")->value());
    EXPECT_EQ("Night", page.findChild<QComboBox*>("Sensor Mode")->currentText());

    // The gain follows its automatic mode, each way.
    auto* automatic = page.findChild<QCheckBox*>("Gain, Automatic");
    auto* gain = page.findChild<QSlider*>("Gain");
    // Automatic gain starts on, so three clicks give off, on, off. Ending on off matters: the
    // value 1 found after closing can then only come from the undoing.
    for (bool on : {false, true, false}) {
      automatic->click();
      EXPECT_EQ(on, automatic->isChecked());
      EXPECT_EQ(!on, gain->isEnabled()) << "automatic gain " << on;
    }
  });
  // Cancelled: automatic gain is on again.
  EXPECT_EQ(1, kernel->controlValue("video0", V4L2_CID_AUTOGAIN));
}

TEST_F(V4l2PagesTest, AppliedChangesStay) {
  auto page = activate(CLSID_TarneloCameraControlsPage, static_cast<IBaseFilter*>(filter_.Get()));
  host_.findChild<QSlider*>("Brightness")->setValue(10);
  // Apply makes 10 the value to go back to, so the page is no longer dirty and Deactivate does not
  // restore 128.
  ASSERT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  page->Deactivate();
  EXPECT_EQ(10, value(V4L2_CID_BRIGHTNESS));
}

TEST_F(V4l2PagesTest, SlidersKeepToTheControlsSteps) {
  auto page = activate(CLSID_TarneloCameraControlsPage, static_cast<IBaseFilter*>(filter_.Get()));
  // With a range from 0 and a step of 10, 67 lies between 60 and 70 and goes to the nearer 70.
  // Both the driver and the slider must end there, or the page would show a value the device does
  // not have.
  host_.findChild<QSlider*>("Sharpness")->setValue(67);
  EXPECT_EQ(70, value(V4L2_CID_SHARPNESS));
  EXPECT_EQ(70, host_.findChild<QSlider*>("Sharpness")->value());
  page->Apply();
  page->Deactivate();
}

TEST_F(V4l2PagesTest, ButtonsPressTheirControl) {
  auto page = activate(CLSID_TarneloCameraControlsPage, static_cast<IBaseFilter*>(filter_.Get()));
  host_.findChild<QPushButton*>("Restore Defaults")->click();
  // A press is logged as a write of 1 to the button's id. The check looks at the last write, so it
  // has to come before Deactivate, which may write values back.
  EXPECT_EQ(std::make_pair(std::uint32_t(V4L2_CID_PRIVATE_BASE), 1),
            kernel_->state("video0").controlWrites.back());
  page->Deactivate();
}

TEST_F(V4l2PagesTest, TheControlsPageRefusesObjectsWithoutV4l2Controls) {
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TarneloCameraControlsPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.ReleaseAndGetVoidAddress()));
  // The capture pin answers IKsPropertySet, but only for the pin category.
  ComPtr<IPin> pin(filter_->pin(0));
  IUnknown* object = pin.Get();
  // The refusal comes from SetObjects, so the page is never activated and needs no Deactivate.
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, &object));
}

// A driver with many controls under the longest names V4L2 allows (31 characters), and a menu
// whose items are as long.
FakeV4l2DeviceConfig manyControlsCamera() {
  FakeV4l2DeviceConfig c = pagesCamera();
  c.card = "Many Controls";
  c.controls.push_back(fakeClass(V4L2_CID_CAMERA_CLASS, "Camera Controls With A Long Name"));
  c.controls.push_back(fakeMenu(V4L2_CID_EXPOSURE_AUTO, "Auto Exposure, Long Menu Items",
                                {{0, "Aperture Priority Mode, At Last"}, {1, "Manual Mode"}}, 0));
  // With the 7 entries of the base camera and the 2 above, this makes 33, far more than the page
  // may show at once. Every third one is a checkbox (8 of 24), the others are sliders with wide
  // numbers.
  for (std::uint32_t i = 0; i < 24; ++i) {
    const std::string name = "Integer Control Named At Length" + std::to_string(i % 10);
    c.controls.push_back(i % 3 == 2
                             ? fakeBoolean(V4L2_CID_PRIVATE_BASE + 100 + i, name.substr(0, 31), 0)
                             : fakeInteger(V4L2_CID_PRIVATE_BASE + 100 + i, name.substr(0, 31),
                                           -100000, 100000, 1, 0));
  }
  return c;
}

TEST(CameraControlsPageSize, OpensWideEnoughForEveryNameAndTallEnoughForAboutTwelveControls) {
  ComPtr<CaptureFilter> filter = filterOf(std::make_shared<FakeV4l2Kernel>(), manyControlsCamera());
  ASSERT_NE(nullptr, filter);
  const ControlsPageView view = measureControlsPage(static_cast<IBaseFilter*>(filter.Get()));
  ASSERT_TRUE(view.opened);
  // This is the check on width: a name or menu item that did not fit would bring up the horizontal
  // scroll bar.
  EXPECT_FALSE(view.horizontalScrollBar);
  EXPECT_GE(view.rowsInView, 10) << "of " << view.rows;
  EXPECT_LE(view.rowsInView, 15) << "of " << view.rows;
}

TEST_F(V4l2PagesTest, TheFormatPageChoosesFormatSizeAndRate) {
  ComPtr<IPin> pin(filter_->pin(0));
  auto page = activate(CLSID_VideoFormatPage, pin.Get());
  auto* format = host_.findChild<QComboBox*>("Format");
  auto* size = host_.findChild<QComboBox*>("Size");
  auto* rate = host_.findChild<QComboBox*>("Frame rate");
  ASSERT_TRUE(format && size && rate);
  ASSERT_EQ(2, format->count());
  // The page uses the DirectShow codes: V4L2's YUYV appears as YUY2 and its MJPEG as MJPG.
  EXPECT_EQ("YUY2", format->itemText(0));
  EXPECT_EQ("MJPG", format->itemText(1));
  EXPECT_EQ("YUY2", format->currentText());
  ASSERT_EQ(2, size->count());
  EXPECT_EQ("64 x 48", size->currentText());
  // 30 to 5 frames per second: the extremes and the common rates between.
  QStringList rates;
  for (int i = 0; i < rate->count(); ++i)
    rates << rate->itemText(i);
  EXPECT_EQ((QStringList{"30 fps", "25 fps", "24 fps", "20 fps", "15 fps", "12.5 fps", "10 fps",
                         "7.5 fps", "5 fps"}),
            rates);
  EXPECT_EQ("30 fps", rate->currentText());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());

  // 15 frames per second at the same size.
  rate->setCurrentIndex(4);
  // setCurrentIndex does not emit activated, so both calls are needed to act like a user's choice.
  // Index 4 of the list above is "15 fps".
  rate->activated(4);
  EXPECT_EQ(S_OK, page->IsPageDirty());
  ASSERT_EQ(S_OK, page->Apply());
  EXPECT_EQ(64, source_->currentFormat().width);
  // The interval is in units of 100 nanoseconds: 10,000,000 / 15 = 666,666.67, rounded to 666,667.
  EXPECT_EQ(666667, source_->currentFormat().frameInterval);

  // Motion-JPEG lists its own sizes; Apply takes the chosen one.
  format->setCurrentIndex(1);
  // The format has to be chosen before the size, because this signal refills the size list that
  // the next lines index.
  format->activated(1);
  ASSERT_EQ(2, size->count());
  EXPECT_EQ("128 x 96", size->itemText(0));
  size->setCurrentIndex(0);
  size->activated(0);
  ASSERT_EQ(S_OK, page->Apply());
  EXPECT_EQ(kMjpg, source_->currentFormat().compression);
  EXPECT_EQ(128, source_->currentFormat().width);
  page->Deactivate();
}

}  // namespace
