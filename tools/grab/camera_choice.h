// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The cameras the library lists, and the one a device request names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <tarnelo/frames/video_image.h>

// The friendly names of the cameras in enumeration order, as UTF-8.
std::vector<std::string> listCameras(TVideoImage& video);

// The position (from 0) of the camera that `request` names, by friendly name or as "#n", as
// the library itself selects it; an empty request names the first camera.
std::optional<std::size_t> findCamera(const std::vector<std::string>& cameras,
                                      const std::string& request);
