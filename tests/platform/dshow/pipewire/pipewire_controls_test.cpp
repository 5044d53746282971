// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A PipeWire node's properties as the camera's controls: reading PropInfo parameters, and the
// test producer's properties on the controls page, set and read back through the node.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>

#include <QCoreApplication>
#include <QSlider>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/pages/video_format_page.h"
#include "platform/dshow/pipewire/pipewire_controls.h"
#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "platform/dshow/pipewire/pipewire_session.h"
#include "tests/support/pipewire/pipewire_daemon.h"

namespace {

// PropInfo parameters as PipeWire's V4L2 support and other nodes write them.
struct PropInfoCase {
  const char* name;
  const spa_pod* (*build)(spa_pod_builder*);
  bool offered;
  std::uint32_t id;
  std::uint32_t type;
  std::int32_t minimum, maximum, step, defaultValue;
  std::size_t menuItems;
};

const PropInfoCase kPropInfoCases[] = {
    {"IntegerWithStep",
     [](spa_pod_builder* b) {
       return static_cast<const spa_pod*>(spa_pod_builder_add_object(
           b, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo, SPA_PROP_INFO_id,
           SPA_POD_Id(SPA_PROP_sharpness), SPA_PROP_INFO_description, SPA_POD_String("Sharpness"),
           SPA_PROP_INFO_type, SPA_POD_CHOICE_STEP_Int(50, 0, 100, 10)));
     },
     true, V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, 0, 100, 10, 50, 0},
    {"IntegerRangeOfAControlOfItsOwnId",
     [](spa_pod_builder* b) {
       return static_cast<const spa_pod*>(spa_pod_builder_add_object(
           b, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo, SPA_PROP_INFO_id,
           SPA_POD_Id(SPA_PROP_START_CUSTOM + V4L2_CID_PAN_ABSOLUTE), SPA_PROP_INFO_description,
           SPA_POD_String("Pan, Absolute"), SPA_PROP_INFO_type,
           SPA_POD_CHOICE_RANGE_Int(0, -36000, 36000)));
     },
     true, V4L2_CID_PAN_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, -36000, 36000, 1, 0, 0},
    {"Flag",
     [](spa_pod_builder* b) {
       return static_cast<const spa_pod*>(spa_pod_builder_add_object(
           b, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo, SPA_PROP_INFO_id,
           SPA_POD_Id(SPA_PROP_START_CUSTOM + V4L2_CID_AUTOGAIN), SPA_PROP_INFO_description,
           SPA_POD_String("Gain, Automatic"), SPA_PROP_INFO_type, SPA_POD_CHOICE_Bool(true)));
     },
     true, V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 0},
    {"MenuOfLabels",
     [](spa_pod_builder* b) {
       spa_pod_frame object{}, labels{};
       spa_pod_builder_push_object(b, &object, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo);
       spa_pod_builder_add(b, SPA_PROP_INFO_id,
                           SPA_POD_Id(SPA_PROP_START_CUSTOM + V4L2_CID_POWER_LINE_FREQUENCY),
                           SPA_PROP_INFO_type, SPA_POD_Int(1), SPA_PROP_INFO_description,
                           SPA_POD_String("Power Line Frequency"), 0);
       spa_pod_builder_prop(b, SPA_PROP_INFO_labels, 0);
       spa_pod_builder_push_struct(b, &labels);
       for (auto [index, label] : {std::pair{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}) {
         spa_pod_builder_int(b, index);
         spa_pod_builder_string(b, label);
       }
       spa_pod_builder_pop(b, &labels);
       return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &object));
     },
     true, V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, 0, 2, 1, 1, 3},
    {"VolumeIsNoCameraControl",
     [](spa_pod_builder* b) {
       return static_cast<const spa_pod*>(spa_pod_builder_add_object(
           b, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo, SPA_PROP_INFO_id,
           SPA_POD_Id(SPA_PROP_volume), SPA_PROP_INFO_type, SPA_POD_CHOICE_RANGE_Float(1, 0, 10)));
     },
     false, 0, 0, 0, 0, 0, 0, 0},
};

class PropInfoTest : public ::testing::TestWithParam<PropInfoCase> {};

