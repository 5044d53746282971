// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The grabber's command line: what it asks for, read from the arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kGrabUsage =
    "usage: tarnelo-grab [--device D] [--format FOURCC] [--size WxH] [--frames N] [--timeout S]\n"
    "                    [--cross-hair] [--mirror] [-v|--verbose] -o|--output FILE\n"
    "       tarnelo-grab [--device D] [--format FOURCC] [--size WxH] [--timeout S]\n"
    "                    [-v|--verbose] --record FILE.mkv|FILE.mp4 --duration S|--frames N\n"
    "       tarnelo-grab --list | --formats [--device D] | -h|--help | --version";

// The longest time-out: the timer counts milliseconds in an int (about 24.8 days).
inline constexpr double kMaxTimeoutSeconds = 2147483.0;

struct GrabOptions {
  enum class Action { kGrab, kList, kFormats, kHelp, kVersion };
  Action action = Action::kGrab;
  std::string device;  // a friendly name or "#n"; empty: the first camera
  std::string format;  // a FourCC or "RGB24"; empty: the camera's current one
  int width = 0;       // 0 (with height): the camera's current size
  int height = 0;
  int frames = 1;
  double timeoutSeconds = 10;
  // Recording: the file, and how long: a time recorded (0: not asked) or --frames frames.
  std::string record;
  double durationSeconds = 0;
  bool framesGiven = false;
  bool crossHair = false;
  bool mirror = false;
  bool verbose = false;
  std::string output;  // may hold "%d", the frame number from 1
};

struct GrabOptionsResult {
  std::optional<GrabOptions> options;  // empty on a usage error
  std::string error;                   // what is wrong with the command line
};

// The time-out of a recording when --timeout is not given: 10 seconds more than the
// recording should take (--frames counted at 5 frames per second, a dark camera's rate).
double defaultRecordTimeout(const GrabOptions& o);

// Reads the arguments after the program's name. Options take their value as the next argument
// or after "=" (--frames=5).
GrabOptionsResult parseGrabOptions(const std::vector<std::string>& args);
