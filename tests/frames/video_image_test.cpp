// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the video image object without a camera: hand-off, frame rate, skipping, ring
// slots, decoding, the mark, the event and the display canvas.
#include "frames/video_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/frames/video_image_test_peer.h"
#include "tests/support/qt_wait.h"

namespace {

using Peer = TVideoImageTestPeer;

// MAKEFOURCC puts the first character in the lowest byte. Code 0 in these tests means uncompressed
// RGB, three bytes a pixel.
constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kI420 = MAKEFOURCC('I', '4', '2', '0');
constexpr DWORD kYV12 = MAKEFOURCC('Y', 'V', '1', '2');
constexpr DWORD kMJPG = MAKEFOURCC('M', 'J', 'P', 'G');

// A video image object on a test clock whose idle time stamp matches the clock, so frames are
// copied unless a test moves one of them.
class VideoImageTest : public ::testing::Test {
 protected:
  // With the idle stamp equal to the clock the distance between them is 0, so no frame is dropped
  // for lateness. A test that moves the clock must move the stamp along with it.
  VideoImageTest() : clockScope_(&clock_) { Peer::SetIdleTick(image_, clock_.load()); }

  // Delivering only stores the frame and queues its message; the handler and the canvas see
  // nothing until the event loop runs, for example in Pump().
  void Deliver(std::vector<BYTE>& frame) { Peer::Deliver(image_, frame); }
  // Handles the frame messages that are queued.
  void Pump() { QCoreApplication::processEvents(); }

  // Returns blue, green and red of one pixel, counted from the top left. It steps three bytes a
  // pixel and checks no range, so it fits 24-bit bitmaps and coordinates inside them only.
  std::vector<BYTE> Bitmap24(TBitmap& bmp, int x, int y) {
    auto* p = static_cast<BYTE*>(bmp.ScanLine(y)) + 3 * x;
    return {p[0], p[1], p[2]};
  }

