// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// One camera, one entry: the direct and shared entries of one V4L2 node listed once by the
// system device enumerator, and the busy node opened the shared way inside the bind.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// A source of one YUY2 format whose run starts with a result the test chooses.
class StartingSource final : public DeviceSource {
 public:
  explicit StartingSource(HRESULT start) : start_(start) {}
  int capabilityCount() const override { return 1; }
  HRESULT capability(int, VideoCapability* out) const override {
    out->format = currentFormat();
    return S_OK;
  }
  VideoFormat currentFormat() const override { return makeVideoFormat(kYuy2, 64, 48, 0); }
  HRESULT setFormat(const VideoFormat&) override { return S_OK; }
  HRESULT startStreaming() override { return start_; }
  FrameResult waitFrame(BYTE*, std::size_t) override { return {}; }
  void stopStreaming() override {}
  void interrupt() override {}

 private:
  HRESULT start_;
};

// What a fake entry is and does. `tag` goes into the log of opens when it is opened.
struct FakeDevice {
  std::string tag;
  std::u16string name;
  DeviceNode node;
  HRESULT open = S_OK;   // what opening it gives
  HRESULT start = S_OK;  // what its source's run starts with
};

class FakeEntry final : public DeviceEntry {
 public:
  FakeEntry(FakeDevice device, std::shared_ptr<std::vector<std::string>> opens)
      : device_(std::move(device)), opens_(std::move(opens)) {}
  HRESULT friendlyName(std::u16string* name) const override {
    *name = device_.name;
    return S_OK;
  }
  HRESULT open(std::unique_ptr<DeviceSource>* source) const override {
    opens_->push_back(device_.tag);
    if (FAILED(device_.open)) return device_.open;
    *source = std::make_unique<StartingSource>(device_.start);
    return S_OK;
  }
  DeviceNode node() const override { return device_.node; }

 private:
  FakeDevice device_;
  std::shared_ptr<std::vector<std::string>> opens_;
};

// A provider listing fake devices; every entry it lists logs its opens in `opens`.
class FakeProvider final : public DeviceProvider {
 public:
  FakeProvider(std::vector<FakeDevice> devices, std::shared_ptr<std::vector<std::string>> opens)
      : devices_(std::move(devices)), opens_(std::move(opens)) {}
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override {
    std::vector<std::shared_ptr<const DeviceEntry>> entries;
    for (const FakeDevice& d : devices_)
      entries.push_back(std::make_shared<FakeEntry>(d, opens_));
    return entries;
  }

 private:
  std::vector<FakeDevice> devices_;
  std::shared_ptr<std::vector<std::string>> opens_;
};

FakeDevice direct(std::string tag, std::u16string name, std::string path) {
  return {std::move(tag), std::move(name), {std::move(path), false}};
}
FakeDevice shared(std::string tag, std::u16string name, std::string path) {
  return {std::move(tag), std::move(name), {std::move(path), true}};
}

// The enumerator's monikers, as the capture layer walks them.
std::vector<ComPtr<IMoniker>> monikers() {
  auto devEnum = createInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  ComPtr<IEnumMoniker> list;
  std::vector<ComPtr<IMoniker>> out;
  if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, list.ReleaseAndGetAddressOf(),
                                     0) != S_OK)
    return out;
  ComPtr<IMoniker> moniker;
  while (list->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK)
    out.push_back(moniker);
  return out;
}

std::u16string nameOf(IMoniker* moniker) {
  ComPtr<IPropertyBag> bag;
  VARIANT v;
  VariantInit(&v);
  if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress()) !=
          S_OK ||
      bag->Read(u"FriendlyName", &v, nullptr) != S_OK)
    return u"<no name>";
  return v.bstrVal;
}

// A V4L2 provider and a PipeWire provider made of fakes, registered as the real devices, and
// no virtual camera.
class DeviceMerge : public ::testing::Test {
 protected:
  void provide(std::vector<FakeDevice> v4l2, std::vector<FakeDevice> pipewire) {
    providers_.reset();  // scopes nest: the previous one ends first
    providers_ = std::make_unique<ScopedDeviceProviders>(
        DeviceProviderRank::kReal,
        std::vector<std::shared_ptr<DeviceProvider>>{
            std::make_shared<FakeProvider>(std::move(v4l2), opens_),
            std::make_shared<FakeProvider>(std::move(pipewire), opens_)});
  }
  std::vector<std::u16string> listedNames() {
    std::vector<std::u16string> names;
    for (auto& m : monikers())
      names.push_back(nameOf(m.Get()));
    return names;
  }
  // Binds the enumerator's entry `index` as a filter.
  HRESULT bind(std::size_t index) {
    auto list = monikers();
    if (index >= list.size()) return E_INVALIDARG;
    ComPtr<IBaseFilter> filter;
    return list[index]->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                     filter.ReleaseAndGetVoidAddress());
  }

  std::shared_ptr<std::vector<std::string>> opens_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<ScopedDeviceProviders> providers_;
  ScopedVirtualCameras noVirtualCameras_{{}};
};

