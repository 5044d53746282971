// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the system device enumerator: device order, friendly names, binding and faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "tests/support/environment_variable.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// Lists names as the capture layer does: stops at the first device whose name is unreadable.
struct Listing {
  // Overwritten by the answer of CreateClassEnumerator, so E_FAIL never stands for an empty list.
  HRESULT result = E_FAIL;
  bool enumerator = false;
  std::vector<std::u16string> names;
  // Stays S_OK when the listing reaches its end. Otherwise it holds the code of the bind or read
  // that stopped it.
  HRESULT stoppedWith = S_OK;
};

// Walks the video input category one moniker at a time and reads each name from the moniker's
// property bag. The names read before a failure are kept, so a caller should look at both names
// and stoppedWith.
Listing listNames() {
  Listing out;
  auto devEnum = createInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  ComPtr<IEnumMoniker> monikers;
  out.result = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory,
                                              monikers.ReleaseAndGetAddressOf(), 0);
  out.enumerator = bool(monikers);
  // An empty category gives no enumerator, so Next must not be reached.
  if (!monikers) return out;
  ComPtr<IMoniker> moniker;
  // Next answers S_FALSE once the monikers run out, which ends the loop with stoppedWith
  // untouched.
  while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    HRESULT hr =
        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress());
    VARIANT v;
    VariantInit(&v);
    // Read runs only after a successful bind, so hr keeps the first failure of the two steps.
    if (hr == S_OK) hr = bag->Read(u"FriendlyName", &v, nullptr);
    if (hr != S_OK) {
      out.stoppedWith = hr;
      break;
    }
    out.names.push_back(v.bstrVal);
  }
  return out;
}

VirtualCameraConfig named(std::u16string name) {
  VirtualCameraConfig c;
  c.friendlyName = std::move(name);
  return c;
}

// No real devices in these tests, whatever the machine has.
class DshowEnumerator : public ::testing::Test {
 protected:
  // As a fixture member this is in place before the test body runs and is undone after it. A test
  // may still put its own real devices on top for a narrower scope.
  ScopedDeviceProviders noRealDevices_{DeviceProviderRank::kReal, {}};
};

// S_FALSE counts as success to SUCCEEDED, so a caller must compare with S_OK or test the pointer
// before using the enumerator.
TEST_F(DshowEnumerator, EmptyCategoryGivesSFalseAndNoEnumerator) {
  ScopedVirtualCameras none({});
  Listing l = listNames();
  EXPECT_EQ(S_FALSE, l.result);
  EXPECT_FALSE(l.enumerator);
}

TEST_F(DshowEnumerator, ListsOneAndTwoDevicesWithTheirNamesInOrder) {
  {
    // The inner block ends this override before the two-camera one begins, so neither list is seen
    // through the other.
    ScopedVirtualCameras one({named(u"Tarnelo Virtual Camera")});
    Listing l = listNames();
    EXPECT_EQ(S_OK, l.result);
    EXPECT_EQ(std::vector<std::u16string>{u"Tarnelo Virtual Camera"}, l.names);
  }
  ScopedVirtualCameras two({named(u"Tarnelo Virtual Camera"), named(u"Tarnelo Virtual Camera 2")});
  Listing l = listNames();
  EXPECT_EQ((std::vector<std::u16string>{u"Tarnelo Virtual Camera", u"Tarnelo Virtual Camera 2"}),
            l.names);
  // The order is stable from one enumeration to the next.
  EXPECT_EQ(l.names, listNames().names);
}

TEST_F(DshowEnumerator, OtherCategoriesAreEmpty) {
  // A camera is present, so the empty result below comes from the category asked for and not from
  // a lack of devices.
  ScopedVirtualCameras one({named(u"Cam")});
  auto devEnum = createInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  ComPtr<IEnumMoniker> monikers;
  EXPECT_EQ(S_FALSE, devEnum->CreateClassEnumerator(CLSID_VideoRenderer,
                                                    monikers.ReleaseAndGetAddressOf(), 0));
  EXPECT_FALSE(monikers);
}

// The second camera has a name set, but noFriendlyName makes reading it fail. The listing keeps A,
// stops there with the not-found code, and never reaches C.
TEST_F(DshowEnumerator, DeviceWithoutANameEndsTheListing) {
  VirtualCameraConfig nameless = named(u"B");
  nameless.noFriendlyName = true;
  ScopedVirtualCameras cameras({named(u"A"), nameless, named(u"C")});
  Listing l = listNames();
  EXPECT_EQ(std::vector<std::u16string>{u"A"}, l.names);
  EXPECT_EQ(HRESULT_VALUE_NOT_FOUND, l.stoppedWith);
}

