// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The grabber's command line: what it asks for, read from the arguments.
#include "grab_options.h"

#include "record/movie_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// The options that shape a grab and mean nothing to a listing.
constexpr std::array kGrabOnly = {"--format",     "--size",   "--frames", "--timeout",
                                  "--cross-hair", "--mirror", "--output", "-o",
                                  "--verbose",    "-v",       "--record", "--duration"};
// The options that shape a picture file and mean nothing to a recording.
constexpr std::array kPictureOnly = {"--output", "-o", "--cross-hair", "--mirror"};

// from_chars skips no leading space and takes no plus sign, and the check against `end` refuses
// trailing text, so "", " 5", "+5" and "5x" all fail, as does a number too big for int. After "5x"
// `value` already holds 5, so it counts only when the result is true.
bool parseInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// stod throws when it finds no number or one out of range, and both become false here. `used`
// catches trailing text such as "5s", and isfinite refuses "inf" and "nan", which stod accepts.
bool parseSeconds(const std::string& text, double& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (...) {
    return false;
  }
  return used == text.size() && std::isfinite(value);
}

// Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because parseInt
// refuses "480x2". Success sets both sides above 0, so a width of 0 can stand for no size given.
bool parseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  return x != std::string::npos && parseInt(text.substr(0, x), width) &&
         parseInt(text.substr(x + 1), height) && width > 0 && height > 0;
}

}  // namespace

GrabOptionsResult parseGrabOptions(const std::vector<std::string>& args) {
  GrabOptions o;
  bool list = false;
  bool formats = false;
  bool help = false;
  bool version = false;
  // Kept by name for the error text and judged after the loop, so options may come in any order.
  std::string grabOnly;     // the first option given that only a grab takes
  std::string pictureOnly;  // the first option given that only a picture file takes
  bool timeoutGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only names starting with "--" are split, at the first "=": "--output=a=b.png" gives the
    // value "a=b.png". A short "-o=x.png" stays whole and ends as an unknown option.
    if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const auto flag = [&](bool& target) {
      if (inlineValue) return false;
      target = true;
      return true;
    };
    std::string value;
    const auto takeValue = [&] {
      // An inline value counts even when it is empty. Otherwise the next argument is taken
      // whatever it looks like, so "--output --mirror" names a file "--mirror", and `i` moves on
      // so that the loop does not read it again.
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };

    if (grabOnly.empty() && std::find(kGrabOnly.begin(), kGrabOnly.end(), name) != kGrabOnly.end())
      grabOnly = name;
    if (pictureOnly.empty() &&
        std::find(kPictureOnly.begin(), kPictureOnly.end(), name) != kPictureOnly.end())
      pictureOnly = name;
    bool ok = true;
    if (name == "--list") {
      ok = flag(list);
    } else if (name == "--formats") {
      ok = flag(formats);
    } else if (name == "--help" || name == "-h") {
      ok = flag(help);
    } else if (name == "--version") {
      ok = flag(version);
    } else if (name == "--cross-hair") {
      ok = flag(o.crossHair);
    } else if (name == "--mirror") {
      ok = flag(o.mirror);
    } else if (name == "--verbose" || name == "-v") {
      ok = flag(o.verbose);
    } else if (name == "--device" || name == "--format" || name == "--size" || name == "--frames" ||
               name == "--timeout" || name == "--output" || name == "-o" || name == "--record" ||
               name == "--duration") {
      if (!takeValue()) return {std::nullopt, name + " needs a value"};
      if (name == "--device") {
        o.device = value;
      } else if (name == "--format") {
        // "--format=" arrives here with an empty value, which elsewhere means that no format was
        // asked for.
        if (value.empty()) return {std::nullopt, "--format needs a FourCC"};
        o.format = value;
      } else if (name == "--size") {
        if (!parseSize(value, o.width, o.height))
          return {std::nullopt, "--size wants WIDTHxHEIGHT, not \"" + value + "\""};
      } else if (name == "--frames") {
        if (!parseInt(value, o.frames) || o.frames < 1)
          return {std::nullopt, "--frames wants a number from 1, not \"" + value + "\""};
        o.framesGiven = true;
      } else if (name == "--timeout" || name == "--duration") {
        // Both options share these checks, and the reference writes straight into the field that
        // belongs to the name. Zero is refused, which leaves 0 in durationSeconds to mean not
        // given.
        double& seconds = name == "--timeout" ? o.timeoutSeconds : o.durationSeconds;
        if (!parseSeconds(value, seconds) || seconds <= 0)
          return {std::nullopt, name + " wants seconds above 0, not \"" + value + "\""};
        if (seconds > kMaxTimeoutSeconds)
          return {std::nullopt, name + " wants at most " +
                                    std::to_string(static_cast<int>(kMaxTimeoutSeconds)) +
                                    " seconds, not \"" + value + "\""};
        if (name == "--timeout") timeoutGiven = true;
      } else if (name == "--record") {
        if (!record::containerFor(value))
          return {std::nullopt, "--record wants a .mkv or .mp4 file, not \"" + value + "\""};
        o.record = value;
      } else {
        if (value.empty()) return {std::nullopt, "--output needs a file name"};
        o.output = value;
      }
    } else {
      return {std::nullopt, name.starts_with("-") ? "unknown option " + name
                                                  : "unexpected argument \"" + name + "\""};
    }
    if (!ok) return {std::nullopt, name + " takes no value"};
  }

  // Help and version outrank the conflicts below, so "--list --formats --help" shows the help. A
  // malformed option has already returned from the loop.
  if (help) {
    o.action = GrabOptions::Action::kHelp;
  } else if (version) {
    o.action = GrabOptions::Action::kVersion;
  } else if (list + formats > 1) {
    return {std::nullopt, "--list and --formats exclude each other"};
  } else if (list || formats) {
    if (!grabOnly.empty())
      return {std::nullopt,
              grabOnly + " goes with a grab, not with " + (list ? "--list" : "--formats")};
    // --device is not in kGrabOnly because --formats takes it, so --list has to refuse it
    // separately.
    if (list && !o.device.empty()) return {std::nullopt, "--list takes no --device"};
    o.action = list ? GrabOptions::Action::kList : GrabOptions::Action::kFormats;
  } else if (!o.record.empty()) {
    if (!pictureOnly.empty()) return {std::nullopt, "--record goes without " + pictureOnly};
    if (o.durationSeconds == 0 && !o.framesGiven)
      return {std::nullopt, "--record needs --duration S or --frames N"};
    // The cap matters near the top of the range: a duration of 2147483 seconds plus 10 would pass
    // the longest time-out.
    if (!timeoutGiven) o.timeoutSeconds = std::min(defaultRecordTimeout(o), kMaxTimeoutSeconds);
  } else if (o.durationSeconds > 0) {
    return {std::nullopt, "--duration goes with --record"};
  } else if (o.output.empty()) {
    return {std::nullopt, "--output FILE is missing"};
  }
  // A recording leaves here as kGrab too; a non-empty `record` tells the two apart.
  return {o, {}};
}

// The longer of the two limits counts: "--frames 100" gives 100 / 5.0 = 20 and so 30 seconds, and
// with "--duration 60" beside it 70.
double defaultRecordTimeout(const GrabOptions& o) {
  const double frames = o.framesGiven ? o.frames / 5.0 : 0;
  return 10 + std::max(o.durationSeconds, frames);
}
