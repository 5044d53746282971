// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of tarnelo-grab, the real program on the virtual camera: the listings with the frame
// rates, every FourCC's picture against the camera's own, frames that cannot be decoded skipped,
// per-frame names, PNG and JPEG files, the cross-hair and the mirror, and every exit status with
// its message, leaving no file behind on a failure; recordings read back with FFmpeg; the help
// and the man page against the options and exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/dshow/virtual_camera/test_picture.h"
#include "tests/record/movie_file.h"
#include "tests/tools/grab_run.h"

namespace {

// Runs the grabber with `args`; `cameras` is TARNELO_VIRTUAL_CAMERA ("" for none).
GrabRun grab(const QStringList& args, const QString& cameras = QStringLiteral("1"),
             const QString& workDir = QString(), const QStringList& extraEnv = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the grabber chooses offscreen itself
  env.remove(QStringLiteral("DISPLAY"));
  env.insert(QStringLiteral("TARNELO_VIRTUAL_CAMERA"), cameras);
  for (const QString& setting : extraEnv)
    env.insert(setting.section('=', 0, 0), setting.section('=', 1));
  return runGrab(args, env, workDir);
}

// A picture read back top-down as R, G, B.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
};

// A 24-bit bitmap file, checked field by field.
std::optional<Picture> readBmp(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray b = file.readAll();
  if (b.size() < 54 || !b.startsWith("BM")) return std::nullopt;
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::uint16_t bits = 0;
  std::memcpy(&w, b.constData() + 18, 4);
  std::memcpy(&h, b.constData() + 22, 4);
  std::memcpy(&bits, b.constData() + 28, 2);
  const int stride = (w * 3 + 3) / 4 * 4;
  if (bits != 24 || w <= 0 || h <= 0 || b.size() != 54 + stride * h) return std::nullopt;
  Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char* px = b.constData() + 54 + (h - 1 - y) * stride + 3 * x;  // bottom-up, BGR
      std::uint8_t* q = &p.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      q[0] = static_cast<std::uint8_t>(px[2]);
      q[1] = static_cast<std::uint8_t>(px[1]);
      q[2] = static_cast<std::uint8_t>(px[0]);
    }
  return p;
}

std::optional<Picture> readImage(const QString& path) {
  QImage image;
  if (!image.load(path)) return std::nullopt;
  image = image.convertToFormat(QImage::Format_RGB888);
  Picture p{image.width(), image.height(), {}};
  for (int y = 0; y < image.height(); ++y)
    p.rgb.insert(p.rgb.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 3);
  return p;
}

// Pixels farther than `tolerance` from the camera's frame (whose number the picture's counter
// rows give); with `jpegEdges`, only pixels at least 8 pixels from any edge of the camera's
// picture count, since Motion-JPEG's blocks and chroma upsampling blur the edges between bars.
// nullopt: no counter read.
std::optional<int> pixelsOffThePicture(const Picture& p, int tolerance, bool jpegEdges) {
  const auto frame = readRgbFrameCounter(p.width, p.height, p.rgb.data());
  if (!frame) return std::nullopt;
  constexpr int kMargin = 8;  // no region of the picture is narrower
  const auto nearAnEdge = [&](int x, int y) {
    const Rgb here = testPicturePixel(p.width, p.height, *frame, x, y);
    for (int dy = -kMargin; dy <= kMargin; dy += kMargin)
      for (int dx = -kMargin; dx <= kMargin; dx += kMargin) {
        const int nx = std::clamp(x + dx, 0, p.width - 1);
        const int ny = std::clamp(y + dy, 0, p.height - 1);
        if (!(testPicturePixel(p.width, p.height, *frame, nx, ny) == here)) return true;
      }
    return false;
  };
  int off = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (jpegEdges && nearAnEdge(x, y)) continue;
      const Rgb want = testPicturePixel(p.width, p.height, *frame, x, y);
      const Rgb got = p.at(x, y);
      if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
          std::abs(got.b - want.b) > tolerance)
        ++off;
    }
  return off;
}

