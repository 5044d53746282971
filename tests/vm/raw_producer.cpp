// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The raw producer: pictures, their camera format, writes to v4l2loopback.
#include "tests/vm/raw_producer.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/dshow/virtual_camera/camera_frames.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "tests/vm/frame_number.h"

namespace {

// Twelve frames at 66 ms apart reach back about 0.8 s. frame() finds nothing for a number older
// than that, so a reader has to look a frame up soon after seeing it.
constexpr std::size_t kRecentFrames = 12;
constexpr auto kInterval = std::chrono::milliseconds(66);

}  // namespace

// The leading stop() ends any earlier run, so start() can be called again with another format.
// Each failure after that goes through failed(), which leaves no descriptor open and no thread
// running.
bool RawProducer::start(RepackFormat format, int width, int height, std::string* error) {
  stop();
  auto failed = [&](const std::string& why) {
    *error = node_ + ": " + why;
    // The message was built before this call, so close() cannot change the errno it reports.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  };
  if (width < kFrameNumberMinWidth || height < kFrameNumberMinHeight)
    return failed("the frame number needs a larger picture");
  fd_ = ::open(node_.c_str(), O_RDWR);
  if (fd_ < 0) return failed(std::string("open: ") + std::strerror(errno));
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  f.fmt.pix.pixelformat = repackFourCC(format);
  f.fmt.pix.width = std::uint32_t(width);
  f.fmt.pix.height = std::uint32_t(height);
  f.fmt.pix.field = V4L2_FIELD_NONE;
  if (::ioctl(fd_, VIDIOC_S_FMT, &f) != 0)
    return failed(std::string("VIDIOC_S_FMT: ") + std::strerror(errno));
  // VIDIOC_S_FMT may succeed with values the driver adjusted, so what came back is compared with
  // what was asked.
  if (f.fmt.pix.pixelformat != repackFourCC(format) || f.fmt.pix.width != std::uint32_t(width) ||
      f.fmt.pix.height != std::uint32_t(height))
    return failed(std::string("the device does not take ") + repackFormatName(format) + " " +
                  std::to_string(width) + "x" + std::to_string(height));
  // A driver that reports 0 or too short a row falls back to the packed row length.
  bytesPerLine_ =
      std::max<std::size_t>(f.fmt.pix.bytesperline, repackRowBytes(format, std::size_t(width)));
  sizeImage_ = f.fmt.pix.sizeimage;
  // picture() copies rows bytesPerLine_ apart into a buffer of sizeImage_ bytes; a smaller size
  // would let it write past the end.
  if (sizeImage_ <
      repackSourceBytes(format, std::size_t(width), std::size_t(height), bytesPerLine_))
    return failed("the driver's frame size " + std::to_string(sizeImage_) + " is too small");
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  parm.parm.output.timeperframe = {1, 15};
  ::ioctl(fd_, VIDIOC_S_PARM, &parm);  // the rate the capture side is told; not essential
  // As for the Motion-JPEG producer: v4l2loopback counts as its writer only a descriptor that
  // started streaming.
  int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  if (::ioctl(fd_, VIDIOC_STREAMON, &type) != 0)
    return failed(std::string("VIDIOC_STREAMON: ") + std::strerror(errno));
  // stop() left the flag set; it must be cleared before the thread starts, or run() would return
  // at once.
  stopping_.store(false);
  thread_ = std::thread([this, format, width, height] { run(format, width, height); });
  return true;
}

// The thread is joined before the close because it writes to fd_. A second call finds nothing to
// join or close, so the destructor may follow an explicit stop().
void RawProducer::stop() {
  stopping_.store(true);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Returns a copy made under the lock, since the writer may drop the entry right afterwards.
std::optional<RawFrame> RawProducer::frame(std::uint32_t number) const {
  std::lock_guard lock(mutex_);
  for (const RawFrame& f : recent_)
    if (f.number == number) return f;
  return std::nullopt;
}

std::vector<std::uint8_t> RawProducer::picture(RepackFormat format, int width, int height,
                                               std::uint32_t number) const {
  // Gradients that move with the number, and the number itself.
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  std::uint8_t* p = rgb.data();
  // The sums wrap at 256: at x = 799 of 800, frame 1 has red 255 + 5 = 260, stored as 4. Green
  // does not change with the number.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      *p++ = std::uint8_t(x * 255 / (width - 1) + 5 * number);
      *p++ = std::uint8_t(y * 255 / (height - 1));
      *p++ = std::uint8_t((x + y) / 2 + 8 * number);
    }
  }
  drawFrameNumber(rgb.data(), width, height, number);
  // In the format it is repacked into, then as the camera sends it, rows bytesPerLine_ apart.
  const VideoFormat planes = makeVideoFormat(repackTargetCode(format), width, height, 0);
  std::vector<std::uint8_t> yuv(planes.imageSize);
  convertRgbPicture(rgb.data(), planes, 0, yuv.data());
  std::vector<std::uint8_t> tight(cameraFrameBytes(format, width, height));
  packCameraFrame(format, yuv.data(), width, height, tight.data());
  std::vector<std::uint8_t> frame(sizeImage_, 0);
  const std::size_t row = repackRowBytes(format, std::size_t(width));
  // Counts rows across all planes: NV12 at 800x600 is 720000 bytes in rows of 800, so 600 luma
  // rows and then 300 chroma rows. Padding stays zero.
  for (std::size_t r = 0; r * row < tight.size(); ++r)
    std::memcpy(frame.data() + r * bytesPerLine_, tight.data() + r * row, row);
  return frame;
}

void RawProducer::run(RepackFormat format, int width, int height) {
  auto due = std::chrono::steady_clock::now();
  while (!stopping_.load()) {
    RawFrame frame;
    frame.number = next_.fetch_add(1);
    frame.bytes = picture(format, width, height, frame.number);
    {
      // Recorded before the write, so a reader that sees the frame finds it.
      std::lock_guard lock(mutex_);
      // Stores a copy, so the write below can use the frame without holding the lock.
      recent_.push_back(frame);
      if (recent_.size() > kRecentFrames) recent_.pop_front();
    }
    (void)!::write(fd_, frame.bytes.data(), frame.bytes.size());
    due += kInterval;
    const auto now = std::chrono::steady_clock::now();
    // A late writer starts afresh from now instead of catching up in a burst: if a frame took 100
    // ms, the next begins at once and the 34 ms are forgotten.
    if (due < now) due = now;
    // Short sleeps let stop() end the wait within a few milliseconds.
    while (!stopping_.load() && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
