// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The viewer's recording files: their names, and the first free one taken.
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

#include "record/recorder.h"

// The name of a recording started at `now`: webcam-YYYYMMDD-HHMMSS.mkv for the first of that
// second (`attempt` 1), with -2, -3, ... before the ending for the next ones.
QString recordingFileName(const QDateTime& now, int attempt);

// Starts a recording in `folder` under the first name for `now` that no file has: each name is
// created exclusively, so an existing file is never overwritten. Throws record::RecordError
// with the cause when none can be made.
std::unique_ptr<record::Recorder> startRecordingIn(const QString& folder, const QDateTime& now,
                                                   record::Recorder::Options options);