class GrabTest : public ::testing::Test {
 protected:
  QString file(const QString& name) const { return dir_.filePath(name); }
  QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
  QTemporaryDir dir_;
};

TEST_F(GrabTest, ListNamesEveryCameraInOrderAndSaysWhenThereIsNone) {
  GrabRun two = grab({QStringLiteral("--list")}, QStringLiteral("2"));
  EXPECT_EQ(two.status, 0) << two.err.toStdString();
  EXPECT_EQ(two.out, QStringLiteral("#1\tTarnelo Virtual Camera\n#2\tTarnelo Virtual Camera 2\n"));

  GrabRun none = grab({QStringLiteral("--list")}, QString());
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, QString());
  EXPECT_TRUE(none.err.contains(QStringLiteral("no camera found"))) << none.err.toStdString();
}

TEST_F(GrabTest, FormatsListsEveryCodeAtEverySizeWithTheIndexTheGrabberTakesAndItsRates) {
  GrabRun run =
      grab({QStringLiteral("--formats"), QStringLiteral("--device"), QStringLiteral("#2")},
           QStringLiteral("2"));
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  const QStringList codes = {"YUY2", "MJPG", "RGB24", "I420", "IYUV", "YV12", "YUNV", "YUYV"};
  const QStringList sizes = {"640x480", "320x240", "1280x720", "1920x1080", "3840x2160"};
  ASSERT_EQ(lines.size(), codes.size() * sizes.size());
  QStringList seen;
  for (int i = 0; i < lines.size(); ++i) {
    const QStringList fields = lines[i].split('\t');
    ASSERT_EQ(fields.size(), 4) << lines[i].toStdString();
    EXPECT_EQ(fields[0], QString::number(i));
    EXPECT_TRUE(codes.contains(fields[1])) << lines[i].toStdString();
    EXPECT_TRUE(sizes.contains(fields[2])) << lines[i].toStdString();
    // The virtual camera sends 30 frames per second and takes slower rates down to 1.
    EXPECT_EQ(fields[3], QStringLiteral("30, 1 fps")) << lines[i].toStdString();
    seen << fields[1] + ' ' + fields[2];
  }
  seen.removeDuplicates();
  EXPECT_EQ(seen.size(), lines.size());
}

TEST_F(GrabTest, EachFourCCAt320x240GivesABitmapOfTheCamerasPicture) {
  for (const char* code : {"YUY2", "MJPG", "RGB24", "I420", "IYUV", "YV12", "YUNV", "YUYV"}) {
    SCOPED_TRACE(code);
    const QString out = file(QStringLiteral("%1.bmp").arg(QLatin1String(code)));
    GrabRun run = grab({QStringLiteral("--format"), QLatin1String(code), QStringLiteral("--size"),
                        QStringLiteral("320x240"), QStringLiteral("--output"), out,
                        QStringLiteral("--verbose")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("format: %1").arg(QLatin1String(code))))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("size: 320x240"))) << run.err.toStdString();
    std::optional<Picture> picture = readBmp(out);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 240);
    const bool jpeg = std::string(code) == "MJPG";
    // Motion-JPEG: quantisation noise in areas of one colour; a wrong picture is far off.
    EXPECT_EQ(pixelsOffThePicture(*picture, jpeg ? 32 : 4, jpeg), 0);
  }
}

// The virtual camera cuts the first Motion-JPEG frames (or all) to half: the library shows them
// as the "Unknown compression" mark, and the grabber skips them, counts them under --verbose,
// writes a decoded picture, or none when no decoded frame came before the time-out.
struct DamagedCase {
  const char* what;
  const char* format;
  const char* fault;
  QStringList args;
  int status;
};

