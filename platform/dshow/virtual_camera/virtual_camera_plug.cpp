// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Plugging the environment's virtual cameras in and out with a file, for scripts.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dshow/device/diagnostics.h"
#include "platform/dshow/device/folder_watch.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"

namespace {

// TARNELO_VIRTUAL_CAMERA_PLUG, or empty when unset.
std::string plugFile() {
  const char* value = std::getenv("TARNELO_VIRTUAL_CAMERA_PLUG");
  return value ? value : "";
}

}  // namespace

bool virtualCamerasPluggedIn() {
  const std::string file = plugFile();
  return file.empty() || ::access(file.c_str(), F_OK) == 0;
}

std::unique_ptr<DeviceWatch> watchVirtualCameraPlug() {
  const std::string file = plugFile();
  if (file.empty()) return nullptr;
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string error;
  auto watch = FolderWatch::create(
      folder, [name](std::string_view entry) { return entry == name; }, &error);
  if (!watch)
    qCWarning(lcVirtualCamera, "TARNELO_VIRTUAL_CAMERA_PLUG=%s is not followed: %s", file.c_str(),
              error.c_str());
  return watch;
}
