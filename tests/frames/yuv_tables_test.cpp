// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the colour conversion tables: rounding of the entries, the clip table, and the closed
// forms that the SIMD converters compute instead of reading the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "frames/yuv_simd_forms.h"
#include "frames/yuv_tables.h"

namespace {

// Checks the tables filled by PrepareYUY2Tables against known integers, then checks that
// arithmetic forms give the same numbers for every byte input. The tests build on one another
// through constants: the sum range established by one is the loop range of another, and the
// largest luma remainder, 10731, is a bound in the chroma checks. Tests of the preparation step
// itself use their own local tables, as the fixture's are already filled in SetUp.
class YuvTablesTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so the tables start zeroed with the prepared flag
  // false; with the flag set, the call would leave them empty.
  void SetUp() override { PrepareYUY2Tables(tables_); }
  TYUVTables tables_{};
};

using Table = std::array<std::int32_t, 256> TYUVTables::*;

struct EntryCase {
  const char* table;
  // Pointer to member, so one case list can cover several tables; the string beside it only labels
  // a failure.
  Table member;
  int index;
  std::int32_t value;
};

// Entries where a different rounding (a fused multiply-add, rounding the sum only, rounding
// half away from zero) or a mistyped coefficient gives another value.
const EntryCase kTellingEntries[] = {
    {"ValueY_298", &TYUVTables::ValueY_298, 250, 74520},
    {"ValueV_409", &TYUVTables::ValueV_409, 172, 13208},
    {"ValueU_516", &TYUVTables::ValueU_516, 193, 28798},
    {"ValueY_298", &TYUVTables::ValueY_298, 255, 76011},
    {"ValueU_100", &TYUVTables::ValueU_100, 255, -25574},
    {"ValueU_516", &TYUVTables::ValueU_516, 0, -70870},
    {"ValueU_516", &TYUVTables::ValueU_516, 255, 60815},
    {"ValueV_409", &TYUVTables::ValueV_409, 0, -57068},
    {"ValueV_409", &TYUVTables::ValueV_409, 255, 47121},
    {"ValueV_208", &TYUVTables::ValueV_208, 0, 34707},
    {"ValueV_208", &TYUVTables::ValueV_208, 255, -18363},
};

TEST_F(YuvTablesTest, TellingEntriesHaveTheirRoundedValues) {
  for (const EntryCase& c : kTellingEntries) {
    SCOPED_TRACE(::testing::Message() << c.table << "[" << c.index << "]");
    // The parentheses are needed because indexing binds tighter than the member pointer operator.
    EXPECT_EQ((tables_.*c.member)[c.index], c.value);
  }
}

TEST_F(YuvTablesTest, ClipTableClampsItsWholeIndexRange) {
  // Wider than the quotients pixel sums produce, which run from -276 to 534.
  for (int i = -1023; i <= 1023; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tables_.ValueClip[i + kValueClipZero], std::clamp(i, 0, 255));
  }
}

TEST(YuvTablesPrepareTest, NewTablesAreEmptyAndUnprepared) {
  TYUVTables tables{};
  EXPECT_FALSE(tables.fYUY2TablesPrepared);
  EXPECT_EQ(tables.ValueV_208[0], 0);
  PrepareYUY2Tables(tables);
  EXPECT_TRUE(tables.fYUY2TablesPrepared);
  // The unprepared value of this entry is 0 and the prepared one is not, so the pair of checks
  // shows that the call filled it.
  EXPECT_EQ(tables.ValueV_208[0], 34707);
}

TEST(YuvTablesPrepareTest, PreparedTablesAreNotFilledAgain) {
  TYUVTables tables{};
  // Setting the flag by hand on zeroed tables makes a refill visible: it would turn the luma entry
  // into 76011 and the clip entry for 300 into 255.
  tables.fYUY2TablesPrepared = true;
  PrepareYUY2Tables(tables);
  EXPECT_EQ(tables.ValueY_298[255], 0);
  EXPECT_EQ(tables.ValueClip[kValueClipZero + 300], 0);
}

