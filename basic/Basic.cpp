// The line walk the Microsoft-style dialects share, their literals and their
// character sets.
//
// A tokenised save is a header byte (0xFF; 0xFE for a protected save where
// the dialect has one) and then the program as it lay in memory: per line a
// 16-bit link (the memory address of the next line), a 16-bit line number,
// the body, and a 0x00 end byte; a zero link ends the program. The links are
// addresses, not offsets: the first line's link and its length give the
// address the program was saved from, and every later link must point just
// past its own line's end byte.
//
// In a body, bytes below 0x80 are themselves (ASCII) except for the literal
// codes, 0x80-0xFF are tokens (0xFF a prefix of two-byte tokens where the
// dialect has them):
//   0x0B nn nn  octal &O        0x0C nn nn  hexadecimal &H
//   0x0D nn nn  the address of a line (one byte before its link), as a
//               running program leaves a GOTO's target
//   0x0E nn nn  a line number   0x0F nn     an integer 10-255
//   0x11-0x1A   the integers 0-9 (0x1B 10 where the dialect says so)
//   0x1C nn nn  a signed 16-bit integer
//   0x1D        a single (4 bytes)  0x1F  a double (8 bytes), in Microsoft
//               binary format or, on MSX, packed decimal
//   "..."       a string, to the next '"' or the line's end
//   REM, '      the rest of the line as it is
//   DATA        as it is, up to a ':' outside quotes
//
// Characters of strings, comments and DATA go through the machine's set into
// UTF-8: ASCII as itself, JIS X 0201 katakana 0xA1-0xDF as U+FF61-U+FF9F,
// Shift_JIS kanji pairs where the dialect stores them (code page 932), the
// PC-6001's hiragana as hiragana. Every other byte (the graphic characters
// 0x80-0xA0 and 0xE0-0xFF, which have no Unicode equal of their own, and
// control codes other than tab) is written "\xNN", two upper-case hex
// digits: the listing stays one line a line and says which byte it was. An
// MSX graphic character, stored as 0x01 and its code plus 0x40, shows both
// bytes so.
#include "basic/Basic.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basic/Dialects.h"
#include "image/Cp932.h"

