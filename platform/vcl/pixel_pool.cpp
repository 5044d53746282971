// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The pixel block pool: a short list of returned blocks, reused by exact size.
#include "platform/vcl/pixel_pool.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <new>
#include <string>

#include "platform/vcl/system.h"

namespace {

class PixelPool {
 public:
  struct Block {
    std::unique_ptr<std::uint8_t[]> memory;
    std::size_t bytes = 0;
  };

  Block take(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      // The most recently returned block first: it is the likeliest still to be in the cache.
      const auto it = std::find_if(free_.rbegin(), free_.rend(),
                                   [&](const Block& b) { return b.bytes == bytes; });
      if (it != free_.rend()) {
        Block block = std::move(*it);
        free_.erase(std::next(it).base());
        return block;
      }
    }
    try {
      return {std::make_unique_for_overwrite<std::uint8_t[]>(bytes), bytes};
    } catch (const std::bad_alloc&) {
      throw Exception("Out of system resources: no memory for a bitmap of " +
                      std::to_string(bytes) + " bytes");
    }
  }

  void giveBack(Block block) {
    Block dropped;  // freed outside the lock
    std::lock_guard lock(mutex_);
    if (free_.size() == kPooledBlocks) {
      dropped = std::move(free_.front());
      free_.pop_front();
    }
    free_.push_back(std::move(block));
  }

 private:
  std::mutex mutex_;
  std::deque<Block> free_;  // oldest first
};

// Shared by every block, so that the pool outlives the last block however late it goes.
const std::shared_ptr<PixelPool>& pool() {
  static const auto instance = std::make_shared<PixelPool>();
  return instance;
}

}  // namespace

std::shared_ptr<std::uint8_t[]> takePixelBlock(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  std::shared_ptr<PixelPool> owner = pool();
  PixelPool::Block block = owner->take(bytes);
  std::uint8_t* memory = block.memory.get();
  // The deleter owns the block until the last owner lets go, then hands it back.
  struct GiveBack {
    std::shared_ptr<PixelPool> pool;
    std::shared_ptr<PixelPool::Block> block;
    void operator()(std::uint8_t*) const { pool->giveBack(std::move(*block)); }
  };
  return std::shared_ptr<std::uint8_t[]>(
      memory, GiveBack{std::move(owner), std::make_shared<PixelPool::Block>(std::move(block))});
}
