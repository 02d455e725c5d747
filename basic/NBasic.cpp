// N-BASIC (PC-8001) and N60/N66-BASIC (PC-6001): their token tables.
#include "basic/Dialects.h"

namespace basic {
namespace detail {

namespace {

// N-BASIC, the tokens 0x80-0xFF. Source: a public N-BASIC family lister
// (list.py, reserved_words_n80_1, for N-BASIC and its PC-8001mkII/SR
// successors N80 and N80SR, which extend the same table); 0x81-0xA1
// agree with the PC-8201's N82-BASIC table (hackerb9/tokenize,
// degenerate/necall.md) where that one has the same words (END to ON,
// POKE to LLIST, WIDTH, ELSE). 0xD6 and 0xEC are empty in the lister.
// clang-format off
const char* const kTokens[128] = {
    // 0x80
    nullptr, "END", "FOR", "NEXT", "DATA", "INPUT", "DIM", "READ",
    "LET", "GOTO", "RUN", "IF", "RESTORE", "GOSUB", "RETURN", "REM",
    // 0x90
    "STOP", "PRINT", "CLEAR", "LIST", "NEW", "ON", "WAIT", "DEF",
    "POKE", "CONT", "CSAVE", "CLOAD", "OUT", "LPRINT", "LLIST", "CONSOLE",
    // 0xA0
    "WIDTH", "ELSE", "TRON", "TROFF", "SWAP", "ERASE", "ERROR", "RESUME",
    "DELETE", "AUTO", "RENUM", "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL", "LINE",
    // 0xB0
    "PRESET", "PSET", "BEEP", "FORMAT", "KEY", "COLOR", "TERM", "MON",
    "CMD", "MOTOR", "POLL", "RBYTE", "WBYTE", "ISET", "IRESET", "TALK",
    // 0xC0
    "MAT", "LISTEN", "DSKO$", "REMOVE", "MOUNT", "OPEN", "FIELD", "GET",
    "PUT", "SET", "CLOSE", "LOAD", "MERGE", "FILES", "NAME", "KILL",
    // 0xD0
    "LSET", "RSET", "SAVE", "LFILES", "INIT", "LOCATE", nullptr, "TO",
    "THEN", "TAB(", "STEP", "USR", "FN", "SPC(", "NOT", "ERL",
    // 0xE0
    "ERR", "STRING$", "USING", "INSTR", "'", "VARPTR", "CSRLIN", "ATTR$",
    "DSKI$", "INKEY$", "TIME$", "DATE$", nullptr, "SRQ", "STATUS", "POINT",
    // 0xF0
    ">", "=", "<", "+", "-", "*", "/", "^",
    "AND", "OR", "XOR", "EQV", "IMP", "MOD", "\\", nullptr,
};
// clang-format on

// N-BASIC, the functions 0xFF 0x81-0xAD. Same source.
// clang-format off
const char* const kPrefixed[128] = {
    // 0xFF 0x80
    nullptr, "LEFT$", "RIGHT$", "MID$", "SGN", "INT", "ABS", "SQR",
    "RND", "SIN", "LOG", "EXP", "COS", "TAN", "ATN", "FRE",
    // 0xFF 0x90
    "INP", "POS", "LEN", "STR$", "VAL", "ASC", "CHR$", "PEEK",
    "SPACE$", "OCT$", "HEX$", "LPOS", "PORT", "DEC", "BCD$", "CINT",
    // 0xFF 0xA0
    "CSNG", "CDBL", "FIX", "CVI", "CVS", "CVD", "DSKF", "EOF",
    "LOC", "LOF", "FPOS", "MKI$", "MKS$", "MKD$", nullptr, nullptr,
    // 0xFF 0xB0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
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

// N60-BASIC and N66-BASIC (PC-6001, mkII, 6601), the tokens 0x80-0xF9:
// one byte each, functions too, END at 0x80. Source: the same lister
// (reserved_words_n66, for N60 and N66). No ELSE, no "'", no 0xFF prefix.
// clang-format off
const char* const kTokens66[128] = {
    // 0x80
    "END", "FOR", "NEXT", "DATA", "INPUT", "DIM", "READ", "LET",
    "GOTO", "RUN", "IF", "RESTORE", "GOSUB", "RETURN", "REM", "STOP",
    // 0x90
    "OUT", "ON", "LPRINT", "DEF", "POKE", "PRINT", "CONT", "LIST",
    "LLIST", "CLEAR", "COLOR", "PSET", "PRESET", "LINE", "PAINT", "SCREEN",
    // 0xA0
    "CLS", "LOCATE", "CONSOLE", "CLOAD", "CSAVE", "EXEC", "SOUND", "PLAY",
    "KEY", "LCOPY", "NEW", "RENUM", "CIRCLE", "GET", "PUT", "BLOAD",
    // 0xB0
    "BSAVE", "FIELD", "LFILES", "LOAD", "MERGE", "NAME", "SAVE", "FILES",
    "LSET", "RSET", "OPEN", "CLOSE", "DSKO$", "KILL", "TALK", "MON",
    // 0xC0
    "KANJI", "DELETE", "TAB(", "TO", "FN", "SPC(", "INKEY$", "THEN",
    "NOT", "STEP", "+", "-", "*", "/", "^", "AND",
    // 0xD0
    "OR", ">", "=", "<", "SGN", "INT", "ABS", "USR",
    "FRE", "INP", "LPOS", "POS", "SQR", "RND", "LOG", "EXP",
    // 0xE0
    "COS", "SIN", "TAN", "PEEK", "LEN", "HEX$", "STR$", "VAL",
    "ASC", "CHR$", "LEFT$", "RIGHT$", "MID$", "POINT", "CSRLIN", "STICK",
    // 0xF0
    "STRIG", "TIME", "PAD", "DSKI$", "LOF", "LOC", "EOF", "DSKF",
    "CVS", "MKS$", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
// clang-format on

}  // namespace

// The lister reads N-BASIC's literals as N88-BASIC's (0x11-0x1A short);
// its ELSE and ' are stored as N88-BASIC stores them. Its doubles are
// printed with 16 digits, as N88-BASIC's. No protected save is known.
const Format& NBasicFormat() {
  static const Format f = {kTokens, kPrefixed, 0x8F,          0xE4, 0xA1, 0x84,
                           -1,      0xF3,      Floats::kMbf,  7,    16,   true,
                           false,   false,     Charset::kNec, 0xFF, -1};
  return f;
}

const Format& N66Format() {
  static const Format f = {kTokens66, nullptr, 0x8E,          -1,   -1, 0x83,
                           -1,        0xCA,    Floats::kMbf,  7,    16, true,
                           false,     false,   Charset::kN66, 0xFF, -1};
  return f;
}

}  // namespace detail
}  // namespace basic
