// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The viewer's command-line options.
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the viewer. Arguments it does not know are left alone.
struct ViewerOptions {
  // --snapshot-folder DIR (or --snapshot-folder=DIR): the folder "Save Image" writes
  // webcam.bmp into, made absolute against the working folder; empty when not given.
  QString snapshotFolder;
  // -h or --help: print viewerHelp() and end; --version: print viewerVersion() and end.
  bool help = false;
  bool version = false;
  // Why the command line cannot be used; empty when it can.
  QString error;
};

// Reads the options from `arguments`, the program's name first (as QCoreApplication::arguments
// gives them, Qt's own options already taken out). The last of repeated options counts.
ViewerOptions parseViewerOptions(const QStringList& arguments);

// The one-line usage printed after a command-line error.
QString viewerUsage();
// The --help text: the options, the environment variables and where the snapshot goes; the
// man page tarnelo(1) says the same at length.
QString viewerHelp();
// The --version line, "tarnelo " and the project's version.
QString viewerVersion();