// The pixel formula's sums stay inside the clip table: y + U516, y + U100 + V208, y + V409.
TEST_F(YuvTablesTest, PixelSumsStayInsideTheClipTable) {
  const auto [yMin, yMax] =
      std::minmax_element(tables_.ValueY_298.begin(), tables_.ValueY_298.end());
  int greenMin = INT32_MAX;
  int greenMax = INT32_MIN;
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      greenMin = std::min(greenMin, tables_.ValueU_100[u] + tables_.ValueV_208[v]);
      greenMax = std::max(greenMax, tables_.ValueU_100[u] + tables_.ValueV_208[v]);
    }
  }
  // Each colour sum is one luma entry plus one chroma term, chosen independently, so adding the
  // separate extremes gives bounds that are really reached.
  const auto chromaMin =
      std::min({greenMin, *std::min_element(tables_.ValueU_516.begin(), tables_.ValueU_516.end()),
                *std::min_element(tables_.ValueV_409.begin(), tables_.ValueV_409.end())});
  const auto chromaMax =
      std::max({greenMax, *std::max_element(tables_.ValueU_516.begin(), tables_.ValueU_516.end()),
                *std::max_element(tables_.ValueV_409.begin(), tables_.ValueV_409.end())});
  EXPECT_EQ(*yMin + chromaMin, -70870);
  // 76011 from luma 255 plus 60815 from ValueU_516[255]; blue sets both extremes.
  EXPECT_EQ(*yMax + chromaMax, 136826);
  EXPECT_EQ((*yMin + chromaMin) / 256, -276);
  EXPECT_EQ((*yMax + chromaMax) / 256, 534);
}

// The SIMD converters replace the clip-table read of (sum / 256) by clamp(sum >> 8).
TEST_F(YuvTablesTest, ClipOfTruncatedQuotientEqualsClampOfFloorShiftForEverySum) {
  // These limits are the extremes asserted in PixelSumsStayInsideTheClipTable, so both tests must
  // change together.
  for (int sum = -70870; sum <= 136826; ++sum) {
    const int viaTable = tables_.ValueClip[sum / 256 + kValueClipZero];
    const int viaShift = std::clamp(sum >> 8, 0, 255);
    // Division and shift differ only for negative sums, where both clamp to 0: -300 gives -1 by
    // division and -2 by shift.
    ASSERT_EQ(viaTable, viaShift) << "sum " << sum;
  }
}

// The closed forms of yuv_convert_avx512.cpp, each as 256 * H + L with 0 <= L and t + L < 65536.
TEST_F(YuvTablesTest, LumaTableHasItsClosedForm) {
  for (int y = 0; y < 256; ++y) {
    // For y = 255 this is 10710 + (5480 >> 8) = 10731, and 65280 + 10731 = 76011, the table entry.
    const int t = 42 * y + ((21 * y + 125) >> 8);
    ASSERT_EQ(tables_.ValueY_298[y], 256 * y + t) << "y " << y;
    ASSERT_LE(0, t);
    ASSERT_LE(t, 10731);
  }
}

TEST_F(YuvTablesTest, BlueAndRedTablesHaveTheirClosedForms) {
  for (int c = 0; c < 256; ++c) {
    const int blueL = 4 * c + 42 + ((211 * c + 239) >> 9);
    const int redL = 152 * c + 20 + ((c + ((85 * c + 737) >> 9)) >> 1);
    ASSERT_EQ(tables_.ValueU_516[c], 256 * (2 * c - 277) + blueL) << "u " << c;
    ASSERT_EQ(tables_.ValueV_409[c], 256 * (c - 223) + redL) << "v " << c;
    ASSERT_GE(blueL, 0);
    // With t + L below 65536 the low parts add in an unsigned 16-bit lane without losing a carry,
    // so sum >> 8 equals y + H + ((t + L) >> 8).
    ASSERT_LT(10731 + blueL, 65536);
    ASSERT_GE(redL, 0);
    ASSERT_LT(10731 + redL, 65536);
  }
}

