// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The Motion-JPEG producer: pictures, TurboJPEG encoding, the damage, writes to v4l2loopback.
#include "tests/vm/mjpeg_producer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tests/vm/frame_number.h"

namespace {

// encode() and damaged() write this text before the number and numberAfterTag() looks for it, so
// both sides must use the same constant.
constexpr char kTag[] = "tarnelo frame ";
constexpr char kNotJpeg[] = "not a JPEG picture: ";
// At 66 ms a frame this covers about 0.8 seconds; frame() finds nothing for older numbers.
constexpr std::size_t kRecentFrames = 12;
constexpr std::size_t kNotJpegSize = 20000;
constexpr std::size_t kTrailingZeros = 4096;
constexpr auto kInterval = std::chrono::milliseconds(66);

std::string cardOf(int fd, std::uint32_t* caps) {
  v4l2_capability cap{};
  if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return {};
  *caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  const char* card = reinterpret_cast<const char*>(cap.card);
  // The card field is a fixed-size array, so the length is bounded by its size in case no
  // terminator is found.
  return std::string(card, strnlen(card, sizeof cap.card));
}

// The gradients move with the frame number, so no two frames are alike.
std::vector<std::uint8_t> gradientPicture(int width, int height, std::uint32_t number) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  std::uint8_t* p = rgb.data();
  for (int y = 0; y < height; ++y) {
    // The divisions need a width and height above 1, which start() ensures through the minimum
    // picture size. The third channel wraps at 256 and moves by 8 a frame, so it repeats after 32
    // frames and only the digits drawn last tell those frames apart.
    for (int x = 0; x < width; ++x) {
      *p++ = std::uint8_t(x * 255 / (width - 1));
      *p++ = std::uint8_t(y * 255 / (height - 1));
      *p++ = std::uint8_t((x + y) / 2 + 8 * number);
    }
  }
  drawFrameNumber(rgb.data(), width, height, number);
  return rgb;
}

// Encodes with TurboJPEG's defaults (standard Huffman tables) at quality 85, then puts a
// comment segment with the number right after the start-of-image marker.
std::vector<std::uint8_t> encode(tjhandle encoder, const std::vector<std::uint8_t>& rgb, int width,
                                 int height, Sampling sampling, std::uint32_t number) {
  // A null pointer makes TurboJPEG allocate the output itself, so it has to be released with
  // tjFree on both paths. An empty result means that encoding failed, and run() then writes
  // nothing.
  unsigned char* data = nullptr;
  unsigned long size = 0;
  const int subsampling = sampling == Sampling::k422 ? TJSAMP_422 : TJSAMP_420;
  if (tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &data, &size, subsampling, 85,
                  0) != 0) {
    tjFree(data);
    return {};
  }
  const std::string text = kTag + std::to_string(number);
  // A JPEG segment length counts its own two bytes but not the marker: "tarnelo frame 7" has 15
  // characters, which gives 17.
  const std::size_t length = text.size() + 2;
  std::vector<std::uint8_t> jpeg = {
      0xFF, 0xD8, 0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)};
  jpeg.insert(jpeg.end(), text.begin(), text.end());
  // Skips the encoder's own start-of-image marker, as the header above already holds one.
  jpeg.insert(jpeg.end(), data + 2, data + size);
  tjFree(data);
  return jpeg;
}

// The frame without its DHT segments: the header segments up to the start of scan are copied
// but for those, the scan as it is.
std::vector<std::uint8_t> withoutHuffmanTables(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t i = 2;
  // Each header segment is 0xFF, a marker byte, then a big-endian length that includes itself. A
  // segment at 2 with length 17 therefore ends at 2 + 2 + 17 = 21, where the next one begins.
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const std::uint8_t marker = jpeg[i + 1];
    // The walk has to end at the start of scan, because the compressed data after it is not
    // divided into segments with lengths.
    if (marker == 0xDA) break;
    const std::size_t end = i + 2 + ((std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + end);
    i = end;
  }
  out.insert(out.end(), jpeg.begin() + i, jpeg.end());
  return out;
}