TEST_F(DshowEnumerator, BagAnswersOnlyFriendlyName) {
  ScopedVirtualCameras one({named(u"Cam")});
  auto devEnum = createInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  ComPtr<IEnumMoniker> monikers;
  devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.ReleaseAndGetAddressOf(),
                                 0);
  ComPtr<IMoniker> moniker;
  ASSERT_EQ(S_OK, monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr));
  ComPtr<IPropertyBag> bag;
  ASSERT_EQ(S_OK, moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                         bag.ReleaseAndGetVoidAddress()));
  VARIANT v;
  VariantInit(&v);
  EXPECT_TRUE(FAILED(bag->Read(u"DevicePath", &v, nullptr)));
  // A failed read must leave the variant empty, so that a caller doesn't take a stale value for a
  // property.
  EXPECT_EQ(VT_EMPTY, v.vt);
  ComPtr<IUnknown> other;
  // BindToStorage gives the property bag only. The filter interface has to be asked for through
  // BindToObject.
  EXPECT_EQ(E_NOINTERFACE, moniker->BindToStorage(nullptr, nullptr, IID_IBaseFilter,
                                                  other.ReleaseAndGetVoidAddress()));
  // With one camera listed, the second Next finds nothing left.
  EXPECT_EQ(S_FALSE, monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr));
}

TEST_F(DshowEnumerator, BindToObjectGivesTheDevicesSourceFilterOrItsFailure) {
  VirtualCameraConfig failing = named(u"Broken");
  // The fault shows only on binding. The enumerator still hands out this camera's moniker, which
  // is why both Next calls below yield one.
  failing.bindResult = HRESULT_DEVICE_BUSY;
  ScopedVirtualCameras cameras({named(u"Good"), failing});
  auto devEnum = createInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  ComPtr<IEnumMoniker> monikers;
  devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.ReleaseAndGetAddressOf(),
                                 0);
  ComPtr<IMoniker> good, broken;
  monikers->Next(1, good.ReleaseAndGetAddressOf(), nullptr);
  monikers->Next(1, broken.ReleaseAndGetAddressOf(), nullptr);

  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, good->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                     filter.ReleaseAndGetVoidAddress()));
  // The bound filter must also answer for stream configuration and for running state, so both are
  // queried from the same object.
  ComPtr<IAMStreamConfig> config;
  EXPECT_EQ(S_OK, filter.As(config));
  ComPtr<IMediaFilter> mediaFilter;
  EXPECT_EQ(S_OK, filter.As(mediaFilter));

  ComPtr<IBaseFilter> none;
  EXPECT_EQ(HRESULT_DEVICE_BUSY, broken->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                      none.ReleaseAndGetVoidAddress()));
  // After the failed bind the output pointer is still empty, so nothing is left to release.
  EXPECT_FALSE(none);
}

// A stand-in for the real devices' provider, listing names only.
class NamesProvider : public DeviceProvider {
 public:
  explicit NamesProvider(std::vector<std::u16string> names) : names_(std::move(names)) {}
  // Builds new entries on each call. Every entry holds its own copy of the name, so it stays valid
  // after the provider is gone.
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override {
    std::vector<std::shared_ptr<const DeviceEntry>> out;
    for (auto& n : names_)
      out.push_back(std::make_shared<Entry>(n));
    return out;
  }

 private:
  struct Entry : DeviceEntry {
    explicit Entry(std::u16string n) : name(std::move(n)) {}
    HRESULT friendlyName(std::u16string* out) const override {
      *out = name;
      return S_OK;
    }
    // Opening gives a default virtual camera, so an entry can be opened without any hardware.
    HRESULT open(std::unique_ptr<DeviceSource>* source) const override {
      *source = openVirtualCamera(VirtualCameraConfig{});
      return S_OK;
    }
    std::u16string name;
  };
  std::vector<std::u16string> names_;
};

TEST_F(DshowEnumerator, RealDevicesComeBeforeVirtualOnes) {
  // Covers the empty real list set by the fixture until this test ends. Names are expected by
  // rank, real first and then virtual.
  ScopedDeviceProviders real(
      DeviceProviderRank::kReal,
      {std::make_shared<NamesProvider>(std::vector<std::u16string>{u"USB Camera"})});
  ScopedVirtualCameras one({named(u"Tarnelo Virtual Camera")});
  EXPECT_EQ((std::vector<std::u16string>{u"USB Camera", u"Tarnelo Virtual Camera"}),
            listNames().names);
}

// One value of TARNELO_VIRTUAL_CAMERA and the device names expected for it.
struct EnvironmentCase {
  const char* value;
  std::vector<std::u16string> names;
};