namespace basic {

namespace {

struct Name {
  Dialect dialect;
  const char* name;
};

constexpr Name kNames[] = {
    {Dialect::kN88, "n88"},       {Dialect::kN8886, "n88-86"},
    {Dialect::kNBasic, "nbasic"}, {Dialect::kN66, "n66"},
    {Dialect::kFBasic, "fbasic"}, {Dialect::kHuBasic, "hubasic"},
    {Dialect::kMsx, "msx"},
};

}  // namespace

bool DialectByName(const std::string& name, Dialect& dialect) {
  for (const Name& n : kNames) {
    if (name == n.name) {
      dialect = n.dialect;
      return true;
    }
  }
  return false;
}

const char* DialectName(Dialect dialect) {
  for (const Name& n : kNames) {
    if (n.dialect == dialect) return n.name;
  }
  return "";
}

namespace detail {

void AppendHex(std::string& out, unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

void AppendUnsigned(std::string& out, unsigned long long value, int base) {
  static const char kDigits[] = "0123456789ABCDEF";
  char buf[32];
  int n = 0;
  do {
    buf[n++] = kDigits[value % static_cast<unsigned>(base)];
    value /= static_cast<unsigned>(base);
  } while (value != 0);
  while (n > 0) out += buf[--n];
}

// The PC-6001's hiragana: 0x86-0x8F and 0x91-0x9F, 0xE0-0xFD (the rest of
// 0x80-0x9F are card suits and circles).
char32_t N66Char(unsigned c) {
  static const char32_t kLow[32] = {
      0x2660, 0x2665, 0x2663, 0x2666, 0x25CB, 0x25CF, 0x3092, 0x3041,
      0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085, 0x3087, 0x3063,
      0,      0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D,
      0x304F, 0x3051, 0x3053, 0x3055, 0x3057, 0x3059, 0x305B, 0x305D};
  static const char32_t kHigh[30] = {
      0x305F, 0x3061, 0x3064, 0x3066, 0x3068, 0x306A, 0x306B, 0x306C,
      0x306D, 0x306E, 0x306F, 0x3072, 0x3075, 0x3078, 0x307B, 0x307E,
      0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086, 0x3088, 0x3089,
      0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3093};
  if (c >= 0x80 && c < 0xA0) return kLow[c - 0x80];
  if (c >= 0xE0 && c < 0xFE) return kHigh[c - 0xE0];
  return 0;
}

// One character of a string, comment or DATA at b[i] (i < end), appended in
// UTF-8; returns the bytes it took.
std::size_t AppendChar(const Format& f, const unsigned char* b, std::size_t i,
                       std::size_t end, std::string& out) {
  unsigned c = b[i];
  if (c == 0x01 && f.charset == Charset::kMsx && i + 1 < end &&
      b[i + 1] >= 0x40 && b[i + 1] < 0x60) {
    AppendHex(out, c);
    AppendHex(out, b[i + 1]);
    return 2;
  }
  if ((c >= 0x20 && c < 0x7F) || c == 0x09) {
    out += static_cast<char>(c);
    return 1;
  }
  if (c >= 0xA1 && c <= 0xDF) {
    AppendUtf8(out, static_cast<char32_t>(0xFF61 + (c - 0xA1)));
    return 1;
  }
  if (f.kanji && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) &&
      i + 1 < end) {
    char32_t cp = 0;
    if (DecodeCp932(b + i, 2, cp) == 2) {
      AppendUtf8(out, cp);
      return 2;
    }
  }
  if (f.charset == Charset::kN66) {
    char32_t cp = N66Char(c);
    if (cp != 0) {
      AppendUtf8(out, cp);
      return 1;
    }
  }
  AppendHex(out, c);
  return 1;
}

std::size_t AppendString(const Format& f, const unsigned char* b, std::size_t i,
                         std::size_t end, std::string& out) {
  out += '"';
  ++i;
  while (i < end && b[i] != 0 && b[i] != '"')
    i += AppendChar(f, b, i, end, out);
  if (i < end && b[i] == '"') {
    out += '"';
    ++i;
  }
  return i;
}

std::size_t AppendRest(const Format& f, const unsigned char* b, std::size_t i,
                       std::size_t end, std::string& out) {
  while (i < end && b[i] != 0) i += AppendChar(f, b, i, end, out);
  return i;
}

std::size_t AppendData(const Format& f, const unsigned char* b, std::size_t i,
                       std::size_t end, std::string& out) {
  bool quoted = false;
  while (i < end && b[i] != 0 && (quoted || b[i] != ':')) {
    if (b[i] == '"') quoted = !quoted;
    i += AppendChar(f, b, i, end, out);
  }
  return i;
}

// A little unsigned big number in base 10^9, enough for the exact decimal
// digits of a binary floating-point value.
struct Big {
  std::vector<std::uint32_t> limbs;  // least significant first

  void Mul(std::uint32_t by) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      std::uint64_t v = static_cast<std::uint64_t>(limb) * by + carry;
      limb = static_cast<std::uint32_t>(v % 1000000000u);
      carry = v / 1000000000u;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
      carry /= 1000000000u;
    }
  }

  std::string Digits() const {
    std::string s;
    for (std::size_t k = limbs.size(); k-- > 0;) {
      std::string part;
      AppendUnsigned(part, limbs[k], 10);
      if (k + 1 != limbs.size()) s.append(9 - part.size(), '0');
      s += part;
    }
    std::size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? std::string() : s.substr(nz);
  }
};

