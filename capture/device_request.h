// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Device requests: trimming, ASCII-only case folding and the name-or-position match.
#pragma once

#include "platform/export.h"
#include "platform/vcl/system.h"

// Removes every leading and trailing character with a code from 0 to 32.
TARNELO_EXPORT String trimControlChars(const String& s);

// Upper-cases the ASCII letters a to z only; every other character stays as it is.
TARNELO_EXPORT String asciiUpperCase(const String& s);

// True when a device with the friendly name `friendlyName` at `position` (counted from 1)
// answers `request`: by name (both trimmed, ASCII letters compared without case), or else by a
// request of exactly two characters, "#" and one whose code minus that of "0" is the position.
// An empty or blank request stands for "#1".
TARNELO_EXPORT bool deviceRequestMatches(const String& friendlyName, int position,
                                         const String& request);