std::vector<std::uint8_t> damaged(const std::vector<std::uint8_t>& jpeg, FrameDamage damage,
                                  std::uint32_t number, std::size_t bufferSize) {
  std::vector<std::uint8_t> out;
  switch (damage) {
    case FrameDamage::kNone:
      return jpeg;
    case FrameDamage::kTruncated:
      // Multiplying before dividing keeps the integer result close to 60%: 1001 bytes become 600.
      return std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 6 / 10);
    case FrameDamage::kTrailingZeros:
      out = jpeg;
      out.resize(jpeg.size() + kTrailingZeros, 0);
      return out;
    case FrameDamage::kFilledBuffer:
      out = jpeg;
      // The max keeps resize() from cutting the picture when it is larger than the reported
      // buffer.
      out.resize(std::max(bufferSize, jpeg.size()), 0);
      return out;
    case FrameDamage::kNoHuffmanTables:
      return withoutHuffmanTables(jpeg);
    case FrameDamage::kNotJpeg: {
      // The prefix takes 20 bytes, the tag 14 and the number at most 10, so all of it lies within
      // the 64 bytes that frameTag() may read. The newline ends the digits before the filler
      // starts.
      const std::string text = std::string(kNotJpeg) + kTag + std::to_string(number) + "\n";
      out.assign(text.begin(), text.end());
      while (out.size() < kNotJpegSize)
        out.push_back(std::uint8_t(out.size() * 7));
      return out;
    }
  }
  return out;
}

std::optional<std::uint32_t> numberAfterTag(const char* text, std::size_t size) {
  const std::size_t tag = sizeof kTag - 1;
  if (size <= tag || std::memcmp(text, kTag, tag) != 0) return std::nullopt;
  std::uint32_t n = 0;
  std::size_t i = tag;
  // Stops after nine digits, so the value cannot overflow 32 bits.
  for (; i < size && text[i] >= '0' && text[i] <= '9' && i < tag + 9; ++i)
    n = n * 10 + std::uint32_t(text[i] - '0');
  if (i == tag) return std::nullopt;
  return n;
}

}  // namespace

const char* damageName(FrameDamage damage) {
  switch (damage) {
    case FrameDamage::kNone:
      return "intact";
    case FrameDamage::kTruncated:
      return "truncated";
    case FrameDamage::kTrailingZeros:
      return "trailing zeros";
    case FrameDamage::kFilledBuffer:
      return "zeros to the buffer's end";
    case FrameDamage::kNoHuffmanTables:
      return "without Huffman tables";
    case FrameDamage::kNotJpeg:
      return "not JPEG";
  }
  return "?";
}

std::optional<std::uint32_t> frameTag(const std::uint8_t* data) {
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && data[3] == 0xFE) {
    const std::size_t length = (std::size_t(data[4]) << 8) | data[5];
    // The payload starts after six header bytes, so 58 is what remains of the 64 readable ones. A
    // damaged length below 2 wraps to a huge value in the subtraction and is capped by the same
    // limit.
    return numberAfterTag(reinterpret_cast<const char*>(data + 6),
                          std::min<std::size_t>(length - 2, 58));
  }
  const std::size_t prefix = sizeof kNotJpeg - 1;
  if (std::memcmp(data, kNotJpeg, prefix) != 0) return std::nullopt;
  return numberAfterTag(reinterpret_cast<const char*>(data + prefix), 64 - prefix);
}

