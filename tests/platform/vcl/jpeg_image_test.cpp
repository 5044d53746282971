// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TJPEGImage: pixels equal to libjpeg-turbo's own djpeg, drawing at a point, decoding
// straight into a bitmap, and refusal of bad or oversized data.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/memory_stream.h"
#include "tests/support/jpeg_fixture.h"

namespace {

// Generated pictures are compressed with the cjpeg command-line tool, decoded by TJPEGImage, and
// compared byte by byte with what djpeg makes of the same data, so both tools must be on the
// search path. Pictures travel to and from the tools as PPM files in a temporary directory.
// Decoding straight into a bitmap is checked against drawing the loaded picture, also when another
// bitmap shares the pixels. Failure tests cut or patch valid data and check that an exception is
// raised and that the image, or the target bitmap, is left in a defined state.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // top-down, red, green, blue
};

// Smooth gradients with some noise, so that every stage of the decoder has work to do.
RgbPicture testPicture(int width, int height) {
  // Rows are packed without padding, so pixel (x, y) starts at (y * width + x) * 3. Widening to
  // size_t first keeps the product out of int arithmetic.
  RgbPicture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A fixed seed makes the picture identical on each run, and unsigned overflow wraps by
      // definition. The noise comes from the upper bits because the low bits of such a generator
      // repeat after short periods.
      seed = seed * 1103515245 + 12345;
      const int noise = static_cast<int>((seed >> 16) % 32);
      std::uint8_t* px = &p.rgb[(std::size_t(y) * width + x) * 3];
      // The divisor is at least 1, so a picture one column wide does not divide by zero. At width
      // 48 the last column gives 47 * 255 / 47 = 255.
      px[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
      px[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
      px[2] = static_cast<std::uint8_t>(((x + y) * 4 + noise) & 0xFF);
    }
  }
  return p;
}

// A short write counts as failure, so a tool is not handed a cut file unnoticed.
bool writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unreadable file gives an empty array, which parsePpm turns into a 0 x 0 picture that fails
// the size checks of the caller.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The binary PPM layout equals that of RgbPicture::rgb, so the pixels follow the header unchanged.
QByteArray ppm(const RgbPicture& p) {
  QByteArray data = QByteArray("P6\n") + QByteArray::number(p.width) + " " +
                    QByteArray::number(p.height) + "\n255\n";
  data.append(reinterpret_cast<const char*>(p.rgb.data()), static_cast<qsizetype>(p.rgb.size()));
  return data;
}

