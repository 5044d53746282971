// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The viewer's recording files.
#include "app/recording_file.h"

#include <QDir>

namespace {

// Names tried in one second before giving up: far more than a person starts.
constexpr int kAttempts = 1000;

}  // namespace

QString recordingFileName(const QDateTime& now, int attempt) {
  const QString stem = QStringLiteral("webcam-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  return attempt <= 1 ? stem + QStringLiteral(".mkv")
                      : stem + QStringLiteral("-%1.mkv").arg(attempt);
}

std::unique_ptr<record::Recorder> startRecordingIn(const QString& folder, const QDateTime& now,
                                                   record::Recorder::Options options) {
  options.create = record::FileSink::Create::kExclusive;
  for (int attempt = 1;; ++attempt) {
    const QString path = QDir(folder).filePath(recordingFileName(now, attempt));
    try {
      return std::make_unique<record::Recorder>(path.toStdString(), options);
    } catch (const record::FileExistsError&) {
      if (attempt >= kAttempts) throw;
    }
  }
}
