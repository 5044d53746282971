// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the snapshot: "webcam.bmp" beside the executable, before the first frame, replaced
// by later snapshots, with the cross-hair and without the mirror or the screen's labels, from
// the menu and its shortcut, a failed save, a read-only program folder, and the folder the
// command line names instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/form_fixture.h"

namespace form_test {
namespace {

// A Windows bitmap file as the tests read it back.
struct BmpFile {
  qint64 fileSize = 0;
  std::int32_t width = -1;
  std::int32_t height = -1;
  int bitsPerPixel = 0;
  std::vector<Rgb> pixels;  // top row first

  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::uint32_t le32(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

std::optional<BmpFile> readBmp(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray b = file.readAll();
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  BmpFile bmp;
  bmp.fileSize = b.size();
  bmp.width = static_cast<std::int32_t>(le32(b, 18));
  bmp.height = static_cast<std::int32_t>(le32(b, 22));
  bmp.bitsPerPixel = static_cast<std::uint16_t>(le32(b, 28));
  const std::uint32_t offset = le32(b, 10);
  const qint64 stride = (bmp.width * 3 + 3) / 4 * 4;
  if (bmp.width < 0 || bmp.height < 0 || offset + stride * bmp.height > b.size())
    return std::nullopt;
  for (int y = 0; y < bmp.height; ++y) {
    const char* row = b.constData() + offset + (bmp.height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < bmp.width; ++x) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(row + 3 * x);
      bmp.pixels.push_back(Rgb{p[2], p[1], p[0]});
    }
  }
  return bmp;
}

int pixelsOtherThanTheStillPicture(const BmpFile& bmp) {
  int other = 0;
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x)
      if (bmp.at(x, y) != stillPixel(x, y)) ++other;
  return other;
}

// Tests of one build share the executable's folder and so the snapshot file: each holds an
// exclusive lock on a file beside it for its length, whatever runs in parallel.
class SnapshotTest : public FormTest {
 protected:
  SnapshotTest() : path_(QCoreApplication::applicationDirPath() + QStringLiteral("/webcam.bmp")) {
    const QByteArray lock = QFile::encodeName(path_ + QStringLiteral(".lock"));
    lockFd_ = ::open(lock.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
    RemoveSnapshot();
    // Elsewhere than the executable's folder, so that a path relative to it would show.
    QDir::setCurrent(QDir::tempPath());
  }
  ~SnapshotTest() override {
    QDir::setCurrent(previousDirectory_);
    RemoveSnapshot();
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
  }

  void RemoveSnapshot() {
    QFile::remove(path_);
    QDir(path_).removeRecursively();
  }

  void WriteFile(const QByteArray& content) {
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  const QString path_;
  const QString previousDirectory_ = QDir::currentPath();
  int lockFd_ = -1;
};

TEST_F(SnapshotTest, BeforeTheFirstFrameTheEmptyBitmapIsSavedAndLaterSnapshotsReplaceIt) {
  constexpr int W = 320;
  constexpr int H = 240;
  WriteFile("an older file");
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();

  form.Button2.click();
  std::optional<BmpFile> empty = readBmp(path_);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->fileSize, 54);
  EXPECT_EQ(empty->width, 0);
  EXPECT_EQ(empty->height, 0);
  EXPECT_EQ(empty->bitsPerPixel, 24);

  StartAndWaitForFrame();
  form.Button2.click();
  std::optional<BmpFile> shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->fileSize, 54 + W * H * 3);
  ASSERT_EQ(shot->width, W);
  ASSERT_EQ(shot->height, H);
  EXPECT_EQ(pixelsOtherThanTheStillPicture(*shot), 0);
}

TEST_F(SnapshotTest, SnapshotHasTheCrossHairButIsNeverMirrored) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  form.CheckBox_Crosshair.setChecked(true);
  form.CheckBox_Mirror.setChecked(true);
  StartAndWaitForFrame();
  ASSERT_TRUE(
      WaitForBitmap([&](TBitmap& bmp) { return isCrosshairRed(bitmapPixel(bmp, W / 2, H / 2)); }));
  ASSERT_TRUE(processEventsUntil(
      [&] { return stillColumn(imagePixel(form.PaintBox1.Picture(), 0, 10)) == W - 1; }));

  form.Button2.click();
  std::optional<BmpFile> shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->width, W);
  ASSERT_EQ(shot->height, H);
  EXPECT_TRUE(isCrosshairRed(shot->at(W / 2, H / 2)));
  EXPECT_TRUE(isCrosshairRed(shot->at(0, H / 2)));
  EXPECT_TRUE(isCrosshairRed(shot->at(W / 2, 0)));
  EXPECT_EQ(shot->at(0, 10), stillPixel(0, 10));
  EXPECT_EQ(shot->at(W - 1, 10), stillPixel(W - 1, 10));
  EXPECT_EQ(shot->at(5, H - 1), stillPixel(5, H - 1));
}

