// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TStringList: an ordered list of strings.
#pragma once

#include <vector>

#include "platform/export.h"
#include "platform/vcl/system.h"

// Thread-bound. Clear and Add are virtual so that a test can put in a list whose clearing
// or adding fails; Assign goes through them.
class TARNELO_EXPORT TStringList : public TObject {
 public:
  TStringList();
  ~TStringList() override;

  virtual void Clear();
  // Appends `s` and returns its index.
  virtual int Add(const String& s);
  int Count() const { return static_cast<int>(items_.size()); }

  // The item at `index`; an index outside 0..Count()-1 raises an Exception.
  const String& Strings(int index) const;
  String& Strings(int index);
  const String& operator[](int index) const { return Strings(index); }
  String& operator[](int index) { return Strings(index); }

  // Replaces the items with a copy of `source`'s (Clear, then Add for each); a null
  // source leaves the list empty.
  void Assign(const TStringList* source);

 private:
  std::vector<String> items_;
};
