// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A fixture for tests of TVideoSample: the fake DirectShow world and a capture window.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "capture/video_sample.h"
#include "tests/support/fake_dshow.h"

class VideoSampleFixture : public ::testing::Test {
 protected:
  static constexpr int kWindowWidth = 320;
  static constexpr int kWindowHeight = 200;

  VideoSampleFixture() {
    window_.resize(kWindowWidth, kWindowHeight);
    handle_ = attachHWnd(&window_);
  }

  std::unique_ptr<TVideoSample> Create(bool forceRGB = false, std::int32_t which = 0) {
    return std::make_unique<TVideoSample>(handle_, forceRGB, which, hr_);
  }

  // A capture graph object started on the rig's device.
  std::unique_ptr<TVideoSample> Started(bool visible = false) {
    auto vs = Create();
    String selected;
    EXPECT_EQ(vs->StartVideo(u"", visible, selected), S_OK);
    return vs;
  }

  // The run, pause and stop calls the graph received, in order.
  std::vector<std::string> ControlCalls() const {
    std::vector<std::string> r;
    for (const std::string& c : rig_.log->callsStartingWith("graph."))
      if (c == "graph.Run" || c == "graph.Pause" || c == "graph.Stop" || c == "graph.StopWhenReady")
        r.push_back(c);
    return r;
  }

  fake_dshow::FakeCaptureRig rig_;
  QWidget window_;
  HWND handle_ = nullptr;
  HRESULT hr_ = 0x12345;
};
