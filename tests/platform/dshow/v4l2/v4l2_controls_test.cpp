// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4L2 controls behind IAMVideoProcAmp and IKsPropertySet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "platform/dshow/v4l2/v4l2_error.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

// A camera with every control the amplifier maps, and a few it does not.
FakeV4l2DeviceConfig fullCamera() {
  // The list is deliberately usable as a walk test: it is not in id order, since the automatic hue
  // control stands before gamma but has the higher id. It holds sixteen entries, counting the
  // heading and the button, and tests compare against that size.
  FakeV4l2DeviceConfig c;
  c.card = "Full Camera";
  c.formats = {fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}})};
  // The last argument of fakeBoolean names the control that the automatic mode governs: while
  // automatic gain is on, gain carries the inactive flag. White balance and gain start automatic,
  // hue starts manual.
  c.controls = {
      fakeClass(V4L2_CID_USER_CLASS, "User Controls"),
      fakeInteger(V4L2_CID_BRIGHTNESS, "Brightness", -64, 64, 1, 0),
      fakeInteger(V4L2_CID_CONTRAST, "Contrast", 0, 95, 1, 32),
      fakeInteger(V4L2_CID_SATURATION, "Saturation", 0, 100, 1, 64),
      fakeInteger(V4L2_CID_HUE, "Hue", -2000, 2000, 100, 0),
      fakeBoolean(V4L2_CID_HUE_AUTO, "Hue, Automatic", 0, V4L2_CID_HUE),
      fakeInteger(V4L2_CID_SHARPNESS, "Sharpness", 0, 7, 1, 2),
      fakeInteger(V4L2_CID_GAMMA, "Gamma", 100, 300, 10, 100),
      fakeBoolean(V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", 1,
                  V4L2_CID_WHITE_BALANCE_TEMPERATURE),
      fakeInteger(V4L2_CID_WHITE_BALANCE_TEMPERATURE, "White Balance Temperature", 2800, 6500, 10,
                  4600),
      fakeInteger(V4L2_CID_BACKLIGHT_COMPENSATION, "Backlight Compensation", 0, 2, 1, 1),
      fakeBoolean(V4L2_CID_AUTOGAIN, "Gain, Automatic", 1, V4L2_CID_GAIN),
      fakeInteger(V4L2_CID_GAIN, "Gain", 0, 255, 1, 32),
      fakeMenu(V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency",
               {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}, 1),
      fakeMenu(V4L2_CID_COLORFX, "Color Effects", {{0, "None"}, {1, "Black & White"}, {2, "Sepia"}},
               0),
      fakeButton(V4L2_CID_PRIVATE_BASE, "Reset"),
  };
  return c;
}

// source_ is always video0, opened afresh for each test. A test that needs another camera calls
// open() again and gets video1, video2 and so on, all on the same fake kernel.
class V4l2ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { source_ = open(fullCamera()); }

  // The device is added before it is opened, and the counter moves on in between, hence the minus
  // one: the first call adds video0, leaves devices_ at 1 and opens /dev/video0.
  std::unique_ptr<V4l2DeviceSource> open(FakeV4l2DeviceConfig config) {
    kernel_->addDevice("video" + std::to_string(devices_++), std::move(config));
    std::unique_ptr<V4l2DeviceSource> source;
    std::string error;
    // ASSERT macros need a function returning void, so a failure here is recorded with EXPECT and
    // the caller still gets whatever source holds.
    EXPECT_EQ(S_OK, V4l2DeviceSource::Open(kernel_, "/dev/video" + std::to_string(devices_ - 1),
                                           &source, &error))
        << error;
    return source;
  }

  // The control writes that video0 has received, as pairs of id and value in the order they came.
  // Writes to devices opened later do not appear here.
  std::vector<std::pair<std::uint32_t, std::int32_t>> writes() const {
    return kernel_->state("video0").controlWrites;
  }

  std::shared_ptr<FakeV4l2Kernel> kernel_ = std::make_shared<FakeV4l2Kernel>();
  int devices_ = 0;
  std::unique_ptr<V4l2DeviceSource> source_;
};

