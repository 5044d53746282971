// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the device monitor with the virtual camera: plugged in and out by a test in code,
// and by a script through its switch file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/device_monitor.h"
#include "platform/dshow/dshow_types.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/device_change_recorder.h"
#include "tests/support/environment_variable.h"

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

VirtualCameraConfig camera(std::u16string name) {
  VirtualCameraConfig config;
  config.friendlyName = std::move(name);
  return config;
}

class DeviceMonitorTest : public ::testing::Test {
 protected:
  ScopedDeviceProviders noRealDevices_{DeviceProviderRank::kReal, {}};
};

TEST_F(DeviceMonitorTest, VirtualCameraAddedAndRemovedInCodeIsOneNotificationEach) {
  ScopedVirtualCameras none({});
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);
  ASSERT_TRUE(recorder.registered());
  {
    ScopedVirtualCameras two({camera(u"Cam A"), camera(u"Cam B")});
    EXPECT_EQ(recorder.countOneChange(), 1);
    EXPECT_EQ(listedNames(), (std::vector<std::u16string>{u"Cam A", u"Cam B"}));
  }
  EXPECT_EQ(recorder.countOneChange(), 1);
  EXPECT_TRUE(listedNames().empty());
}

TEST_F(DeviceMonitorTest, ChangesInABurstAreOneNotification) {
  ScopedVirtualCameras none({});
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);
  // In and out four times, 30 ms apart: each on its own reaches the monitor.
  for (int i = 0; i < 4; ++i) {
    ScopedVirtualCameras one({camera(u"Cam A")});
    QThread::msleep(30);
  }
  EXPECT_EQ(recorder.countOneChange(), 1);
}

TEST_F(DeviceMonitorTest, SwitchFileListsTheEnvironmentsCameraWhileItExists) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString plug = folder.filePath(QStringLiteral("plugged"));
  EnvironmentVariable cameras("TARNELO_VIRTUAL_CAMERA", "1");
  EnvironmentVariable file("TARNELO_VIRTUAL_CAMERA_PLUG", plug.toUtf8().constData());
  EXPECT_TRUE(listedNames().empty());
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);  // the monitor starts watching now

  QFile other(folder.filePath(QStringLiteral("other")));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  EXPECT_EQ(recorder.countFor(1000), 0) << "another file of the folder is no camera";

  QFile switchFile(plug);
  ASSERT_TRUE(switchFile.open(QIODevice::WriteOnly));
  switchFile.close();
  EXPECT_EQ(recorder.countOneChange(), 1);
  EXPECT_EQ(listedNames(), std::vector<std::u16string>{kVirtualCameraName});

  ASSERT_TRUE(QFile::remove(plug));
  EXPECT_EQ(recorder.countOneChange(), 1);
  EXPECT_TRUE(listedNames().empty());
}

}  // namespace
