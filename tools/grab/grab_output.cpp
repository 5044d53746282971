// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Writing a grabbed picture: the file names, the file kinds and the marks drawn on it.
#include "grab_output.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <cstring>

#include <tarnelo/frames/cross_hair.h>

namespace {

constexpr std::string_view kFrameNumber = "%d";

// A top-down QImage of the bottom-up 24-bit bitmap.
QImage toImage(const TBitmap& picture) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB888);
  for (int y = 0; y < picture.Height(); ++y) {
    const auto* bgr = static_cast<const std::uint8_t*>(picture.ScanLine(y));
    std::uint8_t* rgb = image.scanLine(y);
    for (int x = 0; x < picture.Width(); ++x) {
      rgb[3 * x] = bgr[3 * x + 2];
      rgb[3 * x + 1] = bgr[3 * x + 1];
      rgb[3 * x + 2] = bgr[3 * x];
    }
  }
  return image;
}

}  // namespace

std::string frameFileName(const std::string& pattern, int frame) {
  std::string name = pattern;
  if (const std::size_t at = name.find(kFrameNumber); at != std::string::npos)
    name.replace(at, kFrameNumber.size(), std::to_string(frame));
  return name;
}

bool namesEveryFrame(const std::string& pattern) {
  return pattern.find(kFrameNumber) != std::string::npos;
}

void markPicture(const TBitmap& frame, bool crossHair, bool mirror, TBitmap& out) {
  TBitmap marked;
  marked.Assign(&frame);
  if (crossHair) drawCrossHair(marked);
  if (!mirror) {
    out.Assign(&marked);
    return;
  }
  const int W = marked.Width();
  const int H = marked.Height();
  out.SetSize(W, H);
  // The viewer's mirror: the columns W-1 down to 0 stretched over the W columns.
  out.Canvas()->CopyRect(Rect(0, 0, W, H), marked.Canvas(), Rect(W - 1, 0, 0, H));
}

std::string writePicture(const TBitmap& picture, const std::string& path) {
  const QString name = QString::fromStdString(path);
  const QString suffix = QFileInfo(name).suffix().toLower();
  const char* format = suffix == QLatin1String("png") ? "PNG"
                       : suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
                           ? "JPEG"
                           : nullptr;
  if (!format) {
    try {
      picture.SaveToFile(fromUtf8(path));  // itself through a temporary file and a rename
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  if (picture.Empty()) return "no picture to write";
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
  if (!toImage(picture).save(&file, format)) {
    file.cancelWriting();
    return std::string("the ") + format + " encoder failed";
  }
  if (!file.commit()) return file.errorString().toStdString();
  return {};
}
