// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// End-to-end test: the real program in an X server with the virtual camera, driven with
// xdotool (mouse, keyboard and the context menu) and photographed with ImageMagick's import.
// Run it under xvfb-run; TARNELO_PROGRAM names the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dshow/virtual_camera/test_picture.h"
#include "tests/app/end_to_end_support.h"
#include "tests/support/window_close_request.h"

namespace {

using namespace end_to_end;

// Button1 "Start Camera" and Button2 "Save Image", at their centres.
constexpr int kStartCameraX = 640 + 75 / 2;
constexpr int kStartCameraY = 160 + 25 / 2;
constexpr int kSaveImageX = 640 + 75 / 2;
constexpr int kSaveImageY = 216 + 25 / 2;
// Inside ComboBox2 (640, 112, 144 × 21), where the chosen camera's name is written.
constexpr int kCameraNameLeft = 640 + 5;
constexpr int kCameraNameTop = 112 + 4;
constexpr int kCameraNameWidth = 100;
constexpr int kCameraNameHeight = 13;

// Waits for a visible window whose title matches `titleRegex`; returns its id.
std::optional<QString> findWindow(const QString& titleRegex) {
  ToolResult r = runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"),
                          QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titleRegex});
  if (!r.finished || r.exitCode != 0) return std::nullopt;
  const QList<QByteArray> ids = r.out.trimmed().split('\n');
  if (ids.isEmpty() || ids.first().isEmpty()) return std::nullopt;
  return QString::fromLatin1(ids.first());
}

bool click(const QString& window, int x, int y) {
  return runTool(
             QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
              QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
             .exitCode == 0;
}

// Presses keys (xdotool key names) in the window that has the keyboard.
bool pressKeys(const QStringList& keys) {
  return runTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys).exitCode ==
         0;
}

QImage screenshot(const QString& window) {
  ToolResult r = runTool(QStringLiteral("import"),
                         {QStringLiteral("-window"), window, QStringLiteral("png:-")});
  if (r.exitCode != 0) return {};
  return QImage::fromData(r.out, "PNG").convertToFormat(QImage::Format_RGB888);
}

// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool requestClose(const QString& window) {
  return requestWindowClose(window.toUInt());
}

// The camera's picture from a mirrored one. The mirror stretches the columns W−1 down to 1 over
// the W columns of the screen: screen column k shows column W−1 − floor(k (W−1) / W). Column 0
// is never shown; it takes column 1's pixels.
std::vector<std::uint8_t> unmirror(const std::vector<std::uint8_t>& screen) {
  std::vector<std::uint8_t> rgb(screen.size());
  for (int k = 0; k < kWidth; ++k) {
    const int column = kWidth - 1 - k * (kWidth - 1) / kWidth;
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&rgb[(static_cast<std::size_t>(y) * kWidth + column) * 3],
                  &screen[(static_cast<std::size_t>(y) * kWidth + k) * 3], 3);
  }
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(&rgb[static_cast<std::size_t>(y) * kWidth * 3],
                &rgb[(static_cast<std::size_t>(y) * kWidth + 1) * 3], 3);
  return rgb;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString program = qEnvironmentVariable("TARNELO_PROGRAM");
    ASSERT_FALSE(program.isEmpty()) << "TARNELO_PROGRAM names the program to test";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run the test under xvfb-run";
    ASSERT_TRUE(dir_.isValid());
    // A copy in a folder of its own, since the snapshot goes beside the program.
    program_ = dir_.filePath(QStringLiteral("tarnelo"));
    ASSERT_TRUE(QFile::copy(program, program_));
  }

  void TearDown() override {
    if (viewer_.state() != QProcess::NotRunning) {
      viewer_.kill();
      viewer_.waitForFinished();
    }
    if (HasFailure())
      std::fprintf(stderr, "viewer output:\n%s\n", viewer_.readAllStandardError().constData());
  }

  void Start(bool virtualCamera, const QStringList& arguments = {}, const QString& plugFile = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!plugFile.isEmpty()) env.insert(QStringLiteral("TARNELO_VIRTUAL_CAMERA_PLUG"), plugFile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (virtualCamera)
      env.insert(QStringLiteral("TARNELO_VIRTUAL_CAMERA"), QStringLiteral("1"));
    else
      env.remove(QStringLiteral("TARNELO_VIRTUAL_CAMERA"));
    viewer_.setProcessEnvironment(env);
    viewer_.setWorkingDirectory(QDir::tempPath());
    viewer_.start(program_, arguments);
    ASSERT_TRUE(viewer_.waitForStarted());
  }

  // Takes pictures of the window until the camera's picture shows with a frame counter (as it
  // is, or mirrored back when `mirrored`); returns the counter and the picture's top-left
  // kWidth × kHeight, mirrored back.
  std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> WaitForCameraPicture(
      const QString& window, bool mirrored = false) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 20000) {
      const QImage shot = screenshot(window);
      if (shot.width() >= kWidth && shot.height() >= kHeight) {
        std::vector<std::uint8_t> rgb = cameraArea(shot);
        if (mirrored) rgb = unmirror(rgb);
        if (auto frame = readRgbFrameCounter(kWidth, kHeight, rgb.data()))
          return std::make_pair(*frame, std::move(rgb));
      }
      QThread::msleep(100);
    }
    return std::nullopt;
  }

  // Waits for the viewer to end; false when it did not.
  bool WaitForExit() { return viewer_.waitForFinished(20000); }

  QTemporaryDir dir_;
  QString program_;
  QProcess viewer_;
};