RgbPicture parsePpm(const QByteArray& data) {
  // "P6\n<w> <h>\n255\n" as djpeg writes it.
  RgbPicture p;
  int maxval = 0, offset = 0;
  // %n stores the number of characters read and is not counted in the result, hence 3. For "P6\n48
  // 32\n255" the offset is 12. The format ends there because white space in it would also swallow
  // pixel bytes that happen to look like blanks.
  if (std::sscanf(data.constData(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &offset) != 3)
    return {};
  ++offset;  // the single white-space byte before the pixels
  // Takes whatever follows the header, without checking it against the size, so callers compare
  // rgb.size() before indexing.
  p.rgb.assign(data.begin() + offset, data.end());
  return p;
}

// Writing leaves the position at the end, so it is set back before loading. The stream dies on
// return while callers go on using the image, and exceptions from the load pass through to them.
void load(TJPEGImage& jpeg, const QByteArray& data) {
  TMemoryStream stream;
  stream.Write(data.constData(), static_cast<std::int32_t>(data.size()));
  stream.SetPosition(0);
  jpeg.LoadFromStream(&stream);
}

// A bitmap whose every byte, row padding included, differs from its neighbours': the picture
// shown before.
void fillPattern(TBitmap& bmp, int width, int height) {
  bmp.SetSize(width, height);
  auto* bits = static_cast<std::uint8_t*>(bmp.Bits());
  // Neighbouring bytes differ by 7, or by 8 where i / 251 steps up, so a stray write or a shifted
  // row shows in a byte comparison.
  for (std::size_t i = 0; i < bmp.BitsSize(); ++i)
    bits[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
}

// Returns a copy, row padding included, so a snapshot stays valid while the bitmap is changed
// afterwards.
std::vector<std::uint8_t> bytesOf(const TBitmap& bmp) {
  const auto* bits = static_cast<const std::uint8_t*>(bmp.Bits());
  return std::vector<std::uint8_t>(bits, bits + bmp.BitsSize());
}

// Offset of the first marker 0xFF `code`, or -1.
int findMarker(const QByteArray& data, std::uint8_t code) {
  // Stops one byte early because two bytes are compared. Data of fewer than two bytes gives -1.
  for (int i = 0; i + 1 < data.size(); ++i)
    if (static_cast<std::uint8_t>(data[i]) == 0xFF &&
        static_cast<std::uint8_t>(data[i + 1]) == code)
      return i;
  return -1;
}

// Needs data with a baseline frame header (0xFFC0), whose height and width are stored high byte
// first at offsets 5 and 7 from the marker. 16384 becomes 0x40, 0x00. The compressed data still
// belongs to the old size.
QByteArray withSize(QByteArray data, int width, int height) {
  const int sof = findMarker(data, 0xC0);
  data[sof + 5] = static_cast<char>(height >> 8);
  data[sof + 6] = static_cast<char>(height);
  data[sof + 7] = static_cast<char>(width >> 8);
  data[sof + 8] = static_cast<char>(width);
  return data;
}

class JpegTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Compresses a test picture with cjpeg and the given options.
  QByteArray cjpeg(int width, int height, const QStringList& options) {
    // The names are the same for each call, so the result is read into memory before a later call
    // overwrites the file.
    const QString in = dir_.filePath("in.ppm"), out = dir_.filePath("out.jpg");
    EXPECT_TRUE(writeFile(in, ppm(testPicture(width, height))));
    // A tool that cannot be started gives a negative result, so a missing cjpeg fails here too and
    // not as an odd decoding error later.
    EXPECT_EQ(QProcess::execute("cjpeg", options + QStringList{"-outfile", out, in}), 0);
    return readFile(out);
  }

  // djpeg's own decoding of `jpeg`, as RGB (grey pictures too).
  RgbPicture djpeg(const QByteArray& jpeg) {
    const QString in = dir_.filePath("ref.jpg"), out = dir_.filePath("ref.ppm");
    EXPECT_TRUE(writeFile(in, jpeg));
    // -rgb makes djpeg write three channels for grey pictures as well. Otherwise it would write
    // the one-channel P5 form, which parsePpm does not accept.
    EXPECT_EQ(QProcess::execute("djpeg", {"-rgb", "-ppm", "-outfile", out, in}), 0);
    return parsePpm(readFile(out));
  }

  // Several tests rely on this 48 x 32 size in their expectations.
  QByteArray baseline() { return cjpeg(48, 32, {"-quality", "85"}); }

  QTemporaryDir dir_;
};

// Equality is exact, with no tolerance, so upsampling and colour conversion must round just as in
// djpeg. The cases vary the chroma sampling, the coding mode and the size; 37 x 23 ends in partly
// filled blocks.
TEST_F(JpegTest, DecodesTheSamePixelsAsDjpeg) {
  struct Case {
    const char* name;
    int width, height;
    QStringList options;
  };
  const Case cases[] = {
      {"4:2:0", 64, 48, {"-quality", "85"}},
      {"4:2:2", 64, 48, {"-sample", "2x1"}},
      {"4:4:4", 64, 48, {"-sample", "1x1"}},
      {"odd size", 37, 23, {"-quality", "90"}},
      {"progressive", 64, 48, {"-progressive"}},
      {"grayscale", 40, 24, {"-grayscale"}},
      {"restart markers", 64, 48, {"-restart", "1"}},
      {"arithmetic coding", 64, 48, {"-arithmetic"}},
  };
  for (const Case& c : cases) {
    const QByteArray data = cjpeg(c.width, c.height, c.options);
    const RgbPicture reference = djpeg(data);
    ASSERT_EQ(reference.width, c.width) << c.name;
    // Must hold before the loop below, which indexes the reference for the full picture.
    ASSERT_EQ(reference.rgb.size(), std::size_t(c.width) * c.height * 3) << c.name;
    TJPEGImage jpeg;
    load(jpeg, data);
    ASSERT_EQ(jpeg.Width(), c.width) << c.name;
    ASSERT_EQ(jpeg.Height(), c.height) << c.name;
    TBitmap bmp;
    bmp.SetSize(c.width, c.height);
    bmp.Canvas()->Draw(0, 0, &jpeg);
    for (int y = 0; y < c.height; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(bmp.ScanLine(y));
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t* ref = &reference.rgb[(std::size_t(y) * c.width + x) * 3];
        // Bitmap rows store blue, green, red and the reference stores red, green, blue, so the
        // indices run in opposite order.
        ASSERT_EQ(row[3 * x + 2], ref[0]) << c.name << " red at " << x << "," << y;
        ASSERT_EQ(row[3 * x + 1], ref[1]) << c.name << " green at " << x << "," << y;
        ASSERT_EQ(row[3 * x], ref[2]) << c.name << " blue at " << x << "," << y;
      }
    }
  }
}

