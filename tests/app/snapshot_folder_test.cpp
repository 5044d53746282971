// Tests of the snapshot's folder: the program's own where a file can be made in it, else the
// user's pictures folder (made when missing), else the home folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/snapshot_folder.h"

namespace {

// HOME points into a temporary folder (the pictures folder is $HOME/Pictures with no
// user-dirs file) for the length of a test.
class SnapshotFolderTest : public ::testing::Test {
 protected:
  SnapshotFolderTest() : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    home_ = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(home_);
    qputenv("HOME", QFile::encodeName(home_));
    qunsetenv("XDG_CONFIG_HOME");
  }
  ~SnapshotFolderTest() override {
    qputenv("HOME", oldHome_);
    if (oldConfig_.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", oldConfig_);
  }

  QTemporaryDir dir_;
  QString home_;
  QByteArray oldHome_;
  QByteArray oldConfig_;
};

TEST_F(SnapshotFolderTest, AWritableProgramFolderIsKeptAndLeftAsItWas) {
  const QString program = dir_.filePath(QStringLiteral("bin"));
  ASSERT_TRUE(QDir().mkpath(program));
  EXPECT_EQ(snapshotFolder(program), program);
  EXPECT_TRUE(QDir(program).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      << "the probe file is gone";
  EXPECT_FALSE(QDir(home_ + QStringLiteral("/Pictures")).exists());
}

TEST_F(SnapshotFolderTest, AProgramFolderWithoutRoomGivesThePicturesFolderMadeWhenMissing) {
  // A folder where no file can be made, for root too: one that is not there, or below a file.
  QFile blocker(dir_.filePath(QStringLiteral("a-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (const QString& program : {dir_.filePath(QStringLiteral("missing/bin")),
                                 blocker.fileName() + QStringLiteral("/bin")}) {
    SCOPED_TRACE(program.toStdString());
    EXPECT_EQ(snapshotFolder(program), home_ + QStringLiteral("/Pictures"));
    EXPECT_TRUE(QDir(home_ + QStringLiteral("/Pictures")).exists());
  }
}

TEST_F(SnapshotFolderTest, AReadOnlyProgramFolderGivesThePicturesFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  const QString program = dir_.filePath(QStringLiteral("usr-bin"));
  ASSERT_TRUE(QDir().mkpath(program));
  ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
  EXPECT_EQ(snapshotFolder(program), home_ + QStringLiteral("/Pictures"));
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SnapshotFolderTest, WhenThePicturesFolderCannotBeMadeTheHomeFolderIsUsed) {
  QFile file(home_ + QStringLiteral("/Pictures"));  // a file where the folder would go
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(snapshotFolder(dir_.filePath(QStringLiteral("missing"))), home_);
}

}  // namespace
