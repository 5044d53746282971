// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TMemoryStream: size, position, reads and writes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/vcl/memory_stream.h"

namespace {

// Exercises the in-memory stream by writing bytes, moving the position and checking what comes
// back through Read or the raw Memory() pointer. Reads and writes start at the current position
// and move it on, so a test rewinds with SetPosition before reading. Size and position are
// separate: a position may lie past the end, and the gap becomes zeros at the next write. Every
// test makes its own streams, so none depends on another.
TEST(MemoryStream, WriteGrowsAndReadReturnsTheBytes) {
  TMemoryStream s;
  const char data[] = "0123456789";
  EXPECT_EQ(s.Write(data, 10), 10);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Position(), 10);
  s.SetPosition(3);
  std::array<char, 16> out{};
  EXPECT_EQ(s.Read(out.data(), 4), 4);
  EXPECT_EQ(std::string(out.data(), 4), "3456");
  EXPECT_EQ(s.Position(), 7);
  EXPECT_EQ(s.Read(out.data(), 16), 3);  // only what is left
  EXPECT_EQ(s.Read(out.data(), 16), 0);
  EXPECT_EQ(std::memcmp(s.Memory(), data, 10), 0);
}

TEST(MemoryStream, WriteInsideOverwritesAndPastTheEndFillsWithZeros) {
  TMemoryStream s;
  s.Write("abcdef", 6);
  s.SetPosition(2);
  s.Write("XY", 2);
  EXPECT_EQ(s.Size(), 6);
  // Position 9 lies past the size of 6; the one-byte write there makes the size 10 and bytes 6 to
  // 8 zeros.
  s.SetPosition(9);
  s.Write("Z", 1);
  EXPECT_EQ(s.Size(), 10);
  const auto* m = static_cast<const char*>(s.Memory());
  // The explicit length 10 keeps the embedded zeros; without it the expected string would end
  // after "abXYef".
  EXPECT_EQ(std::string(m, 10), std::string("abXYef\0\0\0Z", 10));
}

TEST(MemoryStream, SetSizeGrowsWithZerosAndShrinkPullsThePositionBack) {
  TMemoryStream s;
  s.Write("abc", 3);
  s.SetSize(6);
  EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 6), std::string("abc\0\0\0", 6));
  EXPECT_EQ(s.Position(), 3);
  s.SetPosition(6);
  s.SetSize(2);
  EXPECT_EQ(s.Size(), 2);
  EXPECT_EQ(s.Position(), 2);
}

TEST(MemoryStream, GrownBytesReadAsZerosWhateverTheMemoryHeldBefore) {
  // Each case leaves old bytes in the memory where the grown stream must read zeros.
  struct Case {
    const char* name;
    // Receives a stream holding "abcdefghij" with the position at 10, and must leave exactly 8
    // bytes in it.
    void (*grow)(TMemoryStream& s);
    std::string expected;
  };
  const Case cases[] = {
      {"shrunk then grown",
       [](TMemoryStream& s) {
         s.SetSize(2);
         s.SetSize(8);
       },
       std::string("ab\0\0\0\0\0\0", 8)},
      {"cleared then grown",
       [](TMemoryStream& s) {
         s.Clear();
         s.SetSize(8);
       },
       std::string(8, '\0')},
      {"grown, written at the start, then moved to larger memory",
       [](TMemoryStream& s) {
         s.Clear();
         s.SetSize(8);
         s.SetPosition(0);
         s.Write("XY", 2);
         // Writing at 5000 needs 5001 bytes, far more than the stream held; after the cut back to
         // 8, bytes 2 to 7 must be zeros and not the old "cdefgh".
         s.SetPosition(5000);
         s.Write("Z", 1);
         s.SetSize(8);
       },
       std::string("XY\0\0\0\0\0\0", 8)},
      {"written past the end after a shrink",
       [](TMemoryStream& s) {
         s.SetSize(1);
         s.SetPosition(6);
         s.Write("Z", 1);
         s.SetSize(8);
       },
       std::string("a\0\0\0\0\0Z\0", 8)},
  };
  for (const Case& c : cases) {
    // A fresh stream for each way of looking, so stale bytes show up whether they are seen through
    // Read or through Memory().
    for (const bool byRead : {true, false}) {
      TMemoryStream s;
      s.Write("abcdefghij", 10);
      c.grow(s);
      ASSERT_EQ(s.Size(), 8) << c.name;
      std::array<char, 8> out{};
      if (byRead) {
        s.SetPosition(0);
        ASSERT_EQ(s.Read(out.data(), 8), 8) << c.name;
      } else {
        std::memcpy(out.data(), s.Memory(), 8);
      }
      EXPECT_EQ(std::string(out.data(), 8), c.expected) << c.name << (byRead ? ", Read" : "");
    }
  }
}

TEST(MemoryStream, ClearEmptiesButKeepsTheMemory) {
  // The frame decoder refills one stream per frame: Clear, SetSize, write, rewind.
  TMemoryStream s;
  std::array<std::uint8_t, 1000> frame{};
  frame[999] = 7;
  s.SetSize(1000);
  s.SetPosition(0);
  s.Write(frame.data(), 1000);
  // Taken before Clear, so that the later comparison shows the second fill reusing the same block.
  const void* memory = s.Memory();
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  s.SetSize(1000);
  s.SetPosition(0);
  s.Write(frame.data(), 1000);
  s.SetPosition(0);
  EXPECT_EQ(s.Memory(), memory);
  EXPECT_EQ(static_cast<const std::uint8_t*>(s.Memory())[999], 7);
}

TEST(MemoryStream, InvalidArgumentsRaiseOrDoNothing) {
  TMemoryStream s;
  EXPECT_THROW(s.SetSize(-1), Exception);
  EXPECT_THROW(s.SetPosition(-1), Exception);
  EXPECT_EQ(s.Write("x", 0), 0);
  EXPECT_EQ(s.Write("x", -5), 0);
  char c;
  EXPECT_EQ(s.Read(&c, -1), 0);
  EXPECT_EQ(s.Size(), 0);
}

}  // namespace
