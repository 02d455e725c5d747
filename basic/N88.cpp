// N88-BASIC (PC-8801) and N88-BASIC(86) (PC-9801): their token tables.
#include "basic/Dialects.h"

namespace basic {
namespace detail {

namespace {

// N88-BASIC, the tokens 0x80-0xFF (0xFF is the prefix of the two-byte
// ones). Sources: the BASIC monitor of the M88 PC-8801 emulator
// (basmon.cpp, cisc 2000), the N88 table of mml2vgmIDE's D88N88 reader, and
// a public N-BASIC family lister (list.py, reserved_words_n88_1); the three
// agree on every byte below. The lister also fills 0xB2-0xB4 (LFO, PLAY,
// BGM) and 0xDA (TALK), which its notes give as the PC-6601SR's N66SR-BASIC
// sharing this table; they are left out here, unknown to N88-BASIC.
// clang-format off
const char* const kTokens[128] = {
    // 0x80
    nullptr, "END", "FOR", "NEXT", "DATA", "INPUT", "DIM", "READ",
    "LET", "GOTO", "RUN", "IF", "RESTORE", "GOSUB", "RETURN", "REM",
    // 0x90
    "STOP", "PRINT", "CLEAR", "LIST", "NEW", "ON", "WAIT", "DEF",
    "POKE", "CONT", "OUT", "LPRINT", "LLIST", "CONSOLE", "WIDTH", "ELSE",
    // 0xA0
    "TRON", "TROFF", "SWAP", "ERASE", "EDIT", "ERROR", "RESUME", "DELETE",
    "AUTO", "RENUM", "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL", "LINE", "WHILE",
    // 0xB0
    "WEND", "CALL", nullptr, nullptr, nullptr, "WRITE", "COMMON", "CHAIN",
    "OPTION", "RANDOMIZE", "DSKO$", "OPEN", "FIELD", "GET", "PUT", "SET",
    // 0xC0
    "CLOSE", "LOAD", "MERGE", "FILES", "NAME", "KILL", "LSET", "RSET",
    "SAVE", "LFILES", "MON", "COLOR", "CIRCLE", "COPY", "CLS", "PSET",
    // 0xD0
    "PRESET", "PAINT", "TERM", "SCREEN", "BLOAD", "BSAVE", "LOCATE", "BEEP",
    "ROLL", "HELP", nullptr, "KANJI", "TO", "THEN", "TAB(", "STEP",
    // 0xE0
    "USR", "FN", "SPC(", "NOT", "ERL", "ERR", "STRING$", "USING",
    "INSTR", "'", "VARPTR", "ATTR$", "DSKI$", "SRQ", "OFF", "INKEY$",
    // 0xF0
    ">", "=", "<", "+", "-", "*", "/", "^",
    "AND", "OR", "XOR", "EQV", "IMP", "MOD", "\\", nullptr,
};
// clang-format on

// N88-BASIC, the two-byte tokens 0xFF 0x80-0xFF: the functions and the
// later statements. Same sources. 0xFF 0xAA-0xAD (AKCNV$, KACNV$, KLEN,
// KPOS) and 0xFF 0xE5 (KPLOAD), the kanji BASIC's, are in the lister only:
// M88 and mml2vgmIDE stop at MKD$ and at CMD.
// clang-format off
const char* const kPrefixed[128] = {
    // 0xFF 0x80
    nullptr, "LEFT$", "RIGHT$", "MID$", "SGN", "INT", "ABS", "SQR",
    "RND", "SIN", "LOG", "EXP", "COS", "TAN", "ATN", "FRE",
    // 0xFF 0x90
    "INP", "POS", "LEN", "STR$", "VAL", "ASC", "CHR$", "PEEK",
    "SPACE$", "OCT$", "HEX$", "LPOS", "CINT", "CSNG", "CDBL", "FIX",
    // 0xFF 0xA0
    "CVI", "CVS", "CVD", "EOF", "LOC", "LOF", "FPOS", "MKI$",
    "MKS$", "MKD$", "AKCNV$", "KACNV$", "KLEN", "KPOS", nullptr, nullptr,
    // 0xFF 0xB0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0xC0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0xD0
    "DSKF", "VIEW", "WINDOW", "POINT", "CSRLIN", "MAP", "SEARCH", "MOTOR",
    "PEN", "DATE$", "COM", "KEY", "TIME$", "WBYTE", "RBYTE", "POLL",
    // 0xFF 0xE0
    "ISET", "IEEE", "IRESET", "STATUS", "CMD", "KPLOAD", nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0xF0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
// clang-format on

// N88-BASIC(86), the PC-9801's own table, the statements in a near
// alphabetical order and the operators where N88-BASIC has them. One public
// source only: the N-BASIC family lister (list.py, reserved_words_n98_1,
// _2a, _2b). Its author marks REM as unknown (the table has nothing at
// 0xCA, where R... stands, and no "'"), so 0xCA and 0xEF (a placeholder
// there) are left unknown; "CUS" at 0xFF 0x99 is read as CVS, between CVI
// and CVD. The lister writes SPC and TAB without "(", as kept here.
// clang-format off
const char* const kTokens86[128] = {
    // 0x80
    "AUTO", "BSAVE", "BLOAD", "BEEP", "CONSOLE", "COPY", "CLOSE", "CONT",
    "CLEAR", "CALL", "COMMON", "CHAIN", "COM", "CIRCLE", "COLOR", "CLS",
    // 0x90
    "DELETE", "DATA", "DIM", "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL", "DSKO$",
    "DEF", "ELSE", "END", "ERASE", "EDIT", "ERROR", "FOR", "FIELD",
    // 0xA0
    "FILES", "FN", "DRAW", "GOTO", "GOSUB", "GET", "HELP", "INPUT",
    "IF", "KEY", "KILL", "KANJI", "LOCATE", "LPRINT", "LLIST", "LET",
    // 0xB0
    "LINE", "LOAD", "LSET", "LFILES", "MOTOR", "MERGE", "MON", "NEXT",
    "NAME", "NEW", "NOT", "OPEN", "OUT", "ON", "OPTION", "OFF",
    // 0xC0
    "PRINT", "PUT", "POKE", "PSET", "PRESET", "PAINT", "RETURN", "READ",
    "RUN", "RESTORE", nullptr, "RESUME", "RSET", "RENUM", "RANDOMIZE", "ROLL",
    // 0xD0
    "SCREEN", "STOP", "SWAP", "SAVE", "SPC", "STEP", "THEN", "TRON",
    "TROFF", "TAB", "TO", "TERM", "USING", "USR", "WIDTH", "WAIT",
    // 0xE0
    "WHILE", "WEND", "WRITE", "LIST", "SEG", "SET", "KINPUT", "SRQ",
    "CMD", "IRESET", "ISET", "POLL", "RBYTE", "WBYTE", "KPLOAD", nullptr,
    // 0xF0
    ">", "=", "<", "+", "-", "*", "/", "^",
    "AND", "OR", "XOR", "EQV", "IMP", "MOD", "\\", nullptr,
};
// clang-format on

// clang-format off
const char* const kPrefixed86[128] = {
    // 0xFF 0x80
    "DATE$", "MID$", "POINT", "PEN", "TIME$", "VIEW", "WINDOW", nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0xFF 0x90
    "ABS", "ATN", "ASC", "ATTR$", "CSRLIN", "CINT", "CSNG", "CDBL",
    "CVI", "CVS", "CVD", "COS", "CHR$", "DSKF", "ERL", "ERR",
    // 0xFF 0xA0
    "EXP", "EOF", "FIX", "FPOS", "HEX$", "INSTR", "INT", "INP",
    "INKEY$", "LPOS", "LOG", "LOC", "LEN", "LEFT$", "LOF", "MKI$",
    // 0xFF 0xB0
    "MKS$", "MKD$", "MAP", "OCT$", "POS", "PEEK", "RIGHT$", "RND",
    "SEARCH", "SGN", "SQR", "SIN", "STR$", "STRING$", "SPACE$", "TAN",
    // 0xFF 0xC0
    "VAL", "DSKI$", "FRE", "VARPTR", "INPUT$", "JIS$", "KNJ$", "KTYPE",
    "KLEN", "KMID$", "KEXT$", "KINSTR", "AKCNV$", "KACNV$", "IEEE", "STATUS",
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

// ELSE is stored after a ':' and ' as ":REM'" (M88's BASIC monitor lists
// both so); WHILE is followed by a '+' token that LIST leaves out (M88).
// Short integers run 0x11-0x1B (0-10) in M88 and Microsoft's BASIC-80;
// the lister stops at 0x1A: 0x1B is read as 10. Singles print 7 digits and
// doubles 16, the N88-BASIC manual's precisions. A save starts with 0xFF,
// a protected (,P) save with 0xFE; its transform is not documented
// publicly, so it is not listed.
const Format& N88Format() {
  static const Format f = {kTokens, kPrefixed, 0x8F,          0xE9, 0x9F, 0x84,
                           0xAF,    0xF3,      Floats::kMbf,  7,    16,   true,
                           true,    true,      Charset::kNec, 0xFF, 0xFE};
  return f;
}

// N88-BASIC(86) keeps the Microsoft line format and literals; its REM is
// not known (above), so neither is its "'", nor whether its WHILE carries
// N88-BASIC's '+'.
const Format& N8886Format() {
  static const Format f = {
      kTokens86,     kPrefixed86,  -1,  -1, 0x99, 0x91, -1,
      0xF3,          Floats::kMbf, 7,   16, true, true, true,
      Charset::kNec, 0xFF,         0xFE};
  return f;
}

}  // namespace detail
}  // namespace basic