TEST_F(JpegTest, APictureOfTheBitmapsSizeLoadsIntoItAsDrawingItWould) {
  struct Case {
    const char* name;
    int width, height;
    QStringList options;
  };
  const Case cases[] = {
      {"4:2:0", 64, 48, {"-quality", "85"}},
      {"4:2:2", 64, 48, {"-sample", "2x1"}},
      {"odd size, padded rows", 37, 23, {"-quality", "90"}},
      {"progressive", 64, 48, {"-progressive"}},
      {"grayscale", 40, 24, {"-grayscale"}},
      {"restart markers", 64, 48, {"-restart", "1"}},
  };
  for (const Case& c : cases) {
    const QByteArray data = cjpeg(c.width, c.height, c.options);
    TJPEGImage drawn;
    load(drawn, data);
    TBitmap expected;
    // The same pattern goes into both bitmaps, so bytes that drawing leaves alone, such as row
    // padding, must also survive loading. At 37 columns a row has 111 bytes of pixels, which is
    // not a multiple of four.
    fillPattern(expected, c.width, c.height);
    expected.Canvas()->Draw(0, 0, &drawn);
    for (const bool shared : {false, true}) {
      TBitmap bmp, other;
      fillPattern(bmp, c.width, c.height);
      // Assign makes both bitmaps share their pixels. Loading must then separate them, or the new
      // picture would appear in `other` as well.
      if (shared) other.Assign(&bmp);
      const std::vector<std::uint8_t> before = bytesOf(bmp);
      TMemoryStream stream;
      stream.Write(data.constData(), static_cast<std::int32_t>(data.size()));
      stream.SetPosition(0);
      TJPEGImage jpeg;
      // True means the picture went into the bitmap. The image object then holds nothing, and the
      // stream has been read to its end.
      EXPECT_TRUE(jpeg.LoadFromStreamInto(&stream, &bmp)) << c.name;
      EXPECT_TRUE(jpeg.Empty()) << c.name;
      EXPECT_EQ(stream.Position(), stream.Size()) << c.name;
      EXPECT_EQ(bytesOf(bmp), bytesOf(expected)) << c.name << (shared ? ", shared" : "");
      if (shared) {
        EXPECT_EQ(bytesOf(other), before) << c.name;
      }
    }
  }
}