TEST_F(EndToEndTest, LiveVideoSnapshotAndClosingWhileTheCaptureRuns) {
  Start(true);
  std::optional<QString> window = findWindow(QStringLiteral("^Tarnelo$"));
  ASSERT_TRUE(window.has_value()) << "no window titled Tarnelo";

  ASSERT_TRUE(click(*window, kStartCameraX, kStartCameraY));
  auto first = WaitForCameraPicture(*window);
  ASSERT_TRUE(first.has_value()) << "the camera's picture never showed";
  // Live: later pictures carry later frame numbers.
  std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> later;
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < 20000 && (!later || later->first == first->first)) {
    QThread::msleep(100);
    later = WaitForCameraPicture(*window);
  }
  ASSERT_TRUE(later.has_value());
  EXPECT_GT(later->first, first->first);

  const Difference onScreen = compareWithTestPicture(later->second, later->first);
  EXPECT_EQ(onScreen.beyondTolerance, 0) << "largest difference " << onScreen.largest;
  std::printf("on screen: frame %u, largest channel difference %d\n", later->first,
              onScreen.largest);

  const QString snapshot = dir_.filePath(QStringLiteral("webcam.bmp"));
  ASSERT_FALSE(QFile::exists(snapshot));
  ASSERT_TRUE(click(*window, kSaveImageX, kSaveImageY));
  std::optional<std::vector<std::uint8_t>> saved;
  elapsed.restart();
  while (!saved && elapsed.elapsed() < 20000) {
    QThread::msleep(50);
    saved = readSnapshot(snapshot);
  }
  ASSERT_TRUE(saved.has_value()) << "no 640 x 480 24-bit webcam.bmp beside the program";
  std::optional<std::uint32_t> savedFrame = readRgbFrameCounter(kWidth, kHeight, saved->data());
  ASSERT_TRUE(savedFrame.has_value());
  EXPECT_GE(*savedFrame, later->first);
  const Difference inFile = compareWithTestPicture(*saved, *savedFrame);
  EXPECT_EQ(inFile.beyondTolerance, 0) << "largest difference " << inFile.largest;
  std::printf("snapshot: frame %u, largest channel difference %d\n", *savedFrame, inFile.largest);

  // Still capturing: the close request ends the program while frames arrive.
  auto beforeClose = WaitForCameraPicture(*window);
  ASSERT_TRUE(beforeClose.has_value());
  EXPECT_GE(beforeClose->first, later->first);
  ASSERT_TRUE(requestClose(*window));
  ASSERT_TRUE(WaitForExit()) << "the program did not end after its window was closed";
  EXPECT_EQ(viewer_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer_.exitCode(), 0);
}

