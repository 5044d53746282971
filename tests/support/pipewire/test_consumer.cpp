// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// tarnelo-pw-test-consumer: a second program on a camera. Opens the PipeWire camera of the
// given name through Tarnelo's PipeWire source, takes --frames frames and checks that each is
// the test producer's numbered frame exactly (producer format YUY2, sent as it is).
//   tarnelo-pw-test-consumer --name "Test Camera" --frames 10
// Exits 0 when every frame came and matched, 1 otherwise (the reason on stderr).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "tests/support/pipewire/numbered_frames.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "consumer: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "Test Camera";
  int frames = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key(argv[i]);
    if (key == "--name")
      name = argv[i + 1];
    else if (key == "--frames")
      frames = std::atoi(argv[i + 1]);
  }
  std::unique_ptr<DeviceSource> source;
  for (const auto& entry : PipeWireDeviceProvider().listDevices()) {
    std::u16string entryName;
    if (SUCCEEDED(entry->friendlyName(&entryName)) &&
        QString::fromStdU16String(entryName).toStdString() == name) {
      if (FAILED(entry->open(&source))) return fail("cannot open " + name);
      break;
    }
  }
  if (!source) return fail("no camera " + name);
  if (source->currentFormat().compression != kYuy2) return fail("the camera does not send YUY2");
  if (FAILED(source->startStreaming())) return fail("cannot start " + name);
  std::vector<BYTE> sample(source->currentFormat().imageSize);
  for (int i = 0; i < frames; ++i) {
    const FrameResult r = source->waitFrame(sample.data(), sample.size());
    if (r.status != FrameStatus::kFrame)
      return fail("frame " + std::to_string(i) + ": " + r.message);
    if (std::vector<std::uint8_t>(sample.begin(), sample.end()) !=
        numberedFrame(frameNumber(sample.data()), sample.size()))
      return fail("frame " + std::to_string(i) + " is not the producer's");
  }
  source->stopStreaming();
  std::printf("consumer: %d frames\n", frames);
  return 0;
}