// One amplifier property with the V4L2 control behind it and what the source should report for it.
struct AmpCase {
  LONG property;
  std::uint32_t control;
  std::uint32_t autoMode;  // 0: none
  // In the order minimum, maximum, step, default, capability flags. The flags are 2 for manual
  // only and 3 for automatic and manual, so 3 goes with the rows that name an autoMode.
  ProcAmpRange range;
  // Differs from the default, so a write that did nothing would be noticed, and lies on a step:
  // hue -300 is -2000 plus 17 steps of 100.
  LONG manualValue;  // a value to set
};

// ColorEnable is left out because it does not pass a number through but picks menu items; it has
// its own test.
const AmpCase kAmpCases[] = {
    {VideoProcAmp_Brightness, V4L2_CID_BRIGHTNESS, 0, {-64, 64, 1, 0, 2}, -20},
    {VideoProcAmp_Contrast, V4L2_CID_CONTRAST, 0, {0, 95, 1, 32, 2}, 90},
    {VideoProcAmp_Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO, {-2000, 2000, 100, 0, 3}, -300},
    {VideoProcAmp_Saturation, V4L2_CID_SATURATION, 0, {0, 100, 1, 64, 2}, 5},
    {VideoProcAmp_Sharpness, V4L2_CID_SHARPNESS, 0, {0, 7, 1, 2, 2}, 7},
    {VideoProcAmp_Gamma, V4L2_CID_GAMMA, 0, {100, 300, 10, 100, 2}, 220},
    {VideoProcAmp_WhiteBalance,
     V4L2_CID_WHITE_BALANCE_TEMPERATURE,
     V4L2_CID_AUTO_WHITE_BALANCE,
     {2800, 6500, 10, 4600, 3},
     3200},
    {VideoProcAmp_BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0, {0, 2, 1, 1, 2}, 0},
    {VideoProcAmp_Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, {0, 255, 1, 32, 3}, 200},
};

TEST_F(V4l2ControlsTest, EachAmplifierPropertyReadsAndWritesItsV4l2Control) {
  ASSERT_TRUE(source_->hasVideoProcAmp());
  for (const AmpCase& c : kAmpCases) {
    // Names the property in any failure message, since all rows share the same checks.
    SCOPED_TRACE(c.property);
    ProcAmpRange r;
    ASSERT_EQ(S_OK, source_->procAmpRange(c.property, &r));
    EXPECT_EQ(c.range.min, r.min);
    EXPECT_EQ(c.range.max, r.max);
    EXPECT_EQ(c.range.step, r.step);
    EXPECT_EQ(c.range.defaultValue, r.defaultValue);
    EXPECT_EQ(c.range.capsFlags, r.capsFlags);

    // For white balance and gain the automatic mode is still on at this point, so a manual write
    // must also end it for the flags read below to be manual.
    ASSERT_EQ(S_OK, source_->setProcAmp(c.property, c.manualValue, VideoProcAmp_Flags_Manual));
    // Read from the kernel and not through the source, so a value merely remembered by the source
    // would not pass.
    EXPECT_EQ(c.manualValue, kernel_->controlValue("video0", c.control));
    LONG value = 0, flags = 0;
    ASSERT_EQ(S_OK, source_->getProcAmp(c.property, &value, &flags));
    EXPECT_EQ(c.manualValue, value);
    EXPECT_EQ(VideoProcAmp_Flags_Manual, flags);
  }
}