// A failed load must be invisible: the bytes stay the same, and a shared bitmap stays shared. The
// cut at 7/8 matters most, as much of the picture can be decoded before the data runs out, and
// none of it may show.
TEST_F(JpegTest, LoadingIntoABitmapLeavesItAsItWasWhenThePictureFailsOrHasAnotherSize) {
  const QByteArray good = cjpeg(64, 64, {"-quality", "90"});
  const QByteArray restarts = cjpeg(64, 64, {"-restart", "1"});
  struct Case {
    const char* name;
    QByteArray data;
    bool raises;  // otherwise a picture of another size, loaded into the image
  };
  const Case cases[] = {
      {"truncated halfway", good.left(good.size() / 2), true},
      {"truncated near the end", good.left(good.size() * 7 / 8), true},
      {"restart markers, truncated halfway", restarts.left(restarts.size() / 2), true},
      {"another size", cjpeg(48, 32, {"-quality", "90"}), false},
  };
  for (const Case& c : cases) {
    for (const bool shared : {false, true}) {
      TBitmap bmp, other;
      fillPattern(bmp, 64, 64);
      if (shared) other.Assign(&bmp);
      const std::vector<std::uint8_t> before = bytesOf(bmp);
      TMemoryStream stream;
      stream.Write(c.data.constData(), static_cast<std::int32_t>(c.data.size()));
      stream.SetPosition(0);
      TJPEGImage jpeg;
      if (c.raises) {
        EXPECT_THROW(jpeg.LoadFromStreamInto(&stream, &bmp), Exception) << c.name;
        EXPECT_TRUE(jpeg.Empty()) << c.name;
      } else {
        // A size mismatch is not an error. The call returns false and the picture is kept in the
        // image, from where it can be drawn.
        EXPECT_FALSE(jpeg.LoadFromStreamInto(&stream, &bmp)) << c.name;
        EXPECT_EQ(jpeg.Width(), 48) << c.name;
      }
      EXPECT_EQ(bytesOf(bmp), before) << c.name << (shared ? ", shared" : "");
      EXPECT_EQ(bmp.SharesPixels(), shared) << c.name;
    }
  }
}

