// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The virtual camera's photograph-like picture: what a camera pointed at a scene sends, for
// measuring decoders on realistic data (flat colour bars compress and decode far faster).
// Chosen with TARNELO_VIRTUAL_CAMERA_PICTURE=photo; the colour bars stay the default.
#pragma once

#include <cstdint>

// Frame `frame`, top-down R, G, B, width x height: a landscape of smooth gradients (sky,
// sun, rolling hills) with fine texture and per-pixel noise, panning left by kBarStep pixels
// a frame, between the test picture's two rows of frame counter, so torn frames are still
// seen. A pure function of its arguments.
void renderPhotoPictureRgb(std::uint64_t frame, int width, int height, std::uint8_t* rgb);

// Whether TARNELO_VIRTUAL_CAMERA_PICTURE asks for the photograph-like picture.
bool photoPictureFromEnvironment();
