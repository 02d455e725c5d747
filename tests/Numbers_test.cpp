// The one rule for numbers in options: in-process over a table of texts, and
// end to end through each tool that takes a number.
#include "shell/Numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conv/Convert.h"
#include "tests/D88Builder.h"
#include "tests/ToolRun.h"

namespace {

using d88test::Bytes;
using d88test::ReadBytes;
using d88test::TempDir;
using d88test::ToolResult;

struct Case {
  const char* text;
  int most;
  NumberForm form;
  bool ok;
  int value;
};

const NumberForm kDec = NumberForm::kDecimal;
const NumberForm kHex = NumberForm::kDecimalOrHex;

TEST(ParseNumber, DecimalWithLeadingZerosHexOnlyAfter0xWhereAllowed) {
  const Case cases[] = {
      {"0", 63, kDec, true, 0},
      {"7", 63, kDec, true, 7},
      {"63", 63, kDec, true, 63},
      {"64", 63, kDec, false, 0},
      {"010", 63, kDec, true, 10},  // never octal
      {"08", 63, kDec, true, 8},    // not a bad octal digit either
      {"000", 63, kDec, true, 0},
      {"0000000000000000000000000000063", 63, kDec, true, 63},
      {"0000000000000000000000000000064", 63, kDec, false, 0},
      {"99999999999999999999999999", 63, kDec, false, 0},  // no wrap
      {"4294967297", 2147483647, kDec, false, 0},  // 2^32 + 1 does not wrap
      {"2147483647", 2147483647, kDec, true, 2147483647},
      {"", 63, kDec, false, 0},
      {"+1", 63, kDec, false, 0},
      {"-0", 63, kDec, false, 0},
      {" 1", 63, kDec, false, 0},
      {"1 ", 63, kDec, false, 0},
      {"1x", 63, kDec, false, 0},
      {"1.0", 63, kDec, false, 0},
      {"1e1", 63, kDec, false, 0},
      {"0x10", 63, kDec, false, 0},  // hex is not taken where not documented
      {"0x10", 255, kHex, true, 16},
      {"0XfF", 255, kHex, true, 255},
      {"0x0E5", 255, kHex, true, 0xE5},
      {"0x100", 255, kHex, false, 0},
      {"0x", 255, kHex, false, 0},
      {"0x-1", 255, kHex, false, 0},
      {"0xg", 255, kHex, false, 0},
      {"x10", 255, kHex, false, 0},
      {"00x10", 255, kHex, false, 0},
      {"E5", 255, kHex, false, 0},  // hex digits without 0x
      {"0229", 255, kHex, true, 229},
      {"255", 255, kHex, true, 255},
      {"256", 255, kHex, false, 0},
  };
  for (const Case& c : cases) {
    int value = -12345;
    EXPECT_EQ(ParseNumber(c.text, c.most, c.form, value), c.ok)
        << '"' << c.text << '"';
    EXPECT_EQ(value, c.ok ? c.value : -12345) << '"' << c.text << '"';
  }
}

TEST(ParseChoice, TakesOnlyTheListedValuesByTheSameRule) {
  const int rpms[] = {300, 360};
  struct Choice {
    const char* text;
    bool ok;
    int value;
  };
  const Choice cases[] = {
      {"300", true, 300},   {"360", true, 360},   {"0360", true, 360},
      {"00300", true, 300}, {"330", false, 0},    {"3600", false, 0},
      {"0", false, 0},      {"+360", false, 0},   {"0x168", false, 0},
      {"", false, 0},       {"360rpm", false, 0},
  };
  for (const Choice& c : cases) {
    int value = -1;
    EXPECT_EQ(ParseChoice(c.text, rpms, 2, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -1) << c.text;
  }
}

// --geometry's four fields are numbers by the same rule, each field on its
// own, whatever its number of leading zeros.
TEST(ParseGeometry, EachFieldIsANumberByTheRule) {
  struct Geometry {
    const char* text;
    bool ok;
    int cylinders, heads, sectors, bytes;
  };
  const Geometry cases[] = {
      {"40x2x16x256", true, 40, 2, 16, 256},
      {"040x02x016x0256", true, 40, 2, 16, 256},
      {"00000000040x2x16x256", true, 40, 2, 16, 256},
      {"77X2X8X1024", true, 77, 2, 8, 1024},
      {"40x2x16x000000000256", true, 40, 2, 16, 256},
      {"40x+2x16x256", false, 0, 0, 0, 0},
      {"40x2x16x256 ", false, 0, 0, 0, 0},
      {" 40x2x16x256", false, 0, 0, 0, 0},
      {"40x2x16x0x100", false, 0, 0, 0, 0},
      {"40x2x16x256x", false, 0, 0, 0, 0},
      {"40x2x16", false, 0, 0, 0, 0},
      {"40xx2x16x256", false, 0, 0, 0, 0},
      {"40x2x16x1e3", false, 0, 0, 0, 0},
      {"4294967336x2x16x256", false, 0, 0, 0, 0},  // 2^32 + 40 does not wrap
  };
  for (const Geometry& c : cases) {
    RawGeometry g;
    ASSERT_EQ(ParseGeometry(c.text, g), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(g.cylinders, c.cylinders) << c.text;
    EXPECT_EQ(g.heads, c.heads) << c.text;
    EXPECT_EQ(g.sectors, c.sectors) << c.text;
    EXPECT_EQ(g.sectorSize, c.bytes) << c.text;
  }
}

// Two full 2D disks in one file, the second named apart.
Bytes TwoDisks() {
  d88test::Disk first = d88test::FullDisk(), second = d88test::FullDisk();
  second.name = "SECOND";
  second.At(0, 1).data[0] = 0x42;
  return d88test::Concat({first.Build(), second.Build()});
}

ToolResult Tool(const char* tool, const TempDir& dir,
                const std::vector<std::string>& args) {
  ToolResult r = d88test::RunTool(tool, dir, args);
  r.out = d88test::Plain(r.out);
  r.err = d88test::Plain(r.err);
  return r;
}

// d88conv reads every number by the rule: a leading zero changes nothing,
// and what the rule refuses is named with its option.
TEST(NumbersEndToEnd, D88convTakesLeadingZerosEverywhereAndHexOnlyForFill) {
  TempDir dir;
  ASSERT_TRUE(d88test::WriteBytes(dir / "two.d88", TwoDisks()));
  ToolResult plain = Tool(D88CONV_PATH, dir,
                          {"hfe", "two.d88", "plain.hfe", "--disk", "1",
                           "--rpm", "300", "--rate", "250"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ToolResult zeros = Tool(D88CONV_PATH, dir,
                          {"hfe", "two.d88", "zeros.hfe", "--disk", "01",
                           "--rpm", "0300", "--rate", "00250"});
  ASSERT_EQ(zeros.status, 0) << zeros.err;
  EXPECT_EQ(ReadBytes(dir / "zeros.hfe"), ReadBytes(dir / "plain.hfe"));

  ASSERT_EQ(Tool(D88CONV_PATH, dir,
                 {"raw", "two.d88", "a.2d", "--disk", "1", "--fill", "229"})
                .status,
            0);
  ASSERT_EQ(Tool(D88CONV_PATH, dir,
                 {"raw", "two.d88", "b.2d", "--disk", "001", "--fill", "0xe5"})
                .status,
            0);
  EXPECT_EQ(ReadBytes(dir / "a.2d"), ReadBytes(dir / "b.2d"));
  EXPECT_EQ(ReadBytes(dir / "a.2d")[0], 0x42);  // the second disk's sector

  // --geometry's fields too: the same disk whatever the leading zeros.
  ASSERT_EQ(Tool(D88CONV_PATH, dir,
                 {"d88", "a.2d", "a.d88", "--geometry", "40x2x16x256"})
                .status,
            0);
  ToolResult geometry =
      Tool(D88CONV_PATH, dir,
           {"d88", "a.2d", "b.d88", "--geometry", "0000040x02x016x000256"});
  ASSERT_EQ(geometry.status, 0) << geometry.err;
  EXPECT_EQ(ReadBytes(dir / "b.d88"), ReadBytes(dir / "a.d88"));

  // 010 is ten, not eight: the file has no such disk.
  ToolResult ten =
      Tool(D88CONV_PATH, dir, {"raw", "two.d88", "c.2d", "--disk", "010"});
  EXPECT_EQ(ten.status, 2);
  EXPECT_NE(ten.err.find("has no disk 10 "), std::string::npos) << ten.err;

  struct Bad {
    std::vector<std::string> args;
    std::string line;
  };
  const Bad bad[] = {
      {{"hfe", "two.d88", "x.hfe", "--rpm", "+300"},
       "d88conv: --rpm +300: a drive turns at 300 or 360 rpm\n"},
      {{"hfe", "two.d88", "x.hfe", "--rpm", "0x12C"},
       "d88conv: --rpm 0x12C: a drive turns at 300 or 360 rpm\n"},
      {{"hfe", "two.d88", "x.hfe", "--rate", "0x1F4"},
       "d88conv: --rate 0x1F4: the data rate is 250, 300 or 500 kbit/s\n"},
      {{"raw", "two.d88", "x.2d", "--disk", "0x1"},
       "d88conv: --disk 0x1: a disk is numbered 0 to 63, in decimal\n"},
      {{"raw", "two.d88", "x.2d", "--disk", " 1"},
       "d88conv: --disk  1: a disk is numbered 0 to 63, in decimal\n"},
      {{"raw", "two.d88", "x.2d", "--fill", "0x100"},
       "d88conv: --fill 0x100: a byte is 0 to 255, or 0x00 to 0xFF\n"},
  };
  for (const Bad& b : bad) {
    ToolResult r = Tool(D88CONV_PATH, dir, b.args);
    EXPECT_EQ(r.status, 1) << b.line;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), b.line);
  }
}

// d88fs's --disk follows the same rule as d88conv's, at any length.
TEST(NumbersEndToEnd, D88fsDiskTakesLeadingZeros) {
  TempDir dir;
  ASSERT_TRUE(d88test::WriteBytes(dir / "two.d88", TwoDisks()));
  ToolResult one = Tool(D88FS_PATH, dir, {"list", "two.d88", "--disk", "1"});
  ToolResult zeros =
      Tool(D88FS_PATH, dir, {"list", "two.d88", "--disk", "0001"});
  EXPECT_EQ(zeros.status, one.status);
  EXPECT_EQ(zeros.out, one.out);
  EXPECT_EQ(zeros.err, one.err);
  EXPECT_NE(one.err.find("disk 1:"), std::string::npos) << one.err;

  ToolResult ten = Tool(D88FS_PATH, dir, {"list", "two.d88", "--disk", "010"});
  EXPECT_EQ(ten.status, 2);
  EXPECT_NE(ten.err.find("has no disk 10 "), std::string::npos) << ten.err;

  for (const char* text : {"064", "+1", "0x1", "1 "}) {
    ToolResult r = Tool(D88FS_PATH, dir, {"list", "two.d88", "--disk", text});
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              std::string("d88fs: --disk ") + text +
                  ": a disk is numbered 0 to 63, in decimal\n");
  }
}

}  // namespace