  // The order of these three members matters: the scope takes the clock's address, and the image
  // is built last and destroyed first, so the test clock is in place for its whole life. The start
  // value leaves room to go 1001 ms back without wrapping below zero.
  std::atomic<DWORD> clock_{500000};
  ScopedTimeSource clockScope_;
  TVideoImage image_;
};

TEST_F(VideoImageTest, NewObjectReportsNothingAndOperationsWithoutCaptureDoNothing) {
  EXPECT_EQ(image_.VideoWidth(), 0);
  EXPECT_EQ(image_.VideoHeight(), 0);
  EXPECT_EQ(image_.FramesPerSecond(), 0.0);
  EXPECT_EQ(image_.FramesSkipped(), 0);
  EXPECT_FALSE(image_.VideoRunning());
  EXPECT_FALSE(image_.IsPaused());
  EXPECT_FALSE(image_.OnNewVideoFrame());

  // The values start at 9, and autoMode at false, so that the checks below show each one was
  // written even though the call returns S_FALSE.
  std::int32_t mn = 9, mx = 9, step = 9, def = 9, actual = 9;
  bool autoMode = false;
  EXPECT_EQ(image_.GetVideoPropertySettings(VP_Brightness, mn, mx, step, def, actual, autoMode),
            S_FALSE);
  EXPECT_EQ(std::vector<int>({mn, mx, step, def, actual}), std::vector<int>({-1, -1, 0, 0, 0}));
  EXPECT_TRUE(autoMode);
  // Setting a property without a capture reports success, unlike reading one.
  EXPECT_EQ(image_.SetVideoPropertySettings(VP_Gain, 50, true), S_OK);
  EXPECT_EQ(image_.ShowVfWCaptureDlg(), S_FALSE);
  image_.ShowProperty();
  image_.ShowProperty_Stream();
  image_.VideoPause();
  image_.VideoResume();
  image_.SetResolutionByIndex(0);
  TStringList sizes;
  // The entry shows that the list is left alone, not cleared, when there is no capture to ask.
  sizes.Add(u"keep me");
  image_.GetListOfSupportedVideoSizes(&sizes);
  ASSERT_EQ(sizes.Count(), 1);
  EXPECT_EQ(sizes[0], u"keep me");
  image_.VideoStop();
  EXPECT_EQ(image_.FramesPerSecond(), 0.0);
  EXPECT_FALSE(image_.VideoRunning());
}

// A message the object has no use for must give the same result as a direct call of the default
// procedure.
TEST_F(VideoImageTest, OtherMessagesGetTheDefaultWindowProcedure) {
  HWND wnd = image_.MessageWindow();
  EXPECT_EQ(SendMessageW(wnd, WM_USER + 5, 7, 8), DefWindowProc(wnd, WM_USER + 5, 7, 8));
}

// Stands outside the fixture because the fixture sets the idle stamp itself. Here the stamp must
// stay 0 until the event loop first runs out of work, and then take the clock's value.
TEST(VideoImageIdleTest, IdleTickIsZeroUntilTheFirstIdleMoment) {
  std::atomic<DWORD> clock{77777};
  ScopedTimeSource scope(&clock);
  TVideoImage image;
  EXPECT_EQ(Peer::IdleTick(image), 0u);
  ASSERT_TRUE(processEventsUntil([&] { return Peer::IdleTick(image) == 77777u; }));
}

// The rate is taken at every 30th frame from the time since the mark before, so the first value
// needs two marks. 30 frames in 1000 ms give 30.0, and 30 frames in 1200 ms give 25.0.
TEST_F(VideoImageTest, FrameRateAppearsAtTheSixtiethFrame) {
  struct Case {
    DWORD elapsed;
    double fps;
  };
  for (Case c : {Case{1000, 30.0}, Case{1200, 25.0}}) {
    TVideoImage image;
    std::vector<BYTE> frame(16);
    DWORD start = 1000;
    for (int n = 1; n <= 60; ++n) {
      // Frames 1..30 at `start`, the 31st to 59th in between, the 60th `elapsed` later.
      clock_ = n <= 30 ? start : n < 60 ? start + c.elapsed / 2 : start + c.elapsed;
      // Without this the clock would run away from the idle stamp and frames could be dropped as
      // late.
      Peer::SetIdleTick(image, clock_);
      Peer::Deliver(image, frame);
      if (n < 60) {
        ASSERT_EQ(image.FramesPerSecond(), 0.0) << "frame " << n;
      }
    }
    EXPECT_DOUBLE_EQ(image.FramesPerSecond(), c.fps) << "elapsed " << c.elapsed;
  }
}

// A mark at the same millisecond as the last one gives no time to divide by, so the rate found
// before must stay.
TEST_F(VideoImageTest, ZeroMillisecondsBetweenMarksKeepsTheRate) {
  std::vector<BYTE> frame(16);
  for (int n = 1; n <= 60; ++n) {
    // The mark at frame 30 falls on 1000 and the one at frame 60 on 2000, which makes 30.0. The
    // clock then stands still up to frame 90.
    clock_ = n < 60 ? 1000 : 2000;
    Peer::SetIdleTick(image_, clock_);
    Deliver(frame);
  }
  ASSERT_DOUBLE_EQ(image_.FramesPerSecond(), 30.0);
  for (int n = 61; n <= 90; ++n)
    Deliver(frame);  // the 90th mark comes 0 ms after the 60th
  EXPECT_DOUBLE_EQ(image_.FramesPerSecond(), 30.0);
}

// The limit holds in both directions: a distance of exactly 1000 ms is still accepted and 1001 ms
// is not, whether the idle stamp lies before or after the clock.
TEST_F(VideoImageTest, FramesAreDroppedWhenTheLastIdleMomentIsMoreThanASecondAway) {
  struct Case {
    std::int64_t idleOffset;  // idle time stamp minus now
    bool dropped;
  };
  for (Case c : {Case{-1000, false}, Case{-1001, true}, Case{1000, false}, Case{1001, true}}) {
    TVideoImage image;
    Peer::SetIdleTick(image, static_cast<DWORD>(clock_ + c.idleOffset));
    std::vector<BYTE> frame(16, 1);
    Peer::Deliver(image, frame);
    EXPECT_EQ(image.FramesSkipped(), c.dropped ? 1 : 0) << c.idleOffset;
    // The newest slot starts at 0 and the first stored frame goes to slot 1, so 0 here means that
    // nothing was stored.
    EXPECT_EQ(Peer::NewestSlot(image), c.dropped ? 0 : 1) << c.idleOffset;
  }
}

// There are three slots and writing starts at slot 1, so four frames go to 1, 2, 0 and 1 again.
TEST_F(VideoImageTest, FramesGoRoundTheRingReusingBuffersUntilTheSizeChanges) {
  std::vector<BYTE> frame(460800, 7);
  std::vector<int> order;
  const BYTE* firstBuffers[3] = {};
  for (int n = 0; n < 4; ++n) {
    Deliver(frame);
    int slot = Peer::NewestSlot(image_);
    order.push_back(slot);
    // The first three frames touch each slot once, so this records every slot's buffer before the
    // fourth frame comes back to slot 1.
    if (n < 3) firstBuffers[slot] = Peer::Slot(image_, slot);
  }
  EXPECT_EQ(order, std::vector<int>({1, 2, 0, 1}));
  EXPECT_EQ(Peer::Slot(image_, 1), firstBuffers[1]);  // reused, not reallocated
  std::vector<BYTE> other(1000, 9);
  Deliver(other);  // goes to slot 2 and replaces only its buffer
  EXPECT_EQ(Peer::NewestSlot(image_), 2);
  EXPECT_EQ(Peer::SlotSize(image_, 2), 1000);
  EXPECT_EQ(Peer::SlotSize(image_, 0), 460800);
  EXPECT_EQ(Peer::SlotSize(image_, 1), 460800);
  EXPECT_EQ(Peer::Slot(image_, 0), firstBuffers[0]);
  Pump();
}

TEST_F(VideoImageTest, UncompressedFrameIsCopiedWithItsFirstRowAtTheBottom) {
  // 3 pixels wide: 9 bytes a row in the frame, 12 in the bitmap (padded).
  for (int w : {4, 3}) {
    Peer::SetStream(image_, w, 2, 0);
    std::vector<BYTE> frame(w * 2 * 3);
    // The bytes count up from 1 and none repeats, so a pixel taken from a wrong place or row
    // shows.
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<BYTE>(i + 1);
    Deliver(frame);
    TBitmap out;
    image_.GetBitmap(&out);
    ASSERT_EQ(out.Width(), w);
    for (int x = 0; x < w; ++x) {
      // The frame's first row must appear at y = 1, the bottom. With w = 3 and x = 1 these are
      // frame bytes 3 to 5, which hold 4, 5, 6.
      EXPECT_EQ(Bitmap24(out, x, 1), std::vector<BYTE>(&frame[3 * x], &frame[3 * x + 3]));
      // The second row begins w pixels into the frame without padding: with w = 3 it starts at
      // byte 9, though a bitmap row takes 12 bytes.
      EXPECT_EQ(Bitmap24(out, x, 0),
                std::vector<BYTE>(&frame[3 * (w + x)], &frame[3 * (w + x) + 3]));
    }
    Pump();
  }
}

TEST_F(VideoImageTest, YuvFramesDecodeToTheirColours) {
  struct Case {
    BYTE y, u, v;
    std::vector<BYTE> bgr;
  };
  // Luma 16 is black and 235 is white. The third case is red and has unequal chroma, so swapped U
  // and V would show. The last two lie outside the normal range, and channels that would fall
  // below 0 or above 255 must be clamped, as blue and red are for 0, 0, 0.
  const std::vector<Case> cases = {{16, 128, 128, {0, 0, 0}},
                                   {235, 128, 128, {255, 255, 255}},
                                   {81, 90, 240, {0, 0, 254}},
                                   {0, 0, 0, {0, 135, 0}},
                                   {255, 255, 255, {255, 125, 255}}};
  for (const Case& c : cases) {
    for (DWORD code : {kI420, kYV12, kYUY2}) {
      Peer::SetStream(image_, 4, 2, code);
      std::vector<BYTE> frame;
      if (code == kYUY2) {
        // Each group of four bytes, Y U Y V, covers two pixels, so four groups fill the 4 x 2
        // picture with 16 bytes.
        for (int i = 0; i < 4; ++i)
          frame.insert(frame.end(), {c.y, c.u, c.y, c.v});
      } else {
        // Eight luma bytes come first, then two planes of 2 x 1 chroma bytes, 12 in all. I420 has
        // U before V, YV12 has V before U.
        frame.assign(8, c.y);
        frame.insert(frame.end(), 2, code == kYV12 ? c.v : c.u);
        frame.insert(frame.end(), 2, code == kYV12 ? c.u : c.v);
      }
      Deliver(frame);
      TBitmap out;
      image_.GetBitmap(&out);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(Bitmap24(out, x, y), c.bgr) << int(c.y) << " code " << code;
      }
      Pump();
    }
  }
}

