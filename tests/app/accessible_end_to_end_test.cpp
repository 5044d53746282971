// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// End-to-end test over the accessibility bus: the real program with the virtual camera, read
// and driven only through AT-SPI (tests/app/atspi_client.py), as a screen reader does, on an X
// server or on a Wayland compositor (weston), where no input can be injected. The screen is
// photographed whole and the window found on it.
//
// Run it inside a private session bus (dbus-run-session). TARNELO_PROGRAM names the program,
// TARNELO_ATSPI_CLIENT the client script; TARNELO_E2E_DISPLAY is "x11" (run it under xvfb-run)
// or "wayland" (the test starts a headless weston of its own).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/dshow/virtual_camera/test_picture.h"
#include "tests/app/end_to_end_support.h"

namespace {

using namespace end_to_end;

constexpr int kWindowWidth = 784;
constexpr int kWindowHeight = 507;
const QString kWestonSocket = QStringLiteral("tarnelo-test");

// One object of the program's accessible tree, as the client prints it.
struct Accessible {
  int depth = 0;
  QString role;
  QString name;
  QString description;
  bool shown = false;
};

// The window on the screen: the bounding box of its face colour, the light colour that covers
// most of the screen while the viewer shows no picture (no window decorations, no other
// windows).
QRect findWindow(const QImage& screen) {
  QHash<QRgb, int> light;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (const QRgb c = screen.pixel(x, y); qGray(c) > 150) ++light[c];
  QRgb face = 0;
  int most = 0;
  for (auto it = light.cbegin(); it != light.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      face = it.key();
    }
  // Rows and columns with many such pixels: a small icon of the desktop's in that colour is
  // left out.
  std::vector<int> rows(screen.height());
  std::vector<int> columns(screen.width());
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (screen.pixel(x, y) == face) {
        ++rows[y];
        ++columns[x];
      }
  constexpr int kMany = 100;
  QRect box;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (rows[y] >= kMany && columns[x] >= kMany) box |= QRect(x, y, 1, 1);
  return box;
}

class AccessibleEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString program = qEnvironmentVariable("TARNELO_PROGRAM");
    client_ = qEnvironmentVariable("TARNELO_ATSPI_CLIENT");
    ASSERT_FALSE(program.isEmpty()) << "TARNELO_PROGRAM names the program to test";
    ASSERT_FALSE(client_.isEmpty()) << "TARNELO_ATSPI_CLIENT names the AT-SPI client";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        << "run the test under dbus-run-session";
    wayland_ = qEnvironmentVariable("TARNELO_E2E_DISPLAY") == QStringLiteral("wayland");
    ASSERT_TRUE(dir_.isValid());
    // A copy in a folder of its own, since the snapshot goes beside the program.
    program_ = dir_.filePath(QStringLiteral("tarnelo"));
    ASSERT_TRUE(QFile::copy(program, program_));
    if (wayland_) {
      StartWeston();
    } else {
      ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run the test under xvfb-run";
    }
  }

  void TearDown() override {
    for (QProcess* process : {&viewer_, &weston_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->kill();
      process->waitForFinished();
    }
    if (HasFailure()) {
      std::fprintf(stderr, "viewer output:\n%s\n", viewer_.readAllStandardError().constData());
      if (wayland_)
        std::fprintf(stderr, "weston output:\n%s\n", weston_.readAllStandardError().constData());
    }
  }

  // A headless weston drawing with pixman into memory, in a runtime folder of its own; --debug
  // lets weston-screenshooter photograph its output.
  void StartWeston() {
    ASSERT_TRUE(runtime_.isValid());
    ASSERT_TRUE(QFile::setPermissions(
        runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    weston_.setProcessEnvironment(WaylandEnvironment());
    weston_.start(QStringLiteral("weston"),
                  {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                   QStringLiteral("--width=1024"), QStringLiteral("--height=768"),
                   QStringLiteral("--socket=") + kWestonSocket, QStringLiteral("--idle-time=0"),
                   QStringLiteral("--debug")});
    ASSERT_TRUE(weston_.waitForStarted());
    QElapsedTimer elapsed;
    elapsed.start();
    while (!QFile::exists(runtime_.filePath(kWestonSocket)) && elapsed.elapsed() < 10000)
      QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(runtime_.filePath(kWestonSocket))) << "weston did not start";
    // Its desktop shell draws the background and the panel first.
    QThread::msleep(500);
  }

  QProcessEnvironment WaylandEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), kWestonSocket);
    env.remove(QStringLiteral("DISPLAY"));
    return env;
  }

  void StartViewer() {
    QProcessEnvironment env =
        wayland_ ? WaylandEnvironment() : QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               wayland_ ? QStringLiteral("wayland") : QStringLiteral("xcb"));
    // The window alone, without the decorations Qt would draw on Wayland, to find it on the
    // screen.
    env.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"), QStringLiteral("1"));
    // Qt joins the accessibility bus when the desktop says a screen reader runs; there is no
    // desktop here.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("TARNELO_VIRTUAL_CAMERA"), QStringLiteral("1"));
    viewer_.setProcessEnvironment(env);
    viewer_.setWorkingDirectory(QDir::tempPath());
    viewer_.start(program_, {});
    ASSERT_TRUE(viewer_.waitForStarted());
  }

  std::vector<Accessible> Tree() {
    const ToolResult r =
        runTool(QStringLiteral("/usr/bin/python3"), {client_, QStringLiteral("tree"), kApp});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    std::vector<Accessible> tree;
    for (const QByteArray& line : r.out.split('\n')) {
      const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
      if (f.size() != 5) continue;
      tree.push_back({f[0].toInt(), f[1], f[2], f[3], f[4] == QStringLiteral("shown")});
    }
    return tree;
  }

  // The shown object with this role and name, waited for up to 10 seconds.
  std::optional<Accessible> WaitFor(const QString& role, const QString& name) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 10000) {
      for (const Accessible& a : Tree())
        if (a.role == role && a.name == name && a.shown) return a;
      QThread::msleep(100);
    }
    return std::nullopt;
  }

  bool Press(const QString& name) {
    return runTool(QStringLiteral("/usr/bin/python3"),
                   {client_, QStringLiteral("press"), kApp, name})
               .exitCode == 0;
  }

  // The whole screen, as the X server or the compositor shows it.
  QImage Screenshot() {
    if (!wayland_) {
      const ToolResult r =
          runTool(QStringLiteral("import"),
                  {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
      if (r.exitCode != 0) return {};
      return QImage::fromData(r.out, "PNG").convertToFormat(QImage::Format_RGB888);
    }
    // weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
    QTemporaryDir shots;
    QProcess shooter;
    shooter.setProcessEnvironment(WaylandEnvironment());
    shooter.setWorkingDirectory(shots.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(15000) || shooter.exitCode() != 0) return {};
    const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")});
    if (files.size() != 1) return {};
    return QImage(shots.filePath(files.first())).convertToFormat(QImage::Format_RGB888);
  }

  // Photographs the screen until the camera's picture shows at `origin` with a frame counter;
  // returns the counter and the picture.
  std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> WaitForCameraPicture(
      QPoint origin) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 20000) {
      std::vector<std::uint8_t> rgb = cameraArea(Screenshot(), origin);
      if (auto frame = readRgbFrameCounter(kWidth, kHeight, rgb.data()))
        return std::make_pair(*frame, std::move(rgb));
      QThread::msleep(100);
    }
    return std::nullopt;
  }

  const QString kApp = QStringLiteral("tarnelo");
  bool wayland_ = false;
  QString client_;
  QTemporaryDir dir_;
  QTemporaryDir runtime_;
  QString program_;
  QProcess weston_;
  QProcess viewer_;
};

