// The viewer's command-line options.
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the viewer. Arguments it does not know are left alone.
struct ViewerOptions {
  // --snapshot-folder DIR (or --snapshot-folder=DIR): the folder "Save Image" writes
  // webcam.bmp into, made absolute against the working folder; empty when not given.
  QString snapshotFolder;
  // Why the command line cannot be used; empty when it can.
  QString error;
};

// Reads the options from `arguments`, the program's name first (as QCoreApplication::arguments
// gives them, Qt's own options already taken out). The last of repeated options counts.
ViewerOptions parseViewerOptions(const QStringList& arguments);
