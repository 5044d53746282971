// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TStringList.
#include <gtest/gtest.h>

#include "platform/vcl/string_list.h"

namespace {

// Builds small lists and checks them through their public calls: indexes count from zero, an index
// outside the list throws Exception, and Assign swaps the contents by way of the virtual Clear.
TEST(StringList, AddAppendsAndIndexesInOrder) {
  TStringList list;
  EXPECT_EQ(list.Add(u"first"), 0);
  EXPECT_EQ(list.Add(u"second"), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], u"first");
  EXPECT_EQ(list.Strings(1), u"second");
  list[1] = u"changed";
  EXPECT_EQ(list.Strings(1), u"changed");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexOutsideTheListRaises) {
  TStringList list;
  EXPECT_THROW(list.Strings(0), Exception);
  list.Add(u"a");
  // The last valid index is Count() - 1, so with one item index 1 is already outside.
  EXPECT_THROW(list.Strings(1), Exception);
  EXPECT_THROW(list[-1], Exception);
}

TEST(StringList, AssignReplacesTheItems) {
  TStringList source, target;
  source.Add(u"Tarnelo Virtual Camera");
  source.Add(u"USB Camera");
  target.Add(u"old");
  target.Assign(&source);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target[0], u"Tarnelo Virtual Camera");
  EXPECT_EQ(target[1], u"USB Camera");
  // A null source is accepted and leaves the target empty.
  target.Assign(nullptr);
  EXPECT_EQ(target.Count(), 0);
}

// A list whose clearing fails, as a fake for callers that must survive it.
class FailingClearList : public TStringList {
 public:
  void Clear() override { throw Exception(std::string("clear failed")); }
};

TEST(StringList, AssignGoesThroughAnOverriddenClear) {
  FailingClearList target;
  target.Add(u"kept");
  TStringList source;
  source.Add(u"new");
  // Assign clears before it copies, so the throw from Clear leaves the old item in place and "new"
  // is not added.
  EXPECT_THROW(target.Assign(&source), Exception);
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target[0], u"kept");
}

}  // namespace
