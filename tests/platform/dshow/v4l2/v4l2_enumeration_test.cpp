// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Listing V4L2 nodes: which nodes are capture devices, their order and names, and how the
// system device enumerator shows them.
#include <gtest/gtest.h>

#include "platform/com/com_api.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/application.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

// Puts nodes into a fake kernel and checks what is listed at three levels: the plain device list,
// the provider's entries and the monikers of the system device enumerator. Each level builds on
// the kernel handed in by the test, so the nodes of the real machine play no part. A listing is a
// snapshot: a device is opened again when its entry or moniker is bound, and it may have gone by
// then.
std::vector<std::string> paths(const std::vector<V4l2DeviceInfo>& devices) {
  std::vector<std::string> paths;
  for (const auto& d : devices)
    paths.push_back(d.path);
  return paths;
}

TEST(V4l2Enumeration, CaptureNodesAreListedByNodeNumberWithTheirCardNames) {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  // The nodes are added in falling order, so the result cannot just follow insertion. Sorting the
  // names as text would put video10 before video2.
  kernel->addDevice("video10", fakeWebcam("Ten"));
  kernel->addDevice("video2", fakeWebcam("Two"));
  kernel->addDevice("video0", fakeWebcam("Zero"));
  // None of these is "video" followed by digits alone: one lacks the number, others have letters
  // after or in place of it.
  for (const char* other : {"null", "video", "videoX", "video1a", "vcs1", "media0"})
    kernel->addOtherEntry(other);

  const auto devices = listV4l2CaptureDevices(kernel);
  EXPECT_EQ((std::vector<std::string>{"/dev/video0", "/dev/video2", "/dev/video10"}),
            paths(devices));
  ASSERT_EQ(3u, devices.size());
  EXPECT_EQ("Zero", devices[0].card);
  EXPECT_EQ("Two", devices[1].card);
  EXPECT_EQ("Ten", devices[2].card);
  EXPECT_EQ("fake:0", devices[0].busInfo);
  // Reading a card name means opening the node, and listing must close each one again.
  EXPECT_EQ(0, kernel->openDescriptors());
}

// The capability bits become the device's own, and the flag tells whether such a node should be
// listed.
struct NodeKind {
  const char* name;
  std::uint32_t caps;
  bool listed;
};

TEST(V4l2Enumeration, OnlyNodesThatCaptureVideoWithStreamingAreListed) {
  // Both the capture and the streaming bit are required, and further bits do no harm, as the
  // second case shows. Multi-planar capture has a bit of its own and does not count as plain
  // capture.
  const NodeKind kinds[] = {
      {"webcam", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, true},
      {"webcam with overlay and read()",
       V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OVERLAY | V4L2_CAP_READWRITE | V4L2_CAP_STREAMING |
           V4L2_CAP_EXT_PIX_FORMAT,
       true},
      {"video output", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, false},
      {"metadata capture", V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, false},
      {"metadata output", V4L2_CAP_META_OUTPUT | V4L2_CAP_STREAMING, false},
      {"radio", V4L2_CAP_TUNER | V4L2_CAP_RADIO, false},
      {"VBI capture", V4L2_CAP_VBI_CAPTURE | V4L2_CAP_STREAMING, false},
      {"multi-planar capture", V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING, false},
      {"capture through read() only", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, false},
  };
  for (const NodeKind& kind : kinds) {
    auto kernel = std::make_shared<FakeV4l2Kernel>();
    FakeV4l2DeviceConfig config = fakeWebcam(kind.name);
    config.deviceCaps = kind.caps;
    kernel->addDevice("video0", config);
    EXPECT_EQ(kind.listed ? 1u : 0u, listV4l2CaptureDevices(kernel).size()) << kind.name;
  }
}

TEST(V4l2Enumeration, NodesThatCannotBeOpenedAreLeftOutWithoutAnErrorBox) {
  int boxes = 0;
  // The presenter stands in for message boxes and counts them, so it has to be in place before the
  // devices are listed.
  ScopedMessageBoxPresenter noBoxes([&](const String&, const String&, UINT) {
    ++boxes;
    return 0;
  });
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  FakeV4l2DeviceConfig locked = fakeWebcam("Locked");
  // One node refuses access and the other has no device behind it; both are skipped, and the
  // listing goes on to the third.
  locked.openError = EACCES;
  kernel->addDevice("video0", locked);
  FakeV4l2DeviceConfig gone = fakeWebcam("Gone");
  gone.openError = ENODEV;
  kernel->addDevice("video1", gone);
  kernel->addDevice("video2", fakeWebcam("Open"));

  V4l2DeviceProvider provider(kernel);
  const auto entries = provider.listDevices();
  ASSERT_EQ(1u, entries.size());
  std::u16string name;
  EXPECT_EQ(S_OK, entries[0]->friendlyName(&name));
  EXPECT_EQ(u"Open", name);
  EXPECT_EQ(0, boxes);
}

