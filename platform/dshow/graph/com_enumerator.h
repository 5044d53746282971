// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ComEnumerator: an IEnumPins / IEnumFilters / IEnumMoniker over a snapshot of objects.
#pragma once

#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

// Hands out counted references to a fixed list taken when the enumerator was made.
// Thread-bound to the thread that uses it.
template <class EnumInterface, class Item>
class ComEnumerator : public ComObject<EnumInterface> {
 public:
  explicit ComEnumerator(std::vector<ComPtr<Item>> items) : items_(std::move(items)) {}

  HRESULT Next(ULONG count, Item** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    if (count > 1 && !fetched) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < items_.size()) {
      ComPtr<Item> item = items_[next_++];
      out[n++] = item.Detach();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    while (count > 0 && next_ < items_.size()) {
      ++next_;
      --count;
    }
    return count == 0 ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<Item>> items_;
  std::size_t next_ = 0;
};
