// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Writing a grabbed picture: the file names, the file kinds and the marks drawn on it.
#pragma once

#include <string>

#include <tarnelo/platform/vcl/bitmap.h>

// `pattern` with its first "%d" replaced by `frame`; as it is when it has none.
std::string frameFileName(const std::string& pattern, int frame);

// Whether `pattern` names one file per frame.
bool namesEveryFrame(const std::string& pattern);

// The picture as the grabber writes it: `frame` with the cross-hair drawn into it and, when
// `mirror`, mirrored left to right as the viewer shows it.
void markPicture(const TBitmap& frame, bool crossHair, bool mirror, TBitmap& out);

// Writes `picture` to `path` whole or not at all: a 24-bit bitmap file, or PNG or JPEG when the
// name ends in ".png", ".jpg" or ".jpeg" (any case). Returns the reason it failed, or nothing.
std::string writePicture(const TBitmap& picture, const std::string& path);
