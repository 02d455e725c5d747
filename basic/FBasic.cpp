// F-BASIC (Fujitsu FM-7, FM-77, FM-8; V3.0 and later): its line format,
// literals and token tables. Microsoft's 6809 BASIC underneath, so the
// line chain is Microsoft's, but every 16-bit field is big-endian, as the
// 6809 keeps them, and the numbers are not Microsoft's 8080 literal codes.
//
// A tokenised save is 0xFF and two bytes (0xFF 0xFF in every save seen;
// the field UNLIST sets, which hides lines from LIST: this lister shows
// them all), then the program as it lay in memory: per line the address of
// the next line, the line number, the body and 0x00; a zero link ends the
// program. In a body, bytes below 0x80 are themselves (ASCII), 0x80-0xFD
// are tokens, 0xFF is the prefix of the functions, and 0xFE a number:
//   0xFE 0x01 n         an integer 0-255
//   0xFE 0x02 hh ll     a 16-bit integer
//   0xFE 0x04 e m m m   a single: exponent byte (excess 128) first, then
//                       the mantissa high byte first, its top bit the sign
//                       (the value 0.1MMM... * 2^(e-128)); Microsoft's
//                       binary format in the 6809's byte order
//   0xFE 0x08 e m*7     a double, the same with a 56-bit mantissa
//   0xFE 0xF2 hh ll     a line number (GOTO 100, GOSUB, THEN, ...)
//   "..."               a string, to the next '"' or the line's end
//   REM, '              the rest of the line as it is
//   DATA                as it is, up to a ':' outside quotes
// &H and &O constants are stored as their text. GOTO and GOSUB are two
// tokens, GO and TO or SUB; LOADM and SAVEM are LOAD and SAVE and the
// letter M. ' and ELSE follow a ':' that LIST leaves out.
//
// Sources: the F-BASIC decoder of yas-sim's floppy_image_library_d88_d77
// (fdimagelib/fbasic_utils.py and fbasic_ir_table.py: the header, the line
// format, the 0xFE forms, both tables), and real saves: the tokenised
// programs on the FM-7 tape images of CaptainYS's 77AVEMU and FM
// repositories (JSTEST.t77 and polar3_patch.t77, whose ASCII sources
// read_joystick.bas and loader.bas sit beside them, and the 2017 demo's
// loader) and XM7-related-tools' sample BASIC_I.t77, which agree with the
// decoder on every byte they hold: the big-endian links and numbers, 0xFE
// 0x01 and 0xFE 0xF2, &H as text, GO TO and GO SUB, and the tokens CLS,
// CLEAR, IF, THEN, GO, TO, SUB, RETURN, FOR, NEXT, WIDTH, CONSOLE, LOCATE,
// PRINT, POKE, EXEC, LOAD, =, <, >, + and PEEK, RIGHT$, HEX$. Where the
// decoder and the 6809 format part: it reads an exponent below 0x80 as
// signed, which no Microsoft float does (it would make 0.25 zero); the
// excess-128 form is kept. It drops a ':' before REM as well; Microsoft's
// BASICs store REM alone, and so does this lister. Its 0xFE 0x02 is
// unsigned; a tokeniser writes 0-32767 only, where both read alike.
// Singles print 7 digits and doubles 16, Microsoft's for these widths (not
// checked on the machine). F-BASIC strings are JIS X 0201 (katakana) and
// the FM-7's graphic characters, shown "\xNN"; no kanji are read. A save
// that does not start 0xFF is not listed: the decoder says only that a
// plain tokenised save starts so, and a ,P save's form is not documented.
#include <cstdint>
#include <string>
#include <vector>

#include "basic/Dialects.h"

