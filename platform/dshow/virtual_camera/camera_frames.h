// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Frames in the camera formats the device sources repack (NV12, NV21, UYVY, YVYU, GREY), as a
// camera sending them would: the virtual camera sends these and repacks them like a real one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/video_format.h"

// Bytes of a W x H frame of `format` without row padding.
std::size_t cameraFrameBytes(RepackFormat format, int width, int height);

// Rewrites `sample`, a frame of `format`'s target code (I420 or YUY2, W x H, even), as the
// frame a camera sending `format` sends of the same picture: NV12 and NV21 interleave the
// chroma planes, UYVY and YVYU reorder each pixel pair's bytes, GREY keeps the luma plane.
// `out` holds cameraFrameBytes bytes; rows have no padding.
void packCameraFrame(RepackFormat format, const std::uint8_t* sample, int width, int height,
                     std::uint8_t* out);
