// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TBitmap::SaveToFile: the file as an independent reader sees it, and failures that
// leave the old file alone.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>

#include "platform/vcl/bitmap.h"

namespace {

// Gives each pixel bytes that depend on its position, in the order blue, green, red; the casts
// keep the low eight bits. Pixel (2, 1) gets 27, 34 and 79. Padding at the end of a row is not
// touched.
void paintPattern(TBitmap& bmp) {
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* row = static_cast<std::uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 13 + y);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 29 + 5);
      row[3 * x + 2] = static_cast<std::uint8_t>(x * y + 77);
    }
  }
}

// Reads a little-endian number by starting at the highest address and shifting the earlier bytes
// up: 36 00 00 00 in hex gives 54. The cast to an unsigned byte keeps values from 0x80 up from
// being sign-extended. The caller must make sure that four bytes exist at `at`.
std::uint32_t read32(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// Low byte first, as in read32: 18 00 in hex gives 24.
std::uint16_t read16(const QByteArray& b, int at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

// A file that cannot be opened gives an empty array, just as an empty file does, so callers have
// to check size or content.
QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Files in `dir` other than `keep`: leftovers of a failed save.
QStringList strayFiles(const QString& dir, const QString& keep) {
  // The Hidden flag matters: the temporary files of a save begin with a dot, and a listing without
  // it would leave them out.
  QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.removeAll(keep);
  return names;
}

class BitmapFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a usable folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  // Google Test builds a new fixture object for each test, so the tests do not see each other's
  // files; the folder is deleted with the object.
  QTemporaryDir dir_;
};

TEST_F(BitmapFileTest, QtReadsBackTheSamePixels) {
  struct Case {
    int width;
    int height;
  };
  // Odd widths have padded rows.
  for (const Case c : {Case{5, 3}, Case{4, 2}, Case{1, 1}, Case{641, 7}}) {
    // The cases share one file name, so from the second on the save also replaces an earlier
    // picture of another size.
    TBitmap bmp;
    bmp.SetSize(c.width, c.height);
    paintPattern(bmp);
    const QString file = path("webcam.bmp");
    bmp.SaveToFile(fromQString(file));
    EXPECT_EQ(QImageReader::imageFormat(file), "bmp");
    QImageReader reader(file);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    for (int y = 0; y < c.height; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(bmp.ScanLine(y));
      for (int x = 0; x < c.width; ++x) {
        // QImage counts rows from the top, as ScanLine does, so a picture stored upside down would
        // fail here.
        const QRgb p = image.pixel(x, y);
        ASSERT_EQ(qBlue(p), row[3 * x]) << c.width << "x" << c.height << " at " << x << "," << y;
        ASSERT_EQ(qGreen(p), row[3 * x + 1]) << x << "," << y;
        ASSERT_EQ(qRed(p), row[3 * x + 2]) << x << "," << y;
      }
    }
  }
}

TEST_F(BitmapFileTest, HeadersDescribeBottomUpTwentyFourBitRows) {
  TBitmap bmp;
  bmp.SetSize(5, 3);
  paintPattern(bmp);
  bmp.SaveToFile(fromQString(path("webcam.bmp")));
  const QByteArray file = readAll(path("webcam.bmp"));
  // A row of 5 pixels has 15 bytes and is padded to 16, and three rows make 48 bytes after the 54
  // bytes of headers.
  ASSERT_EQ(file.size(), 54 + 16 * 3);
  EXPECT_EQ(file.left(2), QByteArray("BM"));
  EXPECT_EQ(read32(file, 2), 54u + 48u);  // file size
  EXPECT_EQ(read32(file, 10), 54u);       // pixel offset
  EXPECT_EQ(read32(file, 14), 40u);       // info header size
  EXPECT_EQ(read32(file, 18), 5u);
  EXPECT_EQ(read32(file, 22), 3u);  // positive: bottom-up
  EXPECT_EQ(read16(file, 26), 1u);
  EXPECT_EQ(read16(file, 28), 24u);
  EXPECT_EQ(read32(file, 30), 0u);  // uncompressed
  EXPECT_EQ(read32(file, 34), 48u);
  // The memory already has the layout of the file, bottom row first and padding included, so the
  // two blocks can be compared directly.
  EXPECT_EQ(std::memcmp(file.constData() + 54, bmp.Bits(), bmp.BitsSize()), 0);
}

TEST_F(BitmapFileTest, EmptyBitmapSavesAsHeadersAlone) {
  struct Case {
    int width, height;
  };
  // One side of zero is enough to make the bitmap empty, and the headers then give both sides as
  // 0: the 5 of a 5x0 bitmap is not written.
  for (const Case c : {Case{0, 0}, Case{5, 0}, Case{0, 3}}) {
    TBitmap bmp;
    bmp.SetSize(c.width, c.height);
    bmp.SaveToFile(fromQString(path("webcam.bmp")));
    const QByteArray file = readAll(path("webcam.bmp"));
    ASSERT_EQ(file.size(), 54) << c.width << "x" << c.height;
    EXPECT_EQ(read32(file, 2), 54u);
    EXPECT_EQ(read32(file, 18), 0u);
    EXPECT_EQ(read32(file, 22), 0u);
    EXPECT_EQ(read16(file, 28), 24u);
    EXPECT_EQ(read32(file, 34), 0u);
  }
}

TEST_F(BitmapFileTest, SavingAgainReplacesTheFileWhole) {
  TBitmap big, small;
  big.SetSize(40, 30);
  paintPattern(big);
  small.SetSize(2, 2);
  big.SaveToFile(fromQString(path("webcam.bmp")));
  small.SaveToFile(fromQString(path("webcam.bmp")));
  // Two pixels take 6 bytes, padded to 8, so the small file has 70 bytes. The big one had 54 + 120
  // * 30 = 3654; writing over its start without cutting it off would leave that size.
  EXPECT_EQ(readAll(path("webcam.bmp")).size(), 54 + 8 * 2);
  EXPECT_EQ(QImage(path("webcam.bmp")).size(), QSize(2, 2));
  EXPECT_TRUE(strayFiles(dir_.path(), "webcam.bmp").isEmpty());
}

// A program killed while saving leaves its temporary file; the next save removes those of
// processes that no longer run, and keeps those of running ones (a save in progress).
TEST_F(BitmapFileTest, SaveRemovesTemporaryFilesThatKilledProgramsLeft) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and does not flush the stdio buffers that the child inherited
  // from the test process.
  if (child == 0) _exit(0);
  int status = 0;
  // An exited child keeps its entry in the process table until it is waited for, so before this
  // call its pid would still count as existing.
  ASSERT_EQ(waitpid(child, &status, 0), child);  // its pid now names no process
  const QString dead = QStringLiteral(".webcam.bmp.tmp-%1-0").arg(child);
  // The parent of the test process serves as a process that is still running. The third name has
  // the dead pid but belongs to another target file, so a save of webcam.bmp must leave it alone.
  const QString running = QStringLiteral(".webcam.bmp.tmp-%1-3").arg(getppid());
  const QString other = QStringLiteral(".other.bmp.tmp-%1-0").arg(child);
  for (const QString& name : {dead, running, other}) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM half a file");
  }
  TBitmap bmp;
  bmp.SetSize(4, 4);
  bmp.SaveToFile(fromQString(path("webcam.bmp")));
  QStringList left = strayFiles(dir_.path(), "webcam.bmp");
  left.sort();
  QStringList want{running, other};
  want.sort();
  EXPECT_EQ(left, want);
}

