// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Integration tests of the PipeWire source against vivid, inside the test VM: a private PipeWire
// daemon (pipewire-vivid.conf) offers vivid's first device, /dev/video0, through PipeWire's own
// V4L2 plugin, and tarnelo-grab lists and captures cameras through the library with each
// TARNELO_CAMERA_SOURCE. The source is chosen when a program starts, so every listing is a
// program of its own.
//
// scripts/vm-tests.sh loads two vivid devices (both named "vivid"); the daemon offers the first.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/environment_variable.h"
#include "tests/support/pipewire/pipewire_daemon.h"
#include "tests/vm/colour_bars.h"

namespace {

const std::string kVivid = "vivid";

// What a run of tarnelo-grab printed on its standard output, and its exit status.
struct GrabRun {
  int status = -1;
  std::string out;
};

// Runs tarnelo-grab with `arguments` and TARNELO_CAMERA_SOURCE set to `source` (unset when null).
GrabRun runGrab(const char* source, const std::string& arguments) {
  EnvironmentVariable choice("TARNELO_CAMERA_SOURCE", source);
  const std::string command = std::string(TARNELO_GRAB_PROGRAM) + " " + arguments;
  GrabRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The cameras `tarnelo-grab --list` names with TARNELO_CAMERA_SOURCE set to `source` (unset
// when null), in order.
std::vector<std::string> runList(const char* source) {
  const GrabRun run = runGrab(source, "--list");
  EXPECT_EQ(run.status, 0) << "tarnelo-grab --list with TARNELO_CAMERA_SOURCE="
                           << (source ? source : "(unset)");
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) names.push_back(line.substr(tab + 1));
  }
  std::cout << "cameras with TARNELO_CAMERA_SOURCE=" << (source ? source : "(unset)") << ":\n"
            << run.out;
  return names;
}

long countOf(const std::vector<std::string>& names, const std::string& name) {
  return std::count(names.begin(), names.end(), name);
}

// One daemon for all the tests: starting one costs seconds in the emulated guest.
class PipeWireVivid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariable("TARNELO_VM") == "1")
      daemon_ = std::make_unique<PipeWireDaemon>(TARNELO_PIPEWIRE_VIVID_CONF);
  }
  static void TearDownTestSuite() {
    listed_.clear();
    daemon_.reset();
  }

  // The list of `source` (see runList), listed once for all the tests: a program start costs
  // seconds in the emulated guest, and nothing the tests do changes the lists.
  static const std::vector<std::string>& listedCameras(const char* source) {
    const std::string key = source ? source : "";
    auto found = listed_.find(key);
    if (found == listed_.end()) found = listed_.emplace(key, runList(source)).first;
    return found->second;
  }

  void SetUp() override {
    if (!daemon_) GTEST_SKIP() << "runs in the test VM (scripts/vm-tests.sh)";
    if (std::string(TARNELO_GRAB_PROGRAM).empty())
      GTEST_SKIP() << "tarnelo-grab is not built (TARNELO_BUILD_APP=OFF)";
    ASSERT_TRUE(daemon_->ready()) << "the PipeWire daemon did not start";
  }

  static std::unique_ptr<PipeWireDaemon> daemon_;
  static std::map<std::string, std::vector<std::string>> listed_;
};

std::unique_ptr<PipeWireDaemon> PipeWireVivid::daemon_;
std::map<std::string, std::vector<std::string>> PipeWireVivid::listed_;

// With PipeWire alone, the one camera is the daemon's V4L2 node of vivid.
TEST_F(PipeWireVivid, PipeWireSourceListsVivid) {
  EXPECT_EQ(listedCameras("pipewire"), std::vector<std::string>{kVivid});
}

// A frame of vivid's colour bars reaches the library through PipeWire's stream, in the mode the
// node offers first.
TEST_F(PipeWireVivid, FrameArrivesThroughPipeWire) {
  RuntimeFolder folder;
  const std::string file = folder.path() + "/frame.bmp";
  const GrabRun run = runGrab("pipewire", "--device vivid --frames 2 --timeout 120 -o " + file);
  ASSERT_EQ(run.status, 0) << "tarnelo-grab through PipeWire";
  const QImage picture =
      QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_BGR888);
  ASSERT_FALSE(picture.isNull()) << file;
  expectColourBars(picture.constScanLine(picture.height() - 1), picture.width(), picture.height(),
                   -int(picture.bytesPerLine()), "vivid through PipeWire");
}

// One camera, one entry: the PipeWire node of /dev/video0 and its V4L2 entry are one camera,
// so the default source lists just what V4L2 lists alone, in its order, though PipeWire alone
// lists vivid too.
TEST_F(PipeWireVivid, VividListedOnceBesideV4l2) {
  const auto& v4l2 = listedCameras("v4l2");
  const auto& pipewire = listedCameras("pipewire");
  const auto both = listedCameras(nullptr);
  EXPECT_EQ(countOf(v4l2, kVivid), 2);
  EXPECT_EQ(countOf(pipewire, kVivid), 1);
  EXPECT_EQ(both, v4l2);
}

}  // namespace