// The exact decimal digits of mantissa * 2^power, and the exponent that
// places them: value = 0.DIGITS * 10^exponent.
void BinaryDigits(std::uint64_t mantissa, int power, std::string& digits,
                  int& exponent) {
  Big big;
  big.limbs.push_back(static_cast<std::uint32_t>(mantissa % 1000000000u));
  big.limbs.push_back(
      static_cast<std::uint32_t>((mantissa / 1000000000u) % 1000000000u));
  big.limbs.push_back(
      static_cast<std::uint32_t>(mantissa / 1000000000u / 1000000000u));
  int scale = 0;  // value = BIG * 10^scale
  if (power >= 0) {
    for (int k = 0; k < power; ++k) big.Mul(2);
  } else {
    for (int k = 0; k < -power; ++k) big.Mul(5);
    scale = power;
  }
  digits = big.Digits();
  exponent = static_cast<int>(digits.size()) + scale;
}

// Rounds digits to at most n (half up, as the machines print) and drops the
// trailing zeros; exponent moves when 9.99... rounds to 10.
void RoundDigits(std::string& digits, int& exponent, int n) {
  if (static_cast<int>(digits.size()) > n) {
    bool up = digits[static_cast<std::size_t>(n)] >= '5';
    digits.resize(static_cast<std::size_t>(n));
    if (up) {
      std::size_t k = digits.size();
      while (k > 0 && digits[k - 1] == '9') {
        digits[k - 1] = '0';
        --k;
      }
      if (k == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      } else {
        ++digits[k - 1];
      }
    }
  }
  std::size_t last = digits.find_last_not_of('0');
  digits.resize(last == std::string::npos ? 0 : last + 1);
}

// A number as the machine prints it: value = (negative ? -1 : 1) *
// 0.DIGITS * 10^exponent, with at most n digits. Fixed notation while the
// digits before the point fit in n and the value is at least 0.01; else
// "D.DDDE+XX" (D for doubles). Without a point or exponent a single gets
// '!'; a double gets '#' unless written in D form, where the dialect does.
void AppendNumber(std::string& out, bool negative, std::string digits,
                  int exponent, int n, bool isDouble, bool doubleSuffix) {
  RoundDigits(digits, exponent, n);
  std::string text;
  if (digits.empty()) {
    text = "0";
  } else {
    if (negative) text += '-';
    if (exponent >= -1 && exponent <= n) {
      int len = static_cast<int>(digits.size());
      if (exponent <= 0) {
        text += '.';
        text.append(static_cast<std::size_t>(-exponent), '0');
        text += digits;
      } else if (len <= exponent) {
        text += digits;
        text.append(static_cast<std::size_t>(exponent - len), '0');
      } else {
        text += digits.substr(0, static_cast<std::size_t>(exponent));
        text += '.';
        text += digits.substr(static_cast<std::size_t>(exponent));
      }
    } else {
      text += digits[0];
      if (digits.size() > 1) {
        text += '.';
        text += digits.substr(1);
      }
      text += isDouble ? 'D' : 'E';
      int e = exponent - 1;
      text += e < 0 ? '-' : '+';
      if (e < 0) e = -e;
      if (e < 10) text += '0';
      AppendUnsigned(text, static_cast<unsigned>(e), 10);
    }
  }
  bool hasPoint = text.find('.') != std::string::npos;
  bool hasExp = text.find_first_of("ED") != std::string::npos;
  if (!isDouble && !hasPoint && !hasExp) text += '!';
  if (isDouble && doubleSuffix && !hasExp) text += '#';
  out += text;
}

