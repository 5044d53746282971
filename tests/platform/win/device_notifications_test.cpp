// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of RegisterDeviceNotification: which windows hear of a change, and when the watcher of
// a device class runs.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/device_change.h"
#include "tests/support/device_change_recorder.h"

namespace {

// Two classes of our own, so that the capture devices' watcher is never involved.
constexpr GUID kCameras{0x1f2e3d4c, 0x1111, 0x4222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kPrinters{0x1f2e3d4c, 0x1111, 0x4222, {8, 7, 6, 5, 4, 3, 2, 1}};

struct CountingSource : DeviceChangeSource {
  void start() override { ++starts; }
  void stop() override { ++stops; }
  int starts = 0;
  int stops = 0;
};

TEST(DeviceNotificationsTest, WatcherRunsFromTheFirstRegistrationToTheLast) {
  auto source = std::make_shared<CountingSource>();
  installDeviceChangeSource(kCameras, source);
  {
    DeviceChangeRecorder first(kCameras);
    ASSERT_TRUE(first.registered());
    EXPECT_EQ(source->starts, 1);
    {
      DeviceChangeRecorder second(kCameras);
      DeviceChangeRecorder other(kPrinters);
      EXPECT_EQ(source->starts, 1);
    }
    EXPECT_EQ(source->stops, 0) << "a window is still registered";
  }
  EXPECT_EQ(source->starts, 1);
  EXPECT_EQ(source->stops, 1);
  installDeviceChangeSource(kCameras, nullptr);
}

TEST(DeviceNotificationsTest, ChangeIsPostedToEveryWindowOfItsClassOnly) {
  DeviceChangeRecorder a(kCameras);
  DeviceChangeRecorder b(kCameras);
  DeviceChangeRecorder printers(kPrinters);
  postDeviceChange(kCameras);
  EXPECT_EQ(a.count(), 0) << "posted, never delivered at once";
  ASSERT_TRUE(processEventsUntil([&] { return a.count() == 1 && b.count() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(printers.count(), 0);
}

// A change the window's full queue refuses arrives once the queue has room, as one change.
TEST(DeviceNotificationsTest, AChangeRefusedByAFullQueueArrivesWhenItHasRoom) {
  HWND filler = AllocateHWnd({});
  DeviceChangeRecorder recorder(kCameras);
  while (PostMessage(filler, WM_USER, 0, 0)) {
  }
  postDeviceChange(kCameras);
  postDeviceChange(kCameras);  // one change owed
  EXPECT_EQ(recorder.countOneChange(300), 1);
  DeallocateHWnd(filler);
}

TEST(DeviceNotificationsTest, RegistrationNeedsAWindowAndADeviceInterfaceFilter) {
  HWND wnd = AllocateHWnd({});
  DEV_BROADCAST_DEVICEINTERFACE_W filter;
  filter.dbcc_classguid = kCameras;
  EXPECT_EQ(RegisterDeviceNotificationW(wnd, nullptr, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  EXPECT_EQ(RegisterDeviceNotificationW(nullptr, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_W volume = filter;
  volume.dbcc_devicetype = 2;  // DBT_DEVTYP_VOLUME
  EXPECT_EQ(RegisterDeviceNotificationW(wnd, &volume, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  HDEVNOTIFY handle = RegisterDeviceNotificationW(wnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(UnregisterDeviceNotification(handle));
  EXPECT_FALSE(UnregisterDeviceNotification(handle));
  DeallocateHWnd(wnd);
  EXPECT_EQ(RegisterDeviceNotificationW(wnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
}

}  // namespace
