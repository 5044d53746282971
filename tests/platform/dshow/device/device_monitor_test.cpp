// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the device monitor with the virtual camera: plugged in and out by a test in code,
// and by a script through its switch file.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdint>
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

// A watch whose descriptor reports an error until it recovers, as a udev socket does after an
// overrun: first the write end of a pipe without a reader (poll says POLLERR), then, once
// recovered, an eventfd that the test signals as the next event.
class OverrunWatch final : public DeviceWatch {
 public:
  struct Shared {
    std::atomic<int> eventFd{-1};
    std::atomic<int> recoveries{0};
  };

  explicit OverrunWatch(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    broken_ = fds[1];
  }
  ~OverrunWatch() override {
    shared_->eventFd = -1;
    if (broken_ >= 0) ::close(broken_);
    if (events_ >= 0) ::close(events_);
  }
  OverrunWatch(const OverrunWatch&) = delete;
  OverrunWatch& operator=(const OverrunWatch&) = delete;

  int descriptor() const override { return broken_ >= 0 ? broken_ : events_; }
  bool readEvents() override {
    std::uint64_t count = 0;
    return ::read(events_, &count, sizeof count) == sizeof count;
  }
  bool recover() override {
    ::close(broken_);
    broken_ = -1;
    events_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    shared_->eventFd = events_;
    ++shared_->recoveries;
    return events_ >= 0;
  }

 private:
  std::shared_ptr<Shared> shared_;
  int broken_ = -1;
  int events_ = -1;
};

struct OverrunProvider final : DeviceProvider {
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override { return {}; }
  std::unique_ptr<DeviceWatch> watch() override { return std::make_unique<OverrunWatch>(shared); }
  std::shared_ptr<OverrunWatch::Shared> shared = std::make_shared<OverrunWatch::Shared>();
};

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

// Events lost to an overrun are one change, and the watch goes on after it.
TEST_F(DeviceMonitorTest, AWatchThatOverranRecoversAndTellsOneChange) {
  ScopedVirtualCameras none({});
  auto provider = std::make_shared<OverrunProvider>();
  ScopedDeviceProviders overrun(DeviceProviderRank::kReal, {provider});
  DeviceChangeRecorder recorder(AM_KSCATEGORY_CAPTURE);  // the monitor starts watching now
  EXPECT_EQ(recorder.countOneChange(), 1) << "events were lost";
  EXPECT_EQ(provider->shared->recoveries, 1);

  const int events = provider->shared->eventFd;
  ASSERT_GE(events, 0);
  const std::uint64_t one = 1;
  ASSERT_EQ(::write(events, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  EXPECT_EQ(recorder.countOneChange(), 1) << "the next event is still seen";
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
