// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TStringList over a vector of strings.
#include "platform/vcl/string_list.h"

#include <string>

// Holds strings in insertion order; the writable accessor borrows the const one's range check, and
// Assign rebuilds the list item by item.
TStringList::TStringList() = default;
TStringList::~TStringList() = default;

void TStringList::Clear() {
  items_.clear();
}

int TStringList::Add(const String& s) {
  items_.push_back(s);
  return Count() - 1;
}

const String& TStringList::Strings(int index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return items_[static_cast<std::size_t>(index)];
}

String& TStringList::Strings(int index) {
  return const_cast<String&>(static_cast<const TStringList*>(this)->Strings(index));
}

void TStringList::Assign(const TStringList* source) {
  // Without this, Clear would empty the source before its items were copied.
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  // An Add that throws midway leaves the items copied so far, with the old ones already cleared.
  for (const String& s : source->items_)
    Add(s);
}