TEST_P(PropInfoTest, DescribesTheControlAsV4l2Would) {
  const PropInfoCase& c = GetParam();
  std::uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const auto control = controlOfPropInfo(c.build(&b));
  ASSERT_EQ(control.has_value(), c.offered);
  if (!c.offered) return;
  EXPECT_EQ(control->control.id, c.id);
  EXPECT_EQ(control->control.type, c.type);
  EXPECT_EQ(control->control.minimum, c.minimum);
  EXPECT_EQ(control->control.maximum, c.maximum);
  EXPECT_EQ(control->control.step, c.step);
  EXPECT_EQ(control->control.defaultValue, c.defaultValue);
  EXPECT_EQ(control->control.menu.size(), c.menuItems);
  EXPECT_EQ(control->flag, c.type == V4L2_CTRL_TYPE_BOOLEAN);

  // The Props parameter that sets it gives the same value back.
  const spa_pod* props = buildPropsParam(&b, *control, c.maximum);
  EXPECT_EQ(valueInProps(props, *control), c.maximum);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PropInfoTest, ::testing::ValuesIn(kPropInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The camera of the test producer, opened.
class PipeWireControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon_.ready()) << "pipewire did not start"; }

  // Starts the producer with `args` and opens its camera as a source filter.
  void open(std::vector<std::string> args) {
    producer_ = startProducer(std::move(args));
    PipeWireDeviceProvider provider;
    std::vector<std::shared_ptr<const DeviceEntry>> entries;
    waitUntil([&] {
      entries = provider.listDevices();
      return entries.size() == 1;
    });
    ASSERT_EQ(entries.size(), 1u);
    std::unique_ptr<DeviceSource> source;
    ASSERT_EQ(entries[0]->open(&source), S_OK);
    source_ = source.get();
    filter_ = makeComObject<CaptureFilter>(std::move(source));
  }

  // A control's value read through the filter's IKsPropertySet; nothing on failure.
  std::optional<LONG> value(DWORD id) {
    ComPtr<IKsPropertySet> props;
    if (FAILED(filter_->QueryInterface(IID_IKsPropertySet, props.ReleaseAndGetVoidAddress())))
      return std::nullopt;
    LONG v = 0;
    DWORD returned = 0;
    if (FAILED(props->Get(PROPSETID_TarneloV4l2Control, id, nullptr, 0, &v, sizeof(v), &returned)))
      return std::nullopt;
    return v;
  }

  // The controls page, given the opened camera's filter.
  void openPage(ComPtr<IPropertyPage>* page) {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TarneloCameraControlsPage, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IPropertyPage, page->ReleaseAndGetVoidAddress()));
    IUnknown* object = static_cast<IBaseFilter*>(filter_.Get());
    ASSERT_EQ(S_OK, (*page)->SetObjects(1, &object));
  }

  PipeWireDaemon daemon_;
  std::unique_ptr<ChildProcess> producer_;
  DeviceSource* source_ = nullptr;
  ComPtr<CaptureFilter> filter_;
};

TEST_F(PipeWireControlsTest, TheNodesPropertiesAreSetAndReadOnTheControlsPage) {
  ASSERT_NO_FATAL_FAILURE(open({"--controls", "yes"}));
  EXPECT_EQ(source_->filterPropertyPages(), std::vector<CLSID>{CLSID_TarneloCameraControlsPage});
  EXPECT_EQ(source_->pinPropertyPages(), std::vector<CLSID>{CLSID_VideoFormatPage});
  EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 128);
  EXPECT_EQ(value(V4L2_CID_CONTRAST), 50);
  EXPECT_EQ(value(V4L2_CID_HFLIP), 0);

  ComPtr<IPropertyPage> page;
  ASSERT_NO_FATAL_FAILURE(openPage(&page));
  QWidget host;
  ASSERT_EQ(S_OK, page->Activate(&host));
  auto* brightness = host.findChild<QSlider*>("Brightness");
  ASSERT_NE(nullptr, brightness);
  EXPECT_EQ(brightness->minimum(), 0);
  EXPECT_EQ(brightness->maximum(), 255);
  EXPECT_EQ(brightness->value(), 128);
  EXPECT_NE(nullptr, host.findChild<QWidget*>("Horizontal Flip"));

  // Moved on the page, the value reaches the producer's node, which publishes it back.
  brightness->setValue(200);
  EXPECT_TRUE(waitUntil([&] { return value(V4L2_CID_BRIGHTNESS) == 200; }))
      << "brightness reads " << value(V4L2_CID_BRIGHTNESS).value_or(-1);
  ASSERT_EQ(S_OK, page->Apply());
  page->Deactivate();

  // A flag, set through IKsPropertySet.
  ComPtr<IKsPropertySet> props;
  ASSERT_EQ(S_OK, filter_->QueryInterface(IID_IKsPropertySet, props.ReleaseAndGetVoidAddress()));
  LONG on = 1;
  ASSERT_EQ(S_OK,
            props->Set(PROPSETID_TarneloV4l2Control, V4L2_CID_HFLIP, nullptr, 0, &on, sizeof(on)));
  EXPECT_TRUE(waitUntil([&] { return value(V4L2_CID_HFLIP) == 1; }));
  EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 200);
}