TEST_F(V4l2ControlsTest, ASettingOutsideTheRangeIsRefusedWithoutWriting) {
  // One above the brightness maximum of 64, then one below the gain minimum of 0.
  EXPECT_EQ(E_INVALIDARG,
            source_->setProcAmp(VideoProcAmp_Brightness, 65, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(E_INVALIDARG, source_->setProcAmp(VideoProcAmp_Gain, -1, VideoProcAmp_Flags_Manual));
  // Automatic gain was on, so the empty log also shows that the range is checked before the
  // automatic mode is switched off. A refused call must leave the camera as it was.
  EXPECT_TRUE(writes().empty());
}

TEST_F(V4l2ControlsTest, AutomaticModesAreTheAutoFlag) {
  for (const AmpCase& c : kAmpCases) {
    // Leaves hue, white balance and gain.
    if (!c.autoMode) continue;
    SCOPED_TRACE(c.property);
    // Switch the automatic mode on through the amplifier, and read it back as the flag.
    ASSERT_EQ(S_OK, source_->setProcAmp(c.property, 0, VideoProcAmp_Flags_Auto));
    // The value 0 passed with the automatic flag is not held to the range: white balance starts at
    // 2800, yet the call succeeds.
    EXPECT_EQ(1, kernel_->controlValue("video0", c.autoMode));
    LONG value = 0, flags = 0;
    ASSERT_EQ(S_OK, source_->getProcAmp(c.property, &value, &flags));
    EXPECT_EQ(VideoProcAmp_Flags_Auto, flags);

    // A manual value switches the automatic mode off first, then writes the value.
    const auto before = writes().size();
    ASSERT_EQ(S_OK, source_->setProcAmp(c.property, c.manualValue, VideoProcAmp_Flags_Manual));
    const auto all = writes();
    // Exactly two new writes. It is an ASSERT because the two lines below index into the log.
    ASSERT_EQ(before + 2, all.size());
    // The order matters: written first, the value would reach a control that the automatic mode
    // still governs.
    EXPECT_EQ(std::make_pair(c.autoMode, 0), all[before]);
    EXPECT_EQ(std::make_pair(c.control, c.manualValue), all[before + 1]);
    ASSERT_EQ(S_OK, source_->getProcAmp(c.property, &value, &flags));
    EXPECT_EQ(VideoProcAmp_Flags_Manual, flags);
    EXPECT_EQ(c.manualValue, value);
  }
}

TEST_F(V4l2ControlsTest, AutoOnlyWhereTheDeviceHasAnAutomaticMode) {
  // Brightness has no automatic control on this camera, so the flag is refused and not quietly
  // treated as manual.
  EXPECT_EQ(E_INVALIDARG, source_->setProcAmp(VideoProcAmp_Brightness, 0, VideoProcAmp_Flags_Auto));
  EXPECT_TRUE(writes().empty());
}

// The property is made from the colour effects menu, and the numbers run opposite ways:
// ColorEnable 0 selects black and white, which is menu item 1, and ColorEnable 1 selects no
// effect, which is item 0.
TEST_F(V4l2ControlsTest, ColorEnableChoosesBetweenNoEffectAndBlackAndWhite) {
  ProcAmpRange r;
  ASSERT_EQ(S_OK, source_->procAmpRange(VideoProcAmp_ColorEnable, &r));
  EXPECT_EQ(0, r.min);
  EXPECT_EQ(1, r.max);
  // Follows the menu's own default, item 0, which is no effect and so colour enabled.
  EXPECT_EQ(1, r.defaultValue);
  ASSERT_EQ(S_OK, source_->setProcAmp(VideoProcAmp_ColorEnable, 0, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(V4L2_COLORFX_BW, kernel_->controlValue("video0", V4L2_CID_COLORFX));
  // Starts at -1 so that the 0 expected below can only come from the call.
  LONG value = -1, flags = 0;
  ASSERT_EQ(S_OK, source_->getProcAmp(VideoProcAmp_ColorEnable, &value, &flags));
  EXPECT_EQ(0, value);
  ASSERT_EQ(S_OK, source_->setProcAmp(VideoProcAmp_ColorEnable, 1, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(V4L2_COLORFX_NONE, kernel_->controlValue("video0", V4L2_CID_COLORFX));
}

TEST_F(V4l2ControlsTest, PropertiesTheDeviceLacksAreUnsupported) {
  FakeV4l2DeviceConfig bare = fakeWebcam();
  // Replaces the stock webcam's controls, leaving brightness as the one property that works.
  bare.controls = {fakeInteger(V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128),
                   // A colour effects menu without black and white gives no ColorEnable.
                   fakeMenu(V4L2_CID_COLORFX, "Color Effects", {{0, "None"}, {2, "Sepia"}}, 0)};
  auto source = open(bare);
  // Every property but brightness, then 10 and -1, which lie just outside the ids 0 to 9 that the
  // amplifier interface defines.
  for (LONG p : std::vector<LONG>{
           VideoProcAmp_Contrast, VideoProcAmp_Hue, VideoProcAmp_Saturation, VideoProcAmp_Sharpness,
           VideoProcAmp_Gamma, VideoProcAmp_ColorEnable, VideoProcAmp_WhiteBalance,
           VideoProcAmp_BacklightCompensation, VideoProcAmp_Gain, LONG(10), LONG(-1)}) {
    SCOPED_TRACE(p);
    ProcAmpRange r;
    LONG value = 0, flags = 0;
    // All three calls must agree, so that a caller learns of a missing property from whichever it
    // tries first.
    EXPECT_EQ(E_PROP_ID_UNSUPPORTED, source->procAmpRange(p, &r));
    EXPECT_EQ(E_PROP_ID_UNSUPPORTED, source->getProcAmp(p, &value, &flags));
    EXPECT_EQ(E_PROP_ID_UNSUPPORTED, source->setProcAmp(p, 0, VideoProcAmp_Flags_Manual));
  }
  FakeV4l2DeviceConfig none = fakeWebcam();
  none.controls.clear();
  // Without a single mapped control the source reports no amplifier at all, not one whose every
  // property fails.
  EXPECT_FALSE(open(none)->hasVideoProcAmp());
}

// In this property set the property id is the V4L2 control id itself and the data is one LONG, so
// controls with no amplifier property can be reached too.
TEST_F(V4l2ControlsTest, AnyControlIsReadAndWrittenByItsIdentifier) {
  ASSERT_TRUE(source_->hasKsProperties());
  LONG value = 0;
  DWORD returned = 0;
  ASSERT_EQ(S_OK,
            source_->getKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_POWER_LINE_FREQUENCY,
                                   &value, sizeof(value), &returned));
  // A menu's value is the index of its item: 1 is 50 Hz, the default.
  EXPECT_EQ(1, value);
  EXPECT_EQ(sizeof(LONG), returned);
  const LONG sixty = 2;
  ASSERT_EQ(S_OK, source_->setKsProperty(PROPSETID_TarneloV4l2Control,
                                         V4L2_CID_POWER_LINE_FREQUENCY, &sixty, sizeof(sixty)));
  EXPECT_EQ(2, kernel_->controlValue("video0", V4L2_CID_POWER_LINE_FREQUENCY));

  // A button is pressed by any write and cannot be read.
  const LONG press = 1;
  ASSERT_EQ(S_OK, source_->setKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_PRIVATE_BASE,
                                         &press, sizeof(press)));
  // The press is looked for in the write log because a button keeps no value that could be read
  // back.
  EXPECT_EQ(std::make_pair(std::uint32_t(V4L2_CID_PRIVATE_BASE), 1), writes().back());
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            source_->getKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_PRIVATE_BASE, &value,
                                   sizeof(value), &returned));
  DWORD support = 0;
  ASSERT_EQ(S_OK, source_->queryKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_PRIVATE_BASE,
                                           &support));
  // The support bits tell the same as the calls above: a button can be set but not got.
  EXPECT_EQ(KSPROPERTY_SUPPORT_SET, support);
  ASSERT_EQ(S_OK, source_->queryKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_GAIN, &support));
  EXPECT_EQ(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET, support);
}