std::string findLoopbackNode(const std::string& label) {
  DIR* dir = ::opendir("/dev");
  if (!dir) return {};
  std::string found;
  while (dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, "video", 5) != 0) continue;
    const std::string path = std::string("/dev/") + e->d_name;
    // Opened only to query the card name; the caller gets the path and opens the node again. Nodes
    // that cannot be opened are skipped.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) continue;
    std::uint32_t caps = 0;
    const bool match = cardOf(fd, &caps) == label;
    ::close(fd);
    if (match) {
      found = path;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool MjpegProducer::start(int width, int height, Sampling sampling, std::string* error) {
  // Joins any earlier writer thread before fd_ and bufferSize_, which it uses, are set again.
  stop();
  // The message is built before this runs, so the close() here cannot change the errno it reports.
  auto failed = [&](const std::string& why) {
    *error = node_ + ": " + why;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  };
  // drawFrameNumber() silently draws nothing in a smaller picture, so the size is refused here,
  // before the node is opened.
  if (width < kFrameNumberMinWidth || height < kFrameNumberMinHeight)
    return failed("the frame number needs a larger picture");
  fd_ = ::open(node_.c_str(), O_RDWR);
  if (fd_ < 0) return failed(std::string("open: ") + std::strerror(errno));
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  f.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
  f.fmt.pix.width = std::uint32_t(width);
  f.fmt.pix.height = std::uint32_t(height);
  f.fmt.pix.field = V4L2_FIELD_NONE;
  if (::ioctl(fd_, VIDIOC_S_FMT, &f) != 0)
    return failed(std::string("VIDIOC_S_FMT: ") + std::strerror(errno));
  // A V4L2 driver may accept the call yet adjust the values, so success alone does not show that
  // the requested format is in force.
  if (f.fmt.pix.pixelformat != V4L2_PIX_FMT_MJPEG || f.fmt.pix.width != std::uint32_t(width) ||
      f.fmt.pix.height != std::uint32_t(height))
    return failed("the device keeps " + std::to_string(f.fmt.pix.width) + "x" +
                  std::to_string(f.fmt.pix.height) + " (still open elsewhere?)");
  // Set before the thread starts, since the writer reads it without a lock to fill frames.
  bufferSize_ = f.fmt.pix.sizeimage;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  parm.parm.output.timeperframe = {1, 15};
  ::ioctl(fd_, VIDIOC_S_PARM, &parm);  // the rate the capture side is told; not essential
  // Frames go in with write(), but v4l2loopback counts as its writer only a descriptor that
  // started streaming: after a write()-only producer closes, the device announces no output
  // and the next producer's VIDIOC_S_FMT fails.
  int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  if (::ioctl(fd_, VIDIOC_STREAMON, &type) != 0)
    return failed(std::string("VIDIOC_STREAMON: ") + std::strerror(errno));
  // stop() left this true, and the new thread would leave its loop at once if it were not cleared
  // first.
  stopping_.store(false);
  thread_ = std::thread([this, width, height, sampling] { run(width, height, sampling); });
  return true;
}

void MjpegProducer::stop() {
  stopping_.store(true);
  // The descriptor may be closed only after the join, because the thread writes to it until then.
  // On a producer that never started both steps do nothing, so the destructor can always call
  // this.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Returns a copy made under the lock, which stays valid after the writer drops the frame from the
// record.
std::optional<WrittenFrame> MjpegProducer::frame(std::uint32_t number) const {
  std::lock_guard lock(mutex_);
  for (const WrittenFrame& f : recent_)
    if (f.number == number) return f;
  return std::nullopt;
}

void MjpegProducer::keep(WrittenFrame frame) {
  std::lock_guard lock(mutex_);
  recent_.push_back(std::move(frame));
  if (recent_.size() > kRecentFrames) recent_.pop_front();
}

void MjpegProducer::run(int width, int height, Sampling sampling) {
  tjhandle encoder = tjInitCompress();
  auto due = std::chrono::steady_clock::now();
  while (!stopping_.load()) {
    WrittenFrame frame;
    // The counter is not reset by start(), so a number is not reused by a later run and a reader
    // can tell new frames from old ones.
    frame.number = next_.fetch_add(1);
    frame.damage = damage_.load();
    frame.jpeg = encode(encoder, gradientPicture(width, height, frame.number), width, height,
                        sampling, frame.number);
    frame.written = damaged(frame.jpeg, frame.damage, frame.number, bufferSize_);
    // Recorded before the write, so a reader that sees the frame finds it.
    keep(frame);
    // A failed or short write is ignored and the loop goes on with the next frame. Each frame goes
    // in with a single write().
    if (!frame.jpeg.empty()) (void)!::write(fd_, frame.written.data(), frame.written.size());
    due += kInterval;
    const auto now = std::chrono::steady_clock::now();
    // Adding a fixed step keeps small delays from piling up, but a late loop starts again from now
    // instead of catching up in a burst: if encoding takes 200 ms, the next frame follows at once.
    if (due < now) due = now;
    // Sleeping in short slices lets stop() return soon instead of waiting out the interval.
    while (!stopping_.load() && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  tjDestroy(encoder);
}