TEST_F(GrabTest, FramesThatCannotBeDecodedAreSkippedAndNeverWritten) {
  const std::vector<DamagedCase> cases = {
      // 45 frames: 1.5 s of the camera, longer than the grabber takes to start.
      {"first Motion-JPEG frames truncated", "MJPG", "truncated-jpeg:45", {}, 0},
      {"first frames truncated, switched to Motion-JPEG",
       "YUY2",
       "truncated-jpeg:45",
       {"--format", "MJPG"},
       0},
      {"every frame truncated", "MJPG", "truncated-jpeg", {"--timeout", "1.5"}, 4},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString out = file(QStringLiteral("decoded.bmp"));
    GrabRun run =
        grab(QStringList{QStringLiteral("--verbose"), QStringLiteral("-o"), out} + c.args,
             QStringLiteral("1"), QString(),
             {QStringLiteral("TARNELO_VIRTUAL_CAMERA_FORMAT=%1").arg(QLatin1String(c.format)),
              QStringLiteral("TARNELO_VIRTUAL_CAMERA_FAULT=%1").arg(QLatin1String(c.fault))});
    ASSERT_EQ(run.status, c.status) << run.err.toStdString();
    const QRegularExpressionMatch skipped =
        QRegularExpression(QStringLiteral("^undecodable frames skipped: (\\d+)$"),
                           QRegularExpression::MultilineOption)
            .match(run.err);
    ASSERT_TRUE(skipped.hasMatch()) << run.err.toStdString();
    EXPECT_GE(skipped.captured(1).toInt(), 1) << "the damaged frames reached the grabber";
    if (c.status == 0) {
      EXPECT_TRUE(run.err.contains(QStringLiteral("frames: 1\n"))) << run.err.toStdString();
      std::optional<Picture> picture = readBmp(out);
      ASSERT_TRUE(picture.has_value());
      EXPECT_EQ(pixelsOffThePicture(*picture, 32, true), 0) << "a decoded picture";
    } else {
      EXPECT_TRUE(run.err.contains(QStringLiteral(
          "tarnelo-grab: Tarnelo Virtual Camera: 0 of 1 decoded frames before the time-out, ")))
          << run.err.toStdString();
      EXPECT_EQ(files(), QStringList()) << "nothing written";
    }
    QFile::remove(out);
  }
}

TEST_F(GrabTest, PercentDWritesEveryFrameUnderItsNumber) {
  GrabRun run = grab({QStringLiteral("--frames"), QStringLiteral("3"), QStringLiteral("--output"),
                      file(QStringLiteral("frame-%d.bmp"))});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(files(), (QStringList{"frame-1.bmp", "frame-2.bmp", "frame-3.bmp"}));
  std::optional<std::uint32_t> previous;
  for (int i = 1; i <= 3; ++i) {
    std::optional<Picture> p = readBmp(file(QStringLiteral("frame-%1.bmp").arg(i)));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(pixelsOffThePicture(*p, 4, false), 0);
    const auto frame = readRgbFrameCounter(p->width, p->height, p->rgb.data());
    ASSERT_TRUE(frame.has_value());
    if (previous) {
      EXPECT_GT(*frame, *previous) << "frame " << i;
    }
    previous = frame;
  }
}

TEST_F(GrabTest, PngAndJpegFilesReadBackAsTheCamerasPicture) {
  const QString png = file(QStringLiteral("shot.png"));
  ASSERT_EQ(grab({QStringLiteral("--output"), png}).status, 0);
  std::optional<Picture> p = readImage(png);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->width, 640);
  EXPECT_EQ(p->height, 480);
  EXPECT_EQ(pixelsOffThePicture(*p, 4, false), 0) << "PNG is lossless";

  const QString jpeg = file(QStringLiteral("shot.JPEG"));
  ASSERT_EQ(grab({QStringLiteral("--output"), jpeg}).status, 0);
  QFile raw(jpeg);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_TRUE(raw.read(3) == QByteArray("\xFF\xD8\xFF", 3)) << "a JPEG file, not a bitmap";
  p = readImage(jpeg);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->width, 640);
}