TEST_F(V4l2ControlsTest, KsPropertyFailuresSayWhatIsWrong) {
  LONG value = 0;
  DWORD returned = 0;
  const GUID otherSet{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // An unknown set and an unknown id in a known set give different errors, so the set is judged
  // first, even with a valid control id.
  EXPECT_EQ(E_PROP_SET_UNSUPPORTED,
            source_->getKsProperty(otherSet, V4L2_CID_GAIN, &value, sizeof(value), &returned));
  EXPECT_EQ(E_PROP_SET_UNSUPPORTED,
            source_->setKsProperty(otherSet, V4L2_CID_GAIN, &value, sizeof(value)));
  // A real V4L2 control id that this camera does not have.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            source_->getKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_ZOOM_ABSOLUTE, &value,
                                   sizeof(value), &returned));
  // Two bytes cannot hold a LONG; the read is refused and not cut short.
  EXPECT_EQ(E_INVALIDARG, source_->getKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_GAIN,
                                                 &value, 2, &returned));
  // The heading is listed among the controls but has no value to write.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            source_->setKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_USER_CLASS, &value,
                                   sizeof(value)));
  // Gain itself is writable, so the refusal comes from the description set, which can only be
  // read.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, source_->setKsProperty(PROPSETID_TarneloV4l2ControlInfo,
                                                          V4L2_CID_GAIN, &value, sizeof(value)));
  // A menu item the driver refuses comes back as its error.
  const LONG invalid = 7;
  // The menu has items 0 to 2, so 7 passes the size check and is turned down only as a value.
  EXPECT_EQ(E_INVALIDARG,
            source_->setKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_POWER_LINE_FREQUENCY,
                                   &invalid, sizeof(invalid)));
}

