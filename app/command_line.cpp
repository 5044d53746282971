// The viewer's command-line options.
#include "app/command_line.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSnapshotFolder = QStringLiteral("--snapshot-folder");

}  // namespace

ViewerOptions parseViewerOptions(const QStringList& arguments) {
  ViewerOptions options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    QString folder;
    if (argument == kSnapshotFolder) {
      if (i + 1 == arguments.size()) {
        options.error = kSnapshotFolder + QStringLiteral(" needs a folder");
        return options;
      }
      folder = arguments[++i];
    } else if (argument.startsWith(kSnapshotFolder + QLatin1Char('='))) {
      folder = argument.mid(kSnapshotFolder.size() + 1);
    } else {
      continue;
    }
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
