// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWire cameras plugged in and out while the program runs, and the daemon itself starting
// and stopping, against a private daemon: the provider's watch (its own connection and loop
// thread, or the runtime folder while there is no daemon) tells the device monitor, which tells
// the windows registered for capture devices. Threads: the user-interface thread, the device
// monitor's and the watch's loop thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dshow/dshow_types.h"
#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/device_change_recorder.h"
#include "tests/support/pipewire/pipewire_daemon.h"

namespace {

std::vector<std::u16string> listedNames() {
  std::vector<std::u16string> names;
  for (const auto& entry : listCaptureDevices()) {
    std::u16string name;
    EXPECT_EQ(entry->friendlyName(&name), S_OK);
    names.push_back(name);
  }
  return names;
}

TEST(PipeWireDeviceWatch, NodesComingAndGoingWhileWatchedAreEachOneChange) {
  PipeWireDaemon daemon;
  ASSERT_TRUE(daemon.ready()) << "pipewire did not start";
  ScopedVirtualCameras noVirtualCameras({});
  ScopedDeviceProviders real(DeviceProviderRank::kReal,
                             {std::make_shared<PipeWireDeviceProvider>()});
  // The device monitor starts, and with it the provider's watch, before any camera is there.
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);
  ASSERT_TRUE(recorder.registered());
  EXPECT_EQ(recorder.countFor(300), 0);

  auto producer = startProducer({"--name", "Test Camera"});
  EXPECT_EQ(recorder.countOneChange(), 1);
  EXPECT_EQ(listedNames(), (std::vector<std::u16string>{u"Test Camera"}));

  producer->kill(SIGTERM);
  EXPECT_EQ(recorder.countOneChange(), 1);
  EXPECT_TRUE(listedNames().empty());
}

// The daemon comes after the device monitor, stops, and comes again: the watch waits in the
// runtime folder for the daemon's socket, connects, and follows it from then on; each step is
// one change.
TEST(PipeWireDeviceWatch, ADaemonStartedLaterIsFollowedThroughStopAndRestart) {
  PipeWireDaemon daemon(TARNELO_PIPEWIRE_TEST_CONF, DaemonStart::kLater);
  ScopedVirtualCameras noVirtualCameras({});
  ScopedDeviceProviders real(DeviceProviderRank::kReal,
                             {std::make_shared<PipeWireDeviceProvider>()});
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);
  ASSERT_TRUE(recorder.registered());
  EXPECT_EQ(recorder.countFor(300), 0);
  EXPECT_TRUE(listedNames().empty());

  for (const char* round : {"first start", "restart"}) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(daemon.start()) << "pipewire did not start";
    EXPECT_EQ(recorder.countOneChange(), 1) << "the daemon's coming was not announced once";

    auto producer = startProducer({"--name", "Test Camera"});
    EXPECT_EQ(recorder.countOneChange(), 1) << "the camera's coming was not announced once";
    EXPECT_EQ(listedNames(), (std::vector<std::u16string>{u"Test Camera"}));

    daemon.stop();
    EXPECT_EQ(recorder.countOneChange(), 1) << "the daemon's going was not announced once";
    EXPECT_TRUE(listedNames().empty());
  }
}

}  // namespace
