// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// What the end-to-end tests share: running tools, and comparing screen pictures and snapshots
// with the virtual camera's picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace end_to_end {

// The virtual camera opens in its first format, YUY2 at 640 × 480.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Per channel, for YUY2 and back: the camera's integer BT.601 formulas, then the viewer's
// conversion tables, differ by rounding only (1 on this machine).
constexpr int kTolerance = 3;

struct ToolResult {
  bool finished = false;
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program to its end (killed after `timeoutMs`).
ToolResult runTool(const QString& program, const QStringList& args, int timeoutMs = 15000);

// A top-down R, G, B copy of the kWidth × kHeight area of a picture (Format_RGB888) whose
// top-left corner is `origin`; black where the area leaves the picture.
std::vector<std::uint8_t> cameraArea(const QImage& rgb888, QPoint origin = QPoint(0, 0));

// How far a picture is from the camera's frame `frame`: the largest channel difference, and
// the number of pixels beyond the tolerance.
struct Difference {
  int largest = 0;
  int beyondTolerance = 0;
};

Difference compareWithTestPicture(const std::vector<std::uint8_t>& rgb, std::uint32_t frame,
                                  int firstColumn = 0);

// The snapshot file as a top-down R, G, B picture, or nothing when it is not a 24-bit
// kWidth × kHeight bitmap file.
std::optional<std::vector<std::uint8_t>> readSnapshot(const QString& path);

}  // namespace end_to_end
