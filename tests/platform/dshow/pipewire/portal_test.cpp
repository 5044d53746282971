// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The camera portal's path against a fake portal on a private session bus: granted, the
// PipeWire cameras come through the connection the portal hands out and stream; refused, ended,
// with no camera, with no portal or no bus, the list is empty and says why, down to the
// library's last failure.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "frames/video_image.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/device_list_cause.h"
#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "tests/support/pipewire/pipewire_daemon.h"
#include "tests/support/pipewire/wait_frame.h"
#include "tests/support/portal/portal_bus.h"

namespace {

std::u16string nameOf(const DeviceEntry& entry) {
  std::u16string name;
  EXPECT_EQ(entry.friendlyName(&name), S_OK);
  return name;
}

// The provider's entries once `count` are listed (or its last list after five seconds).
std::vector<std::shared_ptr<const DeviceEntry>> listWhen(PipeWireDeviceProvider& provider,
                                                         std::size_t count) {
  std::vector<std::shared_ptr<const DeviceEntry>> entries;
  waitUntil([&] {
    entries = provider.listDevices();
    return entries.size() == count;
  });
  return entries;
}

// A PipeWire daemon with the test producer's camera on it, and a private session bus.
class CameraPortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon_.ready()) << "pipewire did not start";
    ASSERT_TRUE(bus_.ready()) << "dbus-daemon did not start";
    producer_ = startProducer({"--name", "Portal Camera", "--size", "64x48"});
    // Reached directly, the camera is there: whatever hides it below is the portal.
    PipeWireDeviceProvider direct;
    ASSERT_EQ(listWhen(direct, 1).size(), 1u) << "the producer's camera did not appear";
  }

  PipeWireDaemon daemon_;
  PrivateSessionBus bus_;
  std::unique_ptr<ChildProcess> producer_;
};

TEST_F(CameraPortalTest, GrantedTheCamerasComeThroughThePortalsConnectionAndStream) {
  auto portal = bus_.startPortal(
      {"--answer", "granted", "--pipewire-socket", daemon_.folder() + "/pipewire-0"});
  ASSERT_TRUE(portal) << "the fake portal did not start";
  // A daemon that cannot be reached directly: only the portal's connection leads to it.
  EnvironmentVariable nowhere("PIPEWIRE_REMOTE", "tarnelo-no-such-daemon");
  PipeWireDeviceProvider provider;
  ASSERT_TRUE(provider.listDevices().empty()) << "reached directly after all";

  EnvironmentVariable sandboxed("TARNELO_USE_PORTAL", "1");
  const DeviceListing listing = provider.listing();
  const auto& entries = listing.devices;
  ASSERT_EQ(entries.size(), 1u) << listing.emptyCause;
  EXPECT_EQ(nameOf(*entries[0]), u"Portal Camera");
  EXPECT_EQ(listing.emptyCause, "");

  std::unique_ptr<DeviceSource> source;
  ASSERT_EQ(entries[0]->open(&source), S_OK);
  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  const FrameResult r = waitFrameWithin(*source, sample);
  EXPECT_EQ(r.status, FrameStatus::kFrame) << r.message;
  EXPECT_EQ(r.length, sample.size());
  source->stopStreaming();
}

struct NoAccessCase {
  const char* name;
  std::vector<std::string> portal;  // the fake portal's arguments; empty: no portal at all
  bool bus;                         // whether DBUS_SESSION_BUS_ADDRESS names the bus
  const char* cause;
};

void PrintTo(const NoAccessCase& c, std::ostream* os) {
  *os << c.name;
}

class CameraPortalNoAccessTest : public CameraPortalTest,
                                 public ::testing::WithParamInterface<NoAccessCase> {};

TEST_P(CameraPortalNoAccessTest, LeavesNoCameraAndSaysWhy) {
  const NoAccessCase& c = GetParam();
  ScopedDeviceProviders noVirtualCameras(DeviceProviderRank::kVirtual, {});
  // The library's start with no camera attached at all, for comparison.
  TCaptureFailure noCamera;
  {
    ScopedDeviceProviders none(DeviceProviderRank::kReal, {});
    TVideoImage video;
    ASSERT_EQ(video.VideoStart(u""), 1);
    noCamera = video.LastFailure();
  }

  std::unique_ptr<ChildProcess> portal;
  if (!c.portal.empty()) {
    portal = bus_.startPortal(c.portal);
    ASSERT_TRUE(portal) << "the fake portal did not start";
  }
  std::optional<EnvironmentVariable> noBus;
  if (!c.bus) noBus.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
  EnvironmentVariable sandboxed("TARNELO_USE_PORTAL", "1");

  PipeWireDeviceProvider provider;
  const DeviceListing listing = provider.listing();
  EXPECT_TRUE(listing.devices.empty());
  EXPECT_EQ(listing.emptyCause, c.cause);

  // The library: no camera, as with none attached, and its last failure tells the cause.
  ScopedDeviceProviders onlyPipeWire(DeviceProviderRank::kReal,
                                     {std::make_shared<PipeWireDeviceProvider>()});
  TVideoImage video;
  TStringList names;
  video.GetListOfDevices(&names);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(lastEmptyDeviceListCause(), c.cause);
  EXPECT_EQ(video.LastFailure().Code, VFW_E_NOT_FOUND);
  EXPECT_EQ(toUtf8(video.LastFailure().Message),
            "No camera was found: " + std::string(c.cause) + ".");

  EXPECT_EQ(video.VideoStart(u""), 1);
  EXPECT_FALSE(video.VideoRunning());
  EXPECT_EQ(video.LastFailure().Code, noCamera.Code);
  EXPECT_EQ(toUtf8(video.LastFailure().Message),
            "No camera \"#1\" was found: " + std::string(c.cause) + ".");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CameraPortalNoAccessTest,
    ::testing::Values(
        NoAccessCase{"Refused",
                     {"--answer", "refused"},
                     true,
                     "camera access refused by the desktop's camera portal"},
        NoAccessCase{"Ended",
                     {"--answer", "ended"},
                     true,
                     "camera access not given by the desktop's camera portal (the request was "
                     "ended)"},
        NoAccessCase{"NoCamera",
                     {"--answer", "granted", "--no-camera"},
                     true,
                     "the desktop's camera portal reports no camera"},
        NoAccessCase{"NoPortal", {}, true, "the desktop has no camera portal"},
        NoAccessCase{"NoSessionBus",
                     {},
                     false,
                     "no session bus (DBUS_SESSION_BUS_ADDRESS), so no camera portal"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraPortalTest, OutsideASandboxThePortalIsNotAsked) {
  // A portal that would refuse, and the program not in a sandbox: the camera is listed.
  auto portal = bus_.startPortal({"--answer", "refused"});
  ASSERT_TRUE(portal) << "the fake portal did not start";
  EnvironmentVariable notSandboxed("TARNELO_USE_PORTAL", nullptr);
  PipeWireDeviceProvider provider;
  const DeviceListing listing = provider.listing();
  ASSERT_EQ(listing.devices.size(), 1u);
  EXPECT_EQ(nameOf(*listing.devices[0]), u"Portal Camera");
  EXPECT_EQ(listing.emptyCause, "");
}

}  // namespace