void AppendMbf(std::string& out, const unsigned char* p, bool isDouble,
               const Format& f) {
  // Single: m0 m1 m2|sign exp; double: m0..m5 m6|sign exp. The value is
  // 0.1MMM... (binary) * 2^(exp-128); exp 0 is zero.
  int bytes = isDouble ? 8 : 4;
  unsigned exp = p[bytes - 1];
  bool negative = (p[bytes - 2] & 0x80) != 0;
  std::uint64_t mantissa = 0x80u | (p[bytes - 2] & 0x7Fu);
  for (int k = bytes - 3; k >= 0; --k) mantissa = (mantissa << 8) | p[k];
  int bits = (bytes - 1) * 8;
  std::string digits;
  int exponent = 0;
  if (exp != 0) {
    BinaryDigits(mantissa, static_cast<int>(exp) - 128 - bits, digits,
                 exponent);
  }
  AppendNumber(out, negative && exp != 0, digits, exponent,
               isDouble ? f.doubleDigits : f.singleDigits, isDouble,
               f.doubleSuffix);
}

void AppendBcd(std::string& out, const unsigned char* p, bool isDouble,
               const Format& f) {
  // MSX: sign|exponent (excess 64) and then two decimal digits a byte: the
  // value is 0.DDDD... * 10^(exponent-64); exponent 0 is zero.
  int bytes = isDouble ? 8 : 4;
  unsigned e = p[0] & 0x7Fu;
  std::string digits;
  for (int k = 1; k < bytes; ++k) {
    digits += static_cast<char>('0' + ((p[k] >> 4) & 0xF) % 10);
    digits += static_cast<char>('0' + (p[k] & 0xF) % 10);
  }
  std::size_t nz = digits.find_first_not_of('0');
  int exponent = static_cast<int>(e) - 64;
  if (e == 0 || nz == std::string::npos) {
    digits.clear();
  } else {
    digits = digits.substr(nz);
    exponent -= static_cast<int>(nz);
  }
  AppendNumber(out, (p[0] & 0x80) != 0, digits, exponent,
               isDouble ? f.doubleDigits : f.singleDigits, isDouble,
               f.doubleSuffix);
}

