// Hu-BASIC (Hudson's BASIC of the X1 and MZ-700): its line format, literals
// and token tables, which are not Microsoft's.
//
// A line is a 16-bit length (of the whole line, the length itself and the
// end byte included), a 16-bit line number, the body and 0x00; a zero
// length ends the program. No header byte. In a body:
//   0x01-0x0A   the integers 0-9
//   0x0B nn nn  a line number      0x0D nn nn  octal &O
//   0x0E nn nn  binary &B          0x0F nn nn  hexadecimal &H
//   0x12 nn nn  a signed integer
//   0x15 e m m m m          a single: exponent byte (excess 128) first,
//                           then a 32-bit mantissa, high byte first, its
//                           top bit the sign (the value 0.1MMM... * 2^(e-128))
//   0x18 e m m m m m m m    a double, the same with a 56-bit mantissa
//   0x80-0xFD   tokens; 0xFE and 0xFF prefixes of two-byte tokens
//   "..."       a string;  REM the rest of the line;  DATA up to a ':'
//               outside quotes;  ' (an ASCII 0x27, after a ':' the machine
//               puts before it and LIST leaves out) the rest of the line
// Sources: the digest of "ADVANCED MZ-700" and the notes on bas2txt in
// mieki256's diary (2019-05-20, "Hu-BASICの記録フォーマットについてメモ"),
// and a public MZ BASIC viewer (C#, BasicDecoder), which agree on all the
// above. The viewer lists ' with the ':' before it; the X1's own ASCII save
// of a program on a real disk (HuBASIC_Format_2D.d88, StopTheClock, saved
// both ways) has no ':' there, and holds Shift_JIS kanji in a comment.
#include "basic/Dialects.h"