namespace basic {
namespace detail {

namespace {

// F-BASIC, the tokens 0x80-0xF3 (0xFE and 0xFF are prefixes). Source: the
// decoder's ir_table, one word corrected: it spells 0xBD "RAMDOMIZE".
// 0xF4-0xFD are not in it (the FM77AV's later BASICs may use them).
// clang-format off
const char* const kTokens[128] = {
    // 0x80
    "END", "FOR", "NEXT", "DATA", "DIM", "READ", "LET", "GO",
    "RUN", "IF", "RESTORE", "RETURN", "REM", "'", "STOP", "ELSE",
    // 0x90
    "TRON", "TROFF", "SWAP", "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL", "ON",
    "HARDC", "RENUM", "EDIT", "ERROR", "RESUME", "AUTO", "DELETE", "TERM",
    // 0xA0
    "WIDTH", "UNLIST", "MON", "LOCATE", "CLS", "CONSOLE", "PSET", "PRESET",
    "MOTOR", "SKIPF", "SAVE", "LOAD", "MERGE", "EXEC", "OPEN", "CLOSE",
    // 0xB0
    "FILES", "COM", "KEY", "PAINT", "BEEP", "COLOR", "LINE", "DEF",
    "POKE", "PRINT", "CONT", "LIST", "CLEAR", "RANDOMIZE", "WHILE", "WEND",
    // 0xC0
    "NEW", "GET", "PUT", "CIRCLE", "CONNECT", "SYMBOL", "GCURSOR", "BUBINI",
    "BUBW", "BUBR", "KILL", "INTERVAL", "TAB(", "TO", "SUB", "FN",
    // 0xD0
    "SPC(", "USING", "USR", "ERL", "ERR", "OFF", "THEN", "NOT",
    "STEP", "+", "-", "*", "/", "^", "AND", "OR",
    // 0xE0
    "XOR", "EQV", "IMP", "MOD", "\\", ">", "=", "<",
    "DSKINI", "DSKO$", "NAME", "FIELD", "LSET", "RSET", "CHAIN", "ERASE",
    // 0xF0
    "LLIST", "LPRINT", "SOUND", "PLAY", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
// clang-format on

// F-BASIC, the functions 0xFF 0x80-0xB4. Source: the decoder's
// ir_table_ff, as it writes them: TIME and DATE (TIME$ and DATE$ list so,
// their '$' stored as a letter after the token, as INPUT$ after INPUT,
// which serves the statement too). It has nothing at 0xFF 0x99, between
// OCT$ and EOF, left unknown here.
// clang-format off
const char* const kFunctions[128] = {
    // 0xFF 0x80
    "SGN", "INT", "ABS", "FRE", "POS", "SQR", "LOG", "EXP",
    "COS", "SIN", "TAN", "ATN", "PEEK", "LEN", "STR$", "VAL",
    // 0xFF 0x90
    "ASC", "CHR$", "CINT", "CSNG", "CDBL", "FIX", "SPACE$", "HEX$",
    "OCT$", nullptr, "EOF", "PEN", "LEFT$", "RIGHT$", "MID$", "INSTR",
    // 0xFF 0xA0
    "SCREEN", "ANPORT", "VARPTR", "STRING$", "RND", "INKEY$", "INPUT", "CSRLIN",
    "POINT", "TIME", "DATE", "DSKF", "CVI", "CVS", "CVD", "MKI$",
    // 0xFF 0xB0
    "MKS$", "MKD$", "LOC", "DSKI$", "LPOS", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0xC0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0xD0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0xE0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0xF0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
// clang-format on

constexpr unsigned kData = 0x83;
constexpr unsigned kRem = 0x8C;
constexpr unsigned kQuote = 0x8D;
constexpr unsigned kElse = 0x8F;
constexpr unsigned kNumber = 0xFE;
constexpr unsigned kFunction = 0xFF;
constexpr int kMaxUnknown = 64;
constexpr std::size_t kHeader = 3;

// The characters of strings and comments: ASCII, JIS X 0201 katakana, the
// graphics as "\xNN".
const Format& Chars() {
  // clang-format off
  static const Format f = {kTokens, kFunctions, -1, -1, -1, -1, -1, -1,
                           Floats::kMbf, 7, 16, true, false, false,
                           Charset::kNec, 0xFF, -1};
  // clang-format on
  return f;
}

unsigned Word(const unsigned char* p) {
  return (static_cast<unsigned>(p[0]) << 8) | static_cast<unsigned>(p[1]);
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
      if (c == ':' && i + 1 < size_ &&
          (b_[i + 1] == kQuote || b_[i + 1] == kElse)) {
        ++i;  // ":'" lists as "'", ":ELSE" as "ELSE"
        continue;
      }
      if (c == kRem || c == kQuote) {
        out += kTokens[c - 0x80];
        i = AppendRest(f, b_, i + 1, size_, out);
        continue;
      }
      if (c == kData) {
        out += kTokens[c - 0x80];
        i = AppendData(f, b_, i + 1, size_, out);
        continue;
      }
      if (c == kNumber) {
        std::size_t next = Number(i, out);
        if (next == 0) return 0;
        i = next;
        continue;
      }
      if (c < 0x80) {
        if (c < 0x20 && c != 0x09) {
          AppendHex(out, c);
        } else if (c == 0x7F) {
          AppendHex(out, c);
        } else {
          out += static_cast<char>(c);
        }
        ++i;
        continue;
      }
      if (c == kFunction) {
        if (i + 1 >= size_) return Fault("literalCut", i);
        unsigned n = b_[i + 1];
        const char* text = n < 0x80 ? nullptr : kFunctions[n - 0x80];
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
  // The number at b[i] (0xFE, its form, its bytes); the offset after it,
  // or 0 when it is cut short or of a form not known (its length unknown,
  // nothing after it can be read soundly).
  std::size_t Number(std::size_t i, std::string& out) {
    if (size_ - i < 2) return Fault("literalCut", i);
    unsigned form = b_[i + 1];
    std::size_t need = form == 0x01   ? 1
                       : form == 0x02 ? 2
                       : form == 0x04 ? 4
                       : form == 0x08 ? 8
                       : form == 0xF2 ? 2
                                      : 0;
    if (need == 0) {
      Problem p;
      p.code = "unknownLiteral";
      p.values.push_back({"offset", static_cast<long long>(i)});
      p.values.push_back({"byte", static_cast<long long>(form)});
      problems.push_back(p);
      AppendHex(out, b_[i]);
      AppendHex(out, form);
      return 0;
    }
    if (need > size_ - i - 2) return Fault("literalCut", i);
    const unsigned char* p = b_ + i + 2;
    if (form == 0x01) {
      AppendUnsigned(out, p[0], 10);
    } else if (form == 0x02) {
      unsigned w = Word(p);
      if (w >= 0x8000) {
        out += '-';
        AppendUnsigned(out, 0x10000u - w, 10);
      } else {
        AppendUnsigned(out, w, 10);
      }
    } else if (form == 0xF2) {
      AppendUnsigned(out, Word(p), 10);
    } else {
      Float(p, form == 0x08, out);
    }
    return i + 2 + need;
  }

  void Float(const unsigned char* p, bool isDouble, std::string& out) {
    int bytes = isDouble ? 7 : 3;  // of mantissa, after the exponent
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
    const Format& f = Chars();
    AppendNumber(out, negative && exp != 0, digits, exponent,
                 isDouble ? f.doubleDigits : f.singleDigits, isDouble,
                 f.doubleSuffix);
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

void AddProblem(Listing& listing, const char* code, std::size_t offset,
                long long line) {
  Problem p;
  p.code = code;
  p.values.push_back({"offset", static_cast<long long>(offset)});
  if (line >= 0) p.values.push_back({"line", line});
  listing.problems.push_back(p);
}

}  // namespace

Listing ListFBasic(const unsigned char* b, std::size_t size) {
  Listing listing;
  if (size > 0 && b[0] != 0xFF) {
    Problem p;
    p.code = "headerMissing";
    p.values.push_back({"offset", 0});
    p.values.push_back({"byte", static_cast<long long>(b[0])});
    listing.problems.push_back(p);
    return listing;
  }
  // The links are addresses: the first line's link and its end give the
  // address the program lay at; every later link must point just past its
  // own line's end byte.
  Walker walker(b, size);
  std::size_t at = kHeader;
  long long base = 0;
  long long lastLine = -1;
  while (true) {
    if (at > size || size - at < 2) {
      AddProblem(listing, "programUnterminated", at, lastLine);
      break;
    }
    unsigned link = Word(b + at);
    if (link == 0) break;
    if (size - at < 4) {
      AddProblem(listing, "lineCut", at, lastLine);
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
    if (at == kHeader) {
      base = static_cast<long long>(link) - static_cast<long long>(end);
    }
    long long next = static_cast<long long>(link) - base;
    if (next != static_cast<long long>(end)) {
      const char* stop = next <= static_cast<long long>(at)    ? "linkLoops"
                         : next > static_cast<long long>(size) ? "linkPastEnd"
                                                               : "linkMismatch";
      AddProblem(listing, stop, at, lastLine);
      break;
    }
    at = end;
  }
  // The walker's faults first, where the listing broke, then the chain's.
  listing.problems.insert(listing.problems.begin(), walker.problems.begin(),
                          walker.problems.end());
  return listing;
}

}  // namespace detail
}  // namespace basic
