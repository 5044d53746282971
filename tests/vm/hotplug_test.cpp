// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Cameras plugged in and out while the library runs, inside the test VM: vivid unloaded and
// loaded again (rmmod, modprobe), noticed with inotify on /dev where no udev daemon runs, and
// with udev's monitor once the test has started systemd-udevd.
//
// scripts/vm-tests.sh runs this program after the others: it unloads their vivid devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGlobal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/device/folder_watch.h"
#include "platform/dshow/v4l2/v4l2_hotplug.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/qt_wait.h"

namespace {

// Generous: the VM emulates its processor.
constexpr int kWaitMs = 60000;
// After the first notification of a change, how long a second one is waited for.
constexpr int kSettleMs = 3000;
constexpr const char* kUdevControl = "/run/udev/control";

#define REQUIRE_VM()                                             \
  if (qEnvironmentVariable("TARNELO_VM") != "1") {               \
    GTEST_SKIP() << "runs in the test VM (scripts/vm-tests.sh)"; \
  }

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// vivid as one webcam: a single capture node. The guest's modules are in run-in-vm's tree.
bool loadVivid() {
  return run("modprobe -d /run/tarnelo-vm/modules -S \"$(uname -r)\" -C /dev/null vivid "
             "n_devs=1 node_types=0x1 num_inputs=1 input_types=0") == 0;
}

// rmmod fails while a node is open (udev's helpers open new nodes for a moment): try again.
bool unloadVivid() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (run("rmmod vivid 2>/dev/null") == 0) return true;
    run("udevadm settle 2>/dev/null; sleep 0.5");
  }
  return false;
}

bool vividLoaded() {
  return ::access("/sys/module/vivid", F_OK) == 0;
}

// A video image object, made once the test has chosen how devices are watched, that records
// the device list at each OnDeviceListChanged.
class HotplugVm : public ::testing::Test {
 protected:
  void Watch() {
    video_ = std::make_unique<TVideoImage>();
    video_->SetOnDeviceListChanged([this](TObject*) {
      TStringList names;
      video_->GetListOfDevices(&names);
      lists_.emplace_back();
      for (int i = 0; i < names.Count(); ++i)
        lists_.back().push_back(names[i]);
    });
  }

  // The events of one change: waits for the first, then kSettleMs for another.
  int EventsOfOneChange() {
    const std::size_t before = lists_.size();
    processEventsUntil([&] { return lists_.size() > before; }, kWaitMs);
    processEventsUntil([] { return false; }, kSettleMs);
    return static_cast<int>(lists_.size() - before);
  }

  bool LastListHasVivid() const {
    if (lists_.empty()) return false;
    for (const String& name : lists_.back())
      if (name == u"vivid") return true;
    return false;
  }

  // Unplugs and plugs the webcam; each is one event, and the list follows.
  void PlugOutAndIn() {
    ASSERT_TRUE(unloadVivid());
    EXPECT_EQ(EventsOfOneChange(), 1) << "unplugged";
    EXPECT_FALSE(LastListHasVivid());
    ASSERT_TRUE(loadVivid());
    EXPECT_EQ(EventsOfOneChange(), 1) << "plugged in";
    EXPECT_TRUE(LastListHasVivid());
  }

  // Whatever the earlier programs left: one vivid webcam, before anything watches.
  void SetUp() override {
    if (qEnvironmentVariable("TARNELO_VM") != "1") return;
    if (vividLoaded()) {
      ASSERT_TRUE(unloadVivid());
    }
    ASSERT_TRUE(loadVivid());
    run("udevadm settle 2>/dev/null");
  }

  ScopedVirtualCameras noVirtualCameras_{{}};
  std::unique_ptr<TVideoImage> video_;
  std::vector<std::vector<String>> lists_;
};

TEST_F(HotplugVm, WithoutAUdevDaemonInotifyOnDevTellsEachChangeOnce) {
  REQUIRE_VM();
  ASSERT_NE(::access(kUdevControl, F_OK), 0) << "a udev daemon runs";
  EXPECT_NE(dynamic_cast<FolderWatch*>(watchV4l2Devices({}).get()), nullptr);
  Watch();
  PlugOutAndIn();
}

TEST_F(HotplugVm, WithSystemdUdevdItsMonitorTellsEachChangeOnce) {
  REQUIRE_VM();
  ASSERT_EQ(run("/lib/systemd/systemd-udevd --daemon"), 0) << "Debian's udev package";
  ASSERT_TRUE(processEventsUntil([] { return ::access(kUdevControl, F_OK) == 0; }, kWaitMs));
  EXPECT_NE(dynamic_cast<UdevWatch*>(watchV4l2Devices({}).get()), nullptr);
  Watch();
  PlugOutAndIn();
  video_.reset();
  EXPECT_EQ(run("udevadm control --exit"), 0);
}

}  // namespace
