// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// "Record video" in the viewer: Ctrl+E starts and stops a recording into the snapshot folder
// under a name of its own, the mark shows on the screen only, and a recording ends with the
// capture, a lost camera or another size, unchecking the entry; a file that cannot be made
// says why in the middle of the view.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/recording_file.h"
#include "tests/app/form_fixture.h"
#include "tests/record/movie_file.h"

namespace form_test {
namespace {

class RecordVideoTest : public FormTest {
 protected:
  RecordVideoTest() { UseCameras({stillCamera(u"Still", 320, 240)}); }

  TForm1& CreateInFolder() {
    TForm1& form = CreateAndActivate();
    form.setSnapshotFolder(dir_.path());
    return form;
  }
  QStringList Recordings() const {
    return QDir(dir_.path()).entryList({QStringLiteral("webcam-*.mkv")}, QDir::Files, QDir::Name);
  }
  // Waits until the recording's file is finished (its worker released) and reads it.
  Movie ReadFinished(const QString& name) {
    EXPECT_TRUE(processEventsUntil([&] { return Recordings().contains(name); }));
    processEventsUntil([] { return false; }, 300);  // the worker finishes the file meanwhile
    return readMovie(QDir(dir_.path()).filePath(name).toStdString());
  }
  void RunFor(int ms) {
    QElapsedTimer t;
    t.start();
    processEventsUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
  }

  QTemporaryDir dir_;
};

TEST(RecordingFileTest, NamesTheSecondAndCountsFurtherRecordingsInIt) {
  const QDateTime at(QDate(2026, 12, 18), QTime(9, 5, 7));
  EXPECT_EQ(recordingFileName(at, 1), QStringLiteral("webcam-20261218-090507.mkv"));
  EXPECT_EQ(recordingFileName(at, 2), QStringLiteral("webcam-20261218-090507-2.mkv"));
  QTemporaryDir dir;
  QFile taken(dir.filePath(recordingFileName(at, 1)));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.write("mine");
  taken.close();
  auto second = startRecordingIn(dir.path(), at, {});
  EXPECT_EQ(QString::fromStdString(second->file().filename().string()),
            QStringLiteral("webcam-20261218-090507-2.mkv"));
  auto third = startRecordingIn(dir.path(), at, {});
  EXPECT_EQ(QString::fromStdString(third->file().filename().string()),
            QStringLiteral("webcam-20261218-090507-3.mkv"));
  ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
  EXPECT_EQ(taken.readAll(), QByteArray("mine"));  // never overwritten
}

TEST_F(RecordVideoTest, CtrlEStartsAndStopsARecordingWithAMarkOnTheScreenOnly) {
  TForm1& form = CreateInFolder();
  QAction& entry = Peer::RecordEntry(form);
  Press(Qt::Key_E);  // greyed before a start: nothing happens
  EXPECT_FALSE(entry.isEnabled());
  EXPECT_FALSE(entry.isChecked());
  StartAndWaitForFrame();
  EXPECT_TRUE(entry.isEnabled());

  Press(Qt::Key_E);
  QElapsedTimer recording;
  recording.start();
  EXPECT_TRUE(entry.isChecked());
  RunFor(1500);
  // The mark: at the top-right corner, with a red dot, on the screen; not in a snapshot taken
  // now (the still picture has no pure red).
  const QString mark = Peer::RecordingText(form);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^0:0[0-9]  [0-9.]+ [KMG]B$")).match(mark).hasMatch())
      << mark.toStdString();
  const QRect at = Peer::RecordingRect(form);
  EXPECT_EQ(at.right(), form.PaintBox1.width() - 1);
  EXPECT_EQ(at.top(), 0);
  const QImage screen = OnScreen(form);
  int red = 0;
  for (int y = at.top(); y <= at.bottom(); ++y)
    for (int x = at.left(); x <= at.right(); ++x)
      red += imagePixel(screen, x, y) == Rgb{255, 0, 0};
  EXPECT_GT(red, 10);
  Press(Qt::Key_S);
  TBitmap& picture = Peer::VideoBitmap(form);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      ASSERT_EQ(bitmapPixel(picture, x, y), stillPixel(x, y));
  QImage snapshot(QDir(dir_.path()).filePath(QStringLiteral("webcam.bmp")));
  ASSERT_FALSE(snapshot.isNull());
  for (int y = 0; y < 30; ++y)
    for (int x = snapshot.width() - 120; x < snapshot.width(); ++x)
      ASSERT_EQ(imagePixel(snapshot, x, y), stillPixel(x, y)) << x << "," << y;

  Press(Qt::Key_E);
  const double seconds = recording.elapsed() / 1000.0;
  EXPECT_FALSE(entry.isChecked());
  EXPECT_EQ(Peer::RecordingText(form), QString());
  const QStringList files = Recordings();
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^webcam-[0-9]{8}-[0-9]{6}\\.mkv$"))
                  .match(files[0])
                  .hasMatch())
      << files[0].toStdString();
  const Movie movie = ReadFinished(files[0]);
  EXPECT_EQ(movie.codec, "h264");
  EXPECT_EQ(movie.width, 320);
  EXPECT_FALSE(movie.truncated);
  // The file lasts as long as the recording ran, less the frames not yet arrived at its ends.
  EXPECT_NEAR(double(movie.duration) / 1e6, seconds, 0.4);
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());  // the capture goes on
}

