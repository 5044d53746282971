// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// tarnelo-grab: lists cameras and their formats, and writes a camera's frames to files, with
// no display (Qt's offscreen platform).
#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <tarnelo/frames/video_image.h>
#include <tarnelo/platform/vcl/application.h>
#include <tarnelo/platform/vcl/bitmap.h>

#include "camera_choice.h"
#include "capture_formats.h"
#include "frame_wait.h"
#include "grab_options.h"
#include "grab_output.h"
#include "grab_record.h"

namespace {

// The exit statuses.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
constexpr int kExitNoSuchCamera = 3;  // or no such format
constexpr int kExitCaptureFailed = 4;
constexpr int kExitWriteFailed = 5;

// Hands `status` back, so a caller can report and leave in one return statement.
int fail(int status, const std::string& message) {
  std::fprintf(stderr, "tarnelo-grab: %s\n", message.c_str());
  return status;
}

void printHelp() {
  // The text is a printf format: "%%d" prints as "%d", and the usage text goes in through "%s" so
  // that it is not read as a format itself. The two arguments must keep the order of "%s" and "%d"
  // in the text.
  std::printf(
      "%s\n\n"
      "Writes the frames of a camera to files, or lists the cameras and their formats.\n\n"
      "  --list             one line per camera: #<n>, a tab, its name\n"
      "  --formats          one line per capture format of the device: index, code, size,\n"
      "                     frame rates (\"30, 1 fps\": fastest, default, slowest)\n"
      "  --device D         the camera: its name, or #n counted from 1 (default #1)\n"
      "  --format FOURCC    capture in this format (YUY2, MJPG, RGB24, ...)\n"
      "  --size WxH         capture at this size\n"
      "  --frames N         wait for N decoded frames (default 1); frames that cannot be\n"
      "                     decoded are skipped\n"
      "  --timeout S        give up after S seconds (default 10, at most %d)\n"
      "  --cross-hair       draw the red cross-hair into the picture\n"
      "  --mirror           mirror the picture left to right\n"
      "  -o, --output FILE  24-bit BMP, or PNG or JPEG by its ending; %%d stands for the frame\n"
      "                     number and writes every frame\n"
      "  --record FILE      record video instead: every frame the camera sends, into a\n"
      "                     Matroska (.mkv) or MP4 (.mp4) file; Motion-JPEG goes into .mkv as\n"
      "                     it came, everything else is encoded to H.264; with --frames N (N\n"
      "                     frames) or --duration S, or both (whichever comes first); the\n"
      "                     time-out is then 10 seconds more than the recording should take\n"
      "  --duration S       record S seconds of the camera's time\n"
      "  -v, --verbose      tell the device, format, size, frames, frame rate and the frames\n"
      "                     skipped on standard error; with --record the frames written and\n"
      "                     dropped and the time recorded\n"
      "  -h, --help         this text\n"
      "  --version          the version\n\n"
      "Only --device goes with --formats, and nothing with --list. --record goes without\n"
      "--output, --cross-hair and --mirror: the recording holds the camera's pictures as\n"
      "they came.\n\n"
      "Exit status: 0 done (also --list with no camera), 2 bad usage, 3 no such camera or\n"
      "format, 4 the capture failed (the camera could not be started, was lost or reported an\n"
      "error, changed its format while recording, or too few decoded frames arrived before the\n"
      "time-out), 5 the file could not be written.\n",
      kGrabUsage, static_cast<int>(kMaxTimeoutSeconds));
}

// Why the capture failed, in the library's words (naming the camera, the cause and the
// remedy), or `otherwise` when the library recorded no failure.
std::string failureText(const TVideoImage& video, const std::string& otherwise) {
  // A failure recorded without a text also falls back to `otherwise`, so no empty reason is
  // printed for it.
  const TCaptureFailure& failure = video.LastFailure();
  return failure.Failed() && !failure.Message.empty() ? toUtf8(failure.Message) : otherwise;
}

// The camera `request` names, started: its position in `cameras`, or an exit status.
int startCamera(TVideoImage& video, const std::vector<std::string>& cameras,
                const std::string& request, std::size_t& index) {
  // An empty list is told apart from an unknown name, because the library may have recorded why it
  // found no camera.
  if (cameras.empty()) return fail(kExitNoSuchCamera, failureText(video, "no camera found"));
  const auto found = findCamera(cameras, request);
  if (!found)
    return fail(kExitNoSuchCamera, "no camera \"" + request + "\" (see tarnelo-grab --list)");
  index = *found;
  // Asked for by position where a request can name it so ("#1" to "#9"), so that of two
  // cameras with one name the one found is the one started.
  const std::string started = index < 9 ? "#" + std::to_string(index + 1) : cameras[index];
  // A zero result alone is not taken as a start: the camera must also report itself running.
  if (video.VideoStart(fromUtf8(started)) != 0 || !video.VideoRunning())
    return fail(kExitCaptureFailed,
                failureText(video, cameras[index] + ": the camera could not be started"));
  return kExitDone;
}

// Called once startCamera has succeeded. The position in `formats` is printed and also passed to
// the library to ask for the rates, so captureFormats has to keep the library's order;
// switchFormat relies on the same.
int listFormats(TVideoImage& video, const std::string& camera) {
  const std::vector<CaptureFormat> formats = captureFormats(video);
  if (formats.empty()) return fail(kExitCaptureFailed, camera + ": the camera lists no format");
  for (std::size_t i = 0; i < formats.size(); ++i)
    std::printf("%zu\t%s\t%dx%d\t%s\n", i, formats[i].code.c_str(), formats[i].width,
                formats[i].height,
                describeRates(video.GetFrameRatesByIndex(static_cast<std::int32_t>(i))).c_str());
  return kExitDone;
}

// Switches to the asked format and size, when asked.
int switchFormat(TVideoImage& video, const std::string& camera, const GrabOptions& o) {
  // parseSize sets width and height together, both above 0, so testing the width covers the height
  // too.
  if (o.format.empty() && o.width == 0) return kExitDone;
  const std::vector<CaptureFormat> formats = captureFormats(video);
  const CaptureFormat current{streamCode(video), video.VideoWidth(), video.VideoHeight()};
  const auto index = chooseFormat(formats, current, o.format, o.width, o.height);
  if (!index) {
    // The missing half of the request comes from the current stream: "--size 800x600" on a 640x480
    // YUY2 stream is reported as YUY2 at 800x600. The height follows the test on the width, as the
    // two are given together.
    const CaptureFormat asked{o.format.empty() ? current.code : o.format,
                              o.width ? o.width : current.width,
                              o.width ? o.height : current.height};
    return fail(kExitNoSuchCamera, camera + ": no format " + describeFormats({asked}) +
                                       "; it offers " + describeFormats(formats));
  }
  const CaptureFormat& chosen = formats[*index];
  if (chosen == current) return kExitDone;
  video.SetResolutionByIndex(static_cast<std::int32_t>(*index));
  // The switch is judged by what the stream reports afterwards, which must equal the chosen entry.
  const CaptureFormat now{streamCode(video), video.VideoWidth(), video.VideoHeight()};
  if (!(now == chosen))
    return fail(kExitCaptureFailed,
                camera + ": the camera did not switch to " + describeFormats({chosen}));
  return kExitDone;
}

// With "%d" in the name, each picture is written from inside the wait, as it arrives. Otherwise
// only frame number o.frames is kept in `last` and written after the wait, so in that case a
// failed wait writes no file.
int grab(TVideoImage& video, const std::string& camera, const GrabOptions& o) {
  const bool everyFrame = namesEveryFrame(o.output);
  TBitmap last;
  // The marks go into a separate bitmap, and an empty text means success. Inside the wait a
  // non-empty text stops it and comes back as kRejected; after the wait the caller turns it into
  // the exit status.
  const auto write = [&](int frame, const TBitmap& picture) -> std::string {
    TBitmap marked;
    markPicture(picture, o.crossHair, o.mirror, marked);
    const std::string path = frameFileName(o.output, frame);
    if (std::string error = writePicture(marked, path); !error.empty()) return path + ": " + error;
    return {};
  };
  // Seconds become whole milliseconds, rounded: 2.5 gives 2500. The cap in parseGrabOptions keeps
  // this at 2147483000 or less, below the int limit of 2147483647.
  const auto timeout = std::chrono::milliseconds(std::llround(o.timeoutSeconds * 1000));
  const FrameWaitResult result =
      waitForFrames(video, o.frames, timeout, [&](int frame, TBitmap& picture) -> std::string {
        if (everyFrame) return write(frame, picture);
        // With --frames 5, frames 1 to 4 pass by and frame 5 is assigned to `last`.
        if (frame == o.frames) last.Assign(&picture);
        return {};
      });

  // Comes before the result is judged, so a failed or timed-out grab is reported as well.
  if (o.verbose) {
    // The library measures the rate from its 60th frame on; before that it has none.
    char rate[32] = "n/a";
    if (const double fps = video.FramesPerSecond(); fps > 0)
      std::snprintf(rate, sizeof rate, "%.1f", fps);
    std::fprintf(stderr,
                 "device: %s\nformat: %s\nsize: %dx%d\nframes: %d\nframes per second: %s\n"
                 "skipped frames: %d\nundecodable frames skipped: %d\n",
                 camera.c_str(), streamCode(video).c_str(), video.VideoWidth(), video.VideoHeight(),
                 result.frames, rate, video.FramesSkipped(), result.undecodable);
  }

  using End = FrameWaitResult::End;
  switch (result.end) {
    case End::kDone:
      break;
    // The handler's texts come from `write` alone, so a rejected frame means a file that could not
    // be written.
    case End::kRejected:
      return fail(kExitWriteFailed, result.error);
    case End::kDeviceLost:
      return fail(kExitCaptureFailed, camera + ": the camera was lost after " +
                                          std::to_string(result.frames) + " frames");
    case End::kCaptureError:
      return fail(kExitCaptureFailed,
                  failureText(video, camera + ": the capture stopped with an error after " +
                                         std::to_string(result.frames) + " frames"));
    // With --frames 5, two decoded and three undecodable frames read "2 of 5 decoded frames before
    // the time-out, 3 undecodable frames skipped".
    case End::kTimedOut:
      return fail(kExitCaptureFailed,
                  camera + ": " + std::to_string(result.frames) + " of " +
                      std::to_string(o.frames) + " decoded frames before the time-out" +
                      (result.undecodable > 0 ? ", " + std::to_string(result.undecodable) +
                                                    " undecodable frames skipped"
                                              : ""));
  }
  // The handler has written these files already, and `last` was not filled.
  if (everyFrame) return kExitDone;
  if (std::string error = write(o.frames, last); !error.empty())
    return fail(kExitWriteFailed, error);
  return kExitDone;
}

// o.frames is 1 unless --frames was given, so passing it as it is would end a "--duration 60"
// recording after one frame; 0 tells recordVideo that there is no frame limit. parseGrabOptions
// makes sure that at least one of the two limits is set.
int recordCamera(TVideoImage& video, const std::string& camera, const GrabOptions& o) {
  const auto timeout = std::chrono::milliseconds(std::llround(o.timeoutSeconds * 1000));
  const RecordResult result =
      recordVideo(video, o.record, o.framesGiven ? o.frames : 0, o.durationSeconds, timeout);
  // Left out after a file failure: when the file could not even be made, recordVideo returns early
  // with its counts still at 0.
  if (o.verbose && result.end != RecordResult::End::kFileFailed)
    std::fprintf(stderr,
                 "device: %s\nformat: %s\nsize: %dx%d\nframes written: %llu\n"
                 "frames dropped: %llu\nseconds recorded: %.3f\n",
                 camera.c_str(), streamCode(video).c_str(), video.VideoWidth(), video.VideoHeight(),
                 static_cast<unsigned long long>(result.written),
                 static_cast<unsigned long long>(result.dropped), result.seconds);
  const std::string frames = std::to_string(result.written) + " frames";
  using End = RecordResult::End;
  switch (result.end) {
    case End::kDone:
      return kExitDone;
    case End::kFileFailed:
      return fail(kExitWriteFailed, result.error);
    case End::kDeviceLost:
      return fail(kExitCaptureFailed, camera + ": the camera was lost after " + frames);
    case End::kCaptureError:
      return fail(
          kExitCaptureFailed,
          failureText(video, camera + ": the capture stopped with an error after " + frames));
    case End::kFormatChanged:
      return fail(kExitCaptureFailed,
                  camera + ": the camera changed its format or size after " + frames);
    // Leaves the switch for the return at the end, which also gives the function a result after
    // the switch.
    case End::kTimedOut:
      break;
  }
  return fail(kExitCaptureFailed, camera + ": " + frames + " recorded before the time-out");
}

}  // namespace