struct MergeCase {
  const char* name;
  std::vector<FakeDevice> v4l2;
  std::vector<FakeDevice> pipewire;
  std::vector<std::u16string> listed;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceMergeRules : public DeviceMerge, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(DeviceMergeRules, ListsEachCameraOnceInOneOrder) {
  provide(GetParam().v4l2, GetParam().pipewire);
  EXPECT_EQ(listedNames(), GetParam().listed);
  // Listing opens nothing.
  EXPECT_TRUE(opens_->empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceMergeRules,
    ::testing::Values(
        // The node's path decides, not the name: the merged entry keeps the V4L2 name and place.
        MergeCase{"PathMatch",
                  {direct("a", u"USB Camera", "/dev/video0")},
                  {shared("b", u"USB Camera (V4L2)", "/dev/video0")},
                  {u"USB Camera"}},
        MergeCase{"NoMatch",
                  {direct("a", u"USB Camera", "/dev/video0")},
                  {shared("b", u"Laptop Camera", "/dev/video4"), shared("c", u"Libcamera", "")},
                  {u"USB Camera", u"Laptop Camera", u"Libcamera"}},
        // Equal names stay distinct cameras; each PipeWire node joins its own card.
        MergeCase{"EqualNames",
                  {direct("a", u"vivid", "/dev/video0"), direct("b", u"vivid", "/dev/video2")},
                  {shared("c", u"vivid", "/dev/video2"), shared("d", u"vivid", "/dev/video0"),
                   shared("e", u"vivid", "/dev/video9")},
                  {u"vivid", u"vivid", u"vivid"}},
        MergeCase{"OnlyV4l2",
                  {direct("a", u"USB Camera", "/dev/video0"), direct("b", u"Other", "/dev/video1")},
                  {},
                  {u"USB Camera", u"Other"}},
        MergeCase{"OnlyPipeWire",
                  {},
                  {shared("a", u"USB Camera", "/dev/video0"), shared("b", u"Other", "")},
                  {u"USB Camera", u"Other"}},
        // Two nodes of one device node are one camera.
        MergeCase{"TwoNodesOfOneDevice",
                  {direct("a", u"USB Camera", "/dev/video0")},
                  {shared("b", u"USB Camera", "/dev/video0"),
                   shared("c", u"USB Camera 2", "/dev/video0")},
                  {u"USB Camera"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceMerge, EqualNamesKeepTheirOwnNodes) {
  provide({direct("v0", u"vivid", "/dev/video0"), direct("v2", u"vivid", "/dev/video2")},
          {shared("p2", u"vivid", "/dev/video2"), shared("p0", u"vivid", "/dev/video0")});
  const auto entries = listCaptureDevices();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->node().path, "/dev/video0");
  EXPECT_EQ(entries[1]->node().path, "/dev/video2");
  // A busy second card falls back to its own PipeWire node, not the first card's.
  provide({direct("v0", u"vivid", "/dev/video0"),
           {"v2", u"vivid", {"/dev/video2", false}, HRESULT_DEVICE_BUSY}},
          {shared("p2", u"vivid", "/dev/video2"), shared("p0", u"vivid", "/dev/video0")});
  EXPECT_EQ(bind(1), S_OK);
  EXPECT_EQ(*opens_, (std::vector<std::string>{"v2", "p2"}));
}

struct BindCase {
  const char* name;
  HRESULT directOpen;
  HRESULT sharedOpen;
  HRESULT bound;                   // what BindToObject gives
  std::vector<std::string> opens;  // which ways were tried, in order
};

void PrintTo(const BindCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceMergeBind : public DeviceMerge, public ::testing::WithParamInterface<BindCase> {};

TEST_P(DeviceMergeBind, OpensDirectlyAndSharedOnlyWhenTheNodeIsBusy) {
  const BindCase& c = GetParam();
  provide({{"v4l2", u"USB Camera", {"/dev/video0", false}, c.directOpen}},
          {{"pipewire", u"USB Camera", {"/dev/video0", true}, c.sharedOpen}});
  EXPECT_EQ(bind(0), c.bound);
  EXPECT_EQ(*opens_, c.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceMergeBind,
    ::testing::Values(
        BindCase{"Free", S_OK, S_OK, S_OK, {"v4l2"}},
        BindCase{"Busy", HRESULT_DEVICE_BUSY, S_OK, S_OK, {"v4l2", "pipewire"}},
        // PipeWire failing too leaves the cause the user can act on: the device is busy.
        BindCase{"BusyEverywhere",
                 HRESULT_DEVICE_BUSY,
                 E_FAIL,
                 HRESULT_DEVICE_BUSY,
                 {"v4l2", "pipewire"}},
        // Only a busy node goes the shared way: other failures are the device's own.
        BindCase{"Refused", E_ACCESSDENIED, S_OK, E_ACCESSDENIED, {"v4l2"}},
        BindCase{"Gone", kHresultDeviceNotConnected, S_OK, kHresultDeviceNotConnected, {"v4l2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The choice is made when the device is bound: a node that opens but then fails to start
// streaming reports that failure, and the shared way is not tried.
TEST_F(DeviceMerge, ADeviceThatOpensButFailsToStartReportsItsOwnFailure) {
  provide({{"v4l2", u"USB Camera", {"/dev/video0", false}, S_OK, HRESULT_DEVICE_BUSY}},
          {shared("pipewire", u"USB Camera", "/dev/video0")});
  const auto entries = listCaptureDevices();
  ASSERT_EQ(entries.size(), 1u);
  std::unique_ptr<DeviceSource> source;
  ASSERT_EQ(entries[0]->open(&source), S_OK);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->startStreaming(), HRESULT_DEVICE_BUSY);
  source->stopStreaming();
  EXPECT_EQ(*opens_, (std::vector<std::string>{"v4l2"}));
}

}  // namespace
