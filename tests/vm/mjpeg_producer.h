// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A Motion-JPEG camera for the tests: a thread that writes numbered JPEG frames into the output
// side of a v4l2loopback device.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Chroma sampling of the frames.
enum class Sampling { k422, k420 };

// What the producer does to a frame before it writes it.
enum class FrameDamage {
  kNone,
  kTruncated,        // the first 60% only: no end-of-image marker
  kTrailingZeros,    // followed by 4 KiB of zero bytes
  kFilledBuffer,     // followed by zero bytes up to the end of the driver's buffer
  kNoHuffmanTables,  // the DHT segments left out (the frame uses the standard tables)
  kNotJpeg,          // text and filler, no JPEG at all
};

const char* damageName(FrameDamage damage);

// One frame as the producer wrote it.
struct WrittenFrame {
  std::uint32_t number = 0;
  FrameDamage damage = FrameDamage::kNone;
  std::vector<std::uint8_t> jpeg;     // the intact JPEG
  std::vector<std::uint8_t> written;  // the bytes given to the driver
};

// Every frame starts with its number where even a truncated frame keeps it: a JPEG in a comment
// segment right after the start-of-image marker, the other frames in their first bytes. Returns
// the number found in the first bytes of `data` (at least 64 bytes must be readable).
std::optional<std::uint32_t> frameTag(const std::uint8_t* data);

// The loopback device node whose card name is `label`, or an empty string.
std::string findLoopbackNode(const std::string& label);

// Writes frames (about 15 a second, or as fast as it encodes) from start() to stop(), numbered on
// from one run to the next. The picture: colour gradients that move from frame to frame, with
// the frame number in the middle.
//
// Threads: start(), stop() and setDamage() are called by the test's thread; the writer thread
// encodes and writes. The record of written frames is shared under mutex_; the damage to apply
// is an atomic read once per frame.
class MjpegProducer {
 public:
  explicit MjpegProducer(std::string node) : node_(std::move(node)) {}
  ~MjpegProducer() { stop(); }
  MjpegProducer(const MjpegProducer&) = delete;
  MjpegProducer& operator=(const MjpegProducer&) = delete;

  // Opens the node, sets Motion-JPEG at `width` x `height` and starts writing. False, with the
  // reason, when the node refuses.
  bool start(int width, int height, Sampling sampling, std::string* error);
  // Stops writing and closes the node.
  void stop();

  void setDamage(FrameDamage damage) { damage_.store(damage); }
  // The driver's buffer size for a frame, as the format said.
  std::size_t bufferSize() const { return bufferSize_; }
  // A frame among the most recent ones written, by number.
  std::optional<WrittenFrame> frame(std::uint32_t number) const;
  // The number the next frame gets.
  std::uint32_t nextNumber() const { return next_.load(); }

 private:
  void run(int width, int height, Sampling sampling);
  void keep(WrittenFrame frame);

  std::string node_;
  int fd_ = -1;
  std::size_t bufferSize_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<FrameDamage> damage_{FrameDamage::kNone};
  std::atomic<std::uint32_t> next_{1};
  mutable std::mutex mutex_;
  std::deque<WrittenFrame> recent_;  // guarded by mutex_
};
