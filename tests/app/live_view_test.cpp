// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the new-frame handler: the picture on the paint box, the cross-hair in the working
// bitmap, the mirror on screen only, and what only the screen shows over the picture (the
// frame rate, a lost camera).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "tests/app/form_fixture.h"
#include "tests/support/environment_variable.h"

namespace form_test {
namespace {

using LiveViewTest = FormTest;

TEST_F(LiveViewTest, WithBothOptionsOffTheFrameIsDrawnAtTheTopLeftAtItsOwnSize) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  ASSERT_TRUE(processEventsUntil(
      [&] { return imagePixel(form.PaintBox1.Picture(), 319, 239) == stillPixel(319, 239); }));
  const QImage screen = form.PaintBox1.Picture();
  ASSERT_EQ(screen.size(), QSize(784, 507));
  const Rgb faceRgb = faceColour();
  int wrong = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) {
      const Rgb expected = (x < 320 && y < 240) ? stillPixel(x, y) : faceRgb;
      if (imagePixel(screen, x, y) != expected) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
 public:
  std::map<const QObject*, int> paints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
};

// The controls that lie over a large picture fill their rectangles: new frames repaint the
// picture around them but not them, and their corners show the window face.
TEST_F(LiveViewTest, NewFramesLeaveTheControlsOverThePictureAlone) {
  UseCameras({stillCamera(u"Cam A", 800, 600)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  QWidget* controls[] = {&form.Label2, &form.ComboBox2, &form.Button1, &form.Button2};
  PaintCounter counter;
  form.PaintBox1.installEventFilter(&counter);
  for (QWidget* control : controls)
    control->installEventFilter(&counter);
  ASSERT_TRUE(processEventsUntil([&] { return counter.paints[&form.PaintBox1] >= 5; }, 10000));
  for (const QWidget* control : controls)
    EXPECT_EQ(counter.paints[control], 0) << control->objectName().toStdString();
  const QImage window = form.grab().toImage();
  for (const QWidget* control : controls)
    EXPECT_EQ(imagePixel(window, control->x(), control->y()), faceColour())
        << control->objectName().toStdString();
}

struct CrosshairCase {
  int width;
  int height;
  // Where a column 10 pixels right of the centre crosses the circles above the centre line.
  std::vector<int> circleRows;
};

class CrosshairTest : public FormTest, public ::testing::WithParamInterface<CrosshairCase> {};

// The runs of cross-hair red in one column, from row 0 to `endRow`, as their middle rows.
std::vector<int> redRunsInColumn(TBitmap& bmp, int x, int endRow) {
  std::vector<int> middles;
  int start = -1;
  for (int y = 0; y <= endRow; ++y) {
    const bool red = y < endRow && isCrosshairRed(bitmapPixel(bmp, x, y));
    if (red && start < 0) start = y;
    if (!red && start >= 0) {
      middles.push_back((start + y - 1) / 2);
      start = -1;
    }
  }
  return middles;
}

TEST_P(CrosshairTest, CrossHairIsDrawnIntoTheWorkingBitmapAndShown) {
  const CrosshairCase& c = GetParam();
  const int W = c.width;
  const int H = c.height;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  form.CheckBox_Crosshair.setChecked(true);
  StartAndWaitForFrame();
  ASSERT_TRUE(
      WaitForBitmap([&](TBitmap& bmp) { return isCrosshairRed(bitmapPixel(bmp, W / 2, H / 2)); }));
  TBitmap& bmp = Peer::VideoBitmap(form);
  ASSERT_EQ(bmp.Width(), W);
  ASSERT_EQ(bmp.Height(), H);

  // Pen width 3: the centre row and column and one either side, from edge to edge.
  int lineGaps = 0;
  for (int x = 0; x < W; ++x)
    for (int y = H / 2 - 1; y <= H / 2 + 1; ++y)
      if (!isCrosshairRed(bitmapPixel(bmp, x, y))) ++lineGaps;
  for (int y = 0; y < H; ++y)
    for (int x = W / 2 - 1; x <= W / 2 + 1; ++x)
      if (!isCrosshairRed(bitmapPixel(bmp, x, y))) ++lineGaps;
  EXPECT_EQ(lineGaps, 0);
  EXPECT_FALSE(isCrosshairRed(bitmapPixel(bmp, 0, H / 2 - 2)));
  EXPECT_FALSE(isCrosshairRed(bitmapPixel(bmp, W / 2 - 2, 0)));

  std::vector<int> runs = redRunsInColumn(bmp, W / 2 + 10, H / 2 - 1);
  ASSERT_EQ(runs.size(), c.circleRows.size());
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_NEAR(runs[i], c.circleRows[i], 2) << "circle " << i;

  // Everything that is not cross-hair is the camera's picture.
  int foreign = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Rgb p = bitmapPixel(bmp, x, y);
      if (!isCrosshairRed(p) && p != stillPixel(x, y)) ++foreign;
    }
  EXPECT_EQ(foreign, 0);

  ASSERT_TRUE(processEventsUntil(
      [&] { return isCrosshairRed(imagePixel(form.PaintBox1.Picture(), W / 2, H / 2)); }));
  EXPECT_TRUE(isCrosshairRed(imagePixel(form.PaintBox1.Picture(), 0, H / 2)));
}

// 320 × 240: radii 30, 60 and 90 around (160, 120), crossed by column 170 near
// 120 − sqrt(r² − 10²). Height 6: radius 0, no circles; the lines are still drawn.
INSTANTIATE_TEST_SUITE_P(Sizes, CrosshairTest,
                         ::testing::Values(CrosshairCase{320, 240, {31, 61, 92}},
                                           CrosshairCase{64, 6, {}}));

TEST_F(LiveViewTest, MirrorShowsTheLastColumnFirstAndLeavesTheBitmapAlone) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  form.CheckBox_Mirror.setChecked(true);
  StartAndWaitForFrame();
  ASSERT_TRUE(processEventsUntil(
      [&] { return stillColumn(imagePixel(form.PaintBox1.Picture(), 0, 100)) == W - 1; }));
  const QImage screen = form.PaintBox1.Picture();
  int wrong = 0;
  int previous = W;
  for (int x = 0; x < W; ++x) {
    const int column = stillColumn(imagePixel(screen, x, 0));
    // W − 1 source columns (W − 1 down to 1) stretched over W: screen column x shows the
    // picture's column W − 1 − x or its right-hand neighbour, and the columns only go down.
    if (column > previous || column < W - 1 - x || column > std::min(W - x, W - 1)) ++wrong;
    previous = column;
    for (int y = 0; y < H; ++y)
      if (imagePixel(screen, x, y) != stillPixel(column, y)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);

  TBitmap& bmp = Peer::VideoBitmap(form);
  EXPECT_EQ(bitmapPixel(bmp, 0, 100), stillPixel(0, 100));
  EXPECT_EQ(bitmapPixel(bmp, W - 1, 100), stillPixel(W - 1, 100));
}

// A label drawn over the picture: pure black and pure white, colours the still picture never
// has (its green is never 0 or 255).
bool isLabelPixel(Rgb c) {
  return c == Rgb{0, 0, 0} || c == Rgb{255, 255, 255};
}

// The bounding box of the label pixels within `area`; empty when there are none.
QRect labelBox(const QImage& image, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (isLabelPixel(imagePixel(image, x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// Pixels of `image` within `area` that are neither the still picture nor in `except`.
int foreignPixels(const QImage& image, const QRect& area, const QRect& except) {
  int foreign = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (!except.contains(x, y) && imagePixel(image, x, y) != stillPixel(x, y)) ++foreign;
  return foreign;
}

int labelPixelsInBitmap(TBitmap& bmp) {
  int n = 0;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (isLabelPixel(bitmapPixel(bmp, x, y))) ++n;
  return n;
}

TEST_F(LiveViewTest, TheFrameRateIsShownAtTheTopLeftOfTheScreenOnly) {
  // Wide enough that the figures with the latency take less than half of it.
  constexpr int W = 400;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  Press(Qt::Key_I);
  const QRect picture(0, 0, W, H);
  ASSERT_TRUE(processEventsUntil([&] { return !labelBox(OnScreen(form), picture).isEmpty(); }));
  // Past the 60th frame the rate is measured (30 frames per second, on a busy machine less).
  TVideoImage& image = Peer::VideoImage(form);
  ASSERT_TRUE(processEventsUntil([&] { return image.FramesPerSecond() > 0; }, 10000));
  ASSERT_TRUE(WaitForBitmap([](TBitmap&) { return true; }));
  const QImage screen = OnScreen(form);
  const QRect box = labelBox(screen, picture);
  EXPECT_EQ(box.topLeft(), QPoint(0, 0));
  EXPECT_LT(box.width(), W / 2);
  EXPECT_LT(box.height(), H / 4);
  EXPECT_EQ(foreignPixels(screen, picture, box), 0) << "the rest is the camera's picture";
  EXPECT_EQ(labelPixelsInBitmap(Peer::VideoBitmap(form)), 0) << "never in the working bitmap";
  EXPECT_EQ(foreignPixels(form.PaintBox1.Picture(), picture, QRect()), 0)
      << "never in the paint box's picture";

  // Stopped, the figures are those of the stop: no rate, the frames skipped so far.
  form.BitBtn_Stop.click();
  Press(Qt::Key_I);
  Press(Qt::Key_I);
  const QString stopped = QStringLiteral("0.0 fps, %1 skipped").arg(image.FramesSkipped());
  ASSERT_TRUE(processEventsUntil([&] {
    return whitePixels(OnScreen(form), box) == textPixels(fromQString(stopped), 10);
  })) << stopped.toStdString();
  // Switched off, the last picture shows without them.
  Press(Qt::Key_I);
  EXPECT_TRUE(
      processEventsUntil([&] { return foreignPixels(OnScreen(form), picture, QRect()) == 0; }));
}

// While the camera runs the figures end with the latency of the frame shown, which is also
// logged with the frames skipped so far, one frame a line, when TARNELO_LATENCY_LOG names a
// file; stopped, they go without it.
TEST_F(LiveViewTest, TheFiguresShowTheLatencyWhichIsLoggedWhenAsked) {
  const QString log = QDir::temp().filePath(
      QStringLiteral("tarnelo-latency-%1.log").arg(QCoreApplication::applicationPid()));
  EnvironmentVariable logTo("TARNELO_LATENCY_LOG", log.toUtf8().constData());
  UseCameras({stillCamera(u"Cam A", 64, 48)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  Press(Qt::Key_I);
  const QRegularExpression running(QStringLiteral("^\\d+\\.\\d fps, \\d+ skipped, (\\d+) ms$"));
  QRegularExpressionMatch match;
  ASSERT_TRUE(processEventsUntil([&] {
    return (match = running.match(Peer::FrameRateText(form))).hasMatch();
  })) << Peer::FrameRateText(form).toStdString();
  EXPECT_LT(match.captured(1).toInt(), 1000) << "a frame made a moment ago";
  form.BitBtn_Stop.click();
  Press(Qt::Key_I);
  Press(Qt::Key_I);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d fps, \\d+ skipped$"))
                  .match(Peer::FrameRateText(form))
                  .hasMatch())
      << Peer::FrameRateText(form).toStdString();

  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  file.remove();
  ASSERT_FALSE(lines.isEmpty());
  for (const QString& line : lines) {
    const QStringList fields = line.split(' ');
    ASSERT_EQ(fields.size(), 2) << line.toStdString();
    bool number = false;
    const qlonglong us = fields[0].toLongLong(&number);
    EXPECT_TRUE(number && us >= 0 && us < 1'000'000) << line.toStdString();
    const int skipped = fields[1].toInt(&number);
    EXPECT_TRUE(number && skipped >= 0) << line.toStdString();
  }
}

// A picture smaller than the figures: where they lay beyond the picture, the paint box shows
// again what it kept there once they are switched off, running or stopped.
TEST_F(LiveViewTest, SwitchedOffTheFiguresLeaveNothingBehind) {
  constexpr int W = 24;
  constexpr int H = 6;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  const QImage before = OnScreen(form);
  const QRect around(0, 0, 200, 40);  // the label and more
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    if (!running) form.BitBtn_Stop.click();
    Press(Qt::Key_I);
    ASSERT_TRUE(processEventsUntil([&] {
      return labelBox(OnScreen(form), around).right() >= W + 10;
    })) << "the figures reach beyond the picture";
    Press(Qt::Key_I);
    ASSERT_TRUE(processEventsUntil([&] { return labelBox(OnScreen(form), around).isEmpty(); }));
    const QImage after = OnScreen(form);
    int changed = 0;
    for (int y = 0; y < around.height(); ++y)
      for (int x = 0; x < around.width(); ++x)
        if (after.pixel(x, y) != before.pixel(x, y)) ++changed;
    EXPECT_EQ(changed, 0);
  }
}

TEST_F(LiveViewTest, ALostCameraLeavesItsLastPictureSaysSoAndCanBeStartedAgain) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({unpluggedCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  TVideoImage& image = Peer::VideoImage(form);
  form.Button1.click();
  ASSERT_TRUE(processEventsUntil([&] { return !image.VideoRunning(); }, 10000))
      << "the loss stops the capture";
  EXPECT_TRUE(form.BitBtn_Start.isEnabled());
  EXPECT_FALSE(form.BitBtn_Stop.isEnabled());
  EXPECT_FALSE(form.BitBtn_Properties.isEnabled());
  EXPECT_FALSE(form.BitBtn_StreamProp.isEnabled());
  EXPECT_FALSE(form.BitBtn_SaveBMP.isEnabled());

  const QRect picture(0, 0, W, H);
  ASSERT_TRUE(processEventsUntil([&] { return !labelBox(OnScreen(form), picture).isEmpty(); }))
      << "nothing said on the picture";
  const QImage screen = OnScreen(form);
  const QRect box = labelBox(screen, picture);
  EXPECT_LE(std::abs(box.center().x() - W / 2), 2);
  EXPECT_LE(std::abs(box.center().y() - H / 2), 2);
  EXPECT_EQ(whitePixels(screen, box), textPixels(u"Camera disconnected", 16));
  EXPECT_EQ(foreignPixels(screen, picture, box), 0) << "the last picture stays";
  EXPECT_EQ(labelPixelsInBitmap(Peer::VideoBitmap(form)), 0) << "never in the working bitmap";
  EXPECT_EQ(foreignPixels(form.PaintBox1.Picture(), picture, QRect()), 0)
      << "never in the paint box's picture";

  // The message takes no clicks: the context menu opens on it.
  QMenu& menu = OpenViewMenu(form.PaintBox1.mapTo(&form, box.center()));
  EXPECT_TRUE(menu.isVisible());
  menu.close();

  // The camera is back, at a smaller size: "Start Camera" starts it, its first frame takes
  // the message away, and where the new picture does not reach the old one stays.
  constexpr int w = 100;
  constexpr int h = 80;
  UseCameras({stillCamera(u"Cam A", w, h)});
  form.Button1.click();
  EXPECT_TRUE(image.VideoRunning());
  ASSERT_TRUE(WaitForBitmap([](TBitmap& bmp) { return bmp.Width() == w; }));
  ASSERT_FALSE(box.intersects(QRect(0, 0, w, h))) << "the message lies beyond the new picture";
  EXPECT_TRUE(processEventsUntil([&] { return labelBox(OnScreen(form), box).isEmpty(); }));
  // The still picture depends on the position only: old and new agree where both lie.
  EXPECT_EQ(foreignPixels(OnScreen(form), picture, QRect()), 0);
  EXPECT_TRUE(image.VideoRunning());
}

// The loss's notification shares the user-interface thread's queue with every posted message:
// a loss while that queue is full is shown, and stops the capture, once the queue has room.
TEST_F(LiveViewTest, ALossWhileTheMessageQueueIsFullIsShownOnceTheQueueDrains) {
  VirtualCameraConfig unplugged = unpluggedCamera(u"Cam A", 320, 240, 20);
  unplugged.framesPerSecond = 100;
  UseCameras({unplugged});
  TForm1& form = CreateAndActivate();
  TVideoImage& image = Peer::VideoImage(form);
  form.Button1.click();
  ASSERT_TRUE(image.VideoRunning());
  HWND filler = AllocateHWnd({});
  int queued = 0;
  while (PostMessage(filler, WM_USER, 0, 0))
    ++queued;
  ASSERT_GT(queued, 0);
  // The camera is lost after 20 frames at 100 a second, while this thread is away from its
  // queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_FALSE(PostMessage(filler, WM_USER, 0, 0)) << "the queue is still full";
  EXPECT_TRUE(processEventsUntil([&] { return Peer::CameraLost(form); }))
      << "\"Camera disconnected\" is shown";
  EXPECT_FALSE(image.VideoRunning());
  EXPECT_TRUE(form.BitBtn_Start.isEnabled());
  EXPECT_FALSE(form.BitBtn_Stop.isEnabled());
  DeallocateHWnd(filler);
}

TEST_F(LiveViewTest, OtherGraphEventsLeaveTheCaptureAlone) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  // A notification with no device-lost event behind it (another event, or a stale message).
  PostMessage(form.Handle(), WM_APP + 1, 0, 0);
  processEventsUntil([] { return false; }, 100);
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
  EXPECT_TRUE(form.BitBtn_Stop.isEnabled());
}

}  // namespace
}  // namespace form_test
