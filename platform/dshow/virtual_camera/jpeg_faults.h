// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Damage the virtual camera does to a Motion-JPEG frame on request: what real cameras send.
#pragma once

#include <cstddef>
#include <cstdint>

// Each works in place on the `length` bytes of a JPEG frame at `data` (a buffer of `capacity`
// bytes) and returns the frame's new length. Data that is no JPEG is left alone.

// Garbage (not a marker) after the end-of-image marker, up to 4096 bytes or the buffer's end.
std::size_t appendGarbageAfterEnd(std::uint8_t* data, std::size_t length, std::size_t capacity);

// The frame header (SOF0 to SOF2) declares 65535 × 65535 pixels.
std::size_t declareHugePicture(std::uint8_t* data, std::size_t length);

// Removes every Huffman table segment (DHT), as Motion-JPEG cameras send their frames: the
// decoder must supply the standard tables.
std::size_t removeHuffmanTables(std::uint8_t* data, std::size_t length);