TEST_F(EndToEndTest, TheContextMenuFlipsThePictureAndCtrlTStopsTheCapture) {
  Start(true);
  std::optional<QString> window = findWindow(QStringLiteral("^Tarnelo$"));
  ASSERT_TRUE(window.has_value()) << "no window titled Tarnelo";
  ASSERT_TRUE(click(*window, kStartCameraX, kStartCameraY));
  ASSERT_TRUE(WaitForCameraPicture(*window).has_value()) << "the camera's picture never showed";

  // Right-click on the running view; the entries below "Start Video" (disabled while the
  // capture runs) are Stop Video, Camera options, Video options, Size, Add a cross-hair, then
  // Flip image horizontally.
  ASSERT_TRUE(
      runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                          *window, QStringLiteral("200"), QStringLiteral("150"),
                                          QStringLiteral("click"), QStringLiteral("3")})
          .exitCode == 0);
  QThread::msleep(500);  // the menu opens and takes the keyboard
  QStringList keys;
  for (int i = 0; i < 6; ++i)
    keys << QStringLiteral("Down");
  ASSERT_TRUE(pressKeys(keys << QStringLiteral("Return")));

  // Mirrored: a whole picture of the camera's, once the menu has gone.
  std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> mirrored;
  Difference onScreen{255, kWidth * kHeight};
  QElapsedTimer elapsed;
  elapsed.start();
  while (onScreen.beyondTolerance > 0 && elapsed.elapsed() < 20000) {
    mirrored = WaitForCameraPicture(*window, true);
    ASSERT_TRUE(mirrored.has_value()) << "no mirrored picture of the camera";
    onScreen = compareWithTestPicture(mirrored->second, mirrored->first, 1);
  }
  EXPECT_EQ(onScreen.beyondTolerance, 0) << "largest difference " << onScreen.largest;
  std::printf("mirrored on screen: frame %u, largest channel difference %d\n", mirrored->first,
              onScreen.largest);

  // Ctrl+T: the picture stops changing.
  runTool(QStringLiteral("xdotool"),
          {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
  ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+t")}));
  QThread::msleep(1000);  // frames already on their way are still shown
  auto stopped = WaitForCameraPicture(*window, true);
  ASSERT_TRUE(stopped.has_value());
  QThread::msleep(1000);
  auto later = WaitForCameraPicture(*window, true);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->first, stopped->first) << "the picture still changes";
  std::printf("stopped at frame %u\n", stopped->first);

  ASSERT_TRUE(requestClose(*window));
  ASSERT_TRUE(WaitForExit()) << "the program did not end after its window was closed";
}

// The dark pixels of the text in the visible camera list: the chosen camera's name.
int cameraNamePixels(const QString& window) {
  const QImage shot = screenshot(window);
  int dark = 0;
  for (int y = kCameraNameTop; y < kCameraNameTop + kCameraNameHeight && y < shot.height(); ++y)
    for (int x = kCameraNameLeft; x < kCameraNameLeft + kCameraNameWidth && x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) < 96) ++dark;
  return dark;
}

// Waits until the visible list shows a camera's name (or shows none); false on time-out.
bool WaitForCameraName(const QString& window, bool shown) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < 10000) {
    if ((cameraNamePixels(window) > 20) == shown) return true;
    QThread::msleep(100);
  }
  return false;
}

