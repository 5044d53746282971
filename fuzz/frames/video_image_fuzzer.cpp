// Fuzz target: arbitrary frames of every FourCC and arbitrary stream sizes through the video
// image object's frame callback and decoder, as a camera's frames arrive. Crashes, sanitizer
// reports and leaks are findings; a mark on the bitmap is an expected outcome.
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

// Input: a code selector, width and height (16 bits each, little-endian), a flag byte, then
// the frame. Flag bit 0 fits the frame to the size its code expects (zero-padded or cut).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto image = std::make_unique<TVideoImage>();
  if (size < 6) return 0;
  const std::uint8_t selector = data[0];
  DWORD code = kCodes[selector % 8];
  if (selector >= 0xF0 && size >= 10) {  // any other code, from the input itself
    code = DWORD(data[6]) | DWORD(data[7]) << 8 | DWORD(data[8]) << 16 | DWORD(data[9]) << 24;
  }
  // Sizes up to 639 keep each input fast; larger stream sizes only change the arithmetic.
  const int w = (data[1] | data[2] << 8) % 640;
  const int h = (data[3] | data[4] << 8) % 480;
  const bool fit = data[5] & 1;
  std::vector<BYTE> frame(data + 6, data + size);
  if (fit) frame.resize(static_cast<std::size_t>(expectedSize(code, w, h)));
  if (frame.empty()) return 0;  // the capture layer never hands on an empty sample

  TVideoImageTestPeer::SetStream(*image, w, h, code);
  TVideoImageTestPeer::SetIdleTick(*image, timeGetTime());
  TVideoImageTestPeer::Deliver(*image, frame);
  TBitmap out;
  image->GetBitmap(&out);
  QCoreApplication::processEvents();  // handles the posted frame message, as the loop would
  return 0;
}
