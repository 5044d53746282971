// The folder the snapshot is saved in: the program's own, or the user's pictures folder.
#include "app/snapshot_folder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Whether a file can be created in `folder`: tried, since permissions alone do not say it
// (a read-only file system, or a folder that is not there).
bool canCreateFileIn(const QString& folder) {
  if (!QDir(folder).exists()) return false;
  QTemporaryFile probe(folder + QStringLiteral("/.tarnelo-probe-XXXXXX"));
  return probe.open();
}

}  // namespace

QString snapshotFolder(const QString& programFolder) {
  if (canCreateFileIn(programFolder)) return programFolder;
  // An installed program lives where a user may not write (/usr/bin).
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QDir().mkpath(pictures) && canCreateFileIn(pictures)) return pictures;
  return QDir::homePath();
}