// A daemon that stops answering as the page opens (SIGSTOP): the page reads every control in
// one batch with one bound, so it opens about one kPipeWireWait later instead of several waits
// per control, which froze the window for many seconds. Not a speed figure: a page that waited
// per control takes a wait or two for each of the producer's five controls (ten seconds); the
// limit, three waits, only tells one bound from many, with room for a loaded machine.
TEST_F(PipeWireControlsTest, ThePageOpensWithinOneWaitWhenTheDaemonStopsAnswering) {
  ASSERT_NO_FATAL_FAILURE(open({"--controls", "yes"}));
  ComPtr<IPropertyPage> page;
  ASSERT_NO_FATAL_FAILURE(openPage(&page));

  daemon_.pause();
  QWidget host;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(S_OK, page->Activate(&host));
  const auto spent = std::chrono::steady_clock::now() - start;
  page->Deactivate();
  daemon_.resume();
  EXPECT_LT(spent, 3 * kPipeWireWait)
      << "the page took " << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()
      << " ms to open";

  // Answering again, the daemon gives the page every value in its one read. A page is
  // activated on a fresh parent each time, as the property frame does: its widgets and their
  // layout go with their parent.
  QWidget again;
  ASSERT_EQ(S_OK, page->Activate(&again));
  auto* brightness = again.findChild<QSlider*>("Brightness");
  ASSERT_NE(nullptr, brightness);
  EXPECT_EQ(brightness->value(), 128);
  EXPECT_NE(nullptr, again.findChild<QWidget*>("Horizontal Flip"));
  page->Deactivate();
}

// Following begins with the node telling every control once; the page reads the told
// controls again together, in one read, not one read (and one wait on a stopped daemon) each.
// The told batch is left waiting while the daemon stops; then no single turn of the event loop
// may hold the window for longer than about one wait (five controls read one by one: five).
TEST_F(PipeWireControlsTest, ControlsToldTogetherAreReadAgainTogether) {
  ASSERT_NO_FATAL_FAILURE(open({"--controls", "yes"}));
  ComPtr<IPropertyPage> page;
  ASSERT_NO_FATAL_FAILURE(openPage(&page));
  QWidget host;
  ASSERT_EQ(S_OK, page->Activate(&host));
  // The node's first Props arrives on PipeWire's thread and is posted, not yet handled.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  daemon_.pause();
  std::chrono::steady_clock::duration longest{};
  const auto end = std::chrono::steady_clock::now() + 2 * kPipeWireWait;
  while (std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    QCoreApplication::processEvents();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  }
  page->Deactivate();
  daemon_.resume();
  EXPECT_LT(longest, 3 * kPipeWireWait)
      << "one turn of the event loop took "
      << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
}

TEST_F(PipeWireControlsTest, ANodeWithoutPropertiesHasNoControlsPage) {
  ASSERT_NO_FATAL_FAILURE(open({}));
  EXPECT_TRUE(source_->filterPropertyPages().empty());
  // As for a V4L2 camera without controls: the page refuses the filter.
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TarneloCameraControlsPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.ReleaseAndGetVoidAddress()));
  IUnknown* object = static_cast<IBaseFilter*>(filter_.Get());
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, &object));
  ComPtr<ISpecifyPropertyPages> pages;
  EXPECT_EQ(E_NOINTERFACE,
            filter_->QueryInterface(IID_ISpecifyPropertyPages, pages.ReleaseAndGetVoidAddress()));
}

}  // namespace