TEST_F(RecordVideoTest, ARecordingEndsWithStopVideoAndAnotherSizeAndTheEntryUnchecks) {
  VirtualCameraConfig twoSizes = stillCamera(u"Still", 320, 240);
  twoSizes.sizes = {{320, 240}, {640, 480}};
  UseCameras({twoSizes});
  TForm1& form = CreateInFolder();
  StartAndWaitForFrame();
  QAction& entry = Peer::RecordEntry(form);

  // Stop Video: the recording ends after the capture stopped.
  Press(Qt::Key_E);
  RunFor(500);
  Press(Qt::Key_T);
  EXPECT_FALSE(entry.isChecked());
  EXPECT_FALSE(entry.isEnabled());
  EXPECT_EQ(Peer::RecordingText(form), QString());

  // Another size: the recorder sees it and ends by itself.
  Press(Qt::Key_R);
  ASSERT_TRUE(processEventsUntil([&] { return entry.isEnabled(); }));
  RunFor(300);
  entry.trigger();
  ASSERT_TRUE(entry.isChecked());
  RunFor(500);
  TStringList sizes;
  Peer::VideoImage(form).GetListOfSupportedVideoSizes(&sizes);
  const int other = Peer::VideoImage(form).VideoWidth() == 320 ? 1 : 0;
  Peer::VideoImage(form).SetResolutionByIndex(other);
  EXPECT_TRUE(processEventsUntil([&] { return !entry.isChecked(); }));
  EXPECT_EQ(Peer::RecordingText(form), QString());
  EXPECT_EQ(Peer::Failure(form), QString());  // an end, not a failure
  EXPECT_TRUE(entry.isEnabled());

  ASSERT_TRUE(processEventsUntil([&] { return Recordings().size() == 2; }));
  for (const QString& name : Recordings()) {
    SCOPED_TRACE(name.toStdString());
    const Movie movie = ReadFinished(name);
    EXPECT_FALSE(movie.truncated);
    EXPECT_EQ(movie.width, 320);
    EXPECT_GT(movie.packets.size(), 3u);
  }
}

TEST_F(RecordVideoTest, ALostCameraEndsTheRecordingWithAFileOfItsFrames) {
  UseCameras({unpluggedCamera(u"Unplugged", 320, 240, 40)});
  TForm1& form = CreateInFolder();
  StartAndWaitForFrame();
  Press(Qt::Key_E);
  ASSERT_TRUE(Peer::RecordEntry(form).isChecked());
  ASSERT_TRUE(processEventsUntil([&] { return Peer::CameraLost(form); }));
  EXPECT_FALSE(Peer::RecordEntry(form).isChecked());
  ASSERT_EQ(Recordings().size(), 1);
  const Movie movie = ReadFinished(Recordings()[0]);
  EXPECT_FALSE(movie.truncated);
  EXPECT_GT(movie.packets.size(), 10u);
  EXPECT_LE(movie.packets.size(), 40u);
}

TEST_F(RecordVideoTest, AFolderThatTakesNoFileSaysWhyAndLeavesTheEntryUnchecked) {
  TForm1& form = CreateAndActivate();
  form.setSnapshotFolder(dir_.filePath(QStringLiteral("missing")));
  StartAndWaitForFrame();
  Press(Qt::Key_E);
  EXPECT_FALSE(Peer::RecordEntry(form).isChecked());
  EXPECT_TRUE(Peer::Failure(form).contains(QStringLiteral("No such file or directory")))
      << Peer::Failure(form).toStdString();
  RunFor(300);  // frames of the running capture leave it
  EXPECT_TRUE(Peer::Failure(form).contains(QStringLiteral("No such file or directory")));
  EXPECT_EQ(Peer::RecordingText(form), QString());
}

}  // namespace
}  // namespace form_test
