// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TBitmap: memory layout, sizing, Assign and the canvas's hold on the memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/vcl/bitmap.h"

namespace {

// Gives every pixel a colour from its position, so that misplaced pixels show.
void paintPattern(TBitmap& bmp) {
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* row = static_cast<std::uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      // The bytes of a pixel lie in the order blue, green, red, and the casts keep the low eight
      // bits. Pixel (2, 1) gets 15, 13 and 5.
      row[3 * x] = static_cast<std::uint8_t>(x * 7 + 1);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 11 + 2);
      row[3 * x + 2] = static_cast<std::uint8_t>(x + y * 3);
    }
  }
}

// The colour that paintPattern gives to (x, y), with the three formulas in reverse order because
// RGB takes red first: (2, 1) gives RGB(5, 13, 15). The two functions have to be changed together.
TColor patternColor(int x, int y) {
  return RGB(static_cast<std::uint8_t>(x + y * 3), static_cast<std::uint8_t>(y * 11 + 2),
             static_cast<std::uint8_t>(x * 7 + 1));
}

TEST(Bitmap, RowsArePaddedToFourBytes) {
  struct Case {
    int width;
    int stride;
  };
  // The stride is three bytes per pixel rounded up to a multiple of four: width 5 needs 15 bytes
  // and takes 16, width 639 needs 1917 and takes 1920, while 640 needs exactly 1920.
  for (const Case c : {Case{0, 0}, Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16},
                       Case{639, 1920}, Case{640, 1920}}) {
    TBitmap bmp;
    bmp.SetSize(c.width, 3);
    EXPECT_EQ(bmp.BytesPerScanLine(), c.stride) << "width " << c.width;
    EXPECT_EQ(bmp.BitsSize(), static_cast<std::size_t>(c.stride) * 3) << "width " << c.width;
  }
}

// Row r starts at (3 - r) * stride. With 5 pixels the stride is 16, so the top row begins at byte
// 48 and the bottom row at byte 0.
TEST(Bitmap, TopRowLiesLastInMemory) {
  TBitmap bmp;
  bmp.SetSize(5, 4);
  auto* bits = static_cast<std::uint8_t*>(bmp.Bits());
  const int stride = bmp.BytesPerScanLine();
  EXPECT_EQ(bmp.ScanLine(3), bits);  // the bottom row starts the memory
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(bmp.ScanLine(r), bits + (3 - r) * stride) << r;
}

TEST(Bitmap, ScanLineOutsideThePictureRaises) {
  TBitmap bmp;
  // A new bitmap has no rows, so even row 0 is outside; later the valid range is 0 to Height() -
  // 1.
  EXPECT_THROW(bmp.ScanLine(0), Exception);
  bmp.SetSize(4, 2);
  EXPECT_THROW(bmp.ScanLine(-1), Exception);
  EXPECT_THROW(bmp.ScanLine(2), Exception);
  EXPECT_NO_THROW(bmp.ScanLine(1));
}

TEST(Bitmap, BlockCopyFromTheLastScanLineFillsTheBottomRowFirst) {
  // A frame copied as one block into the memory: its first bytes become the bottom row.
  TBitmap bmp;
  bmp.SetSize(4, 3);  // 12 bytes per row, no padding
  std::vector<std::uint8_t> frame(4 * 3 * 3);
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>(i);
  std::memcpy(bmp.ScanLine(bmp.Height() - 1), frame.data(), frame.size());
  // The first three bytes of the block, 0, 1 and 2, are blue, green and red of the lower left
  // pixel. The top row starts after two rows of 12 bytes, which gives 24, 25 and 26 for pixel (0,
  // 0).
  EXPECT_EQ(bmp.Canvas()->Pixels(0, 2), RGB(2, 1, 0));
  EXPECT_EQ(bmp.Canvas()->Pixels(3, 2), RGB(11, 10, 9));
  EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), RGB(26, 25, 24));
}