namespace {

// At most this many unknownToken problems a listing; the bytes still show.
constexpr int kMaxUnknown = 64;

unsigned Word(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

struct LineStart {
  std::size_t offset;
  unsigned number;
};

class Walker {
 public:
  Walker(const Format& f, const unsigned char* b, std::size_t size)
      : f_(f), b_(b), size_(size) {}

  // Lists the body that starts at i; returns the offset after its end byte,
  // or 0 when it broke (the problem added, the text so far in out).
  std::size_t Body(std::size_t i, std::string& out,
                   const std::vector<LineStart>* lines, long long base) {
    while (true) {
      if (i >= size_) return Fault("lineUnterminated", i);
      unsigned c = b_[i];
      if (c == 0) return i + 1;
      if (c == '"') {
        i = AppendString(f_, b_, i, size_, out);
        continue;
      }
      if (c == ':' && i + 1 < size_ && f_.elseTk >= 0 &&
          b_[i + 1] == f_.elseTk) {
        ++i;  // ":ELSE" lists as "ELSE"
        continue;
      }
      if (c == ':' && f_.quote >= 0 && i + 2 < size_ && b_[i + 1] == f_.rem &&
          b_[i + 2] == f_.quote) {
        out += '\'';
        i = AppendRest(f_, b_, i + 3, size_, out);
        continue;
      }
      if (c == static_cast<unsigned>(f_.rem) ||
          (f_.quote >= 0 && c == static_cast<unsigned>(f_.quote))) {
        out += f_.tokens[c - 0x80];
        i = AppendRest(f_, b_, i + 1, size_, out);
        continue;
      }
      if (c == static_cast<unsigned>(f_.data)) {
        out += f_.tokens[c - 0x80];
        i = AppendData(f_, b_, i + 1, size_, out);
        continue;
      }
      if (c < 0x20) {
        std::size_t next = Literal(c, i, out, lines, base);
        if (next == 0) return 0;
        i = next;
        continue;
      }
      if (c < 0x80) {
        if (c == 0x7F) {
          AppendHex(out, c);
        } else {
          out += static_cast<char>(c);
        }
        ++i;
        continue;
      }
      if (c == 0xFF && f_.prefixed != nullptr) {
        if (i + 1 >= size_) return Fault("literalCut", i);
        const char* text =
            b_[i + 1] < 0x80 ? nullptr : f_.prefixed[b_[i + 1] - 0x80u];
        if (text == nullptr) {
          Unknown(i);
          AppendHex(out, c);
          AppendHex(out, b_[i + 1]);
        } else {
          out += text;
        }
        i += 2;
        continue;
      }
      const char* text = f_.tokens[c - 0x80];
      if (text == nullptr) {
        Unknown(i);
        AppendHex(out, c);
      } else {
        out += text;
        if (f_.whileTk >= 0 && c == static_cast<unsigned>(f_.whileTk) &&
            i + 1 < size_ && b_[i + 1] == f_.plus) {
          ++i;
        }
      }
      ++i;
    }
  }

  std::vector<Problem> problems;

 private:
  std::size_t Fault(const char* code, std::size_t offset) {
    Problem p;
    p.code = code;
    p.values.push_back({"offset", static_cast<long long>(offset)});
    problems.push_back(p);
    return 0;
  }

  void Unknown(std::size_t offset) {
    if (++unknown_ > kMaxUnknown) return;
    Problem p;
    p.code = "unknownToken";
    p.values.push_back({"offset", static_cast<long long>(offset)});
    p.values.push_back({"byte", static_cast<long long>(b_[offset])});
    problems.push_back(p);
  }

  std::size_t Literal(unsigned c, std::size_t i, std::string& out,
                      const std::vector<LineStart>* lines, long long base) {
    std::size_t need = 0;
    if (c == 0x0B || c == 0x0C || c == 0x0D || c == 0x0E || c == 0x1C) {
      need = 2;
    } else if (c == 0x0F) {
      need = 1;
    } else if (c == 0x1D) {
      need = 4;
    } else if (c == 0x1F) {
      need = 8;
    } else if (c >= 0x11 && c <= (f_.ten ? 0x1Bu : 0x1Au)) {
      AppendUnsigned(out, c - 0x11, 10);
      return i + 1;
    } else {
      if (c != 0x09) {
        AppendHex(out, c);
      } else {
        out += '\t';
      }
      return i + 1;
    }
    if (need > size_ - i - 1) return Fault("literalCut", i);
    const unsigned char* p = b_ + i + 1;
    switch (c) {
      case 0x0B:
        out += "&O";
        AppendUnsigned(out, Word(p), 8);
        break;
      case 0x0C:
        out += "&H";
        AppendUnsigned(out, Word(p), 16);
        break;
      case 0x0D: {
        // The address of the byte before the line: its offset in the file
        // is that address less the base, plus one.
        long long target = static_cast<long long>(Word(p)) - base + 1;
        bool found = false;
        if (lines != nullptr && target >= 0) {
          // The lines lie in the order of their offsets.
          auto at = std::lower_bound(
              lines->begin(), lines->end(), static_cast<std::size_t>(target),
              [](const LineStart& l, std::size_t o) { return l.offset < o; });
          if (at != lines->end() &&
              at->offset == static_cast<std::size_t>(target)) {
            AppendUnsigned(out, at->number, 10);
            found = true;
          }
        }
        if (!found && lines != nullptr) return Fault("lineRefUnresolved", i);
        if (!found) out += '0';  // the first pass only measures
        break;
      }
      case 0x0E:
        AppendUnsigned(out, Word(p), 10);
        break;
      case 0x0F:
        AppendUnsigned(out, p[0], 10);
        break;
      case 0x1C: {
        unsigned w = Word(p);
        if (w >= 0x8000) {
          out += '-';
          AppendUnsigned(out, 0x10000u - w, 10);
        } else {
          AppendUnsigned(out, w, 10);
        }
        break;
      }
      default:
        if (f_.floats == Floats::kMbf) {
          AppendMbf(out, p, c == 0x1F, f_);
        } else {
          AppendBcd(out, p, c == 0x1F, f_);
        }
        break;
    }
    return i + 1 + need;
  }

  const Format& f_;
  const unsigned char* b_;
  std::size_t size_;
  int unknown_ = 0;
};

void AddProblem(Listing& listing, const char* code, std::size_t offset,
                long long line) {
  Problem p;
  p.code = code;
  p.values.push_back({"offset", static_cast<long long>(offset)});
  if (line >= 0) p.values.push_back({"line", line});
  listing.problems.push_back(p);
}

}  // namespace

Listing ListMicrosoft(const Format& f, const unsigned char* b,
                      std::size_t size) {
  Listing listing;
  std::size_t start = 0;
  if (size > 0 && f.protectedHeader >= 0 && b[0] == f.protectedHeader) {
    listing.protectedSave = true;
    return listing;
  }
  if (size > 0 && f.header >= 0 && b[0] == f.header) start = 1;

  // First the chain of lines, measured: every line's start and number, so
  // that a running program's line addresses (0x0D) can be named.
  std::vector<LineStart> lines;
  long long base = 0;
  std::size_t at = start;
  const char* stop = nullptr;
  std::size_t stopAt = 0;
  {
    Walker measure(f, b, size);
    std::string scratch;
    while (true) {
      if (at > size || size - at < 2) {
        stop = "programUnterminated";
        stopAt = at;
        break;
      }
      unsigned link = Word(b + at);
      if (link == 0) break;
      if (size - at < 4) {
        stop = "lineCut";
        stopAt = at;
        break;
      }
      scratch.clear();
      std::size_t end = measure.Body(at + 4, scratch, nullptr, 0);
      if (end == 0) {
        // Listed below, as far as it goes, with the walker's problem.
        lines.push_back({at, Word(b + at + 2)});
        break;
      }
      // The first line tells where the program lay in memory.
      if (lines.empty()) {
        base = static_cast<long long>(link) - static_cast<long long>(end);
      }
      long long next = static_cast<long long>(link) - base;
      lines.push_back({at, Word(b + at + 2)});
      if (next != static_cast<long long>(end)) {
        stop = next <= static_cast<long long>(at)    ? "linkLoops"
               : next > static_cast<long long>(size) ? "linkPastEnd"
                                                     : "linkMismatch";
        stopAt = at;
        break;
      }
      at = end;
    }
  }

  Walker walker(f, b, size);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string text;
    AppendUnsigned(text, lines[k].number, 10);
    text += ' ';
    std::size_t end = walker.Body(lines[k].offset + 4, text, &lines, base);
    listing.lines.push_back(text);
    if (end == 0) break;
  }
  for (const Problem& p : walker.problems) listing.problems.push_back(p);
  if (stop != nullptr) {
    AddProblem(
        listing, stop, stopAt,
        lines.empty() ? -1 : static_cast<long long>(lines.back().number));
  }
  return listing;
}

}  // namespace detail

Listing List(Dialect dialect, const unsigned char* bytes, std::size_t size) {
  switch (dialect) {
    case Dialect::kN88:
      return detail::ListMicrosoft(detail::N88Format(), bytes, size);
    case Dialect::kN8886:
      return detail::ListMicrosoft(detail::N8886Format(), bytes, size);
    case Dialect::kNBasic:
      return detail::ListMicrosoft(detail::NBasicFormat(), bytes, size);
    case Dialect::kN66:
      return detail::ListMicrosoft(detail::N66Format(), bytes, size);
    case Dialect::kMsx:
      return detail::ListMicrosoft(detail::MsxFormat(), bytes, size);
    case Dialect::kHuBasic:
      return detail::ListHuBasic(bytes, size);
    case Dialect::kFBasic:
      return detail::ListFBasic(bytes, size);
  }
  Listing listing;
  Problem p;
  p.code = "dialectNotListed";
  listing.problems.push_back(p);
  return listing;
}

}  // namespace basic