TEST_F(YuvTablesTest, GreenTableSumHasItsClosedForm) {
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      // For u = v = 255 this is 39780 + 12240 + 116 + 1 - 74 = 52063; with 256 * (135 - 510) =
      // -96000 it gives -43937, which is -25574 - 18363.
      const int greenL =
          156 * u + 48 * v + 116 + ((32721 - 123 * v) >> 10) - ((149 * u + 255) >> 9);
      ASSERT_EQ(tables_.ValueU_100[u] + tables_.ValueV_208[v], 256 * (135 - u - v) + greenL)
          << "u " << u << " v " << v;
      ASSERT_GE(greenL, 0);
      ASSERT_LT(10731 + greenL, 65536);
    }
  }
}

// The forms of yuv_simd_forms.h that the SSSE3 and AVX2 converters evaluate.
namespace forms = yuv_simd_forms;

TEST_F(YuvTablesTest, LumaTableHasItsRoundingProductForm) {
  static_assert(forms::kLumaScale * 255 <= 32767 && forms::kLumaFactor <= 32767,
                "pmaddubsw and pmulhrsw work on signed 16-bit lanes");
  for (int y = 0; y < 256; ++y) {
    const int t = forms::lumaTerm(y);
    ASSERT_EQ(tables_.ValueY_298[y], 256 * y + t) << "y " << y;
    ASSERT_GE(t, 0);
    // Paired with the kLargestL limits on the chroma remainders in the next two tests, this keeps
    // t + L within 65535.
    ASSERT_LE(t, 65535 - forms::kLargestL);
  }
}

TEST_F(YuvTablesTest, BlueAndRedTablesHaveTheirHighProductForms) {
  for (int c = 0; c < 256; ++c) {
    const int blueL = forms::highProduct(forms::kBlue, c);
    const int redL = forms::highProduct(forms::kRed, c);
    ASSERT_EQ(tables_.ValueU_516[c], 256 * (2 * c + forms::kBlueH) + blueL) << "u " << c;
    ASSERT_EQ(tables_.ValueV_409[c], 256 * (c + forms::kRedH) + redL) << "v " << c;
    ASSERT_GE(blueL, 0);
    ASSERT_LE(blueL, forms::kLargestL);
    ASSERT_GE(redL, 0);
    ASSERT_LE(redL, forms::kLargestL);
  }
}

TEST_F(YuvTablesTest, GreenTableSumHasItsHighProductForm) {
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      const int greenL =
          forms::highProduct(forms::kGreenU, u) + forms::highProduct(forms::kGreenV, v);
      // The high part depends on v alone; the whole contribution of u sits in the remainder.
      ASSERT_EQ(tables_.ValueU_100[u] + tables_.ValueV_208[v], 256 * (-v) + greenL)
          << "u " << u << " v " << v;
      ASSERT_GE(greenL, 0);
      ASSERT_LE(greenL, forms::kLargestL);
    }
  }
}

// A wrong constant must show: the forms are exact only with the values found.
TEST_F(YuvTablesTest, HighProductFormsFailWithANeighbouringFactor) {
  const auto matchesBlue = [this](const forms::HighProduct& f) {
    for (int u = 0; u < 256; ++u) {
      if (tables_.ValueU_516[u] != 256 * (2 * u + forms::kBlueH) + forms::highProduct(f, u))
        return false;
    }
    return true;
  };
  // Must hold first, or the two failures below could come from the helper and not from the changed
  // constant.
  EXPECT_TRUE(matchesBlue(forms::kBlue));
  EXPECT_FALSE(matchesBlue({forms::kBlue.scale, forms::kBlue.offset, forms::kBlue.factor + 1}));
  EXPECT_FALSE(matchesBlue({forms::kBlue.scale, forms::kBlue.offset + 256, forms::kBlue.factor}));
}

}  // namespace