TEST(Bitmap, ResizingKeepsTheTopLeftAndWhitensTheRest) {
  TBitmap bmp;
  bmp.SetSize(6, 5);
  paintPattern(bmp);
  // Wider and lower at once: columns 6 and 7 are new, rows 3 and 4 are dropped. Both the stride,
  // from 20 to 24, and the place of the top row, from byte 80 to byte 48, change, so a plain copy
  // of the old block would misplace the pixels.
  bmp.SetSize(8, 3);
  ASSERT_EQ(bmp.Width(), 8);
  ASSERT_EQ(bmp.Height(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(bmp.Canvas()->Pixels(x, y), x < 6 ? patternColor(x, y) : clWhite) << x << "," << y;
    }
  }
}

TEST(Bitmap, EachSizeSetterLeavesAValidBitmap) {
  TBitmap bmp;
  // A width without a height is remembered but needs no memory; setting the height later brings
  // the pixels, white at first.
  bmp.SetWidth(5);
  EXPECT_EQ(bmp.Width(), 5);
  EXPECT_EQ(bmp.Height(), 0);
  EXPECT_EQ(bmp.BitsSize(), 0u);
  EXPECT_TRUE(bmp.Empty());
  bmp.SetHeight(3);
  EXPECT_EQ(bmp.BitsSize(), 16u * 3);
  EXPECT_EQ(bmp.Canvas()->Pixels(4, 2), clWhite);
  bmp.SetWidth(0);
  EXPECT_TRUE(bmp.Empty());
  // Reading a pixel outside the picture gives -1 and does not raise, unlike ScanLine.
  EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), -1);
}

TEST(Bitmap, ImpossibleSizeRaisesAndChangesNothing) {
  TBitmap bmp;
  bmp.SetSize(3, 2);
  paintPattern(bmp);
  EXPECT_THROW(bmp.SetWidth(-1), Exception);
  // Here the number of bytes, 300000 * 100000, still fits 64 bits, so a limit on the size has to
  // refuse it and not a check for overflow.
  EXPECT_THROW(bmp.SetSize(100000, 100000), Exception);
  // Sides whose product of stride and height does not fit 64 bits (found by fuzzing).
  EXPECT_THROW(bmp.SetSize(0x7000'2C00, 0x7000'2C00), Exception);
  EXPECT_THROW(bmp.SetSize(INT32_MAX, INT32_MAX), Exception);
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.Height(), 2);
  EXPECT_EQ(bmp.Canvas()->Pixels(2, 1), patternColor(2, 1));
}

TEST(Bitmap, OnlyTwentyFourBitPixelsAreAccepted) {
  TBitmap bmp;
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
  EXPECT_NO_THROW(bmp.SetPixelFormat(pf24bit));
  // pfDevice is accepted but not stored: the format remains pf24bit.
  EXPECT_NO_THROW(bmp.SetPixelFormat(pfDevice));
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
  EXPECT_THROW(bmp.SetPixelFormat(pf32bit), Exception);
  EXPECT_THROW(bmp.SetPixelFormat(pf8bit), Exception);
}

TEST(Bitmap, AssignCopiesSizeAndPixelsIntoIndependentMemory) {
  TBitmap source;
  source.SetSize(7, 5);
  paintPattern(source);
  TBitmap copy;
  copy.SetSize(2, 2);
  copy.Assign(&source);
  ASSERT_EQ(copy.Width(), 7);
  ASSERT_EQ(copy.Height(), 5);
  EXPECT_EQ(copy.PixelFormat(), pf24bit);
  // Bits() on a bitmap that is not const gives it pixels of its own if it shares them, so the
  // addresses differ here even if Assign did no more than share.
  EXPECT_NE(copy.Bits(), source.Bits());
  EXPECT_EQ(std::memcmp(copy.Bits(), source.Bits(), source.BitsSize()), 0);
  source.Canvas()->SetPixel(0, 0, clRed);
  EXPECT_EQ(copy.Canvas()->Pixels(0, 0), patternColor(0, 0));
}

TEST(Bitmap, AssignOfTheSameSizeReusesTheMemory) {
  TBitmap source, copy;
  source.SetSize(16, 9);
  copy.SetSize(16, 9);
  void* before = copy.Bits();
  paintPattern(source);
  copy.Assign(&source);
  // Both addresses come from the writing form of Bits(), so this checks where the pixels lie once
  // they may be written, not whether Assign copied them at once.
  EXPECT_EQ(copy.Bits(), before);
  EXPECT_EQ(copy.Canvas()->Pixels(15, 8), patternColor(15, 8));
}

