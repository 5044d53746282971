// The folder the snapshot is saved in: the program's own, or the user's pictures folder.
#pragma once

#include <QString>

// `programFolder` when a file can be created in it; otherwise the user's pictures folder,
// created when missing, or the home folder when that cannot be made either. The result ends
// without a separator.
QString snapshotFolder(const QString& programFolder);