TEST_F(EndToEndTest, CamerasPluggedInAndOutWhileItRunsComeAndGoInTheList) {
  const QString plug = dir_.filePath(QStringLiteral("camera-plugged"));
  QFile plugged(plug);
  ASSERT_TRUE(plugged.open(QIODevice::WriteOnly));
  plugged.close();
  Start(true, {}, plug);
  std::optional<QString> window = findWindow(QStringLiteral("^Tarnelo$"));
  ASSERT_TRUE(window.has_value()) << "no window titled Tarnelo";
  ASSERT_TRUE(WaitForCameraName(*window, true)) << "the camera is not listed at start-up";

  // Unplugged: the list empties, and "Start Camera" has nothing to start.
  ASSERT_TRUE(QFile::remove(plug));
  ASSERT_TRUE(WaitForCameraName(*window, false)) << "the unplugged camera is still listed";
  ASSERT_TRUE(click(*window, kStartCameraX, kStartCameraY));
  QThread::msleep(1500);
  const QImage shot = screenshot(*window);
  ASSERT_GE(shot.width(), kWidth);
  EXPECT_FALSE(readRgbFrameCounter(kWidth, kHeight, cameraArea(shot).data()).has_value())
      << "a picture came from a camera that is not there";

  // Plugged in again: it is listed and chosen, and "Start Camera" starts it.
  ASSERT_TRUE(plugged.open(QIODevice::WriteOnly));
  plugged.close();
  ASSERT_TRUE(WaitForCameraName(*window, true)) << "the camera plugged in is not listed";
  ASSERT_TRUE(click(*window, kStartCameraX, kStartCameraY));
  EXPECT_TRUE(WaitForCameraPicture(*window).has_value()) << "the camera plugged in never showed";

  ASSERT_TRUE(requestClose(*window));
  ASSERT_TRUE(WaitForExit()) << "the program did not end after its window was closed";
}

TEST_F(EndToEndTest, SaveImageWritesIntoTheFolderTheCommandLineNames) {
  const QString shots = dir_.filePath(QStringLiteral("my shots"));
  ASSERT_TRUE(QDir().mkpath(shots));
  Start(true, {QStringLiteral("--snapshot-folder"), shots});
  std::optional<QString> window = findWindow(QStringLiteral("^Tarnelo$"));
  ASSERT_TRUE(window.has_value()) << "no window titled Tarnelo";
  // Before any start: the empty bitmap, 0 x 0 pixels.
  ASSERT_TRUE(click(*window, kSaveImageX, kSaveImageY));
  const QString snapshot = QDir(shots).filePath(QStringLiteral("webcam.bmp"));
  QElapsedTimer elapsed;
  elapsed.start();
  while (QFileInfo(snapshot).size() != 54 && elapsed.elapsed() < 20000)
    QThread::msleep(50);
  EXPECT_EQ(QFileInfo(snapshot).size(), 54) << "no webcam.bmp in the folder named";
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("webcam.bmp"))));
  ASSERT_TRUE(requestClose(*window));
  ASSERT_TRUE(WaitForExit()) << "the program did not end after its window was closed";
}

TEST_F(EndToEndTest, TheSnapshotFolderOptionWithoutAFolderIsRefused) {
  Start(true, {QStringLiteral("--snapshot-folder")});
  ASSERT_TRUE(WaitForExit());
  EXPECT_EQ(viewer_.exitCode(), 2);
  EXPECT_TRUE(viewer_.readAllStandardError().contains("--snapshot-folder needs a folder"));
}

TEST_F(EndToEndTest, WithoutACameraTheProgramSaysSoAndEndsAfterOk) {
  if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty())
    GTEST_SKIP() << "this machine has video devices";
  Start(false);
  std::optional<QString> window = findWindow(QStringLiteral("^Tarnelo  \\[No Camera found\\]$"));
  ASSERT_TRUE(window.has_value()) << "the caption never said that there is no camera";
  // The error box is the other window titled after the program.
  std::optional<QString> box = findWindow(QStringLiteral("^Tarnelo$"));
  ASSERT_TRUE(box.has_value()) << "no message box";
  EXPECT_FALSE(viewer_.waitForFinished(500)) << "the program ended before OK";
  runTool(QStringLiteral("xdotool"),
          {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *box});
  runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(WaitForExit()) << "the program did not end after OK";
  EXPECT_EQ(viewer_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer_.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("webcam.bmp"))));
}

}  // namespace
