// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Test access to TForm1's private fields.
#pragma once

#include "app/main_form.h"

struct TForm1TestPeer {
  static bool Activated(const TForm1& f) { return f.fActivated; }
  static TVideoImage& VideoImage(TForm1& f) { return *f.fVideoImage; }
  static TBitmap& VideoBitmap(TForm1& f) { return *f.fVideoBitmap; }
  static QMenu& ViewMenu(TForm1& f) { return f.viewMenu_; }
  // Whether the window says "Camera disconnected" over the picture.
  static bool CameraLost(const TForm1& f) { return !f.screenLabels_.cameraLostText().isEmpty(); }
  // Why the camera failed, as the window shows it over the paint box; empty when it does not.
  static QString Failure(const TForm1& f) { return f.screenLabels_.failureText(); }
  // The frame rate's text as the window shows it; empty when it does not.
  static QString FrameRateText(const TForm1& f) { return f.screenLabels_.frameRateText(); }
  // The recording's mark as the window shows it, and where; empty when it does not.
  static QString RecordingText(const TForm1& f) { return f.screenLabels_.recordingText(); }
  static QRect RecordingRect(const TForm1& f) { return f.screenLabels_.recordingRect(); }
  static QAction& RecordEntry(TForm1& f) { return *f.recordVideo_; }
};