TEST_F(V4l2ControlsTest, ControlDescriptionsWalkEveryControlInOrder) {
  std::vector<DWORD> ids;
  std::vector<std::string> names;
  // The flag with no id asks for the first control. Joined with an id it asks for the next higher
  // one, so the walk needs no list of ids beforehand.
  DWORD next = kTarneloV4l2NextControl;
  TarneloV4l2ControlInfo info;
  DWORD returned = 0;
  // The first result other than S_OK ends the walk, so an error midway looks like the end; the
  // count below catches that.
  while (source_->getKsProperty(PROPSETID_TarneloV4l2ControlInfo, next, &info, sizeof(info),
                                &returned) == S_OK) {
    ids.push_back(info.id);
    names.push_back(info.name);
    // Continues from the id just returned: after the heading's id comes brightness.
    next = kTarneloV4l2NextControl | info.id;
  }
  ASSERT_EQ(fullCamera().controls.size(), ids.size());
  // Sorted although fullCamera lists its controls in another order.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ("User Controls", names.front());

  // Without the flag the id must match exactly.
  ASSERT_EQ(S_OK, source_->getKsProperty(PROPSETID_TarneloV4l2ControlInfo, V4L2_CID_HUE, &info,
                                         sizeof(info), &returned));
  EXPECT_EQ(sizeof(info), returned);
  EXPECT_EQ(DWORD(V4L2_CTRL_TYPE_INTEGER), info.type);
  EXPECT_EQ(-2000, info.minimum);
  EXPECT_EQ(2000, info.maximum);
  EXPECT_EQ(100, info.step);
  EXPECT_STREQ("Hue", info.name);

  // The flags are those of now: automatic gain (on) makes gain inactive.
  ASSERT_EQ(S_OK, source_->getKsProperty(PROPSETID_TarneloV4l2ControlInfo, V4L2_CID_GAIN, &info,
                                         sizeof(info), &returned));
  EXPECT_TRUE(info.flags & V4L2_CTRL_FLAG_INACTIVE);
  // Setting the gain by hand switches automatic gain off, so the second read must find the
  // inactive flag gone. A description kept from the time of opening would fail here.
  source_->setProcAmp(VideoProcAmp_Gain, 10, VideoProcAmp_Flags_Manual);
  ASSERT_EQ(S_OK, source_->getKsProperty(PROPSETID_TarneloV4l2ControlInfo, V4L2_CID_GAIN, &info,
                                         sizeof(info), &returned));
  EXPECT_FALSE(info.flags & V4L2_CTRL_FLAG_INACTIVE);
}