TEST_F(SnapshotTest, AFittedPictureIsSavedAtItsOwnSize) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  Press(Qt::Key_W);  // Fit picture to window
  StartAndWaitForFrame();
  // Enlarged to 676 x 507 from column 54: its right-hand part lies beyond the frame's size.
  ASSERT_TRUE(processEventsUntil([&] {
    const Rgb shown = imagePixel(form.PaintBox1.Picture(), 700, 400);
    return shown.g >= 20 && shown.g <= 120;  // the still picture's green, not the face colour
  }));

  form.Button2.click();
  std::optional<BmpFile> shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->width, W);
  ASSERT_EQ(shot->height, H);
  EXPECT_EQ(pixelsOtherThanTheStillPicture(*shot), 0);
}

TEST_F(SnapshotTest, AFailedSaveShowsTheErrorAndTheWindowStaysUsable) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  std::vector<String> errors;
  ScopedMessageBoxPresenter presenter([&](const String& text, const String&, UINT flags) {
    EXPECT_EQ(flags & MB_ICONERROR, MB_ICONERROR);
    errors.push_back(text);
    return IDOK;
  });
  // A folder in the file's place cannot be replaced by a file.
  ASSERT_TRUE(QDir().mkpath(path_));

  form.Button2.click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(toQString(errors[0]).indexOf(QStringLiteral("webcam.bmp")), -1) << toUtf8(errors[0]);
  EXPECT_TRUE(QFileInfo(path_).isDir());
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());

  ASSERT_TRUE(QDir(path_).removeRecursively());
  form.Button2.click();
  EXPECT_EQ(errors.size(), 1u);
  std::optional<BmpFile> shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, 320);
}

TEST_F(SnapshotTest, TheMenuEntryAndItsShortcutSaveWhenSaveImageDoes) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  ASSERT_TRUE(form.Button2.isEnabled());
  Press(Qt::Key_S);
  std::optional<BmpFile> shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value()) << "enabled before any start, like \"Save Image\"";
  EXPECT_EQ(shot->width, 0);
  RemoveSnapshot();
  OpenViewMenu();
  ASSERT_TRUE(Entry(QStringLiteral("Save actual video image"))->isEnabled());
  Choose(QStringLiteral("Save actual video image"));
  EXPECT_TRUE(readBmp(path_).has_value());
  RemoveSnapshot();

  StartAndWaitForFrame();
  OpenViewMenu();
  Choose(QStringLiteral("Save actual video image"));
  shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, W);
  RemoveSnapshot();
  Press(Qt::Key_S);
  shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, W);

  form.BitBtn_Stop.click();
  RemoveSnapshot();
  Press(Qt::Key_S);
  shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value()) << "still enabled after a stop";
  EXPECT_EQ(shot->width, W) << "the last picture";
}

// The names of the files made, written, renamed or removed in `folder` while `action` runs. A
// file made unnamed (O_TMPFILE, as QTemporaryFile does) shows as "#<inode>" once linked. Opens
// for reading are left out: other test processes start from this folder (ctest runs in parallel)
// and open their executable there; so is the lock file the tests of this suite share.
std::vector<std::string> FilesWrittenDuring(const QString& folder,
                                            const std::function<void()>& action) {
  std::vector<std::string> names;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd < 0) return names;
  const int watch =
      ::inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                          IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE);
  EXPECT_GE(watch, 0);
  action();
  alignas(inotify_event) char buffer[16384];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      // Not the folder itself, nor the lock another test of this suite holds or waits for.
      if (event->len > 0 && std::strcmp(event->name, "webcam.bmp.lock") != 0)
        names.emplace_back(event->name);
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return names;
}

TEST_F(SnapshotTest, ASaveTouchesNoFileButItsOwnInTheProgramFolder) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  const std::vector<std::string> touched =
      FilesWrittenDuring(QCoreApplication::applicationDirPath(), [&] { form.Button2.click(); });
  ASSERT_TRUE(readBmp(path_).has_value());
  // The file is written under a temporary name and renamed over webcam.bmp.
  ASSERT_FALSE(touched.empty()) << "the watch saw nothing";
  for (const std::string& name : touched)
    EXPECT_TRUE(name == "webcam.bmp" || name.rfind(".webcam.bmp.tmp-", 0) == 0) << name;
}

