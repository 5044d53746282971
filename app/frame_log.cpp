// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// FrameLog: one line per 30 frames shown.
#include "app/frame_log.h"

void FrameLog::frameShown(double framesPerSecond, std::int32_t framesSkipped) {
  if (!file_) return;
  if (++shown_ % 30 != 0) return;
  file_.writeLine("shown %lld fps %.1f skipped %d", static_cast<long long>(shown_), framesPerSecond,
                  static_cast<int>(framesSkipped));
}
