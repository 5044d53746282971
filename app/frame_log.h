// FrameLog: the viewer's figures written to a file for measuring scripts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// With TARNELO_FRAME_LOG naming a file, the viewer appends one line per 30 frames it has shown:
// "shown N fps F skipped S", the frames painted since the program started and the figures of
// the frame-rate text. Without it nothing is written. Thread-bound: the user-interface thread.
class FrameLog {
 public:
  FrameLog();
  // One frame painted; the video image object's frame rate and skipped count.
  void frameShown(double framesPerSecond, std::int32_t framesSkipped);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::int64_t shown_ = 0;
};
