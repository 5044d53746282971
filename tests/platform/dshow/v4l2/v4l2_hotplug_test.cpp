// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Cameras plugged in and out of a /dev of the test's own: inotify on the folder tells the
// device monitor, the fake kernel has the devices; and where udev's monitor is used instead.
#include <linux/videodev2.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/folder_watch.h"
#include "platform/dshow/dshow_types.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/v4l2/v4l2_hotplug.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/device_change_recorder.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

class V4l2Hotplug : public ::testing::Test {
 protected:
  V4l2Hotplug() {
    EXPECT_TRUE(dev_.isValid());
    providers_ = std::make_unique<ScopedDeviceProviders>(
        DeviceProviderRank::kReal, std::vector<std::shared_ptr<DeviceProvider>>{
                                       std::make_shared<V4l2DeviceProvider>(kernel_, paths())});
  }

  // The test's /dev, and no udev daemon.
  V4l2HotplugPaths paths() const {
    return {dev_.path().toStdString(), dev_.filePath(QStringLiteral("no-udev")).toStdString()};
  }

  // A node appears: the device in the fake kernel, then its entry in the folder, as devtmpfs
  // does it.
  void plug(const std::string& node, FakeV4l2DeviceConfig config) {
    kernel_->addDevice(node, std::move(config));
    touch(node);
  }
  void touch(const std::string& entry) {
    QFile file(dev_.filePath(QString::fromStdString(entry)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  void unplug(const std::string& node) {
    kernel_->unplug(node);
    ASSERT_TRUE(QFile::remove(dev_.filePath(QString::fromStdString(node))));
  }

  std::vector<std::string> listedCards() const {
    std::vector<std::string> cards;
    for (const V4l2DeviceInfo& d : listV4l2CaptureDevices(kernel_))
      cards.push_back(d.card);
    return cards;
  }

  QTemporaryDir dev_;
  std::shared_ptr<FakeV4l2Kernel> kernel_ = std::make_shared<FakeV4l2Kernel>();
  std::unique_ptr<ScopedDeviceProviders> providers_;
  ScopedVirtualCameras noVirtualCameras_{{}};
};

TEST_F(V4l2Hotplug, UsbCameraWithItsMetadataNodeIsOneNotificationInAndOneOut) {
  plug("video0", fakeWebcam("Built-in"));
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);
  ASSERT_TRUE(recorder.registered());

  FakeV4l2DeviceConfig metadata = fakeWebcam("USB Camera");
  metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  // The nodes of one camera come a little apart, each seen on its own.
  plug("video2", fakeWebcam("USB Camera"));
  QThread::msleep(30);
  plug("video3", metadata);
  EXPECT_EQ(recorder.countOneChange(), 1);
  EXPECT_EQ(listedCards(), (std::vector<std::string>{"Built-in", "USB Camera"}));

  unplug("video3");
  QThread::msleep(30);
  unplug("video2");
  EXPECT_EQ(recorder.countOneChange(), 1);
  EXPECT_EQ(listedCards(), std::vector<std::string>{"Built-in"});
}

TEST_F(V4l2Hotplug, EntriesThatAreNoVideoNodesTellNothing) {
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);
  for (const char* entry : {"v4l-subdev0", "media0", "radio0", "video", "videoX", "ttyUSB0"})
    touch(entry);
  EXPECT_EQ(recorder.countFor(1500), 0);
}

struct WatchCase {
  const char* what;
  bool udevRuns;
  bool folderExists;
  enum { kUdev, kFolder, kNone } expected;
};

TEST_F(V4l2Hotplug, UdevMonitorWhereTheDaemonRunsInotifyOnTheFolderElsewhere) {
  const WatchCase cases[] = {
      {"udev daemon", true, true, WatchCase::kUdev},
      {"no udev daemon", false, true, WatchCase::kFolder},
      {"no udev daemon, no folder", false, false, WatchCase::kNone},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    V4l2HotplugPaths p = paths();
    if (c.udevRuns) {
      p.udevControl = dev_.filePath(QStringLiteral("control")).toStdString();
      touch("control");
    }
    if (!c.folderExists) p.deviceFolder = dev_.filePath(QStringLiteral("missing")).toStdString();
    const std::unique_ptr<DeviceWatch> watch = watchV4l2Devices(p);
    EXPECT_EQ(dynamic_cast<UdevWatch*>(watch.get()) != nullptr, c.expected == WatchCase::kUdev);
    EXPECT_EQ(dynamic_cast<FolderWatch*>(watch.get()) != nullptr, c.expected == WatchCase::kFolder);
    if (watch) {
      EXPECT_GE(watch->descriptor(), 0);
    }
  }
}

// A fresh udev monitor takes the place of one whose socket overran.
TEST_F(V4l2Hotplug, AUdevWatchRecoversWithAFreshMonitor) {
  std::string error;
  const std::unique_ptr<UdevWatch> watch = UdevWatch::create(&error);
  ASSERT_NE(watch, nullptr) << error;
  EXPECT_TRUE(watch->recover());
  EXPECT_GE(watch->descriptor(), 0);
  EXPECT_FALSE(watch->readEvents()) << "nothing waits on the fresh socket";
}

// What standard error receives while `action` runs.
std::string standardErrorOf(const std::function<void()>& action) {
  std::fflush(stderr);
  QTemporaryFile capture;
  EXPECT_TRUE(capture.open());
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(capture.handle(), STDERR_FILENO);
  action();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  capture.seek(0);
  return capture.readAll().toStdString();
}

// The program keeps no log: a diagnostic says nothing until a logging rule (QT_LOGGING_RULES,
// or the same rules set in code) turns its category on.
TEST_F(V4l2Hotplug, ADiagnosticIsSilentUnlessARuleTurnsItsCategoryOn) {
  if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
    GTEST_SKIP() << "QT_LOGGING_RULES sets rules of its own";
  V4l2HotplugPaths p = paths();
  p.deviceFolder = dev_.filePath(QStringLiteral("missing")).toStdString();
  EXPECT_EQ(standardErrorOf([&] { (void)watchV4l2Devices(p); }), "");
  QLoggingCategory::setFilterRules(QStringLiteral("tarnelo.device=true"));
  const std::string said = standardErrorOf([&] { (void)watchV4l2Devices(p); });
  QLoggingCategory::setFilterRules(QString());
  EXPECT_NE(said.find("tarnelo.device: cameras plugged in or out are not noticed"),
            std::string::npos)
      << said;
}

}  // namespace
