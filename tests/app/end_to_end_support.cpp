// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// What the end-to-end tests share: tools, picture comparisons and the snapshot file.
#include "tests/app/end_to_end_support.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dshow/virtual_camera/test_picture.h"

namespace end_to_end {

// Tools are run here, and window pictures and snapshot files are brought into one form, a packed
// top-down R, G, B buffer of kWidth × kHeight pixels. The comparison reads such a buffer without
// checking its size, so it must be given a full one. Its expected pixels are computed from the
// frame number, not stored.
ToolResult runTool(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.start(program, args);
  ToolResult r;
  if (!p.waitForStarted(timeoutMs)) return r;
  r.finished = p.waitForFinished(timeoutMs);
  if (!r.finished) {
    p.kill();
    p.waitForFinished();
  }
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

std::vector<std::uint8_t> cameraArea(const QImage& rgb888, QPoint origin) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  // With an origin of x = -10, left is 0 and right at most 630, and the copy starts at column 10
  // of the result.
  const int left = std::max(origin.x(), 0);
  const int right = std::min(origin.x() + kWidth, rgb888.width());
  // A negative width would become a huge size in memcpy.
  if (right <= left) return rgb;
  for (int y = 0; y < kHeight; ++y) {
    const int row = origin.y() + y;
    if (row < 0 || row >= rgb888.height()) continue;
    std::memcpy(rgb.data() + (static_cast<std::size_t>(y) * kWidth + (left - origin.x())) * 3,
                rgb888.constScanLine(row) + left * 3, static_cast<std::size_t>(right - left) * 3);
  }
  return rgb;
}

Difference compareWithTestPicture(const std::vector<std::uint8_t>& rgb, std::uint32_t frame,
                                  int firstColumn) {
  Difference d;
  for (int y = 0; y < kHeight; ++y)
    for (int x = firstColumn; x < kWidth; ++x) {
      const Rgb expected = testPicturePixel(kWidth, kHeight, frame, x, y);
      const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * kWidth + x) * 3;
      const int diff = std::max(
          {std::abs(p[0] - expected.r), std::abs(p[1] - expected.g), std::abs(p[2] - expected.b)});
      d.largest = std::max(d.largest, diff);
      // A pixel counts once, however many of its channels are off.
      if (diff > kTolerance) ++d.beyondTolerance;
    }
  return d;
}

std::optional<std::vector<std::uint8_t>> readSnapshot(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray b = file.readAll();
  constexpr int kStride = kWidth * 3;  // already a multiple of four
  // The headers take 54 bytes and the pixels 1920 × 480, so a file still being written is too
  // short and gives nothing; a caller can simply try again.
  if (b.size() != 54 + kStride * kHeight || !b.startsWith("BM")) return std::nullopt;
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::uint16_t bits = 0;
  std::memcpy(&w, b.constData() + 18, 4);
  std::memcpy(&h, b.constData() + 22, 4);
  std::memcpy(&bits, b.constData() + 28, 2);
  if (w != kWidth || h != kHeight || bits != 24) return std::nullopt;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kStride) * kHeight);
  // Rows are stored bottom-up, so row 0 of the result comes from file row 479; each pixel is
  // stored B, G, R.
  for (int y = 0; y < kHeight; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint8_t*>(b.constData() + 54 + (kHeight - 1 - y) * kStride);
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * kStride;
    for (int x = 0; x < kWidth; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return rgb;
}

}  // namespace end_to_end