TEST_F(V4l2ControlsTest, MenusListTheirItems) {
  DWORD needed = 0;
  // A null buffer of size 0 is a question about size: the call succeeds and reports the bytes
  // needed.
  ASSERT_EQ(S_OK, source_->getKsProperty(PROPSETID_TarneloV4l2ControlMenu,
                                         V4L2_CID_POWER_LINE_FREQUENCY, nullptr, 0, &needed));
  ASSERT_EQ(3 * sizeof(TarneloV4l2MenuItem), needed);
  std::vector<TarneloV4l2MenuItem> items(3);
  DWORD returned = 0;
  // There is room for one item of three, so the call reports more data together with the full
  // size, and the caller can retry with a large enough buffer.
  EXPECT_EQ(kHresultMoreData,
            source_->getKsProperty(PROPSETID_TarneloV4l2ControlMenu, V4L2_CID_POWER_LINE_FREQUENCY,
                                   items.data(), DWORD(sizeof(TarneloV4l2MenuItem)), &returned));
  EXPECT_EQ(needed, returned);
  ASSERT_EQ(S_OK,
            source_->getKsProperty(PROPSETID_TarneloV4l2ControlMenu, V4L2_CID_POWER_LINE_FREQUENCY,
                                   items.data(), needed, &returned));
  EXPECT_STREQ("Disabled", items[0].name);
  EXPECT_EQ(2u, items[2].index);
  EXPECT_STREQ("60 Hz", items[2].name);
  // Gain is an integer control, so it has no menu even though its id is known.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, source_->getKsProperty(PROPSETID_TarneloV4l2ControlMenu,
                                                          V4L2_CID_GAIN, nullptr, 0, &needed));
}

// The state set, which the controls page reads: every control's description and value in one
// Get, as the per-control sets give them.
TEST_F(V4l2ControlsTest, StatesGiveEveryControlsDescriptionAndValueInOneRead) {
  // Id 0 stands for all controls here, in contrast to the other sets, which take one id.
  DWORD needed = 0;
  ASSERT_EQ(S_OK,
            source_->getKsProperty(PROPSETID_TarneloV4l2ControlState, 0, nullptr, 0, &needed));
  const std::size_t count = fullCamera().controls.size();
  ASSERT_EQ(count * sizeof(TarneloV4l2ControlState), needed);
  std::vector<TarneloV4l2ControlState> states(count);
  DWORD returned = 0;
  EXPECT_EQ(kHresultMoreData,
            source_->getKsProperty(PROPSETID_TarneloV4l2ControlState, 0, states.data(),
                                   DWORD(sizeof(TarneloV4l2ControlState)), &returned));
  EXPECT_EQ(needed, returned);
  // Changed between asking for the size and reading. The number of controls stays the same, so
  // needed still holds, and the states must show the new gain.
  source_->setProcAmp(VideoProcAmp_Gain, 10, VideoProcAmp_Flags_Manual);
  ASSERT_EQ(S_OK, source_->getKsProperty(PROPSETID_TarneloV4l2ControlState, 0, states.data(),
                                         needed, &returned));
  EXPECT_EQ(needed, returned);

  DWORD next = kTarneloV4l2NextControl;
  // Walks the description set in step with the array, which must therefore be in the same
  // ascending id order.
  for (const TarneloV4l2ControlState& state : states) {
    SCOPED_TRACE(state.info.name);
    TarneloV4l2ControlInfo info{};
    ASSERT_EQ(S_OK, source_->getKsProperty(PROPSETID_TarneloV4l2ControlInfo, next, &info,
                                           sizeof(info), &returned));
    next = kTarneloV4l2NextControl | info.id;
    // Compares raw bytes, including what follows the end of the name, so both paths must fill the
    // whole structure alike.
    EXPECT_EQ(0, std::memcmp(&info, &state.info, sizeof(info)));
    LONG value = 0;
    const HRESULT read = source_->getKsProperty(PROPSETID_TarneloV4l2Control, info.id, &value,
                                                sizeof(value), &returned);
    // Each state carries the result its own read would have given. The heading and the button have
    // no value, yet the read as a whole succeeds, and value means something only where valueResult
    // is a success.
    EXPECT_EQ(read, state.valueResult);
    if (SUCCEEDED(read)) {
      EXPECT_EQ(value, state.value);
    }
  }
  // The values and flags of now: gain set by hand, its automatic mode off.
  const auto gain = std::find_if(states.begin(), states.end(),
                                 [](const auto& s) { return s.info.id == V4L2_CID_GAIN; });
  // Must stop here if gain is absent, since the iterator is dereferenced next.
  ASSERT_NE(gain, states.end());
  EXPECT_EQ(10, gain->value);
  EXPECT_FALSE(gain->info.flags & V4L2_CTRL_FLAG_INACTIVE);

  // One control by its id; an id the device lacks, and a write, are refused.
  TarneloV4l2ControlState one{};
  ASSERT_EQ(S_OK, source_->getKsProperty(PROPSETID_TarneloV4l2ControlState, V4L2_CID_PRIVATE_BASE,
                                         &one, sizeof(one), &returned));
  EXPECT_STREQ("Reset", one.info.name);
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, one.valueResult);  // a button has no value
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            source_->getKsProperty(PROPSETID_TarneloV4l2ControlState, V4L2_CID_ZOOM_ABSOLUTE, &one,
                                   sizeof(one), &returned));
  // Gain can be written through the control set, so it is this set that refuses the write.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, source_->setKsProperty(PROPSETID_TarneloV4l2ControlState,
                                                          V4L2_CID_GAIN, &one, sizeof(one)));
}

