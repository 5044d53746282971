// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Colour conversion tables of the YUV decoders: five coefficient tables and the clip table.
#pragma once

#include <array>
#include <cstdint>

#include "platform/com/types.h"
#include "platform/export.h"

// The six tables of the table-driven colour conversion, held by the video image object and
// filled once by PrepareYUY2Tables. A value-initialised object (TYUVTables tables{}) is empty
// and unprepared.
struct TYUVTables {
  // Indexed by an 8-bit sample value; BT.601 limited-range coefficients scaled by 256, with the
  // luma offset 16 and the chroma offset 128 folded into ValueU_516, ValueV_409 and ValueV_208.
  std::array<std::int32_t, 256> ValueY_298;
  std::array<std::int32_t, 256> ValueU_100;
  std::array<std::int32_t, 256> ValueU_516;
  std::array<std::int32_t, 256> ValueV_409;
  std::array<std::int32_t, 256> ValueV_208;
  // Indexed from -1023 to 1023: element i of the clip range lies at ValueClip[i + kValueClipZero].
  std::array<BYTE, 2047> ValueClip;
  bool fYUY2TablesPrepared;
};

// Position of index 0 of the clip range inside TYUVTables::ValueClip.
inline constexpr int kValueClipZero = 1023;

// Fills the six tables of `tables` and marks them prepared; does nothing when they already are.
TARNELO_EXPORT void PrepareYUY2Tables(TYUVTables& tables);
