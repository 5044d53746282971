// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Capture format texts: the FourCC characters of a subtype and the text of a format entry.
#pragma once

#include <array>

#include "capture/capture_types.h"
#include "platform/vcl/system.h"

// "RGB " for MEDIASUBTYPE_RGB24; otherwise the subtype's first four bytes in memory order, one
// character per byte (the FourCC of the subtypes that carry one).
std::array<char16_t, 4> fourCCOfSubtype(const GUID& subtype);

// "640*480  (YUY2)": width, "*", height, two blanks, the FourCC up to its first NUL character
// (at most four characters) in parentheses.
String formatInfoText(const TFormatInfo& info);
