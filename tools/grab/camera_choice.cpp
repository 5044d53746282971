// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The cameras the library lists, and the one a device request names.
#include "camera_choice.h"

#include <tarnelo/capture/device_request.h>
#include <tarnelo/platform/vcl/string_list.h>

std::vector<std::string> listCameras(TVideoImage& video) {
  TStringList names;
  video.GetListOfDevices(&names);
  std::vector<std::string> cameras;
  for (int i = 0; i < names.Count(); ++i)
    cameras.push_back(toUtf8(names[i]));
  return cameras;
}

std::optional<std::size_t> findCamera(const std::vector<std::string>& cameras,
                                      const std::string& request) {
  for (std::size_t i = 0; i < cameras.size(); ++i)
    if (deviceRequestMatches(fromUtf8(cameras[i]), static_cast<int>(i) + 1, fromUtf8(request)))
      return i;
  return std::nullopt;
}