// Draws the mark on a copy of `before` the way the decoder must, for comparison.
std::unique_ptr<TBitmap> expectedMark(const TBitmap& before, const String& secondLine) {
  // Works on a copy, so `before` can still be compared afterwards. The second line sits one text
  // height below the first.
  auto expected = std::make_unique<TBitmap>();
  expected->Assign(&before);
  TCanvas* canvas = expected->Canvas();
  canvas->TextOut(0, 0, u"Unknown compression");
  canvas->TextOut(0, canvas->TextHeight(u"X"), secondLine);
  return expected;
}

// The sizes are compared first so that memcmp reads the same length from both. Padding bytes at
// the row ends count too.
bool samePixels(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.BitsSize() == b.BitsSize() &&
         std::memcmp(a.Bits(), b.Bits(), a.BitsSize()) == 0;
}

TEST_F(VideoImageTest, UndecodableFramesAreMarkedWithTheirSizeAndCode) {
  struct Case {
    DWORD code;
    int w, h;
    std::size_t size;
    const char16_t* line;
  };
  // The first two sizes miss the right one by a single byte: 320 x 240 YUY2 needs 153600 and RGB
  // needs 230400. A near match must be marked, not decoded.
  const std::vector<Case> cases = {
      {kYUY2, 320, 240, 153599, u"DataSize: 153599  FourCC: YUY2"},
      {0, 320, 240, 320 * 240 * 3 + 1, u"DataSize: 230401  FourCC: RGB"},
      {MAKEFOURCC('R', 'G', 'B', '3'), 320, 240, 1000, u"DataSize: 1000  FourCC: RGB3"},
      {kMJPG, 320, 240, 5000, u"DataSize: 5000  FourCC: MJPG"},  // not JPEG data at all
      // 65536 x 65537 x 3 / 2 wraps to 98304 in 32 bits: the size must not match.
      {kI420, 65536, 65537, 98304, u"DataSize: 98304  FourCC: I420"},
  };
  for (const Case& c : cases) {
    TVideoImage image;
    Peer::SetIdleTick(image, clock_);
    // The height is widened before multiplying, since 65536 x 65537 does not fit in 32 bits. That
    // case is set up as an 8 x 8 stream and only then gets its huge numbers, so no picture of over
    // 12 GB is needed.
    if (c.w * std::int64_t{c.h} < 10'000'000) {
      Peer::SetStream(image, c.w, c.h, c.code);
    } else {
      Peer::SetStream(image, 8, 8, c.code);
      Peer::SetStreamFields(image, c.w, c.h, c.code);
    }
    std::vector<BYTE> frame(c.size, 0x5A);
    Peer::Deliver(image, frame);
    // This copy must be taken before GetBitmap, which draws the mark into the object's bitmap.
    TBitmap before;
    before.Assign(&Peer::Bitmap(image));
    TBitmap out;
    image.GetBitmap(&out);
    // A marked frame counts as unpacked, although its data was not decoded.
    EXPECT_TRUE(image.ImageUnpacked());
    EXPECT_TRUE(samePixels(out, *expectedMark(before, c.line))) << toUtf8(c.line);
    // Guards against both sides being equal only because no text was drawn at all.
    EXPECT_FALSE(samePixels(out, before)) << toUtf8(c.line);
  }
}