TEST_F(JpegTest, DrawsAtItsOwnSizeClippedWithoutTouchingTheRest) {
  const QByteArray data = baseline();
  TJPEGImage jpeg;
  load(jpeg, data);
  // Serves as the reference for the clipped drawings; its own pixels are covered by the comparison
  // with djpeg.
  TBitmap full;
  full.SetSize(48, 32);
  full.Canvas()->Draw(0, 0, &jpeg);
  struct Case {
    int width, height, x, y;
  };
  // The cases are a target smaller than the picture, one larger on both sides, and one with the
  // origin cut off. In the last, target (0, 0) shows picture pixel (7, 9), and rows 23..29 stay
  // white because 32 - 9 = 23 rows are covered.
  for (const Case c : {Case{20, 10, 5, 3}, Case{60, 50, 0, 0}, Case{30, 30, -7, -9}}) {
    TBitmap bmp;
    bmp.SetSize(c.width, c.height);
    bmp.Canvas()->Draw(c.x, c.y, &jpeg);
    EXPECT_EQ(bmp.Width(), c.width);  // never resized
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int jx = x - c.x, jy = y - c.y;
        const bool covered = jx >= 0 && jy >= 0 && jx < 48 && jy < 32;
        ASSERT_EQ(bmp.Canvas()->Pixels(x, y), covered ? full.Canvas()->Pixels(jx, jy) : clWhite)
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

// The four leading bytes would make the data invalid if loading began at the start of the stream
// instead of its current position.
TEST_F(JpegTest, LoadsFromTheStreamPositionToItsEnd) {
  const QByteArray data = baseline();
  TMemoryStream stream;
  stream.Write("junk", 4);
  stream.Write(data.constData(), static_cast<std::int32_t>(data.size()));
  stream.SetPosition(4);
  TJPEGImage jpeg;
  jpeg.LoadFromStream(&stream);
  EXPECT_EQ(jpeg.Width(), 48);
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST_F(JpegTest, BadDataRaisesAndTheNextGoodPictureDecodes) {
  const QByteArray good = baseline();
  const int sos = findMarker(good, 0xDA);
  ASSERT_GT(sos, 0);
  // The two bytes after the marker hold the segment length, high byte first and counting
  // themselves, so the compressed data begins at sos + 2 + length. With three colour components
  // the length is 12 and the scan starts at sos + 14.
  const int scanStart =
      sos + 2 +
      ((static_cast<std::uint8_t>(good[sos + 2]) << 8) | static_cast<std::uint8_t>(good[sos + 3]));
  struct Case {
    const char* name;
    QByteArray data;
  };
  QByteArray precision = good;
  // Offset 4 from the frame marker is the sample precision, normally 8.
  precision[findMarker(good, 0xC0) + 4] = 12;
  QByteArray huffman = good;
  // The sixteen bytes from offset 5 count the codes of each length. At 255 each they claim 4080
  // codes, far more than a table can hold.
  for (int i = 0; i < 16; ++i)
    huffman[findMarker(good, 0xC4) + 5 + i] = static_cast<char>(0xFF);
  QByteArray earlyEnd = good;
  // 0xFF 0xD9 is the end-of-image marker, placed 40 bytes into the scan so that the data stops
  // early although bytes follow.
  earlyEnd[scanStart + 40] = static_cast<char>(0xFF);
  earlyEnd[scanStart + 41] = static_cast<char>(0xD9);
  const std::vector<std::uint8_t> cmykJpeg =
      compressJpeg(std::vector<std::uint8_t>(16 * 16 * 4, 100), 16, 16, JpegInput::kCmyk);
  const QByteArray cmyk(reinterpret_cast<const char*>(cmykJpeg.data()),
                        static_cast<qsizetype>(cmykJpeg.size()));
  const Case cases[] = {
      {"empty", QByteArray()},
      {"not a JPEG", QByteArray("GIF89a, or anything else")},
      {"start of image only", good.left(2)},
      {"truncated in the header", good.left(sos - 10)},
      {"truncated after the scan header", good.left(scanStart + 4)},
      {"truncated halfway", good.left(good.size() / 2)},
      {"end marker inside the scan", earlyEnd},
      {"12-bit precision", precision},
      {"broken Huffman table", huffman},
      {"CMYK", cmyk},
  };
  TJPEGImage jpeg;  // one object throughout, as the frame decoder uses it
  for (const Case& c : cases) {
    // Loading a good picture first means that an empty image afterwards was cleared by the failure
    // and had not simply been empty all along.
    load(jpeg, good);
    ASSERT_EQ(jpeg.Width(), 48);
    try {
      load(jpeg, c.data);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const Exception& e) {
      EXPECT_FALSE(std::string(e.what()).empty()) << c.name;
    }
    EXPECT_TRUE(jpeg.Empty()) << c.name;
    TBitmap bmp;
    bmp.SetSize(4, 4);
    bmp.Canvas()->Draw(0, 0, &jpeg);  // an empty image draws nothing
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), clWhite) << c.name;
  }
  // The last bad case must not leave the decoder unusable either.
  load(jpeg, good);
  EXPECT_EQ(jpeg.Width(), 48);
}

// The cases pin down two limits. A side may be at most 16384, so 16385 x 1 is refused despite its
// few pixels. The total may be at most 8192 * 8192 = 67108864, so 8193 x 8192 is refused though
// both sides are allowed.
TEST_F(JpegTest, PicturesBeyondTheLimitAreRefusedFromTheHeader) {
  const QByteArray small = cjpeg(16, 16, {"-sample", "1x1"});
  struct Case {
    int width, height;
    bool tooLarge;
  };
  // Pictures within the limit pass the size check and then fail on their missing data.
  const Case cases[] = {{65500, 65500, true}, {16385, 1, true},   {1, 16385, true},
                        {8193, 8192, true},   {16384, 16, false}, {8192, 8192, false}};
  TJPEGImage jpeg;
  for (const Case& c : cases) {
    std::string message;
    try {
      load(jpeg, withSize(small, c.width, c.height));
    } catch (const Exception& e) {
      message = e.what();
    }
    // The wording separates a refusal by size from the later failure on missing data, as both
    // raise an Exception.
    EXPECT_EQ(message.find("too large") != std::string::npos, c.tooLarge)
        << c.width << "x" << c.height << ": " << message;
    // An empty message would mean that no exception was raised, since the patched data can't
    // decode completely at any of these sizes.
    EXPECT_FALSE(message.empty()) << c.width << "x" << c.height;
    EXPECT_TRUE(jpeg.Empty());
  }
}

// The limit is inclusive: 48 * 32 = 1536 pixels pass at a limit of 1536 and are refused at 1535.
// The same object accepts the picture once the limit is raised.
TEST_F(JpegTest, PixelLimitCanBeLowered) {
  TJPEGImage jpeg;
  jpeg.SetPixelLimit(48 * 32 - 1);
  EXPECT_THROW(load(jpeg, baseline()), Exception);
  jpeg.SetPixelLimit(48 * 32);
  EXPECT_NO_THROW(load(jpeg, baseline()));
}

}  // namespace