// Doesn't derive from DshowEnumerator, so the test has to empty the list of real devices itself.
class VirtualCameraEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(VirtualCameraEnvironment, ListsTheCamerasTheVariableAsksFor) {
  ScopedDeviceProviders noReal(DeviceProviderRank::kReal, {});
  EnvironmentVariable var("TARNELO_VIRTUAL_CAMERA", GetParam().value);
  EXPECT_EQ(GetParam().names, listNames().names);
  // A test scope wins over the environment.
  ScopedVirtualCameras none({});
  // Must hold for every value, including "3": an empty test list replaces the cameras from the
  // environment rather than adding to them.
  EXPECT_TRUE(listNames().names.empty());
}

// Null, empty and "0" list no camera. Text that isn't a number, such as "yes", counts as one. A
// number gives that many, and the names are numbered from the second on, so "3" ends with "Tarnelo
// Virtual Camera 3".
INSTANTIATE_TEST_SUITE_P(
    Values, VirtualCameraEnvironment,
    ::testing::Values(EnvironmentCase{nullptr, {}}, EnvironmentCase{"", {}},
                      EnvironmentCase{"0", {}}, EnvironmentCase{"1", {u"Tarnelo Virtual Camera"}},
                      EnvironmentCase{"yes", {u"Tarnelo Virtual Camera"}},
                      EnvironmentCase{"3",
                                      {u"Tarnelo Virtual Camera", u"Tarnelo Virtual Camera 2",
                                       u"Tarnelo Virtual Camera 3"}}));

// The format and size a virtual camera starts in, as "CODE WxH".
std::string startingFormat(const VirtualCameraConfig& config) {
  // The source lives only for this statement, and the format is returned by value, so f stays
  // valid. Nothing is streamed.
  const VideoFormat f = openVirtualCamera(config)->currentFormat();
  return formatCodeName(f) + " " + std::to_string(f.width) + "x" + std::to_string(f.height);
}

