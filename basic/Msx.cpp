// MSX-BASIC (MSX-DOS disks): its token table.
#include "basic/Dialects.h"

namespace basic {
namespace detail {

namespace {

// MSX-BASIC, the tokens 0x80-0xFF. Sources: the MSX2 Technical Handbook
// (ASCII), table 2.20 "List of intermediate codes", as transcribed in
// Konamiman's MSX2-Technical-Handbook (md/Chapter2.md), which gives every
// token here but ' (0xE6; it lists "REM 3A 8F", the ":REM" that ' is
// stored as), and the BASIC reader of the openMSX Catapult helper (a Tcl
// script), which agrees on all it names, 0xE6 included as the gap between
// INSTR and VARPTR. Where that reader differs it is taken for a slip: it
// writes EQV as "EQU", CSRLIN as "CRSLIN", LOF as "LDF", TAB( and SPC(
// without "(", and compares the byte after 0xFF with 0x01-0x30 where the
// handbook has 0xFF 0x81-0xB0.
// clang-format off
const char* const kTokens[128] = {
    // 0x80
    nullptr, "END", "FOR", "NEXT", "DATA", "INPUT", "DIM", "READ",
    "LET", "GOTO", "RUN", "IF", "RESTORE", "GOSUB", "RETURN", "REM",
    // 0x90
    "STOP", "PRINT", "CLEAR", "LIST", "NEW", "ON", "WAIT", "DEF",
    "POKE", "CONT", "CSAVE", "CLOAD", "OUT", "LPRINT", "LLIST", "CLS",
    // 0xA0
    "WIDTH", "ELSE", "TRON", "TROFF", "SWAP", "ERASE", "ERROR", "RESUME",
    "DELETE", "AUTO", "RENUM", "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL", "LINE",
    // 0xB0
    "OPEN", "FIELD", "GET", "PUT", "CLOSE", "LOAD", "MERGE", "FILES",
    "LSET", "RSET", "SAVE", "LFILES", "CIRCLE", "COLOR", "DRAW", "PAINT",
    // 0xC0
    "BEEP", "PLAY", "PSET", "PRESET", "SOUND", "SCREEN", "VPOKE", "SPRITE",
    "VDP", "BASE", "CALL", "TIME", "KEY", "MAX", "MOTOR", "BLOAD",
    // 0xD0
    "BSAVE", "DSKO$", "SET", "NAME", "KILL", "IPL", "COPY", "CMD",
    "LOCATE", "TO", "THEN", "TAB(", "STEP", "USR", "FN", "SPC(",
    // 0xE0
    "NOT", "ERL", "ERR", "STRING$", "USING", "INSTR", "'", "VARPTR",
    "CSRLIN", "ATTR$", "DSKI$", "OFF", "INKEY$", "POINT", ">", "=",
    // 0xF0
    "<", "+", "-", "*", "/", "^", "AND", "OR",
    "XOR", "EQV", "IMP", "MOD", "\\", nullptr, nullptr, nullptr,
};
// clang-format on

// MSX-BASIC, the functions 0xFF 0x81-0xB0. Same sources, which agree.
// clang-format off
const char* const kPrefixed[128] = {
    // 0xFF 0x80
    nullptr, "LEFT$", "RIGHT$", "MID$", "SGN", "INT", "ABS", "SQR",
    "RND", "SIN", "LOG", "EXP", "COS", "TAN", "ATN", "FRE",
    // 0xFF 0x90
    "INP", "POS", "LEN", "STR$", "VAL", "ASC", "CHR$", "PEEK",
    "VPEEK", "SPACE$", "OCT$", "HEX$", "LPOS", "BIN$", "CINT", "CSNG",
    // 0xFF 0xA0
    "CDBL", "FIX", "STICK", "STRIG", "PDL", "PAD", "DSKF", "FPOS",
    "CVI", "CVS", "CVD", "EOF", "LOC", "LOF", "MKI$", "MKS$",
    // 0xFF 0xB0
    "MKD$", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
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

}  // namespace

// MSX-BASIC stores its numbers in packed decimal: singles of 6 digits,
// doubles of 14. A constant's type follows its digits (a suffix forces
// it), as in Microsoft's other BASICs, so a listed double shows '#' unless
// in D form, a single '!' unless it shows a point or an exponent. ELSE
// and ' are stored as ":ELSE" and ":REM'". Short integers 0x11-0x1A (the
// handbook's figure 2.12, which also gives &B as ASCII text). A graphic
// character is stored as 0x01 and its code plus 0x40 (the handbook): both
// bytes are shown "\x01\xNN", never as the letter. Kanji
// (MSX-JE and the kanji BASIC) are Shift_JIS. A tokenised save starts with
// 0xFF; MSX-BASIC has no protected save.
const Format& MsxFormat() {
  static const Format f = {kTokens, kPrefixed, 0x8F,          0xE6, 0xA1, 0x84,
                           -1,      0xF1,      Floats::kBcd,  6,    14,   true,
                           false,   true,      Charset::kMsx, 0xFF, -1};
  return f;
}

}  // namespace detail
}  // namespace basic
