// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fuzz target: arbitrary frames of every FourCC and arbitrary stream sizes through the video
// image object's frame callback and decoder, as a camera's frames arrive. Crashes, sanitizer
// reports and leaks are findings; a mark on the bitmap is an expected outcome.
//
// Input: byte 0 selects the code (value % 8 of the list below; from 0xF0 on, the code is taken
// from bytes 4-7), bytes 1 and 2 the width and height (their low six bits: 0..63), byte 3 flags
// (bit 0 fits the frame to the size its code expects, zero-padded or cut; bit 1 gives the stream an
// absurd size, 65535 times the one given, which the bitmap does not take); the frame follows byte 3
// (byte 7 for a code from the input).
//
// Speed: the stream sizes stay small, so that the bitmap, the ring slot and the copy cost little
// to allocate under AddressSanitizer (which hands out fresh pages while freed memory sits in
// its quarantine), and the output bitmap is reused; the fonts of the mark are set up once, by
// the first mark. Larger sizes only change the arithmetic, which the absurd sizes exercise.
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/dshow_types.h"
#include "tests/frames/video_image_test_peer.h"

namespace {

constexpr DWORD kCodes[] = {0,
                            MAKEFOURCC('I', '4', '2', '0'),
                            MAKEFOURCC('I', 'Y', 'U', 'V'),
                            MAKEFOURCC('Y', 'V', '1', '2'),
                            MAKEFOURCC('Y', 'U', 'Y', '2'),
                            MAKEFOURCC('Y', 'U', 'N', 'V'),
                            MAKEFOURCC('Y', 'U', 'Y', 'V'),
                            MAKEFOURCC('M', 'J', 'P', 'G')};

std::int64_t expectedSize(DWORD code, std::int64_t w, std::int64_t h) {
  switch (code) {
    case 0:
      return w * h * 3;
    case MAKEFOURCC('Y', 'U', 'Y', '2'):
    case MAKEFOURCC('Y', 'U', 'N', 'V'):
    case MAKEFOURCC('Y', 'U', 'Y', 'V'):
      return w * h * 2;
    default:
      return w * h * 3 / 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  qputenv("QT_NO_GLIB", QByteArray("1"));
  static QApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto image = std::make_unique<TVideoImage>();
  static TBitmap out;
  if (size < 4) return 0;
  const std::uint8_t selector = data[0];
  DWORD code = kCodes[selector % 8];
  std::size_t header = 4;
  if (selector >= 0xF0) {  // any other code, from the input itself
    if (size < 8) return 0;
    code = DWORD(data[4]) | DWORD(data[5]) << 8 | DWORD(data[6]) << 16 | DWORD(data[7]) << 24;
    header = 8;
  }
  const int w = data[1] & 63;
  const int h = data[2] & 63;
  const bool fit = data[3] & 1;
  const bool absurd = data[3] & 2;
  std::vector<BYTE> frame(data + header, data + size);
  if (fit) frame.resize(static_cast<std::size_t>(expectedSize(code, w, h)));
  if (frame.empty()) return 0;  // the capture layer never hands on an empty sample

  TVideoImageTestPeer::SetStream(*image, w, h, code);
  if (absurd) TVideoImageTestPeer::SetStreamFields(*image, w * 65535, h * 65535, code);
  TVideoImageTestPeer::SetIdleTick(*image, timeGetTime());
  TVideoImageTestPeer::Deliver(*image, frame);
  image->GetBitmap(&out);
  QCoreApplication::processEvents();  // handles the posted frame message, as the loop would
  return 0;
}