// A frame captured in another format than the current one (queued before a switch, or left in
// its slot by an earlier capture) is dropped, never decoded under the current format, even
// when its byte size happens to match; a frame of the current format, or one whose source did
// not say its format, is decoded or marked as before.
TEST_F(VideoImageTest, FramesOfAnotherFormatAreDroppedCountedOnceAndNeverDecoded) {
  // `code`, `w` and `h` are the current stream; `stale` and `staleSize` describe the frame left
  // over from another one.
  struct Case {
    const char* what;
    DWORD code;
    int w, h;
    SampleFormatTag stale;
    std::size_t staleSize;
  };
  // In the first case both sizes are 1382400 bytes: 960 x 720 x 2 and 1280 x 720 x 3 / 2. Only the
  // tag can tell such a frame apart.
  const std::vector<Case> cases = {
      {"equal byte size", kYUY2, 960, 720, {1280, 720, kI420}, 1280 * 720 * 3 / 2},
      {"other size", kI420, 320, 240, {640, 480, kYUY2}, 640 * 480 * 2},
      {"other code, same size", kYUY2, 320, 240, {320, 240, 0}, 320 * 240 * 3},
  };
  for (const Case& c : cases) {
    TVideoImage image;
    Peer::SetIdleTick(image, clock_);
    Peer::SetStream(image, c.w, c.h, c.code);
    const SampleFormatTag current{c.w, c.h, c.code};
    // YUY2 takes two bytes a pixel; the only other current code in the cases, I420, takes one and
    // a half.
    const std::size_t size =
        c.code == kYUY2 ? std::size_t(c.w) * c.h * 2 : std::size_t(c.w) * c.h * 3 / 2;
    std::vector<BYTE> good(size, 0x80);
    Peer::DeliverTagged(image, good, current);
    // The picture of the good frame is the reference for both later checks: a dropped frame must
    // leave it as it is, a marked one must change it.
    TBitmap before;
    image.GetBitmap(&before);
    EXPECT_TRUE(image.FrameDecoded()) << c.what;

    std::vector<BYTE> stale(c.staleSize, 0x10);
    Peer::DeliverTagged(image, stale, c.stale);
    TBitmap out;
    image.GetBitmap(&out);
    EXPECT_FALSE(image.FrameDecoded()) << c.what;
    EXPECT_TRUE(samePixels(out, before)) << c.what << ": the bitmap must stay as it was";
    EXPECT_EQ(image.FramesSkipped(), 1) << c.what;
    // Asking again for the same dropped frame must not raise the count a second time.
    image.GetBitmap(&out);
    EXPECT_EQ(image.FramesSkipped(), 1) << c.what << ": counted once";

    // Untagged frames keep the old rules: the right size decodes, another size is marked.
    Peer::Deliver(image, good);
    image.GetBitmap(&out);
    EXPECT_TRUE(image.FrameDecoded()) << c.what;
    std::vector<BYTE> wrong(size - 2, 0x80);
    Peer::Deliver(image, wrong);
    image.GetBitmap(&out);
    EXPECT_FALSE(image.FrameDecoded()) << c.what;
    EXPECT_FALSE(samePixels(out, before)) << c.what << ": the mark";
  }
}