TEST(VirtualCameraStartingFormat, SettingsChooseTheFormatAndSizeTheCameraStartsIn) {
  struct Case {
    const char* format;
    const char* size;
    // The expected answer of setInitialVirtualCameraFormat. Where it is false, the camera must
    // still start in the default YUY2 640x480.
    bool understood;
    const char* starts;
  };
  // Codes are matched in either case, and a missing or empty setting keeps its default. One bad
  // setting refuses both: "NV12" with "320x" starts as YUY2, not I420. The largest size is set by
  // RGB24 whatever code is asked for: 16384 x 5460 x 3 is 268,369,920 bytes, under the 268,435,456
  // of 256 MiB, while a height of 5462 gives 268,468,224 and is refused.
  const Case cases[] = {
      {nullptr, nullptr, true, "YUY2 640x480"},
      {"", "", true, "YUY2 640x480"},
      {"I420", "1920x1080", true, "I420 1920x1080"},
      {"mjpg", nullptr, true, "MJPG 640x480"},
      {nullptr, "1280x720", true, "YUY2 1280x720"},
      {"RGB24", "800x600", true, "RGB24 800x600"},
      {"H264", "1920x1080", false, "YUY2 640x480"},
      {"YUY2", "1920x", false, "YUY2 640x480"},
      {"YUY2", "641x480", false, "YUY2 640x480"},
      {"YV12", "0x0", false, "YUY2 640x480"},
      // Within the frame bounds in every format: 16384 a side, 256 MiB an RGB24 frame.
      {"I420", "16384x5460", true, "I420 16384x5460"},
      {"I420", "16384x5462", false, "YUY2 640x480"},
      {"YUY2", "16386x2", false, "YUY2 640x480"},
      // Formats that are repacked: offered as the format they become.
      {"nv12", "320x240", true, "I420 320x240"},
      {"NV21", nullptr, true, "I420 640x480"},
      {"UYVY", "1280x720", true, "YUY2 1280x720"},
      {"yvyu", nullptr, true, "YUY2 640x480"},
      {"GREY", "1920x1080", true, "I420 1920x1080"},
      {"NV12", "320x", false, "YUY2 640x480"},
      {"NV16", nullptr, false, "YUY2 640x480"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same two checks.
    SCOPED_TRACE(::testing::Message()
                 << (c.format ? c.format : "unset") << " " << (c.size ? c.size : "unset"));
    // A new config for each row, so that no setting carries over to the next one.
    VirtualCameraConfig config;
    EXPECT_EQ(setInitialVirtualCameraFormat(config, c.format, c.size), c.understood);
    EXPECT_EQ(startingFormat(config), c.starts);
  }
}

TEST(VirtualCameraStartingFormat, ARepackedFormatMakesACameraThatSendsOnlyThatFormat) {
  VirtualCameraConfig config;
  ASSERT_TRUE(setInitialVirtualCameraFormat(config, "nv12", nullptr));
  // The config keeps the code the camera sends, NV12, while the format it offers is the repacked
  // one, I420.
  EXPECT_EQ(config.codes, std::vector<DWORD>{kNv12});
  // Capabilities are formed from codes and sizes. With a single code left there is one for each
  // size.
  EXPECT_EQ(virtualCameraCapabilities(config).size(), config.sizes.size());
  // A refused setting changes nothing.
  VirtualCameraConfig untouched;
  // The code is valid and only the size is broken, so this catches a setting applied halfway, with
  // the codes changed before the size was refused.
  ASSERT_FALSE(setInitialVirtualCameraFormat(untouched, "UYVY", "320x"));
  EXPECT_EQ(untouched.codes, VirtualCameraConfig{}.codes);
}

TEST(VirtualCameraStartingFormat, ASizeTheListLacksIsOfferedInEveryFormat) {
  VirtualCameraConfig config;
  const std::size_t before = virtualCameraCapabilities(config).size();
  ASSERT_TRUE(setInitialVirtualCameraFormat(config, "YV12", "800x600"));
  // The new size adds one capability for each code, not just one for YV12. This is also why a size
  // has to fit the frame bounds in every format.
  EXPECT_EQ(virtualCameraCapabilities(config).size(), before + config.codes.size());
  EXPECT_EQ(startingFormat(config), "YV12 800x600");
}

TEST(VirtualCameraStartingFormat, EnvironmentSetsItForEveryListedCamera) {
  EnvironmentVariable cameras("TARNELO_VIRTUAL_CAMERA", "2");
  EnvironmentVariable format("TARNELO_VIRTUAL_CAMERA_FORMAT", "YUYV");
  EnvironmentVariable size("TARNELO_VIRTUAL_CAMERA_SIZE", "1920x1080");
  const std::vector<VirtualCameraConfig> listed = virtualCamerasFromEnvironment();
  // Must stop the test on a wrong count, as an empty list would let the loop below pass without
  // checking anything.
  ASSERT_EQ(listed.size(), 2u);
  // YUYV is reported under its own code here, unlike UYVY, which is offered as YUY2.
  for (const VirtualCameraConfig& config : listed)
    EXPECT_EQ(startingFormat(config), "YUYV 1920x1080");
}

// Four cameras side by side show four pictures: the first the test picture itself, each other
// one a picture of its own, all with frame counters that read back.
TEST(VirtualCameraStartingFormat, EveryEnvironmentCameraShowsAPictureOfItsOwn) {
  EnvironmentVariable cameras("TARNELO_VIRTUAL_CAMERA", "4");
  EnvironmentVariable format("TARNELO_VIRTUAL_CAMERA_FORMAT", "RGB24");
  // A small size keeps the four frames cheap to render and compare.
  EnvironmentVariable size("TARNELO_VIRTUAL_CAMERA_SIZE", "64x48");
  const std::vector<VirtualCameraConfig> listed = virtualCamerasFromEnvironment();
  ASSERT_EQ(listed.size(), 4u);
  std::vector<std::vector<BYTE>> frames;
  for (const VirtualCameraConfig& config : listed) {
    std::unique_ptr<DeviceSource> source = openVirtualCamera(config);
    const VideoFormat f = source->currentFormat();
    // The buffer is sized from the source's current format, so the format must be read before the
    // frame is waited for.
    std::vector<BYTE> frame(f.imageSize);
    // waitFrame is called between startStreaming and stopStreaming, and one frame from each camera
    // is enough.
    ASSERT_EQ(S_OK, source->startStreaming());
    ASSERT_EQ(FrameStatus::kFrame, source->waitFrame(frame.data(), frame.size()).status);
    source->stopStreaming();
    // Each camera is opened anew, so its first frame carries counter 0. Equal counters also mean
    // that the differences checked below come from the pictures and not from the frame number.
    EXPECT_EQ(readTestFrameCounter(f, frame.data(), frame.size()), std::optional<std::uint32_t>(0))
        << "camera " << frames.size() + 1;
    // Moved only after the counter was read from it. Until this line frames.size() + 1 is the
    // number of the current camera, counted from 1, as the message above uses it.
    frames.push_back(std::move(frame));
  }
  VideoFormat f = openVirtualCamera(listed[0])->currentFormat();
  std::vector<BYTE> testPicture(f.imageSize);
  // Rendered directly, without a source, to give the bytes the first camera must match exactly.
  renderTestFrame(f, 0, 0, testPicture.data());
  EXPECT_EQ(frames[0], testPicture) << "the first camera shows the test picture";
  // Compares each pair once: four cameras make six comparisons. Starting b at a + 1 keeps a frame
  // from being compared with itself.
  for (std::size_t a = 0; a < frames.size(); ++a)
    for (std::size_t b = a + 1; b < frames.size(); ++b)
      EXPECT_NE(frames[a], frames[b]) << "cameras " << a + 1 << " and " << b + 1;
}

}  // namespace
