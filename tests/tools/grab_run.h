// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Runs tarnelo-grab (TARNELO_GRAB_PROGRAM) as a child process for the grabber's tests.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct GrabRun {
  int status = -1;  // the exit status; -1 when it crashed or did not end within a minute
  QString out;
  QString err;
};

// Runs the grabber with `args` in `env`, in `workDir` unless that is empty.
inline GrabRun runGrab(const QStringList& args, const QProcessEnvironment& env,
                       const QString& workDir = QString()) {
  QProcess process;
  process.setProcessEnvironment(env);
  if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
  process.start(QStringLiteral(TARNELO_GRAB_PROGRAM), args);
  GrabRun run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}