// Decoding waits until a picture is asked for, and the result is kept: the second GetBitmap for
// one frame must not decode again.
TEST_F(VideoImageTest, GetBitmapDecodesOncePerFrameAndNothingBeforeTheFirstFrame) {
  TBitmap out;
  image_.GetBitmap(&out);  // no frame yet: the empty bitmap, still not unpacked
  EXPECT_EQ(out.Width(), 0);
  EXPECT_FALSE(image_.ImageUnpacked());
  EXPECT_EQ(image_.DecodeCount(), 0u);

  Peer::SetStream(image_, 4, 2, 0);
  std::vector<BYTE> frame(24, 3);
  Deliver(frame);
  image_.GetBitmap(&out);
  image_.GetBitmap(&out);
  EXPECT_EQ(image_.DecodeCount(), 1u);
  Pump();
}

TEST_F(VideoImageTest, WithoutCanvasOrHandlerFramesAreHandledButNotDecoded) {
  Peer::SetStream(image_, 4, 2, 0);
  std::vector<BYTE> frame(24, 3);
  // Five frames go round three slots before the messages are handled, so some are overwritten
  // unread. That does not count as skipping.
  for (int i = 0; i < 5; ++i)
    Deliver(frame);
  Pump();
  EXPECT_EQ(image_.DecodeCount(), 0u);
  EXPECT_EQ(image_.FramesSkipped(), 0);
}

// A message carries no frame of its own; the newest one is looked up when the message is handled.
// Three deliveries therefore give three events, but the second frame is never seen.
TEST_F(VideoImageTest, EventGetsTheNewestRawFrameAndItsSize) {
  Peer::SetStream(image_, 4, 2, 0);
  std::vector<std::vector<BYTE>> seen;
  std::vector<std::pair<int, int>> sizes;
  image_.SetOnNewVideoFrame([&](TObject* sender, std::int32_t w, std::int32_t h, void* data) {
    EXPECT_EQ(sender, &image_);
    sizes.emplace_back(w, h);
    auto* p = static_cast<BYTE*>(data);
    // The bytes are copied at once because later frames reuse the slots. 24 is the whole frame, 4
    // x 2 x 3.
    seen.emplace_back(p, p + 24);
  });
  std::vector<BYTE> a(24, 1), b(24, 2);
  Deliver(a);
  Pump();
  Deliver(a);
  Deliver(b);  // both messages are handled after b arrived: both show b
  Pump();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], a);
  EXPECT_EQ(seen[1], b);
  EXPECT_EQ(seen[2], b);
  EXPECT_EQ(sizes[0], std::make_pair(4, 2));
}