// Takes away this thread's right to create files in `folder`: anyone but root loses the
// folder's write permission; root, who writes anywhere, gives up its file-system identity for
// nobody's (setfsuid: this thread only), for whom a folder of root's is not writable.
class NoWritingIn {
 public:
  explicit NoWritingIn(const QString& folder) : folder_(folder) {
    if (::geteuid() == 0) {
      asRoot_ = true;
      ::setfsgid(kNobody);
      ::setfsuid(kNobody);
    } else {
      permissions_ = QFile::permissions(folder_);
      QFile::setPermissions(folder_, permissions_ & ~(QFile::WriteOwner | QFile::WriteUser |
                                                      QFile::WriteGroup | QFile::WriteOther));
    }
  }
  ~NoWritingIn() {
    if (asRoot_) {
      ::setfsuid(0);
      ::setfsgid(0);
    } else {
      QFile::setPermissions(folder_, permissions_);
    }
  }
  NoWritingIn(const NoWritingIn&) = delete;
  NoWritingIn& operator=(const NoWritingIn&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;  // nobody, and nogroup
  QString folder_;
  bool asRoot_ = false;
  QFile::Permissions permissions_;
};

// The entries of a folder, hidden ones included.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST_F(SnapshotTest, AReadOnlyProgramFolderGivesTheFileErrorAndNoFileElsewhere) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  std::vector<QString> errors;
  ScopedMessageBoxPresenter presenter([&](const String& text, const String&, UINT flags) {
    EXPECT_EQ(flags & MB_ICONERROR, MB_ICONERROR);
    errors.push_back(toQString(text));
    return IDOK;
  });
  // A home where anyone may write, so that a file put there instead would show.
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ASSERT_TRUE(QFile::setPermissions(
      home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                       QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                       QFile::ExeOther));
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  const QString program = QCoreApplication::applicationDirPath();
  const QStringList before = Entries(program);
  {
    NoWritingIn readOnly(program);
    QFile check(program + QStringLiteral("/.write-check"));
    ASSERT_FALSE(check.open(QIODevice::WriteOnly)) << "the program folder is still writable";
    form.Button2.click();
    form.Button2.click();
  }
  qputenv("HOME", oldHome);

  ASSERT_EQ(errors.size(), 2u) << "each save reports its error";
  EXPECT_NE(errors[0].indexOf(QLatin1Char('"') + path_ + QLatin1Char('"')), -1)
      << errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(path_));
  EXPECT_EQ(Entries(program), before);
  EXPECT_EQ(Entries(home.path()), QStringList()) << "nothing saved in the home folder";
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
}

TEST_F(SnapshotTest, TheCommandLinesFolderTakesTheSnapshotAndIsNotMade) {
  constexpr int W = 320;
  UseCameras({stillCamera(u"Cam A", W, 240)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<QString> errors;
  ScopedMessageBoxPresenter presenter([&](const String& text, const String&, UINT) {
    errors.push_back(toQString(text));
    return IDOK;
  });

  form.setSnapshotFolder(dir.path());
  form.Button2.click();
  std::optional<BmpFile> shot = readBmp(dir.filePath(QStringLiteral("webcam.bmp")));
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, W);
  EXPECT_FALSE(QFile::exists(path_)) << "nothing beside the program";
  EXPECT_TRUE(errors.empty());

  const QString missing = dir.filePath(QStringLiteral("missing"));
  form.setSnapshotFolder(missing);
  form.Button2.click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].indexOf(missing + QStringLiteral("/webcam.bmp")), -1)
      << errors[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(missing)) << "the folder is not made";
  EXPECT_FALSE(QFile::exists(path_));
}

TEST_F(SnapshotTest, TheScreensLabelsAreNeverSaved) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({unpluggedCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  Press(Qt::Key_I);
  form.Button1.click();
  ASSERT_TRUE(processEventsUntil([&] { return !Peer::VideoImage(form).VideoRunning(); }, 10000));
  // On screen: the frame rate's black box at the top-left corner, the lost camera's in the
  // middle.
  ASSERT_TRUE(processEventsUntil([&] {
    const QImage screen = OnScreen(form);
    bool middle = false;
    for (int y = H / 2 - 20; y <= H / 2 + 20; ++y)
      middle = middle || imagePixel(screen, W / 2, y) == (Rgb{0, 0, 0});
    return imagePixel(screen, 1, 1) == (Rgb{0, 0, 0}) && middle;
  }));

  form.Button2.click();
  std::optional<BmpFile> shot = readBmp(path_);
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->width, W);
  ASSERT_EQ(shot->height, H);
  EXPECT_EQ(pixelsOtherThanTheStillPicture(*shot), 0);
}

}  // namespace
}  // namespace form_test