TEST_F(GrabTest, CrossHairAndMirrorDrawAsTheViewerDoes) {
  const QString out = file(QStringLiteral("marked.bmp"));
  ASSERT_EQ(grab({QStringLiteral("--cross-hair"), QStringLiteral("--mirror"),
                  QStringLiteral("--output"), out})
                .status,
            0);
  std::optional<Picture> p = readBmp(out);
  ASSERT_TRUE(p.has_value());
  const int W = p->width;
  const int H = p->height;
  // The cross-hair's lines through the middle, red; mirroring leaves them there.
  EXPECT_EQ(p->at(W / 2, H / 4), (Rgb{255, 0, 0}));
  EXPECT_EQ(p->at(W / 8, H / 2), (Rgb{255, 0, 0}));
  // Mirrored: column k shows the camera's column W-1 - floor(k (W-1) / W). The counter rows
  // carry no cross-hair line; read back, they give the frame.
  Picture unmirrored = *p;
  for (int y = 0; y < H; ++y)
    for (int k = 0; k < W; ++k) {
      const int column = W - 1 - k * (W - 1) / W;
      std::memcpy(&unmirrored.rgb[(static_cast<std::size_t>(y) * W + column) * 3],
                  &p->rgb[(static_cast<std::size_t>(y) * W + k) * 3], 3);
    }
  const auto frame = readRgbFrameCounter(W, H, unmirrored.rgb.data());
  ASSERT_TRUE(frame.has_value());
  // A bar row away from the cross-hair: the camera's bars, right to left.
  for (int k = 0; k < W; k += 7) {
    const int column = W - 1 - k * (W - 1) / W;
    const Rgb got = p->at(k, 20);
    const Rgb want = testPicturePixel(W, H, *frame, column, 20);
    EXPECT_LE(
        std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)}), 4)
        << "column " << k;
  }
}

// One failing command line: its exit status, what its message must name, and the settings.
struct Failure {
  const char* what;
  QStringList args;  // "OUT" stands for the output file
  int status;
  QStringList message;
  QString cameras = QStringLiteral("1");
  QStringList env = {};
};