// The slot in the handler's hands is left out of the ring while the handler runs. The six frames
// delivered inside it would otherwise reach that slot twice.
TEST_F(VideoImageTest, SlotHandedToTheHandlerIsNeverOverwrittenWhileItRuns) {
  Peer::SetStream(image_, 4, 2, 0);
  std::vector<BYTE> first(24, 1);
  std::vector<BYTE> seenAfter;
  bool once = false;
  image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void* data) {
    // The deliveries below queue further messages; without this guard each of them would deliver
    // six more.
    if (once) return;
    once = true;
    // Frames keep coming while the handler runs; one of them would reach this slot.
    for (BYTE n = 2; n < 8; ++n) {
      std::vector<BYTE> next(24, n);
      Deliver(next);
    }
    // Read only after the deliveries, so an overwritten slot would show a value from 2 to 7
    // instead of 1.
    auto* p = static_cast<BYTE*>(data);
    seenAfter.assign(p, p + 24);
  });
  Deliver(first);
  ASSERT_TRUE(processEventsUntil([&] { return once; }));
  EXPECT_EQ(seenAfter, first);
  // Messages still queued are handled here, while the locals that the handler refers to exist.
  Pump();
}

TEST_F(VideoImageTest, HandlerErrorIsShownOnceAndTheNextFrameIsHandled) {
  std::vector<String> shown;
  // Takes the place of the message box, so the test does not wait for a user, and records each
  // text.
  ScopedMessageBoxPresenter presenter([&](const String& text, const String&, UINT) {
    shown.push_back(text);
    return IDOK;
  });
  int calls = 0;
  image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    if (++calls == 1) throw Exception(std::string("handler failed"));
  });
  std::vector<BYTE> frame(16, 1);
  Deliver(frame);
  ASSERT_TRUE(processEventsUntil([&] { return calls == 1; }));
  Deliver(frame);
  // The second call shows that the exception did not leave the object believing it was still
  // inside the handler, which would make it skip this frame.
  ASSERT_TRUE(processEventsUntil([&] { return calls == 2; }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], u"handler failed");
}

TEST_F(VideoImageTest, FrameMessageDuringANestedLoopIsSkipped) {
  int calls = 0;
  image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    // Should the nested message get through after all, this stops the recursion and the count of 2
    // fails the test.
    if (++calls > 1) return;
    std::vector<BYTE> frame(16, 2);
    Deliver(frame);
    QCoreApplication::processEvents();  // a nested loop dispatches the next frame message
  });
  std::vector<BYTE> frame(16, 1);
  Deliver(frame);
  ASSERT_TRUE(processEventsUntil([&] { return calls >= 1; }));
  Pump();
  EXPECT_EQ(calls, 1);
  // The frame that arrived during the handler is counted as skipped and is not handled later, even
  // though the loop runs again.
  EXPECT_EQ(image_.FramesSkipped(), 1);
}

TEST_F(VideoImageTest, DisplayCanvasIsPaintedUnlessItIsLocked) {
  Peer::SetStream(image_, 4, 2, 0);
  TBitmap screen;
  // 24 bits suit Bitmap24, and 8 x 4 is larger than the 4 x 2 frame, so there are pixels the
  // painting must not touch.
  screen.SetPixelFormat(pf24bit);
  screen.SetWidth(8);
  screen.SetHeight(4);
  image_.SetDisplayCanvas(screen.Canvas());
  int events = 0;
  image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++events; });

  std::vector<BYTE> frame(24, 0x40);
  // The lock is held while the message is handled: the painting is left out, but the event must
  // still come.
  screen.Canvas()->Lock();
  Deliver(frame);
  Pump();
  screen.Canvas()->Unlock();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(Bitmap24(screen, 0, 0), std::vector<BYTE>(3, 255));  // not drawn: still white

  Deliver(frame);
  Pump();
  EXPECT_EQ(events, 2);
  // All bytes of the frame are equal, so row order and channel order play no part in this check.
  EXPECT_EQ(Bitmap24(screen, 0, 0), std::vector<BYTE>(3, 0x40));
  EXPECT_EQ(Bitmap24(screen, 5, 0), std::vector<BYTE>(3, 255));  // beyond the frame
  // The canvas belongs to `screen`, which is destroyed before the fixture's image object, so the
  // pointer must be withdrawn first.
  image_.SetDisplayCanvas(nullptr);
}

}  // namespace
