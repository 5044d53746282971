// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The frame-rate text with the latency, and the latency log.
#include "app/frame_latency.h"

#include <cinttypes>

QString frameRateText(double framesPerSecond, std::int32_t framesSkipped,
                      std::optional<std::int64_t> latencyMicroseconds) {
  QString text = QStringLiteral("%1 fps, %2 skipped")
                     .arg(QString::number(framesPerSecond, 'f', 1))
                     .arg(framesSkipped);
  if (latencyMicroseconds) {
    // Rounded to the nearest millisecond, halves away from zero.
    const std::int64_t us = *latencyMicroseconds;
    const std::int64_t ms = us >= 0 ? (us + 500) / 1000 : -((-us + 500) / 1000);
    text += QStringLiteral(", %1 ms").arg(ms);
  }
  return text;
}

void LatencyLog::write(std::int64_t latencyMicroseconds, std::int32_t framesSkipped) {
  file_.writeLine("%" PRId64 " %" PRId32, latencyMicroseconds, framesSkipped);
}