TEST(Bitmap, AssignOfNothingOrAnEmptyBitmapEmpties) {
  TBitmap bmp, empty;
  bmp.SetSize(4, 4);
  bmp.Assign(&empty);
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.Width(), 0);
  // Gives the bitmap pixels again, so that assigning nullptr has something to clear.
  bmp.SetSize(4, 4);
  bmp.Assign(nullptr);
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.Bits(), nullptr);
}

TEST(Bitmap, CanvasDrawsIntoTheMemoryOfTheCurrentSize) {
  TBitmap bmp;
  // The pointer is taken while the bitmap is still empty and is used after two size changes and an
  // Assign, so the canvas must find the current memory whenever it draws.
  TCanvas* canvas = bmp.Canvas();
  bmp.SetSize(4, 4);
  bmp.SetSize(300, 200);  // the first memory is gone now
  EXPECT_EQ(bmp.Canvas(), canvas);
  canvas->SetPixel(299, 199, clRed);
  // The last pixel of the row starts at byte 299 * 3, and its red byte is the third.
  EXPECT_EQ(static_cast<std::uint8_t*>(bmp.ScanLine(199))[299 * 3 + 2], 255);
  TBitmap other;
  other.SetSize(10, 10);
  bmp.Assign(&other);
  canvas->Brush()->SetColor(clBlue);
  canvas->FillRect(Rect(0, 0, 10, 10));
  // FillRect leaves out the right and bottom edges, so (9, 9) is the last pixel that the rectangle
  // covers.
  EXPECT_EQ(canvas->Pixels(9, 9), clBlue);
}

// The ways to write a bitmap's pixels, each given a bitmap whose pixels another one shares.
struct SharedWriteCase {
  const char* name;
  void (*write)(TBitmap& bmp);
  bool keepsTheRest;  // the pixels it does not write are the shared picture's
};

void writeScanLine(TBitmap& bmp) {
  // Row 4 is the bottom row of the five-row bitmap in the test below, so this is the same byte
  // that writeBits changes.
  static_cast<std::uint8_t*>(bmp.ScanLine(4))[0] = 0x5A;  // the lowest address
}
void writeBits(TBitmap& bmp) {
  static_cast<std::uint8_t*>(bmp.Bits())[0] = 0x5A;
}
void drawOnCanvas(TBitmap& bmp) {
  // All three channels have the same value, so the first byte of the memory becomes 0x5A as with
  // the other writers.
  bmp.Canvas()->SetPixel(0, 4, RGB(0x5A, 0x5A, 0x5A));
}
// A writer that writes every pixel, as a decoder does: the old pixels need no copy.
void overwriteAll(TBitmap& bmp) {
  // Has to come before the first ScanLine, which would otherwise copy the shared pixels to keep
  // them. From here on the old content cannot be relied on, so the loop must write all the pixels.
  bmp.PrepareOverwrite();
  for (int y = 0; y < bmp.Height(); ++y)
    std::memset(bmp.ScanLine(y), 0x5A, static_cast<std::size_t>(bmp.Width()) * 3);
}

// The same through fresh memory that the bitmap takes when the writer is done.
void overwriteFresh(TBitmap& bmp) {
  bmp.Overwrite([](const PixelSurface& rows) {
    for (int y = 0; y < rows.height; ++y)
      std::memset(rows.row(y), 0x5A, static_cast<std::size_t>(rows.width) * 3);
  });
}

// Has no members of its own; the base class supplies GetParam() for the TEST_P below.
class SharedWriteTest : public ::testing::TestWithParam<SharedWriteCase> {};