TEST_F(BitmapFileTest, MissingFolderRaisesWithTheNameAndTheSystemMessage) {
  // A plain file where the path needs a folder makes the lookup fail with "Not a directory"; a
  // name that does not exist would give a different system message.
  ASSERT_TRUE(QFile(path("not-a-folder")).open(QIODevice::WriteOnly));
  TBitmap bmp;
  bmp.SetSize(3, 3);
  const QString target = path("not-a-folder/webcam.bmp");
  try {
    bmp.SaveToFile(fromQString(target));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\"" + target.toStdString() + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
  }
}

TEST_F(BitmapFileTest, FailedRenameRemovesTheTemporaryFile) {
  // A folder in the place of the file: writing succeeds, replacing it cannot.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("webcam.bmp"));
  TBitmap bmp;
  bmp.SetSize(3, 3);
  EXPECT_THROW(bmp.SaveToFile(fromQString(path("webcam.bmp"))), Exception);
  EXPECT_TRUE(QFileInfo(path("webcam.bmp")).isDir());
  // strayFiles lists files and no folders, so the folder that blocks the save does not count as a
  // leftover.
  EXPECT_TRUE(strayFiles(dir_.path(), "webcam.bmp").isEmpty());
}

// Makes file permission checks of this thread apply to an unprivileged user, so that a
// read-only folder stops root as well. Linux keeps the file-system user per thread.
class ScopedUnprivilegedFiles {
 public:
  // setfsuid returns the previous user and reports no failure. The second call therefore reads
  // back what the first one did: it returns kNobody just when the change took hold. For a user
  // other than root nothing is changed.
  ScopedUnprivilegedFiles() {
    if (::geteuid() != 0) return;
    previous_ = ::setfsuid(kNobody);
    active_ = static_cast<uid_t>(::setfsuid(kNobody)) == kNobody;
  }
  // setfsuid leaves the effective user as it is, so this test takes the same branch as the
  // constructor did, and previous_ is used only after it was set.
  ~ScopedUnprivilegedFiles() {
    if (::geteuid() == 0) ::setfsuid(previous_);
  }
  // False when running as root without the right to change the file-system user.
  bool effective() const { return ::geteuid() != 0 || active_; }

 private:
  static constexpr uid_t kNobody = 65534;
  int previous_ = 0;
  bool active_ = false;
};

TEST_F(BitmapFileTest, ReadOnlyFolderRaisesAndKeepsTheOldFile) {
  const QString folder = path("program");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("program"));
  const QString target = folder + "/webcam.bmp";
  TBitmap old;
  old.SetSize(8, 8);
  paintPattern(old);
  // The old file has to be saved while the folder is still writable.
  old.SaveToFile(fromQString(target));
  const QByteArray before = readAll(target);
  // Searchable by everybody, writable by nobody.
  QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther);
  // Creating or renaming a file needs write permission on its folder, not on the file, so it is
  // the folder that loses it.
  QFile::setPermissions(folder,
                        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  TBitmap next;
  next.SetSize(2, 2);
  // Stays empty if the save raises nothing, and the search for the message below then fails.
  std::string message;
  {
    // Lives only in this block, because the former file-system user must be back before the
    // permissions are restored: changing them is reserved to the owner of the folder and to
    // privileged users.
    ScopedUnprivilegedFiles unprivileged;
    if (!unprivileged.effective()) {
      // GTEST_SKIP returns from the test, so the restoring step further down is not reached; the
      // folder must be writable again for its contents to be deleted.
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
    }
    try {
      next.SaveToFile(fromQString(target));
    } catch (const Exception& e) {
      message = e.what();
    }
  }
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_NE(message.find("Cannot create file \"" + target.toStdString() + "\". Permission denied"),
            std::string::npos)
      << message;
  EXPECT_EQ(readAll(target), before);
  EXPECT_TRUE(strayFiles(folder, "webcam.bmp").isEmpty());
}

}  // namespace
