// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The viewer's command-line options.
#include "app/command_line.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Turns an argument list into a ViewerOptions in one pass and supplies the usage, help and version
// texts. Problems are returned in the error field, and printing and exiting are left to the
// caller. The parser keeps no state, so main can run it twice: first on the raw arguments, where
// an error is passed over, then on the list Qt has left.
const QString kSnapshotFolder = QStringLiteral("--snapshot-folder");
const QString kHelp = QStringLiteral("--help");
const QString kShortHelp = QStringLiteral("-h");
const QString kVersion = QStringLiteral("--version");

}  // namespace

// Stops at the first error but keeps what was set before it: "--help --snapshot-folder" returns
// help and an error together, so callers must check error first.
ViewerOptions parseViewerOptions(const QStringList& arguments) {
  ViewerOptions options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    QString folder;
    if (argument == kHelp || argument == kShortHelp) {
      options.help = true;
      continue;
    }
    if (argument == kVersion) {
      options.version = true;
      continue;
    }
    if (argument == kSnapshotFolder) {
      if (i + 1 == arguments.size()) {
        options.error = kSnapshotFolder + QStringLiteral(" needs a folder");
        return options;
      }
      // Takes the next argument whatever it looks like, and steps past it: "--snapshot-folder
      // --help" names a folder "--help".
      folder = arguments[++i];
    } else if (argument.startsWith(kSnapshotFolder + QLatin1Char('='))) {
      // Skips the name and the equals sign: 17 + 1 characters, so "--snapshot-folder=pics" gives
      // "pics".
      folder = argument.mid(kSnapshotFolder.size() + 1);
    } else {
      // Must not be an error: in main's first pass Qt's own options are still in the list.
      continue;
    }
    // Reached by both spellings. An empty snapshotFolder means "not given", so storing an empty
    // name would silently select the program's own folder.
    if (folder.isEmpty()) {
      options.error = kSnapshotFolder + QStringLiteral(" needs a folder, not an empty name");
      return options;
    }
    // Absolute now, so that the folder stays the one meant whatever the working folder
    // becomes; it need not exist yet (a missing folder fails when a snapshot is saved).
    options.snapshotFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  }
  return options;
}

QString viewerUsage() {
  return QStringLiteral("usage: tarnelo [--snapshot-folder DIR] | --help | --version");
}

QString viewerHelp() {
  // The raw text begins with a line break, which ends the usage line.
  return viewerUsage() + QStringLiteral(R"(

Shows a camera live, with a red cross-hair and mirrored if asked, and saves its picture.

Options:
  --snapshot-folder DIR  "Save Image" writes webcam.bmp into DIR (default: the program's
                         own folder); no folder is made and no other is tried
  -h, --help             this text
  --version              the version
Qt's own options (-platform NAME, ...) are taken too.

Environment:
  TARNELO_VIRTUAL_CAMERA=1|N          list the built-in virtual camera (or N of them)
  TARNELO_VIRTUAL_CAMERA_FORMAT=CODE  the virtual camera's first format (YUY2, MJPG, ...)
  TARNELO_VIRTUAL_CAMERA_SIZE=WxH     and its first size
  TARNELO_VIRTUAL_CAMERA_PLUG=FILE    the virtual cameras are plugged in while FILE exists
  TARNELO_VIRTUAL_CAMERA_LOST_AFTER=N the virtual camera is lost after N frames
  TARNELO_VIRTUAL_CAMERA_FAULT=F      truncated-jpeg[:N] or usb-bandwidth
  TARNELO_VIRTUAL_CAMERA_PICTURE=photo  a photograph-like picture instead of colour bars
  TARNELO_YUV_PATH=P                  avx512vbmi, avx2, ssse3 or scalar YUV decoding
  TARNELO_JPEG_PATH=P                 libjpeg or fused: every Motion-JPEG picture on that path
  TARNELO_LATENCY_LOG=FILE            each frame's latency (us) and the frames skipped
  TARNELO_FRAME_LOG=FILE              frames shown, fps and skipped, every 30 frames
  QT_ENABLE_HIGHDPI_SCALING           0 unless set: the window is laid out in pixels
  QT_LOGGING_RULES=tarnelo.*=true     diagnostics of cameras and hotplug on standard error

See tarnelo(1).
)");
}

QString viewerVersion() {
  // TARNELO_VERSION must be a string literal, since it is joined to its neighbour at compile time.
  return QStringLiteral("tarnelo " TARNELO_VERSION);
}