TEST_F(V4l2ControlsTest, DriversWithoutNextControlStillListTheirUserControls) {
  FakeV4l2DeviceConfig old = fullCamera();
  // The driver no longer answers requests for the next control, so the source has to find the
  // controls by trying known ids.
  old.noNextControl = true;
  auto source = open(old);
  ProcAmpRange r;
  EXPECT_EQ(S_OK, source->procAmpRange(VideoProcAmp_Gain, &r));
  EXPECT_EQ(S_OK, source->procAmpRange(VideoProcAmp_WhiteBalance, &r));
  // The private button lies outside the standard range and is not found this way.
  DWORD support = 0;
  // The same button is found on a driver that does list its controls, as the identifier test
  // shows.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            source->queryKsProperty(PROPSETID_TarneloV4l2Control, V4L2_CID_PRIVATE_BASE, &support));
}

TEST_F(V4l2ControlsTest, TheCaptureFilterAnswersTheAmplifierAndPropertySetOfItsDevice) {
  // The fixture already holds video0, so this camera is video1, and the kernel check below looks
  // there.
  auto filter = makeComObject<CaptureFilter>(open(fullCamera()));
  ComPtr<IAMVideoProcAmp> amp;
  ASSERT_EQ(S_OK, filter.As(amp));
  ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, 12, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(12, kernel_->controlValue("video1", V4L2_CID_BRIGHTNESS));
  ComPtr<IKsPropertySet> props;
  ASSERT_EQ(S_OK, filter.As(props));
  LONG value = 0;
  DWORD returned = 0;
  // Read through the other interface, the value written by the amplifier comes back: both lead to
  // the same device. The null and 0 are the instance data, which this set does not need.
  ASSERT_EQ(S_OK, props->Get(PROPSETID_TarneloV4l2Control, V4L2_CID_BRIGHTNESS, nullptr, 0, &value,
                             sizeof(value), &returned));
  EXPECT_EQ(12, value);
  ComPtr<ISpecifyPropertyPages> pages;
  EXPECT_EQ(S_OK, filter.As(pages));
}

}  // namespace
