// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the canvas lock between threads, and of a paint box drawn on from a worker.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <atomic>
#include <thread>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/paint_box.h"
#include "tests/support/qt_wait.h"

namespace {

TEST(CanvasThreads, LockKeepsOtherThreadsOut) {
  TBitmap bmp;
  bmp.SetSize(4, 4);
  TCanvas* canvas = bmp.Canvas();
  std::atomic<bool> locked{false}, release{false};
  std::thread holder([&] {
    canvas->Lock();
    locked.store(true);
    while (!release.load())
      std::this_thread::yield();
    canvas->Unlock();
  });
  while (!locked.load())
    std::this_thread::yield();
  EXPECT_EQ(canvas->LockCount(), 1);
  EXPECT_FALSE(canvas->TryLock());
  release.store(true);
  holder.join();
  EXPECT_EQ(canvas->LockCount(), 0);
  EXPECT_TRUE(canvas->TryLock());
  canvas->Unlock();
}

TEST(CanvasThreads, DrawingUnderTheLockIsNotInterleaved) {
  // Two threads set the pen and draw, each inside Lock/Unlock. A pen change of one thread
  // between the other's SetColor and LineTo would put the wrong colour on a row.
  constexpr int kRows = 200;
  TBitmap bmp;
  bmp.SetSize(8, kRows);
  TCanvas* canvas = bmp.Canvas();
  int critical = 0;  // plain on purpose: the lock must order these writes
  auto draw = [&](TColor color, int firstRow) {
    for (int y = firstRow; y < kRows; y += 2) {
      canvas->Lock();
      canvas->Pen()->SetColor(color);
      std::this_thread::yield();
      canvas->MoveTo(0, y);
      canvas->LineTo(8, y);
      ++critical;
      canvas->Unlock();
    }
  };
  std::thread a(draw, clRed, 0), b(draw, clBlue, 1);
  a.join();
  b.join();
  EXPECT_EQ(critical, kRows);
  for (int y = 0; y < kRows; ++y)
    ASSERT_EQ(canvas->Pixels(7, y), y % 2 ? clBlue : clRed) << y;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  std::atomic<int> paints{0};
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) paints.fetch_add(1);
    return false;
  }
};

TEST(CanvasThreads, PaintBoxDrawnFromAWorkerRepaintsOnItsOwnThread) {
  TPaintBox box;
  box.resize(16, 16);
  PaintCounter counter;
  box.installEventFilter(&counter);
  box.show();
  processEventsUntil([&] { return counter.paints.load() > 0; });
  const int paintsBefore = counter.paints.load();
  TBitmap frame;
  frame.SetSize(16, 16);
  frame.Canvas()->Brush()->SetColor(clLime);
  frame.Canvas()->FillRect(Rect(0, 0, 16, 16));
  std::thread worker([&] {
    box.Canvas()->Lock();
    box.Canvas()->Draw(0, 0, &frame);
    box.Canvas()->Unlock();
  });
  worker.join();
  // The worker's drawing asked for a repaint, which the event loop of this thread delivers.
  EXPECT_TRUE(processEventsUntil([&] { return counter.paints.load() > paintsBefore; }));
  EXPECT_EQ(box.grab().toImage().pixel(15, 15), qRgb(0, 255, 0));
}

}  // namespace