TEST_F(GrabTest, EveryFailureHasItsStatusAndOneLineNamingTheCauseAndWritesNothing) {
  const std::vector<Failure> failures = {
      {"unknown option", {"--bogus", "--output", "OUT"}, 2, {"unknown option --bogus", "usage:"}},
      {"no output", {"--frames", "2"}, 2, {"--output FILE is missing", "usage:"}},
      {"bad frame count", {"--frames", "0", "--output", "OUT"}, 2, {"--frames", "usage:"}},
      {"bad size", {"--size", "640by480", "--output", "OUT"}, 2, {"--size", "usage:"}},
      {"value missing", {"--output"}, 2, {"--output needs a value", "usage:"}},
      {"no such camera", {"--device", "Nope", "--output", "OUT"}, 3, {"no camera \"Nope\""}},
      {"no camera at all", {"--output", "OUT"}, 3, {"no camera found"}, QString()},
      {"no such position", {"--device", "#3", "--output", "OUT"}, 3, {"#3"}, "2"},
      {"no such format",
       {"--format", "ABCD", "--output", "OUT"},
       3,
       {"Tarnelo Virtual Camera", "ABCD", "YUY2 640x480", "MJPG 1920x1080"}},
      {"no such size", {"--size", "100x100", "--output", "OUT"}, 3, {"100x100", "offers"}},
      {"time-out",
       {"--frames", "100000", "--timeout", "0.5", "--output", "OUT"},
       4,
       {"Tarnelo Virtual Camera", "time-out"}},
      {"device lost",
       {"--frames", "50", "--output", "OUT"},
       4,
       {"Tarnelo Virtual Camera", "lost"},
       "1",
       {"TARNELO_VIRTUAL_CAMERA_LOST_AFTER=3"}},
      {"too little USB bandwidth",
       {"--output", "OUT"},
       4,
       {"tarnelo-grab: Tarnelo Virtual Camera: the camera needs more USB bandwidth than is free. "
        "Choose a compressed format such as Motion-JPEG, a smaller size or a lower frame rate, "
        "or plug the camera into another USB port.\n"},
       "1",
       {"TARNELO_VIRTUAL_CAMERA_FAULT=usb-bandwidth"}},
      {"time-out too long for the timer",
       {"--timeout", "2147484", "--output", "OUT"},
       2,
       {"--timeout wants at most 2147483 seconds", "usage:"}},
      {"time-out far too long", {"--timeout", "1e300", "--output", "OUT"}, 2, {"--timeout"}},
      {"no such folder", {"--output", "OUT/missing/x.bmp"}, 5, {"missing/x.bmp"}},
      {"png in no such folder", {"--output", "OUT/missing/x.png"}, 5, {"missing/x.png"}},
      {"a recording with a picture's file",
       {"--record", "OUT.mkv", "--frames", "3", "--output", "OUT"},
       2,
       {"--record goes without --output", "usage:"}},
      {"a recording with the cross-hair",
       {"--cross-hair", "--record", "OUT.mkv", "--frames", "3"},
       2,
       {"--record goes without --cross-hair", "usage:"}},
      {"a recording mirrored",
       {"--record", "OUT.mkv", "--duration", "1", "--mirror"},
       2,
       {"--record goes without --mirror", "usage:"}},
      {"a recording without an end", {"--record", "OUT.mkv"}, 2, {"--duration S or --frames N"}},
      {"a recording of no container", {"--record", "OUT", "--frames", "3"}, 2, {".mkv or .mp4"}},
      {"a duration without a recording",
       {"--duration", "2", "--output", "OUT"},
       2,
       {"--duration goes with --record", "usage:"}},
      {"a duration of nothing",
       {"--record", "OUT.mkv", "--duration", "0"},
       2,
       {"--duration wants seconds above 0"}},
      {"a recording in no such folder",
       {"--record", "OUT/missing/x.mkv", "--frames", "3"},
       5,
       {"missing/x.mkv", "No such file or directory"}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    QStringList args = f.args;
    for (QString& a : args)
      a.replace(QStringLiteral("OUT"), file(QStringLiteral("out.bmp")));
    GrabRun run = grab(args, f.cameras, QString(), f.env);
    EXPECT_EQ(run.status, f.status) << run.err.toStdString();
    for (const QString& part : f.message)
      EXPECT_TRUE(run.err.contains(part)) << part.toStdString() << " in " << run.err.toStdString();
    const QStringList ours =
        run.err.split('\n', Qt::SkipEmptyParts).filter(QStringLiteral("tarnelo-grab:"));
    EXPECT_EQ(ours.size(), 1) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(files(), QStringList()) << "nothing written";
  }
}

// Each option that shapes a grab, with each listing: bad usage naming the option.
TEST_F(GrabTest, OptionsOfAGrabAreRefusedWithTheListings) {
  const std::vector<QStringList> grabOnly = {{"--format", "MJPG"},    {"--size", "320x240"},
                                             {"--frames", "2"},       {"--timeout", "5"},
                                             {"--cross-hair"},        {"--mirror"},
                                             {"--output", "OUT"},     {"-o", "OUT"},
                                             {"--verbose"},           {"-v"},
                                             {"--record", "OUT.mkv"}, {"--duration", "1"}};
  for (const char* listing : {"--list", "--formats"}) {
    for (const QStringList& option : grabOnly) {
      SCOPED_TRACE(std::string(listing) + " " + option.join(' ').toStdString());
      QStringList args = QStringList{QLatin1String(listing)} + option;
      args.replaceInStrings(QStringLiteral("OUT"), file(QStringLiteral("out.bmp")));
      GrabRun run = grab(args);
      EXPECT_EQ(run.status, 2) << run.err.toStdString();
      EXPECT_TRUE(
          run.err.contains(option[0] + QStringLiteral(" goes with a grab, not with ") + listing))
          << run.err.toStdString();
      EXPECT_EQ(run.out, QString());
      EXPECT_EQ(files(), QStringList());
    }
  }
  // --device goes with --formats.
  GrabRun formats =
      grab({QStringLiteral("--formats"), QStringLiteral("--device"), QStringLiteral("#1")});
  EXPECT_EQ(formats.status, 0) << formats.err.toStdString();
}

// One frame is too few for the library to measure a rate (it does from its 60th frame on):
// the rate reads "n/a", never 0.
TEST_F(GrabTest, VerboseSaysTheRateIsNotKnownBeforeItIsMeasured) {
  GrabRun run = grab({QStringLiteral("-v"), QStringLiteral("-o"), file(QStringLiteral("a.bmp"))});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QRegularExpressionMatch rate =
      QRegularExpression(QStringLiteral("^frames per second: (.*)$"),
                         QRegularExpression::MultilineOption)
          .match(run.err);
  ASSERT_TRUE(rate.hasMatch()) << run.err.toStdString();
  // A start-up slower than 2 s would let the library measure a rate: a positive one.
  EXPECT_TRUE(rate.captured(1) == QStringLiteral("n/a") || rate.captured(1).toDouble() > 0)
      << rate.captured(1).toStdString();
}

// --record: every frame the camera sent in a file FFmpeg reads, for --frames and --duration;
// the frames written and dropped with --verbose.
TEST_F(GrabTest, RecordWritesTheCamerasFramesIntoAVideoFile) {
  struct Case {
    const char* what;
    QStringList args;
    const char* codec;
    int frames;      // the frames in the file, or 0 for about `seconds` of them
    double seconds;  // the file's duration
  };
  const Case cases[] = {
      {"Motion-JPEG into Matroska as it came",
       {"--format", "MJPG", "--size", "320x240", "--frames", "30", "--record", "a.mkv"},
       "mjpeg",
       30,
       1.0},
      {"YUY2 into MP4 for 1.5 seconds",
       {"--format", "YUY2", "--size", "320x240", "--duration", "1.5", "--record", "b.mp4"},
       "h264",
       0,
       1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList args = c.args;
    const QString name = args.takeLast();
    args << file(name) << QStringLiteral("-v");
    GrabRun run = grab(args);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const Movie movie = readMovie(file(name).toStdString());
    EXPECT_EQ(movie.codec, c.codec);
    EXPECT_EQ(movie.width, 320);
    EXPECT_FALSE(movie.truncated);
    const int frames = int(movie.packets.size());
    if (c.frames > 0)
      EXPECT_EQ(frames, c.frames);
    else
      EXPECT_NEAR(frames, c.seconds * 30, 2);
    // The camera's clock runs on a loaded machine too: within two frames of the time asked.
    EXPECT_NEAR(double(movie.duration) / 1e6, c.seconds, 2 / 30.0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("frames written: %1\n").arg(frames)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("frames dropped: 0\n"))) << run.err.toStdString();
  }
}

// A camera lost while recording: exit status 4, and the file holds the frames until then.
TEST_F(GrabTest, ACameraLostEndsTheRecordingWithAPlayableFile) {
  GrabRun run =
      grab({QStringLiteral("--format"), QStringLiteral("MJPG"), QStringLiteral("--frames"),
            QStringLiteral("50"), QStringLiteral("--record"), file(QStringLiteral("lost.mkv"))},
           QStringLiteral("1"), QString(), {QStringLiteral("TARNELO_VIRTUAL_CAMERA_LOST_AFTER=5")});
  EXPECT_EQ(run.status, 4) << run.err.toStdString();
  const Movie movie = readMovie(file(QStringLiteral("lost.mkv")).toStdString());
  EXPECT_EQ(movie.codec, "mjpeg");
  EXPECT_FALSE(movie.truncated);
  // The recording begins once the camera is set up, so the camera's first frame may come before
  // it; every frame after it is in the file, and the message counts what the file holds.
  EXPECT_GE(movie.packets.size(), 1u);
  EXPECT_LE(movie.packets.size(), 5u);
  EXPECT_TRUE(run.err.contains(
      QStringLiteral("the camera was lost after %1 frames").arg(movie.packets.size())))
      << run.err.toStdString();
}

TEST_F(GrabTest, AnUnwritableFolderGetsNoFileNorATemporaryOne) {
  // A folder the user may not write to; root may write anywhere but in /proc.
  QString folder = file(QStringLiteral("locked"));
  if (::geteuid() == 0) {
    folder = QStringLiteral("/proc");
  } else {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  }
  const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  for (const QString& name :
       {QStringLiteral("grab.bmp"), QStringLiteral("grab.png"), QStringLiteral("grab-%d.jpg")}) {
    SCOPED_TRACE(name.toStdString());
    const QString out = folder + '/' + name;
    GrabRun run =
        grab({QStringLiteral("--frames"), QStringLiteral("2"), QStringLiteral("--output"), out});
    EXPECT_EQ(run.status, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(folder + '/' + QString(name).replace("%d", "1")))
        << run.err.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
  }
  if (::geteuid() != 0)
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(GrabTest, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    GrabRun help = grab({QLatin1String(option)});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: tarnelo-grab")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("Exit status")));
  }
  GrabRun version = grab({QStringLiteral("--version")});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.startsWith(QStringLiteral("tarnelo-grab 0.")))
      << version.out.toStdString();
}

