// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Writes the frames the environment's virtual camera sends (TARNELO_VIRTUAL_CAMERA,
// TARNELO_VIRTUAL_CAMERA_FORMAT, TARNELO_VIRTUAL_CAMERA_SIZE, as the viewer reads them) to files,
// byte for byte, so that another program can be fed the same pictures:
//
//   TARNELO_VIRTUAL_CAMERA=1 TARNELO_VIRTUAL_CAMERA_FORMAT=MJPG
//   TARNELO_VIRTUAL_CAMERA_SIZE=1920x1080 camera_pictures DIR COUNT
//
// writes DIR/frame-0001.mjpg ... (the extension is the format's code in lower case).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dshow/virtual_camera/virtual_camera.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: camera_pictures DIR COUNT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  std::vector<VirtualCameraConfig> cameras = virtualCamerasFromEnvironment();
  if (cameras.empty()) {
    std::fprintf(stderr, "camera_pictures: TARNELO_VIRTUAL_CAMERA lists no camera\n");
    return 2;
  }
  VirtualCameraConfig config = cameras.front();
  config.framesPerSecond = 0;  // as fast as they are taken
  const auto source = openVirtualCamera(config);
  const VideoFormat format = source->currentFormat();
  std::string extension = formatCodeName(format);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<BYTE> buffer(format.imageSize);
  if (FAILED(source->startStreaming())) {
    std::fprintf(stderr, "camera_pictures: the virtual camera did not start\n");
    return 1;
  }
  int written = 0;
  for (; written < count; ++written) {
    const FrameResult frame = source->waitFrame(buffer.data(), buffer.size());
    if (frame.status != FrameStatus::kFrame) break;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.", written + 1);
    std::ofstream out(dir + name + extension, std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer.data()),
              static_cast<std::streamsize>(frame.length));
    if (!out) break;
  }
  source->stopStreaming();
  if (written < count) {
    std::fprintf(stderr, "camera_pictures: wrote %d of %d frames\n", written, count);
    return 1;
  }
  std::printf("%s %ldx%ld\n", formatCodeName(format).c_str(), static_cast<long>(format.width),
              static_cast<long>(format.height));
  return 0;
}
