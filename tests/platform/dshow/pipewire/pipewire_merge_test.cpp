// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The PipeWire cameras beside the V4L2 ones against a private daemon: a node PipeWire's V4L2
// support would make for a camera is listed once with that V4L2 camera, and shows its picture
// when the camera is busy.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/dshow_types.h"
#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/fake_v4l2_kernel.h"
#include "tests/support/pipewire/pipewire_daemon.h"

namespace {

std::vector<std::u16string> namesOf(const std::vector<std::shared_ptr<const DeviceEntry>>& list) {
  std::vector<std::u16string> names;
  for (const auto& entry : list) {
    std::u16string name;
    EXPECT_EQ(entry->friendlyName(&name), S_OK);
    names.push_back(name);
  }
  return names;
}

// A private daemon, and no virtual camera.
class PipeWireCameraList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon_.ready()) << "pipewire did not start"; }

  // The enumerator's list once it has `count` entries (or its last after five seconds).
  static std::vector<std::shared_ptr<const DeviceEntry>> listWhen(std::size_t count) {
    std::vector<std::shared_ptr<const DeviceEntry>> entries;
    waitUntil([&] {
      entries = listCaptureDevices();
      return entries.size() == count;
    });
    return entries;
  }

  PipeWireDaemon daemon_;
  ScopedVirtualCameras noVirtualCameras_{{}};
};

TEST_F(PipeWireCameraList, ANodeOfAV4l2DeviceIsListedOnceAndSharesItsPictureWhenItIsBusy) {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  FakeV4l2DeviceConfig held = fakeWebcam("USB Camera");
  held.busy = true;  // another program streams from it
  kernel->addDevice("video0", held);
  ScopedDeviceProviders real(
      DeviceProviderRank::kReal,
      {std::make_shared<V4l2DeviceProvider>(kernel), std::make_shared<PipeWireDeviceProvider>()});
  // The program holding the camera shares it through PipeWire, under a name of its own.
  auto node = startProducer(
      {"--name", "USB Camera (V4L2)", "--v4l2-path", "/dev/video0", "--size", "160x120"});
  auto other = startProducer({"--name", "Libcamera Camera"});
  waitUntil([] { return PipeWireDeviceProvider().listDevices().size() == 2; });

  const auto entries = listWhen(2);
  EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"USB Camera", u"Libcamera Camera"}));
  ASSERT_FALSE(entries.empty());

  // The busy V4L2 device opens through PipeWire: the node's picture (160x120, a size the V4L2
  // device lacks), streaming.
  std::unique_ptr<DeviceSource> source;
  ASSERT_EQ(entries[0]->open(&source), S_OK);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->currentFormat().width, 160);
  EXPECT_EQ(source->currentFormat().height, 120);
  ASSERT_EQ(source->startStreaming(), S_OK);
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  // A frame that never comes fails the test (kInterrupted) instead of holding it.
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(5), [&] { return returned; }))
      source->interrupt();
  });
  const FrameResult frame = source->waitFrame(sample.data(), sample.size());
  {
    std::lock_guard lock(mutex);
    returned = true;
  }
  done.notify_one();
  watchdog.join();
  EXPECT_EQ(frame.status, FrameStatus::kFrame);
  source->stopStreaming();
}

}  // namespace