// The arguments are judged before Qt or a camera is touched. Then the environment is set, the
// application made, the camera started, its format switched if asked, and the frames taken. Once
// the camera work begins, a step that fails sets the exit status and the later steps are skipped.
int main(int argc, char** argv) {
  const GrabOptionsResult parsed =
      parseGrabOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "tarnelo-grab: %s\n%s\n", parsed.error.c_str(), kGrabUsage);
    return kExitUsage;
  }
  const GrabOptions& o = *parsed.options;
  if (o.action == GrabOptions::Action::kHelp) {
    printHelp();
    return kExitDone;
  }
  if (o.action == GrabOptions::Action::kVersion) {
    std::printf("tarnelo-grab %s\n", TARNELO_GRAB_VERSION);
    return kExitDone;
  }

  // A file size limit fails the write with its cause, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // No display is needed: unless the user chose a platform, Qt draws off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  // Has to come after the environment is set, because Qt picks its platform when the application
  // object is made.
  TApplication application(argc, argv);
  application.Initialize();
  // An error the library reports goes to standard error, never to a message box.
  ScopedMessageBoxPresenter quiet([](const String& text, const String&, UINT) {
    // The caption and the flags are dropped, and IDOK answers as a pressed OK button would.
    std::fprintf(stderr, "tarnelo-grab: %s\n", toUtf8(text).c_str());
    return IDOK;
  });

  int status = kExitDone;
  {
    // Lives in its own block so that the camera object is gone before the output is flushed and
    // the application is torn down.
    TVideoImage video;
    const std::vector<std::string> cameras = listCameras(video);
    if (o.action == GrabOptions::Action::kList) {
      // Counted from 1, so a printed "#2" can be given to --device as it stands.
      for (std::size_t i = 0; i < cameras.size(); ++i)
        std::printf("#%zu\t%s\n", i + 1, cameras[i].c_str());
      // With the cause, when the library knows why there is none (the camera portal refused).
      if (cameras.empty())
        std::fprintf(stderr, "%s\n", failureText(video, "no camera found").c_str());
      // No camera was started, so there is nothing to stop, and an empty list still exits with 0.
      return kExitDone;
    }
    std::size_t index = 0;
    status = startCamera(video, cameras, o.device, index);
    if (status == kExitDone) {
      if (o.action == GrabOptions::Action::kFormats)
        status = listFormats(video, cameras[index]);
      else if ((status = switchFormat(video, cameras[index], o)) == kExitDone)
        status = o.record.empty() ? grab(video, cameras[index], o)
                                  : recordCamera(video, cameras[index], o);
    }
    // Also reached when the start, the switch or the capture failed.
    video.VideoStop();
  }
  // Pushes out what the formats listing may have left in the buffer of stdout.
  std::fflush(stdout);
  return status;
}
