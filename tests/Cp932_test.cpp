// The code page 932 table against the system's own converter (glibc's
// iconv), which was written apart from the codec the table was made from.
#include "image/Cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace {

// The code point iconv gives for the bytes, or -1 when it rejects them or
// gives more or less than one character.
long IconvDecode(iconv_t cd, const unsigned char* bytes, std::size_t size) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(bytes[0]),
                static_cast<char>(size > 1 ? bytes[1] : 0)};
  unsigned char out[8] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = size, outLeft = sizeof out;
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) ==
          static_cast<std::size_t>(-1) ||
      inLeft != 0 || outLeft != sizeof out - 4) {
    return -1;
  }
  return static_cast<long>(std::uint32_t{out[0]} | std::uint32_t{out[1]} << 8 |
                           std::uint32_t{out[2]} << 16 |
                           std::uint32_t{out[3]} << 24);
}

long OurDecode(const unsigned char* bytes, int size) {
  char32_t cp = 0;
  return DecodeCp932(bytes, size, cp) == size ? static_cast<long>(cp) : -1;
}

TEST(Cp932, EveryDoubleByteCodeDecodesAsTheSystemConverterDoes) {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no CP932 converter";
  int characters = 0, mismatches = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      unsigned char pair[2] = {static_cast<unsigned char>(lead),
                               static_cast<unsigned char>(trail)};
      long want = IconvDecode(cd, pair, 2);
      long got = OurDecode(pair, 2);
      if (got >= 0) ++characters;
      if (got != want && mismatches++ < 20) {
        ADD_FAILURE() << std::hex << "0x" << lead << trail << ": ours " << got
                      << ", iconv " << want;
      }
    }
  }
  iconv_close(cd);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(characters, 9604);
}

TEST(Cp932, SingleBytesAreAsciiAndHalfWidthKatakana) {
  for (int b = 0; b <= 0xFF; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    long want = b < 0x80                 ? b
                : b >= 0xA1 && b <= 0xDF ? 0xFF61 + (b - 0xA1)
                                         : -1;
    EXPECT_EQ(OurDecode(&byte, 1), want) << b;
  }
  // A lead byte with nothing after it is not a character.
  unsigned char lead = 0x83;
  char32_t cp = 0;
  EXPECT_EQ(DecodeCp932(&lead, 1, cp), 0);
  EXPECT_EQ(DecodeCp932(&lead, 0, cp), 0);
}

// Half-width katakana, U+FF61 to U+FF9F, encode as the single bytes 0xA1 to
// 0xDF, and their neighbours do not; ASCII stays itself.
TEST(Cp932, EncodesSingleBytes) {
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    std::string utf8, out;
    AppendUtf8(utf8, cp);
    ASSERT_TRUE(Utf8ToCp932(utf8, out)) << cp;
    EXPECT_EQ(out, std::string(1, static_cast<char>(cp)));
  }
  for (char32_t cp = 0xFF60; cp <= 0xFFA0; ++cp) {
    std::string utf8, out;
    AppendUtf8(utf8, cp);
    bool single = cp >= 0xFF61 && cp <= 0xFF9F;
    bool done = Utf8ToCp932(utf8, out);
    if (single) {
      ASSERT_TRUE(done) << std::hex << cp;
      EXPECT_EQ(out, std::string(1, static_cast<char>(0xA1 + (cp - 0xFF61))))
          << std::hex << cp;
    } else {
      EXPECT_TRUE(!done || out.size() == 2) << std::hex << cp;
    }
  }
}

TEST(Cp932, ConvertsWholeTextOrNothing) {
  const unsigned char text[] = "\x83Q\x81[\x83\x80 \xC3\xDE\xA8\xBD\xB8.\n";
  std::string out = "> ";
  ASSERT_TRUE(Cp932ToUtf8(text, sizeof text - 1, out));
  EXPECT_EQ(out, "> ゲーム ﾃﾞｨｽｸ.\n");
  // Four-byte UTF-8 from a code point past the BMP, for AppendUtf8 alone.
  std::string emoji;
  AppendUtf8(emoji, 0x1F600);
  EXPECT_EQ(emoji, "\xF0\x9F\x98\x80");
  const unsigned char broken[] = "ok\x83";
  std::string kept = "kept";
  EXPECT_FALSE(Cp932ToUtf8(broken, 3, kept));
  EXPECT_EQ(kept, "kept");
}

// Every character the table has encodes as the system converter encodes
// it, which picks the same one of a pair that the code page has twice.
TEST(Cp932, EncodesEveryCharacterAsTheSystemConverterDoes) {
  iconv_t cd = iconv_open("CP932", "UTF-32LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no CP932 converter";
  int mismatches = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      unsigned char pair[2] = {static_cast<unsigned char>(lead),
                               static_cast<unsigned char>(trail)};
      char32_t cp = 0;
      if (DecodeCp932(pair, 2, cp) != 2) continue;
      std::string utf8, ours;
      AppendUtf8(utf8, cp);
      ASSERT_TRUE(Utf8ToCp932(utf8, ours));
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      unsigned char in[4] = {static_cast<unsigned char>(cp),
                             static_cast<unsigned char>(cp >> 8),
                             static_cast<unsigned char>(cp >> 16), 0};
      char out[4] = {};
      char* inp = reinterpret_cast<char*>(in);
      char* outp = out;
      std::size_t inLeft = 4, outLeft = sizeof out;
      std::string theirs;
      if (iconv(cd, &inp, &inLeft, &outp, &outLeft) !=
          static_cast<std::size_t>(-1)) {
        theirs.assign(out, sizeof out - outLeft);
      }
      if (ours != theirs && mismatches++ < 20) {
        ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned long>(cp);
      }
    }
  }
  iconv_close(cd);
  EXPECT_EQ(mismatches, 0);
}

TEST(Cp932, EncodesOnlyWhatTheCodePageHas) {
  std::string out = "> ";
  ASSERT_TRUE(Utf8ToCp932("ゲーム ﾃﾞｨｽｸ\\~", out));
  EXPECT_EQ(out, "> \x83Q\x81[\x83\x80 \xC3\xDE\xA8\xBD\xB8\\~");
  // No best-fit stand-ins, no broken UTF-8.
  for (const std::string& text :
       {std::string("caf\xC3\xA9"), std::string("\xC2\xA5"),
        std::string("\xF0\x9F\x98\x80"), std::string("\xE3\x82"),
        std::string("\xC0\xAF"), std::string("\xED\xA0\x80")}) {
    std::string kept = "kept";
    EXPECT_FALSE(Utf8ToCp932(text, kept)) << text;
    EXPECT_EQ(kept, "kept");
  }
}

}  // namespace
