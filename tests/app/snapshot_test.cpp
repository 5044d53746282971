// Tests of the snapshot: "webcam.bmp" beside the executable, before the first frame, replaced
// by later snapshots, with the cross-hair and without the mirror or the frame rate, from the
// menu and its shortcut, and a failed save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <optional>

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

TEST_F(SnapshotTest, TheMenuEntryAndItsShortcutSaveWhileTheButtonOnThePanelIsEnabled) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  Press(Qt::Key_S);
  EXPECT_FALSE(QFile::exists(path_)) << "disabled before the start, like its button";

  StartAndWaitForFrame();
  OpenViewMenu();
  Choose(QStringLiteral("Save actual video image"));
  std::optional<BmpFile> shot = readBmp(path_);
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
  EXPECT_FALSE(QFile::exists(path_)) << "disabled after a stop";
}

TEST_F(SnapshotTest, TheFrameRateIsNeverSaved) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  Press(Qt::Key_I);
  // On screen: the label's black box at the top-left corner.
  ASSERT_TRUE(processEventsUntil([&] {
    return imagePixel(form.PaintBox1.Picture(), 1, 1) == (Rgb{0, 0, 0});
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
