// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The capture formats of a running camera, and the one a format and size request names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <tarnelo/frames/video_image.h>

struct CaptureFormat {
  std::string code;  // the FourCC, or "RGB24" for uncompressed RGB
  int width = 0;
  int height = 0;
  friend bool operator==(const CaptureFormat&, const CaptureFormat&) = default;
};

// Reads one entry of the library's list of sizes, "640*480  (YUY2)"; nothing for another text.
std::optional<CaptureFormat> parseFormatEntry(const std::string& entry);

// The running camera's formats in the order of its list, whose positions SetResolutionByIndex
// takes; empty when no capture runs.
std::vector<CaptureFormat> captureFormats(TVideoImage& video);

// The code the running stream has: its FourCC, or "RGB24".
std::string streamCode(const TVideoImage& video);

// The position of the format that `code` (any case; empty: `current`'s) at `width` × `height`
// (0: `current`'s size) names. When only the code or only the size is asked for, the other
// part is kept when the camera offers that pair, and otherwise the first entry with the asked
// part is taken.
std::optional<std::size_t> chooseFormat(const std::vector<CaptureFormat>& formats,
                                        const CaptureFormat& current, const std::string& code,
                                        int width, int height);

// "YUY2 640x480, MJPG 640x480, ...": the list for a message.
std::string describeFormats(const std::vector<CaptureFormat>& formats);

// "30, 15, 7.5 fps": the rates (fastest first) with at most two decimals, a rate that reads as
// the one before it left out; "n/a" for none.
std::string describeRates(const std::vector<double>& rates);