// The help and the man page name every option, its short form with it, and every exit status
// the program has.
TEST_F(GrabTest, HelpAndManPageNameEveryOptionAndExitStatus) {
  GrabRun help = grab({QStringLiteral("--help")});
  ASSERT_EQ(help.status, 0);
  QFile manFile(QStringLiteral(TARNELO_GRAB_MAN_PAGE));
  ASSERT_TRUE(manFile.open(QIODevice::ReadOnly));
  // The man page as text: roff's escaped minus signs and font changes taken out.
  QString man = QString::fromUtf8(manFile.readAll());
  man.replace(QStringLiteral("\\-"), QStringLiteral("-"));
  man.remove(QRegularExpression(QStringLiteral("\\\\f[BIR]")));
  const QStringList longOnly = {"--list",   "--formats", "--device",  "--format",
                                "--size",   "--frames",  "--timeout", "--cross-hair",
                                "--mirror", "--version", "--record",  "--duration"};
  for (const QString& option : longOnly) {
    EXPECT_TRUE(help.out.contains(option)) << option.toStdString();
    EXPECT_TRUE(man.contains(option)) << option.toStdString();
  }
  const std::vector<std::pair<QString, QString>> shortAndLong = {
      {"-h", "--help"}, {"-v", "--verbose"}, {"-o", "--output"}};
  for (const auto& [shortName, longName] : shortAndLong) {
    EXPECT_TRUE(help.out.contains(shortName + QStringLiteral(", ") + longName))
        << longName.toStdString();
    EXPECT_TRUE(
        man.contains(QStringLiteral(".BR ") + shortName + QStringLiteral(" \", \" ") + longName))
        << longName.toStdString();
  }
  for (int status : {0, 2, 3, 4, 5}) {
    EXPECT_TRUE(help.out.contains(QRegularExpression(QStringLiteral("\\b%1 [a-z]").arg(status))))
        << status;
    EXPECT_TRUE(man.contains(QStringLiteral(".TP\n.B %1\n").arg(status))) << status;
  }
  EXPECT_TRUE(man.contains(QStringLiteral("TARNELO_VIRTUAL_CAMERA_FAULT")));
}

}  // namespace