TEST(V4l2Enumeration, CardNamesAreReadAsUtf8) {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  kernel->addDevice("video0", fakeWebcam("Caméra intégrée"));
  V4l2DeviceProvider provider(kernel);
  const auto entries = provider.listDevices();
  ASSERT_EQ(1u, entries.size());
  std::u16string name;
  ASSERT_EQ(S_OK, entries[0]->friendlyName(&name));
  // An accented letter takes two bytes in UTF-8, so widening byte by byte would give two
  // characters for each.
  EXPECT_EQ(u"Caméra intégrée", name);
}

// The names the system device enumerator hands out, and the filters its monikers bind.
struct Listing {
  // Both vectors are filled together, so a name and its moniker share an index.
  std::vector<std::u16string> names;
  std::vector<ComPtr<IMoniker>> monikers;
};

Listing listThroughSystemEnumerator() {
  Listing listing;
  ComPtr<ICreateDevEnum> devEnum;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICreateDevEnum, devEnum.ReleaseAndGetVoidAddress()));
  ComPtr<IEnumMoniker> monikers;
  // For an empty category the call returns S_FALSE and no enumerator, so anything but S_OK ends
  // here with an empty listing before the pointer is used.
  if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory,
                                     monikers.ReleaseAndGetAddressOf(), 0) != S_OK)
    return listing;
  ComPtr<IMoniker> moniker;
  // The count of fetched items may be null because one moniker is asked for at a time.
  while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(S_OK, moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                           bag.ReleaseAndGetVoidAddress()));
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(S_OK, bag->Read(u"FriendlyName", &v, nullptr));
    listing.names.push_back(v.bstrVal);
    // The copy holds a reference of its own, so the moniker outlives the release in the next
    // round.
    listing.monikers.push_back(moniker);
  }
  return listing;
}

TEST(V4l2Enumeration, SystemEnumeratorListsV4l2DevicesBeforeVirtualCamerasAndBindsEach) {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  // Two devices with the same name, told apart by their formats.
  FakeV4l2DeviceConfig first = fakeWebcam("vivid");
  // One size here against two in the second device gives 1 and 2 capabilities, which tells the
  // devices apart after binding.
  first.formats = {fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}})};
  FakeV4l2DeviceConfig second = fakeWebcam("vivid");
  second.formats = {fakeFormat(V4L2_PIX_FMT_YUYV, {{32, 24}, {16, 12}})};
  kernel->addDevice("video0", first);
  kernel->addDevice("video1", second);
  // Both registrations last until the end of the test, as the monikers are bound after the listing
  // is made.
  ScopedDeviceProviders real(DeviceProviderRank::kReal,
                             {std::make_shared<V4l2DeviceProvider>(kernel)});
  ScopedVirtualCameras virtualCameras({VirtualCameraConfig{}});

  Listing listing = listThroughSystemEnumerator();
  EXPECT_EQ((std::vector<std::u16string>{u"vivid", u"vivid", kVirtualCameraName}), listing.names);
  ASSERT_EQ(3u, listing.monikers.size());

  // With equal names, a moniker that looked its device up by name would bind the first one twice
  // and give a count of 1 for both.
  for (int device = 0; device < 2; ++device) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, listing.monikers[std::size_t(device)]->BindToObject(
                        nullptr, nullptr, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()));
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(S_OK, filter.As(config));
    int count = 0, size = 0;
    ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
    EXPECT_EQ(device == 0 ? 1 : 2, count) << "device " << device;
  }
  // The filters are released at the end of each pass while the listing still holds its monikers,
  // so a moniker alone must keep no descriptor open.
  EXPECT_EQ(0, kernel->openDescriptors());
}

TEST(V4l2Enumeration, BindingADeviceThatWentAwayFails) {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  kernel->addDevice("video0", fakeWebcam());
  V4l2DeviceProvider provider(kernel);
  const auto entries = provider.listDevices();
  ASSERT_EQ(1u, entries.size());
  // The entry was made while the device was there; opening it now must fail and leave the pointer
  // null.
  kernel->unplug("video0");
  std::unique_ptr<DeviceSource> source;
  EXPECT_TRUE(FAILED(entries[0]->open(&source)));
  EXPECT_EQ(nullptr, source);
}

}  // namespace