TEST_P(SharedWriteTest, AWriteToSharedPixelsNeverReachesTheOtherBitmap) {
  const SharedWriteCase& c = GetParam();
  TBitmap source;
  source.SetSize(7, 5);  // rows of 21 bytes padded to 24
  paintPattern(source);
  // std::as_const selects the const form of Bits(), which reads without separating shared pixels.
  // The plain form counts as a write and would end the sharing under test.
  const auto* bits = static_cast<const std::uint8_t*>(std::as_const(source).Bits());
  const std::vector<std::uint8_t> before(bits, bits + source.BitsSize());
  // Both bitmaps take their pixels from `source`, so three hold the same picture. Writing first
  // one and then the other shows that the order of the Assign calls does not matter.
  for (bool writeTheCopy : {true, false}) {
    SCOPED_TRACE(writeTheCopy ? "the copy written" : "the source written");
    TBitmap a, b;
    a.Assign(&source);
    b.Assign(&source);
    EXPECT_TRUE(b.SharesPixels());
    TBitmap& written = writeTheCopy ? a : b;
    TBitmap& other = writeTheCopy ? b : a;
    c.write(written);
    EXPECT_FALSE(written.SharesPixels());
    const auto* w = static_cast<const std::uint8_t*>(std::as_const(written).Bits());
    const auto* o = static_cast<const std::uint8_t*>(std::as_const(other).Bits());
    // The comparison covers the whole block with its padding, so a stray write behind the end of a
    // row is noticed too.
    EXPECT_EQ(std::memcmp(o, before.data(), before.size()), 0);
    EXPECT_EQ(w[0], 0x5A);
    for (int y = 0; y < 5; ++y) {
      // Rows lie bottom up: row 4 starts at byte 0 and row 0 at byte 96. In each, 21 bytes of
      // pixels are followed by 3 of padding.
      const std::size_t row = static_cast<std::size_t>(4 - y) * 24;
      // The padding stays as it was in every case; the pixels when the writer keeps them.
      EXPECT_EQ(std::memcmp(w + row + 21, before.data() + row + 21, 3), 0) << y;
      for (int x = 0; x < 7 && c.keepsTheRest; ++x) {
        // This is the pixel that the writers with keepsTheRest change, so it no longer has the
        // colour of the pattern.
        if (y == 4 && x == 0) continue;
        EXPECT_EQ(written.Canvas()->Pixels(x, y), patternColor(x, y)) << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, SharedWriteTest,
                         ::testing::Values(SharedWriteCase{"ScanLine", writeScanLine, true},
                                           SharedWriteCase{"Bits", writeBits, true},
                                           SharedWriteCase{"Canvas", drawOnCanvas, true},
                                           SharedWriteCase{"PrepareOverwrite", overwriteAll, false},
                                           SharedWriteCase{"Overwrite", overwriteFresh, false}),
                         [](const ::testing::TestParamInfo<SharedWriteCase>& info) {
                           // The name field becomes part of the test name, so it must be unique in
                           // the list and may hold only characters that Google Test accepts there.
                           return info.param.name;
                         });

TEST(Bitmap, OverwriteKeepsTheOldPixelsWhenTheWriterFailsPartWay) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "not shared");
    TBitmap bmp, other;
    bmp.SetSize(7, 5);  // padded rows
    paintPattern(bmp);
    if (shared) other.Assign(&bmp);
    const auto* bits = static_cast<const std::uint8_t*>(std::as_const(bmp).Bits());
    const std::vector<std::uint8_t> before(bits, bits + bmp.BitsSize());
    // The writer fills the top row and then fails. Had it been given the bitmap's current memory,
    // that row would show up in the comparison below.
    EXPECT_THROW(bmp.Overwrite([](const PixelSurface& rows) {
      std::memset(rows.row(0), 0x5A, static_cast<std::size_t>(rows.width) * 3);
      throw Exception("the decoder gave up");
    }),
                 Exception);
    // Read through the const form again; the plain Bits() would separate the pixels and make the
    // sharing check that follows fail in the shared case.
    const auto* after = static_cast<const std::uint8_t*>(std::as_const(bmp).Bits());
    EXPECT_EQ(std::vector<std::uint8_t>(after, after + bmp.BitsSize()), before);
    EXPECT_EQ(bmp.SharesPixels(), shared);
    // A writer that finishes replaces every pixel, also in memory no other bitmap holds.
    overwriteFresh(bmp);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        ASSERT_EQ(bmp.Canvas()->Pixels(x, y), RGB(0x5A, 0x5A, 0x5A)) << x << "," << y;
  }
}

}  // namespace