TEST_F(AccessibleEndToEndTest, AScreenReaderFindsTheControlsAndStartsTheCamera) {
  StartViewer();
  // The visible controls by their captions, the picture, and nothing of the hidden panel.
  ASSERT_TRUE(WaitFor(QStringLiteral("push button"), QStringLiteral("Start Camera")))
      << "\"Start Camera\" is not on the accessibility bus";
  const std::vector<Accessible> tree = Tree();
  const auto has = [&](const char* role, const char* name) {
    for (const Accessible& a : tree)
      if (a.role == QLatin1String(role) && a.name == QLatin1String(name) && a.shown) return true;
    return false;
  };
  EXPECT_TRUE(has("label", "Select Your Camera"));
  // The list's name is the camera chosen; Qt gives its label as a relation.
  EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const Accessible& a) {
    return a.role == QLatin1String("combo box") && !a.name.isEmpty() && a.shown;
  }));
  EXPECT_TRUE(has("push button", "Save Image"));
  EXPECT_TRUE(has("image", "Live picture"));
  for (const Accessible& a : tree)
    for (const char* hidden : {"Start Video", "Stop Video", "Cameras", "Add a cross-hair"})
      EXPECT_NE(a.name, QLatin1String(hidden)) << "the hidden panel's control is exposed";

  const QImage before = Screenshot();
  ASSERT_FALSE(before.isNull()) << "no screenshot";
  const QRect window = findWindow(before);
  ASSERT_EQ(window.size(), QSize(kWindowWidth, kWindowHeight))
      << "the window is not on the screen; found " << window.x() << "," << window.y();
  const QPoint origin = window.topLeft();

  ASSERT_TRUE(Press(QStringLiteral("Start Camera")));
  auto shown = WaitForCameraPicture(origin);
  ASSERT_TRUE(shown.has_value()) << "the camera's picture never showed";
  const Difference onScreen = compareWithTestPicture(shown->second, shown->first);
  EXPECT_EQ(onScreen.beyondTolerance, 0) << "largest difference " << onScreen.largest;
  std::printf("on screen: frame %u, largest channel difference %d\n", shown->first,
              onScreen.largest);

  // The picture is described with its camera and size.
  const std::optional<Accessible> picture =
      WaitFor(QStringLiteral("image"), QStringLiteral("Live picture"));
  ASSERT_TRUE(picture.has_value());
  EXPECT_TRUE(picture->description.endsWith(QStringLiteral(", 640 \u00d7 480")))
      << picture->description.toStdString();

  const QString snapshot = dir_.filePath(QStringLiteral("webcam.bmp"));
  ASSERT_TRUE(Press(QStringLiteral("Save Image")));
  std::optional<std::vector<std::uint8_t>> saved;
  QElapsedTimer elapsed;
  elapsed.start();
  while (!saved && elapsed.elapsed() < 20000) {
    QThread::msleep(50);
    saved = readSnapshot(snapshot);
  }
  ASSERT_TRUE(saved.has_value()) << "no 640 x 480 24-bit webcam.bmp beside the program";
  const std::optional<std::uint32_t> savedFrame =
      readRgbFrameCounter(kWidth, kHeight, saved->data());
  ASSERT_TRUE(savedFrame.has_value());
  EXPECT_GE(*savedFrame, shown->first);
  const Difference inFile = compareWithTestPicture(*saved, *savedFrame);
  EXPECT_EQ(inFile.beyondTolerance, 0) << "largest difference " << inFile.largest;
  std::printf("snapshot: frame %u, largest channel difference %d\n", *savedFrame, inFile.largest);
}

}  // namespace