namespace basic {
namespace detail {

namespace {

// Hu-BASIC, the tokens 0x80-0xFD. Source: the MZ BASIC viewer's TokenH0,
// the MZ-700's Hu-BASIC (1Z-008B). The X1's (CZ-8CB01, CZ-8FB01) is the
// same BASIC: retropc.net's comparison of S-BASIC and Hu-BASIC tokens
// ("S-BASICとHu-BASICの中間コードを比較する") gives the X1's column the
// same words at 0x80-0x91, all of it that could be read here; the rest is
// the MZ-700's and may differ on the X1 in its machine's statements.
// clang-format off
const char* const kTokens[128] = {
    // 0x80
    "GOTO", "GOSUB", "GO", "RUN", "RETURN", "RESTORE", "RESUME", "LIST",
    "LLIST", "DELETE", "RENUM", "AUTO", "EDIT", "FOR", "NEXT", "PRINT",
    // 0x90
    "LPRINT", "INPUT", "LINPUT", "IF", "DATA", "READ", "DIM", "REM",
    "END", "STOP", "CONT", "CLS", "CLEAR", "ON", "LET", "NEW",
    // 0xA0
    "POKE", "OFF", "WHILE", "WEND", "REPEAT", "UNTIL", nullptr, nullptr,
    "TRACE", "TRON", "TROFF", "SPEED", nullptr, nullptr, "DEFINT", "DEFSNG",
    // 0xB0
    "DEFDBL", "DEFSTR", "DEF", nullptr, "LOAD", "SAVE", "MERGE", "CHAIN",
    "CONSOLE", nullptr, "OUT", "SEARCH", "WAIT", "PAUSE", "WRITE", "SWAP",
    // 0xC0
    "ERASE", "ERROR", "ELSE", "CALL", "MON", "LOCATE", "MODE", "KEY",
    "PUSH", "POP", "LABEL", "RANDOMIZE", "OPTION", "LINE", "OPEN", "CLOSE",
    // 0xD0
    nullptr, "FIELD", "GET", "PUT", "SET", "FILES", "LFILES", "DEVICE",
    "NAME", "KILL", "LSET", "RSET", "INIT", "VDIM", "MAXFILES", nullptr,
    // 0xE0
    "TO", "STEP", "THEN", "USING", "SUB", "BASE", "TAB", "SPC",
    "EQV", "IMP", "XOR", "OR", "AND", "NOT", "><", "<>",
    // 0xF0
    "=<", "<=", "=>", ">=", "=", ">", "<", "+",
    "-", "MOD", "\\", "/", "*", "^", nullptr, nullptr,
};
// clang-format on

// 0xFE 0x80-0xAF. Same source (TokenHFE).
// clang-format off
const char* const kFe[48] = {
    nullptr, "PSET", "PRESET", "COLOR", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, "PLAY", nullptr, "BEEP", nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, "CGEN", "PCOLOR", "SKIP", "RLINE",
    "MOVE", "RMOVE", "PHOME", "HSET", "GPRINT", "AXIS", "CIRCLE", "TEST",
    "PLOT", "PAGE", "MUSIC", "TEMPO", "CURSOR", "VERIFY", "CLR", "LIMIT",
    "KLIST", nullptr, nullptr, "CLICK", "BOOT", "DEVI$", "DEVO$", nullptr,
};
// clang-format on

// 0xFF 0x80-0xCE. Same source (TokenHFF).
// clang-format off
const char* const kFf[79] = {
    "INT", "ABS", "SIN", "COS", "TAN", "LOG", "EXP", "SQR",
    "RND", "PEEK", "ATN", "SGN", "FRAC", "FIX", "PAI", "RAD",
    "INP", "CDBL", "CSNG", "CINT", "DSKF", "EOF", "FPOS", "LOC",
    "LOF", "POS", "FAC", "SUM", "FRE", nullptr, "JOY", nullptr,
    "CHR$", "STR$", "HEX$", "OCT$", "BIN$", "MKI$", "MKS$", "MKD$",
    "SPACE$", nullptr, nullptr, "ASC", "LEN", "VAL", "CVS", "CVD",
    "CVI", nullptr, nullptr, "ERR", "ERL", "CSRLIN", "STRPTR", "DTL",
    nullptr, nullptr, "LEFT$", "RIGHT$", "MID$", "INKEY$", "INSTR", "HEXCHR$",
    "MEM$", "SCRN$", "VARPTR", "STRING$", "TIME$", nullptr, nullptr, "FN",
    "USR", nullptr, nullptr, "ATTR$", nullptr, "CHARACTER$", nullptr,
};
// clang-format on

constexpr unsigned kRem = 0x97;
constexpr unsigned kData = 0x94;
constexpr int kMaxUnknown = 64;

// The characters of the X1: ASCII, JIS X 0201 katakana, Shift_JIS kanji
// (the real disk above), the graphics as "\xNN".
const Format& Chars() {
  // clang-format off
  static const Format f = {kTokens, nullptr, -1, -1, -1, -1, -1, -1,
                           Floats::kMbf, 8, 16, true, false, true,
                           Charset::kNec, -1, -1};
  // clang-format on
  return f;
}

unsigned Word(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

class Walker {
 public:
  Walker(const unsigned char* b, std::size_t size) : b_(b), size_(size) {}

  // The body at i listed into out; the offset after its end byte, or 0 on
  // a fault (added to problems).
  std::size_t Body(std::size_t i, std::string& out) {
    const Format& f = Chars();
    while (true) {
      if (i >= size_) return Fault("lineUnterminated", i);
      unsigned c = b_[i];
      if (c == 0) return i + 1;
      if (c == '"') {
        i = AppendString(f, b_, i, size_, out);
        continue;
      }
      if (c == ':' && i + 1 < size_ && b_[i + 1] == '\'') {
        ++i;  // ":'" lists as "'"
        continue;
      }
      if (c == kRem || c == '\'') {
        out += c == kRem ? "REM" : "'";
        i = AppendRest(f, b_, i + 1, size_, out);
        continue;
      }
      if (c == kData) {
        out += "DATA";
        i = AppendData(f, b_, i + 1, size_, out);
        continue;
      }
      if (c >= 0x01 && c <= 0x0A) {
        AppendUnsigned(out, c - 1, 10);
        ++i;
        continue;
      }
      std::size_t need = c == 0x15 ? 5 : c == 0x18 ? 8 : 2;
      if (c == 0x0B || c == 0x0D || c == 0x0E || c == 0x0F || c == 0x12 ||
          c == 0x15 || c == 0x18) {
        if (need > size_ - i - 1) return Fault("literalCut", i);
        const unsigned char* p = b_ + i + 1;
        if (c == 0x0B) {
          AppendUnsigned(out, Word(p), 10);
        } else if (c == 0x0D) {
          out += "&O";
          AppendUnsigned(out, Word(p), 8);
        } else if (c == 0x0E) {
          out += "&B";
          AppendUnsigned(out, Word(p), 2);
        } else if (c == 0x0F) {
          out += "&H";
          AppendUnsigned(out, Word(p), 16);
        } else if (c == 0x12) {
          unsigned w = Word(p);
          if (w >= 0x8000) {
            out += '-';
            AppendUnsigned(out, 0x10000u - w, 10);
          } else {
            AppendUnsigned(out, w, 10);
          }
        } else {
          Float(p, c == 0x18, out);
        }
        i += 1 + need;
        continue;
      }
      if (c < 0x80) {
        if (c < 0x20 || c == 0x7F) {
          AppendHex(out, c);
        } else {
          out += static_cast<char>(c);
        }
        ++i;
        continue;
      }
      if (c == 0xFE || c == 0xFF) {
        if (i + 1 >= size_) return Fault("literalCut", i);
        unsigned n = b_[i + 1];
        const char* text = nullptr;
        if (c == 0xFE && n >= 0x80 && n < 0x80 + 48) text = kFe[n - 0x80];
        if (c == 0xFF && n >= 0x80 && n < 0x80 + 79) text = kFf[n - 0x80];
        if (text == nullptr) {
          Unknown(i);
          AppendHex(out, c);
          AppendHex(out, n);
        } else {
          out += text;
        }
        i += 2;
        continue;
      }
      const char* text = kTokens[c - 0x80];
      if (text == nullptr) {
        Unknown(i);
        AppendHex(out, c);
      } else {
        out += text;
      }
      ++i;
    }
  }

  std::vector<Problem> problems;

 private:
  void Float(const unsigned char* p, bool isDouble, std::string& out) {
    int bytes = isDouble ? 7 : 4;
    unsigned exp = p[0];
    bool negative = (p[1] & 0x80) != 0;
    std::uint64_t mantissa = 0x80u | (p[1] & 0x7Fu);
    for (int k = 2; k <= bytes; ++k) mantissa = (mantissa << 8) | p[k];
    std::string digits;
    int exponent = 0;
    if (exp != 0) {
      BinaryDigits(mantissa, static_cast<int>(exp) - 128 - bytes * 8, digits,
                   exponent);
    }
    AppendNumber(out, negative && exp != 0, digits, exponent, isDouble ? 16 : 8,
                 isDouble, true);
  }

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

  const unsigned char* b_;
  std::size_t size_;
  int unknown_ = 0;
};

}  // namespace

Listing ListHuBasic(const unsigned char* b, std::size_t size) {
  Listing listing;
  Walker walker(b, size);
  std::size_t at = 0;
  const char* stop = nullptr;
  std::size_t stopAt = 0;
  long long lastLine = -1;
  while (true) {
    if (at > size || size - at < 2) {
      stop = "programUnterminated";
      stopAt = at;
      break;
    }
    unsigned length = Word(b + at);
    if (length == 0) break;
    if (size - at < 4) {
      stop = "lineCut";
      stopAt = at;
      break;
    }
    // A length that cannot hold its own line, or runs past the file, is
    // not followed.
    if (length < 5) {
      stop = "linkLoops";
      stopAt = at;
      break;
    }
    unsigned number = Word(b + at + 2);
    std::string text;
    AppendUnsigned(text, number, 10);
    text += ' ';
    std::size_t end = walker.Body(at + 4, text);
    listing.lines.push_back(text);
    lastLine = number;
    if (end == 0) break;
    if (length > size - at) {
      stop = "linkPastEnd";
      stopAt = at;
      break;
    }
    if (end != at + length) {
      stop = "linkMismatch";
      stopAt = at;
      break;
    }
    at = end;
  }
  listing.problems = walker.problems;
  if (stop != nullptr) {
    Problem p;
    p.code = stop;
    p.values.push_back({"offset", static_cast<long long>(stopAt)});
    if (lastLine >= 0) p.values.push_back({"line", lastLine});
    listing.problems.push_back(p);
  }
  return listing;
}

}  // namespace detail
}  // namespace basic
