// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Pixel memory from a small pool, so that pictures of one size taken and given back frame
// after frame cost no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/export.h"

// A block of at least `bytes` bytes, its contents undefined; null for 0 bytes. When the last
// owner lets go, the block goes back to the pool, which keeps the few most recently returned
// blocks (kPooledBlocks) and frees older ones. Raises an Exception when memory runs out.
// Thread-safe: blocks may be taken and given back on any thread.
TARNELO_EXPORT std::shared_ptr<std::uint8_t[]> takePixelBlock(std::size_t bytes);

inline constexpr int kPooledBlocks = 4;
