// FrameLog: one line per 30 frames shown, flushed at once so that a reader sees it.
#include "app/frame_log.h"

#include <cstdlib>

FrameLog::FrameLog() {
  const char* path = std::getenv("TARNELO_FRAME_LOG");
  if (path != nullptr && *path != '\0') file_.reset(std::fopen(path, "a"));
}

void FrameLog::frameShown(double framesPerSecond, std::int32_t framesSkipped) {
  if (!file_) return;
  if (++shown_ % 30 != 0) return;
  std::fprintf(file_.get(), "shown %lld fps %.1f skipped %d\n", static_cast<long long>(shown_),
               framesPerSecond, static_cast<int>(framesSkipped));
  std::fflush(file_.get());
}
