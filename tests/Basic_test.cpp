// The BASIC lister on programs built here from the documented token tables:
// every token of each table as a listing, every literal form, line
// references, the character sets, and hostile programs.
#include "basic/Basic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fs/FileSystem.h"
#include "image/Cp932.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Line {
  unsigned number;
  Bytes body;  // without the end byte
};

// A tokenised save as the machine writes it: the header byte, then per line
// a link (the memory address of the next line, the program lying at base),
// the number, the body and 0x00; a zero link.
Bytes Program(const std::vector<Line>& lines, int header = 0xFF,
              unsigned base = 0x8001) {
  Bytes out;
  if (header >= 0) out.push_back(static_cast<unsigned char>(header));
  std::size_t start = out.size();
  for (const Line& l : lines) {
    std::size_t at = out.size();
    unsigned next =
        static_cast<unsigned>(base + (at - start) + 4 + l.body.size() + 1);
    out.push_back(static_cast<unsigned char>(next & 0xFF));
    out.push_back(static_cast<unsigned char>(next >> 8));
    out.push_back(static_cast<unsigned char>(l.number & 0xFF));
    out.push_back(static_cast<unsigned char>(l.number >> 8));
    out.insert(out.end(), l.body.begin(), l.body.end());
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Hu-BASIC's form: per line its length (the whole line's), the number, the
// body and 0x00; a zero length. No header.
Bytes HuProgram(const std::vector<Line>& lines) {
  Bytes out;
  for (const Line& l : lines) {
    std::size_t length = 4 + l.body.size() + 1;
    out.push_back(static_cast<unsigned char>(length & 0xFF));
    out.push_back(static_cast<unsigned char>(length >> 8));
    out.push_back(static_cast<unsigned char>(l.number & 0xFF));
    out.push_back(static_cast<unsigned char>(l.number >> 8));
    out.insert(out.end(), l.body.begin(), l.body.end());
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

basic::Listing ListOf(basic::Dialect d, const Bytes& b) {
  return basic::List(d, b.data(), b.size());
}

std::string One(basic::Dialect d, const Bytes& body) {
  basic::Listing l = ListOf(d, Program({{10, body}}));
  EXPECT_TRUE(l.problems.empty()) << l.problems.front().code;
  return l.lines.size() == 1 ? l.lines[0] : std::string("<none>");
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w == "-" ? std::string() : w);
  return out;
}

struct Table {
  const char* name;
  basic::Dialect dialect;
  int first;          // the code of the first word
  bool prefixed;      // two-byte tokens 0xFF first
  const char* words;  // in code order, "-" where the code is empty
};

// The tables as their sources write them, one word after the other in code
// order; the test builds one program line for each token.
const Table kTables[] = {
    // N88-BASIC: the M88 emulator's BASIC monitor (basmon.cpp, rsvdword),
    // identical to mml2vgmIDE's D88N88 codeTable.
    {"n88", basic::Dialect::kN88, 0x81, false,
     "END FOR NEXT DATA INPUT DIM READ LET GOTO RUN IF RESTORE GOSUB RETURN "
     "REM STOP PRINT CLEAR LIST NEW ON WAIT DEF POKE CONT OUT LPRINT LLIST "
     "CONSOLE WIDTH ELSE TRON TROFF SWAP ERASE EDIT ERROR RESUME DELETE AUTO "
     "RENUM DEFSTR DEFINT DEFSNG DEFDBL LINE WHILE WEND CALL - - - WRITE "
     "COMMON CHAIN OPTION RANDOMIZE DSKO$ OPEN FIELD GET PUT SET CLOSE LOAD "
     "MERGE FILES NAME KILL LSET RSET SAVE LFILES MON COLOR CIRCLE COPY CLS "
     "PSET PRESET PAINT TERM SCREEN BLOAD BSAVE LOCATE BEEP ROLL HELP - KANJI "
     "TO THEN TAB( STEP USR FN SPC( NOT ERL ERR STRING$ USING INSTR ' VARPTR "
     "ATTR$ DSKI$ SRQ OFF INKEY$ > = < + - * / ^ AND OR XOR EQV IMP MOD \\"},
    // N88-BASIC, 0xFF 0x81-: the same sources; AKCNV$ to KPOS from the
    // N-BASIC family lister (list.py, reserved_words_n88_2a).
    {"n88 ff", basic::Dialect::kN88, 0x81, true,
     "LEFT$ RIGHT$ MID$ SGN INT ABS SQR RND SIN LOG EXP COS TAN ATN FRE INP "
     "POS LEN STR$ VAL ASC CHR$ PEEK SPACE$ OCT$ HEX$ LPOS CINT CSNG CDBL FIX "
     "CVI CVS CVD EOF LOC LOF FPOS MKI$ MKS$ MKD$ AKCNV$ KACNV$ KLEN KPOS"},
    // N88-BASIC, 0xFF 0xD0-: M88 rsvdword; KPLOAD from list.py
    // (reserved_words_n88_2b).
    {"n88 ff d0", basic::Dialect::kN88, 0xD0, true,
     "DSKF VIEW WINDOW POINT CSRLIN MAP SEARCH MOTOR PEN DATE$ COM KEY TIME$ "
     "WBYTE RBYTE POLL ISET IEEE IRESET STATUS CMD KPLOAD"},
    // N88-BASIC(86): list.py, reserved_words_n98_1 (REM unknown there).
    {"n88-86", basic::Dialect::kN8886, 0x80, false,
     "AUTO BSAVE BLOAD BEEP CONSOLE COPY CLOSE CONT CLEAR CALL COMMON CHAIN "
     "COM CIRCLE COLOR CLS DELETE DATA DIM DEFSTR DEFINT DEFSNG DEFDBL DSKO$ "
     "DEF ELSE END ERASE EDIT ERROR FOR FIELD FILES FN DRAW GOTO GOSUB GET "
     "HELP INPUT IF KEY KILL KANJI LOCATE LPRINT LLIST LET LINE LOAD LSET "
     "LFILES MOTOR MERGE MON NEXT NAME NEW NOT OPEN OUT ON OPTION OFF PRINT "
     "PUT POKE PSET PRESET PAINT RETURN READ RUN RESTORE - RESUME RSET RENUM "
     "RANDOMIZE ROLL SCREEN STOP SWAP SAVE SPC STEP THEN TRON TROFF TAB TO "
     "TERM USING USR WIDTH WAIT WHILE WEND WRITE LIST SEG SET KINPUT SRQ CMD "
     "IRESET ISET POLL RBYTE WBYTE KPLOAD - > = < + - * / ^ AND OR XOR EQV "
     "IMP MOD \\"},
    {"n88-86 ff", basic::Dialect::kN8886, 0x80, true,
     "DATE$ MID$ POINT PEN TIME$ VIEW WINDOW"},
    // list.py, reserved_words_n98_2b ("CUS" there read as CVS).
    {"n88-86 ff 90", basic::Dialect::kN8886, 0x90, true,
     "ABS ATN ASC ATTR$ CSRLIN CINT CSNG CDBL CVI CVS CVD COS CHR$ DSKF ERL "
     "ERR EXP EOF FIX FPOS HEX$ INSTR INT INP INKEY$ LPOS LOG LOC LEN LEFT$ "
     "LOF MKI$ MKS$ MKD$ MAP OCT$ POS PEEK RIGHT$ RND SEARCH SGN SQR SIN "
     "STR$ STRING$ SPACE$ TAN VAL DSKI$ FRE VARPTR INPUT$ JIS$ KNJ$ KTYPE "
     "KLEN KMID$ KEXT$ KINSTR AKCNV$ KACNV$ IEEE STATUS"},
    // N-BASIC: list.py, reserved_words_n80_1 and _n80_2.
    {"nbasic", basic::Dialect::kNBasic, 0x81, false,
     "END FOR NEXT DATA INPUT DIM READ LET GOTO RUN IF RESTORE GOSUB RETURN "
     "REM STOP PRINT CLEAR LIST NEW ON WAIT DEF POKE CONT CSAVE CLOAD OUT "
     "LPRINT LLIST CONSOLE WIDTH ELSE TRON TROFF SWAP ERASE ERROR RESUME "
     "DELETE AUTO RENUM DEFSTR DEFINT DEFSNG DEFDBL LINE PRESET PSET BEEP "
     "FORMAT KEY COLOR TERM MON CMD MOTOR POLL RBYTE WBYTE ISET IRESET TALK "
     "MAT LISTEN DSKO$ REMOVE MOUNT OPEN FIELD GET PUT SET CLOSE LOAD MERGE "
     "FILES NAME KILL LSET RSET SAVE LFILES INIT LOCATE - TO THEN TAB( STEP "
     "USR FN SPC( NOT ERL ERR STRING$ USING INSTR ' VARPTR CSRLIN ATTR$ "
     "DSKI$ INKEY$ TIME$ DATE$ - SRQ STATUS POINT > = < + - * / ^ AND OR XOR "
     "EQV IMP MOD \\"},
    {"nbasic ff", basic::Dialect::kNBasic, 0x81, true,
     "LEFT$ RIGHT$ MID$ SGN INT ABS SQR RND SIN LOG EXP COS TAN ATN FRE INP "
     "POS LEN STR$ VAL ASC CHR$ PEEK SPACE$ OCT$ HEX$ LPOS PORT DEC BCD$ "
     "CINT CSNG CDBL FIX CVI CVS CVD DSKF EOF LOC LOF FPOS MKI$ MKS$ MKD$"},
    // N60/N66-BASIC: list.py, reserved_words_n66.
    {"n66", basic::Dialect::kN66, 0x80, false,
     "END FOR NEXT DATA INPUT DIM READ LET GOTO RUN IF RESTORE GOSUB RETURN "
     "REM STOP OUT ON LPRINT DEF POKE PRINT CONT LIST LLIST CLEAR COLOR PSET "
     "PRESET LINE PAINT SCREEN CLS LOCATE CONSOLE CLOAD CSAVE EXEC SOUND "
     "PLAY KEY LCOPY NEW RENUM CIRCLE GET PUT BLOAD BSAVE FIELD LFILES LOAD "
     "MERGE NAME SAVE FILES LSET RSET OPEN CLOSE DSKO$ KILL TALK MON KANJI "
     "DELETE TAB( TO FN SPC( INKEY$ THEN NOT STEP + - * / ^ AND OR > = < SGN "
     "INT ABS USR FRE INP LPOS POS SQR RND LOG EXP COS SIN TAN PEEK LEN HEX$ "
     "STR$ VAL ASC CHR$ LEFT$ RIGHT$ MID$ POINT CSRLIN STICK STRIG TIME PAD "
     "DSKI$ LOF LOC EOF DSKF CVS MKS$"},
    // MSX-BASIC: the MSX2 Technical Handbook, table 2.20 (' from the
    // openMSX Catapult helper's BASIC reader).
    {"msx", basic::Dialect::kMsx, 0x81, false,
     "END FOR NEXT DATA INPUT DIM READ LET GOTO RUN IF RESTORE GOSUB RETURN "
     "REM STOP PRINT CLEAR LIST NEW ON WAIT DEF POKE CONT CSAVE CLOAD OUT "
     "LPRINT LLIST CLS WIDTH ELSE TRON TROFF SWAP ERASE ERROR RESUME DELETE "
     "AUTO RENUM DEFSTR DEFINT DEFSNG DEFDBL LINE OPEN FIELD GET PUT CLOSE "
     "LOAD MERGE FILES LSET RSET SAVE LFILES CIRCLE COLOR DRAW PAINT BEEP "
     "PLAY PSET PRESET SOUND SCREEN VPOKE SPRITE VDP BASE CALL TIME KEY MAX "
     "MOTOR BLOAD BSAVE DSKO$ SET NAME KILL IPL COPY CMD LOCATE TO THEN TAB( "
     "STEP USR FN SPC( NOT ERL ERR STRING$ USING INSTR ' VARPTR CSRLIN ATTR$ "
     "DSKI$ OFF INKEY$ POINT > = < + - * / ^ AND OR XOR EQV IMP MOD \\"},
    // Hu-BASIC: a public MZ BASIC viewer (C#, BasicDecoder.TokenH0, TokenHFE,
    // TokenHFF), the MZ-700's Hu-BASIC, whose 0x80-0x91 retropc.net's
    // comparison gives the X1's CZ-8CB01 too.
    {"hubasic", basic::Dialect::kHuBasic, 0x80, false,
     "GOTO GOSUB GO RUN RETURN RESTORE RESUME LIST LLIST DELETE RENUM AUTO "
     "EDIT FOR NEXT PRINT LPRINT INPUT LINPUT IF DATA READ DIM REM END STOP "
     "CONT CLS CLEAR ON LET NEW POKE OFF WHILE WEND REPEAT UNTIL - - TRACE "
     "TRON TROFF SPEED - - DEFINT DEFSNG DEFDBL DEFSTR DEF - LOAD SAVE MERGE "
     "CHAIN CONSOLE - OUT SEARCH WAIT PAUSE WRITE SWAP ERASE ERROR ELSE CALL "
     "MON LOCATE MODE KEY PUSH POP LABEL RANDOMIZE OPTION LINE OPEN CLOSE - "
     "FIELD GET PUT SET FILES LFILES DEVICE NAME KILL LSET RSET INIT VDIM "
     "MAXFILES - TO STEP THEN USING SUB BASE TAB SPC EQV IMP XOR OR AND NOT "
     ">< <> =< <= => >= = > < + - MOD \\ / * ^"},
    {"hubasic fe", basic::Dialect::kHuBasic, 0x80, true,
     "- PSET PRESET COLOR - - - - - - - PLAY - BEEP - - - - - - CGEN PCOLOR "
     "SKIP RLINE MOVE RMOVE PHOME HSET GPRINT AXIS CIRCLE TEST PLOT PAGE "
     "MUSIC TEMPO CURSOR VERIFY CLR LIMIT KLIST - - CLICK BOOT DEVI$ DEVO$"},
    {"hubasic ff", basic::Dialect::kHuBasic, 0x80, true,
     "INT ABS SIN COS TAN LOG EXP SQR RND PEEK ATN SGN FRAC FIX PAI RAD INP "
     "CDBL CSNG CINT DSKF EOF FPOS LOC LOF POS FAC SUM FRE - JOY - CHR$ STR$ "
     "HEX$ OCT$ BIN$ MKI$ MKS$ MKD$ SPACE$ - - ASC LEN VAL CVS CVD CVI - - "
     "ERR ERL CSRLIN STRPTR DTL - - LEFT$ RIGHT$ MID$ INKEY$ INSTR HEXCHR$ "
     "MEM$ SCRN$ VARPTR STRING$ TIME$ - - FN USR - - ATTR$ - CHARACTER$"},
    {"msx ff", basic::Dialect::kMsx, 0x81, true,
     "LEFT$ RIGHT$ MID$ SGN INT ABS SQR RND SIN LOG EXP COS TAN ATN FRE INP "
     "POS LEN STR$ VAL ASC CHR$ PEEK VPEEK SPACE$ OCT$ HEX$ LPOS BIN$ CINT "
     "CSNG CDBL FIX STICK STRIG PDL PAD DSKF FPOS CVI CVS CVD EOF LOC LOF "
     "MKI$ MKS$ MKD$"},
};

TEST(BasicTokens, EveryTokenOfEveryTableListsAsItsWord) {
  for (const Table& t : kTables) {
    std::vector<std::string> words = Split(t.words);
    std::vector<Line> lines;
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (words[k].empty()) continue;
      unsigned code = static_cast<unsigned>(t.first) + static_cast<unsigned>(k);
      Bytes body;
      if (t.prefixed) {
        body.push_back(std::string(t.name) == "hubasic fe" ? 0xFE : 0xFF);
      }
      body.push_back(static_cast<unsigned char>(code));
      unsigned number = static_cast<unsigned>(lines.size() + 1);
      lines.push_back({number, body});
      expected.push_back(std::to_string(number) + " " + words[k]);
    }
    basic::Listing l = ListOf(t.dialect, t.dialect == basic::Dialect::kHuBasic
                                             ? HuProgram(lines)
                                             : Program(lines));
    EXPECT_TRUE(l.problems.empty()) << t.name;
    ASSERT_EQ(l.lines.size(), expected.size()) << t.name;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(l.lines[k], expected[k]) << t.name;
    }
  }
}

TEST(BasicTokens, AnEmptyCodeIsAnUnknownTokenShownAsItsByte) {
  struct Case {
    basic::Dialect dialect;
    Bytes body;
    std::string text;
  };
  const Case cases[] = {
      {basic::Dialect::kN88, {0xB2}, "10 \\xB2"},
      {basic::Dialect::kN88, {0xFF, 0xB0}, "10 \\xFF\\xB0"},
      {basic::Dialect::kN88, {0xFF, 0x41}, "10 \\xFF\\x41"},
      {basic::Dialect::kMsx, {0xFD}, "10 \\xFD"},
      {basic::Dialect::kN66, {0xFA}, "10 \\xFA"},
      {basic::Dialect::kN66, {0xFF}, "10 \\xFF"},
  };
  for (const Case& c : cases) {
    basic::Listing l = ListOf(c.dialect, Program({{10, c.body}}));
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0], c.text);
    ASSERT_EQ(l.problems.size(), 1u);
    EXPECT_STREQ(l.problems[0].code, "unknownToken");
  }
}

TEST(BasicLines, ProgramListsLineByLineInItsOrder) {
  // 10 PRINT "HI":GOTO 10 / 65529 END
  Bytes b = Program(
      {{10, Cat({{0x91, ' '}, Text("\"HI\":"), {0x89, ' ', 0x0E, 10, 0}})},
       {65529, {0x81}}});
  basic::Listing l = ListOf(basic::Dialect::kN88, b);
  EXPECT_TRUE(l.problems.empty());
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0], "10 PRINT \"HI\":GOTO 10");
  EXPECT_EQ(l.lines[1], "65529 END");
  EXPECT_FALSE(l.protectedSave);
}

TEST(BasicLines, AnyBaseAddressWorksAndTheHeaderIsOptionalWhereItIs) {
  Bytes b = Program({{1, {0x81}}, {2, {0x90}}}, 0xFF, 0x0001);
  EXPECT_EQ(ListOf(basic::Dialect::kN88, b).lines.size(), 2u);
  // N-BASIC and N66 saves may come without the 0xFF.
  Bytes bare = Program({{1, {0x81}}}, -1, 0xC001);
  basic::Listing l = ListOf(basic::Dialect::kNBasic, bare);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0], "1 END");
}

TEST(BasicLiterals, EveryIntegerForm) {
  struct Case {
    Bytes body;
    const char* text;
  };
  const Case cases[] = {
      {{0x11}, "10 0"},
      {{0x1A}, "10 9"},
      {{0x1B}, "10 10"},
      {{0x0F, 0xFF}, "10 255"},
      {{0x0F, 0x0B}, "10 11"},
      {{0x1C, 0x39, 0x30}, "10 12345"},
      {{0x1C, 0xFF, 0x7F}, "10 32767"},
      {{0x1C, 0x00, 0x80}, "10 -32768"},
      {{0xF4, 0x1C, 0x00, 0x01}, "10 -256"},
      {{0x0C, 0xFF, 0xFF}, "10 &HFFFF"},
      {{0x0C, 0x0A, 0x00}, "10 &HA"},
      {{0x0B, 0xFF, 0x01}, "10 &O777"},
      {{0x0B, 0x00, 0x00}, "10 &O0"},
      {{0x89, 0x0E, 0xE8, 0x03}, "10 GOTO1000"},
      {{0x89, 0x0E, 0x00, 0x00}, "10 GOTO0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(basic::Dialect::kN88, c.body), c.text);
  }
  // 0x1B is no integer in MSX-BASIC.
  basic::Listing l = ListOf(basic::Dialect::kMsx, Program({{10, {0x1B}}}));
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0], "10 \\x1B");
}

// Microsoft binary format, made here from the value: the mantissa with its
// leading one, the sign in its place, the exponent byte last.
Bytes Mbf(double value, bool isDouble) {
  Bytes out;
  int bytes = isDouble ? 8 : 4;
  if (value == 0) return Bytes(static_cast<std::size_t>(bytes), 0);
  int e = 0;
  double m = std::frexp(std::fabs(value), &e);  // [0.5, 1)
  int bits = (bytes - 1) * 8;
  std::uint64_t mant = static_cast<std::uint64_t>(
      std::llround(std::ldexp(m, isDouble ? 53 : bits)));
  if (isDouble) mant <<= 3;
  if (!isDouble && mant >> bits) {  // rounded up to the next power
    mant >>= 1;
    ++e;
  }
  for (int k = 0; k < bytes - 1; ++k) {
    out.push_back(static_cast<unsigned char>(mant >> (8 * k)));
  }
  out[static_cast<std::size_t>(bytes - 2)] &= 0x7F;
  if (value < 0) out[static_cast<std::size_t>(bytes - 2)] |= 0x80;
  out.push_back(static_cast<unsigned char>(e + 128));
  return out;
}

TEST(BasicLiterals, FloatsPrintAsTheMachinePrintsThem) {
  struct Case {
    double value;
    bool isDouble;
    const char* text;
  };
  const Case cases[] = {
      {1.5, false, "1.5"},
      {0.5, false, ".5"},
      {1e20, false, "1E+20"},
      {1.5e20, false, "1.5E+20"},
      {40000, false, "40000!"},
      {1234567, false, "1234567!"},
      {12345678, false, "1.234568E+07"},
      {0.01, false, ".01"},
      {0.001, false, "1E-03"},
      {0.0012345, false, "1.2345E-03"},
      {3.14159265, false, "3.141593"},
      {9999999.9, false, "1E+07"},
      {-2.5, false, "-2.5"},
      {0, false, "0!"},
      {1.5, true, "1.5#"},
      {0.1, true, ".1#"},
      {1.23456789e20, true, "1.23456789D+20"},
      {12345678900, true, "12345678900#"},
      {3.141592653589793, true, "3.141592653589793#"},
      {1e-10, true, "1D-10"},
  };
  for (const Case& c : cases) {
    Bytes body = Cat({{static_cast<unsigned char>(c.isDouble ? 0x1F : 0x1D)},
                      Mbf(c.value, c.isDouble)});
    EXPECT_EQ(One(basic::Dialect::kN88, body), std::string("10 ") + c.text)
        << c.value;
  }
}

TEST(BasicLiterals, MsxFloatsArePackedDecimal) {
  struct Case {
    Bytes body;
    const char* text;
  };
  const Case cases[] = {
      {{0x1D, 0x41, 0x15, 0x00, 0x00}, "10 1.5"},
      {{0x1D, 0x40, 0x50, 0x00, 0x00}, "10 .5"},
      {{0x1D, 0x55, 0x10, 0x00, 0x00}, "10 1E+20"},
      {{0x1D, 0x45, 0x40, 0x00, 0x00}, "10 40000!"},
      {{0x1D, 0x3E, 0x12, 0x34, 0x50}, "10 1.2345E-03"},
      {{0x1D, 0xC1, 0x25, 0x00, 0x00}, "10 -2.5"},
      {{0x1D, 0x00, 0x00, 0x00, 0x00}, "10 0!"},
      {{0x1F, 0x41, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "10 1.5#"},
      {{0x1F, 0x4B, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00},
       "10 12345678900#"},
      {{0x1F, 0x55, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00},
       "10 1.23456789D+20"},
      {{0x1F, 0x41, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98},
       "10 3.1415926535898#"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(basic::Dialect::kMsx, c.body), c.text);
  }
}

TEST(BasicLiterals, StringsRemarksAndDataAreKeptAsTheyAre) {
  struct Case {
    basic::Dialect dialect;
    Bytes body;
    const char* text;
  };
  const Case cases[] = {
      // Tokens' codes inside a string are characters, not words.
      {basic::Dialect::kN88, Cat({{0x91}, Text("\"A"), {0xB1}, Text("\"")}),
       "10 PRINT\"Aｱ\""},
      // A string the line's end closes.
      {basic::Dialect::kN88, Cat({{0x91}, Text("\"OPEN")}), "10 PRINT\"OPEN"},
      {basic::Dialect::kN88, Cat({{0x8F}, Text(" \x81:X")}), "10 REM \\x81:X"},
      // :REM' lists as ', and what follows is text.
      {basic::Dialect::kN88, Cat({{0x81, ':', 0x8F, 0xE9}, Text(" 1\x91")}),
       "10 END' 1\\x91"},
      {basic::Dialect::kN88, Cat({{0xE9}, Text("X")}), "10 'X"},
      // :ELSE lists as ELSE.
      {basic::Dialect::kN88,
       {0x8B, 'A', 0xDD, 0x81, ':', 0x9F, 0x90},
       "10 IFATHENENDELSESTOP"},
      // A colon before anything else stays.
      {basic::Dialect::kN88, {0x81, ':', 0x90}, "10 END:STOP"},
      // WHILE's '+' is not listed; another '+' is.
      {basic::Dialect::kN88, {0xAF, 0xF3, 'A'}, "10 WHILEA"},
      {basic::Dialect::kN88, {'A', 0xF3, 'B'}, "10 A+B"},
      // DATA as it is up to a ':' outside quotes, then tokens again.
      {basic::Dialect::kN88, Cat({{0x84}, Text(" 1,\"A:B\",\xB1:"), {0x90}}),
       "10 DATA 1,\"A:B\",ｱ:STOP"},
      {basic::Dialect::kN88, Cat({{0x84}, Text(" PRINT")}), "10 DATA PRINT"},
      {basic::Dialect::kMsx, Cat({{0x81, ':', 0x8F, 0xE6}, Text("C")}),
       "10 END'C"},
      {basic::Dialect::kMsx, {':', 0xA1, 0x90}, "10 ELSESTOP"},
      {basic::Dialect::kNBasic, {0x81, ':', 0x8F, 0xE4, 'C'}, "10 END'C"},
      {basic::Dialect::kNBasic, {':', 0xA1}, "10 ELSE"},
      {basic::Dialect::kN66, Cat({{0x8E}, Text("\x90\x95")}), "10 REM\\x90お"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(c.dialect, c.body), c.text);
  }
}

TEST(BasicCharacters, KatakanaKanjiAndGraphics) {
  struct Case {
    basic::Dialect dialect;
    Bytes body;
    const char* text;
  };
  const Case cases[] = {
      // JIS X 0201: 0xA1 U+FF61 to 0xDF U+FF9F.
      {basic::Dialect::kN88, {'"', 0xA1, 0xB1, 0xDD, 0xDF, '"'}, "10 \"｡ｱﾝﾟ\""},
      // Shift_JIS kanji where the dialect stores them: 漢字 = 8A BF 8E 9A.
      {basic::Dialect::kN88, {'"', 0x8A, 0xBF, 0x8E, 0x9A, '"'}, "10 \"漢字\""},
      {basic::Dialect::kN8886, {'"', 0x82, 0xA0, '"'}, "10 \"あ\""},
      {basic::Dialect::kMsx, {0x8F, 0x93, 0xFA}, "10 REM日"},
      // N-BASIC has none: each byte a graphic character.
      {basic::Dialect::kNBasic, {'"', 0x8A, 0xBF, '"'}, "10 \"\\x8Aｿ\""},
      // Graphics with no Unicode equal, a lone lead byte, 0xA0, 0xFD-0xFF.
      {basic::Dialect::kN88,
       {'"', 0xFD, 0xA0, 0xFF, 0xE0, '"'},
       "10 \"\\xFD\\xA0\\xFF\\xE0\""},
      {basic::Dialect::kN88,
       {'"', 0x01, 0x7F, '\t', '"'},
       "10 \"\\x01\\x7F\t\""},
      // MSX graphics are 0x01 and a letter's code: both shown as bytes.
      {basic::Dialect::kMsx,
       {'"', 0x01, 0x41, 'A', 0x01, '"'},
       "10 \"\\x01\\x41A\\x01\""},
      // The PC-6001's hiragana and suits; 0x90 and 0xFE have no equal.
      {basic::Dialect::kN66,
       {'"', 0x80, 0x86, 0x91, 0x9F, 0xE0, 0xFD, '"'},
       "10 \"♠をあそたん\""},
      {basic::Dialect::kN66,
       {'"', 0x90, 0xFE, 0xB1, '"'},
       "10 \"\\x90\\xFEｱ\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(c.dialect, c.body), c.text);
  }
}

TEST(BasicLines, ARunningProgramsLineAddressesAreNamed) {
  // Line 20 GOTO 10 with 10's address as a running program leaves it: the
  // byte before line 10's link, at 0x8001 here.
  Bytes b = Program({{10, {0x81}}, {20, {0x89, 0x0D, 0x00, 0x80}}});
  basic::Listing l = ListOf(basic::Dialect::kN88, b);
  EXPECT_TRUE(l.problems.empty());
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[1], "20 GOTO10");
  // A forward one too: line 30 starts at 0x8001 + 9 + 8.
  Bytes f = Program(
      {{10, {0x89, 0x0D, 0x11, 0x80}}, {20, {0x81, 0x81, 0x81}}, {30, {0x90}}});
  l = ListOf(basic::Dialect::kN88, f);
  EXPECT_TRUE(l.problems.empty());
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(l.lines[0], "10 GOTO30");
  // An address that is no line's.
  Bytes bad = Program({{10, {0x89, 0x0D, 0x34, 0x12}}});
  l = ListOf(basic::Dialect::kN88, bad);
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_STREQ(l.problems[0].code, "lineRefUnresolved");
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0], "10 GOTO");
}

TEST(BasicProtected, ACommaPSaveIsNotListed) {
  Bytes b = Program({{10, {0x81}}}, 0xFE);
  basic::Listing l = ListOf(basic::Dialect::kN88, b);
  EXPECT_TRUE(l.protectedSave);
  EXPECT_TRUE(l.lines.empty());
  EXPECT_TRUE(l.problems.empty());
  EXPECT_TRUE(ListOf(basic::Dialect::kN8886, b).protectedSave);
  // MSX has no ,P: 0xFE is not its header, and the program is then read
  // from the first byte (its link is nonsense).
  EXPECT_FALSE(ListOf(basic::Dialect::kMsx, b).protectedSave);
}

const char* FirstCode(const basic::Listing& l) {
  return l.problems.empty() ? "" : l.problems.back().code;
}

TEST(BasicHostile, BrokenProgramsListAsFarAsTheyAreSound) {
  Bytes good = Program({{10, {0x81}}, {20, {0x90}}});
  // good: FF | 07 80 0A 00 81 00 | 0D 80 14 00 90 00 | 00 00
  struct Case {
    const char* name;
    Bytes bytes;
    const char* code;
    std::size_t lines;
  };
  std::vector<Case> cases;
  {
    Bytes b = good;  // line 20's link back to line 10
    b[7] = 0x01;
    b[8] = 0x80;
    cases.push_back({"back", b, "linkLoops", 2});
  }
  {
    Bytes b = good;  // line 20's link to itself
    b[7] = 0x07;
    cases.push_back({"self", b, "linkLoops", 2});
  }
  {
    Bytes b = good;  // past the file
    b[8] = 0x90;
    cases.push_back({"past", b, "linkPastEnd", 2});
  }
  {
    Bytes b = good;  // into the middle of what follows
    b[7] = 0x0E;
    cases.push_back({"mismatch", b, "linkMismatch", 2});
  }
  {
    Bytes b(good.begin(), good.end() - 2);  // no zero link
    cases.push_back({"noend", b, "programUnterminated", 2});
  }
  {
    Bytes b(good.begin(), good.begin() + 11);  // line 20 without its end
    cases.push_back({"unterminated", b, "lineUnterminated", 2});
  }
  {
    Bytes b(good.begin(), good.begin() + 9);  // line 20 cut in its number
    cases.push_back({"cut", b, "lineCut", 1});
  }
  {
    Bytes b = Program({{10, {0x1D, 0x00, 0x00, 0xC0, 0x81}}});
    b.resize(8);  // the single cut after two bytes
    cases.push_back({"literal", b, "literalCut", 1});
  }
  {
    Bytes b = Program({{10, {0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81}}});
    b.resize(13);
    cases.push_back({"double", b, "literalCut", 1});
  }
  {
    Bytes b = Program({{10, {0x1C, 0x01, 0x00}}});
    b.resize(7);
    cases.push_back({"int", b, "literalCut", 1});
  }
  {
    Bytes b = Program({{10, {0xFF, 0x81}}});
    b.resize(6);
    cases.push_back({"prefix", b, "literalCut", 1});
  }
  {
    Bytes b = Program({{10, Text("\"ABC")}});
    b.resize(8);  // the string runs into the end of the file
    cases.push_back({"string", b, "lineUnterminated", 1});
  }
  {
    Bytes b = Program({{10, Cat({{0x8F}, Text("ABC")})}});
    b.resize(8);
    cases.push_back({"rem", b, "lineUnterminated", 1});
  }
  for (const Case& c : cases) {
    basic::Listing l = ListOf(basic::Dialect::kN88, c.bytes);
    EXPECT_STREQ(FirstCode(l), c.code) << c.name;
    EXPECT_EQ(l.lines.size(), c.lines) << c.name;
    if (c.lines == 2) {
      EXPECT_EQ(l.lines[0], "10 END") << c.name;
    }
    for (const basic::Problem& p : l.problems) {
      ASSERT_FALSE(p.values.empty()) << c.name;
      EXPECT_STREQ(p.values[0].first, "offset") << c.name;
    }
  }
  // What is listed of a cut line is its sound part.
  basic::Listing s = ListOf(basic::Dialect::kN88, cases[11].bytes);
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0], "10 \"AB");
}

TEST(BasicHostile, EmptyAndTinyInputs) {
  for (std::size_t n = 0; n < 4; ++n) {
    Bytes b(n, 0xFF);
    for (basic::Dialect d :
         {basic::Dialect::kN88, basic::Dialect::kMsx, basic::Dialect::kN66}) {
      basic::Listing l = ListOf(d, b);
      EXPECT_TRUE(l.lines.empty());
      EXPECT_FALSE(l.problems.empty());
    }
  }
  // The header and a zero link: an empty program, sound.
  Bytes empty = {0xFF, 0x00, 0x00};
  basic::Listing l = ListOf(basic::Dialect::kN88, empty);
  EXPECT_TRUE(l.lines.empty());
  EXPECT_TRUE(l.problems.empty());
}

TEST(BasicHostile, OutputStaysInProportionToTheInput) {
  // Every byte the longest word: 0xFF 0x86 is RANDOMIZE's worth at most.
  Bytes body;
  for (int k = 0; k < 2000; ++k) body.push_back(0xB9);  // RANDOMIZE
  Bytes b = Program({{1, body}});
  basic::Listing l = ListOf(basic::Dialect::kN88, b);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_LE(l.lines[0].size(), 10 * b.size());
  // Unknown tokens: a bounded number of problems.
  Bytes unknown(3000, 0xB2);
  l = ListOf(basic::Dialect::kN88, Program({{1, unknown}}));
  EXPECT_LE(l.problems.size(), 65u);
}

std::string HuOne(const Bytes& body) {
  basic::Listing l = ListOf(basic::Dialect::kHuBasic, HuProgram({{10, body}}));
  EXPECT_TRUE(l.problems.empty()) << l.problems.front().code;
  return l.lines.size() == 1 ? l.lines[0] : std::string("<none>");
}

// Hu-BASIC's float: the exponent byte first, then the mantissa high byte
// first with the sign in its top bit.
Bytes HuFloat(double value, bool isDouble) {
  Bytes mbf = Mbf(value, isDouble);  // the same mantissa, in the other order
  Bytes out;
  std::size_t n = mbf.size();
  out.push_back(mbf[n - 1]);
  for (std::size_t k = n - 1; k-- > 0;) out.push_back(mbf[k]);
  if (!isDouble) out.push_back(0);  // a single has 32 bits of mantissa
  return out;
}

TEST(BasicHuBasic, LiteralsAndComments) {
  struct Case {
    Bytes body;
    const char* text;
  };
  const Case cases[] = {
      {{0x01}, "10 0"},
      {{0x0A}, "10 9"},
      {{0x12, 0x78, 0x00}, "10 120"},
      {{0x12, 0xFF, 0xFF}, "10 -1"},
      {{0x80, 0x0B, 0xC8, 0x00}, "10 GOTO200"},
      {{0x0D, 0x08, 0x00}, "10 &O10"},
      {{0x0E, 0x05, 0x00}, "10 &B101"},
      {{0x0F, 0xAF, 0xDE}, "10 &HDEAF"},
      {{'A', 0xF4, 'A', 0xF7, 0x02}, "10 A=A+1"},
      {{0x97, ' ', 'P', 'R', ':', 0x8F}, "10 REM PR:\\x8F"},
      {{':', '\'', '*', 0x80}, "10 '*\\x80"},
      {{0x8F, ':', 0x8F}, "10 PRINT:PRINT"},
      {{0x94, ' ', '1', ',', '"', ':', '"', ':', 0x98}, "10 DATA 1,\":\":END"},
      {{0xFE, 0x8B, '"', 'O', '5', '"'}, "10 PLAY\"O5\""},
      {{'"', 0x8E, 0x9E, 0x8C, 0x76, 0xB1, '"'}, "10 \"時計ｱ\""},
      {{0xFE, 0x84}, "10 \\xFE\\x84"},
  };
  for (const Case& c : cases) {
    if (c.body == Bytes{0xFE, 0x84}) {
      basic::Listing l =
          ListOf(basic::Dialect::kHuBasic, HuProgram({{10, c.body}}));
      ASSERT_EQ(l.lines.size(), 1u);
      EXPECT_EQ(l.lines[0], "10 \\xFE\\x84");
      ASSERT_EQ(l.problems.size(), 1u);
      EXPECT_STREQ(l.problems[0].code, "unknownToken");
      continue;
    }
    EXPECT_EQ(HuOne(c.body), c.text);
  }
  struct Float {
    double value;
    bool isDouble;
    const char* text;
  };
  const Float floats[] = {
      {1.5, false, "10 1.5"},     {0.5, false, "10 .5"},
      {1e20, false, "10 1E+20"},  {123456.78, false, "10 123456.78"},
      {-2.25, false, "10 -2.25"}, {40000, false, "10 40000!"},
      {1.5, true, "10 1.5#"},     {1.23456789e20, true, "10 1.23456789D+20"},
  };
  for (const Float& f : floats) {
    Bytes body = Cat({{static_cast<unsigned char>(f.isDouble ? 0x18 : 0x15)},
                      HuFloat(f.value, f.isDouble)});
    EXPECT_EQ(HuOne(body), f.text) << f.value;
  }
}

TEST(BasicHuBasic, BrokenLengthsEndTheListing) {
  Bytes good = HuProgram({{10, {0x98}}, {20, {0x99}}});
  // good: 06 00 0A 00 98 00 | 06 00 14 00 99 00 | 00 00
  struct Case {
    const char* name;
    Bytes bytes;
    const char* code;
    std::size_t lines;
  };
  std::vector<Case> cases;
  {
    Bytes b = good;
    b[6] = 0x02;  // a length shorter than a line
    cases.push_back({"short", b, "linkLoops", 1});
  }
  {
    Bytes b = good;
    b[6] = 0x40;  // past the file
    cases.push_back({"past", b, "linkPastEnd", 2});
  }
  {
    Bytes b = good;
    b[6] = 0x07;  // one byte more than the line
    cases.push_back({"mismatch", b, "linkMismatch", 2});
  }
  {
    Bytes b(good.begin(), good.end() - 2);
    cases.push_back({"noend", b, "programUnterminated", 2});
  }
  {
    Bytes b(good.begin(), good.begin() + 11);
    cases.push_back({"unterminated", b, "lineUnterminated", 2});
  }
  {
    Bytes b = HuProgram({{10, {0x15, 0x81, 0x40, 0, 0, 0}}});
    b.resize(8);
    cases.push_back({"float", b, "literalCut", 1});
  }
  for (const Case& c : cases) {
    basic::Listing l = ListOf(basic::Dialect::kHuBasic, c.bytes);
    EXPECT_STREQ(FirstCode(l), c.code) << c.name;
    EXPECT_EQ(l.lines.size(), c.lines) << c.name;
  }
}

// A program the X1 saved both ways on one real disk (tests/images, from
// ORYZAPAO/d88dmp, MIT): the tokenised save lists as the ASCII save reads,
// line for line, kanji and all.
TEST(BasicHuBasic, RealDiskListingEqualsItsAsciiSave) {
  std::string path =
      std::string(D88CUT_SOURCE_DIR) + "/tests/images/HuBASIC_Format_2D.d88";
  D88File reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  ASSERT_FALSE(extents.empty());
  DiskModel model = ReadDiskModel(reader, extents, 0, length);
  fs::Sectors sectors(reader, model);
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> hu = fs::Open(sectors, "", why, problems);
  ASSERT_TRUE(hu != nullptr) << why;
  fs::Bytes bas, asc;
  for (const fs::File& f : hu->List(problems)) {
    if (f.path == "StopTheClock.Bas") {
      ASSERT_TRUE(hu->Extract(f, bas, problems));
    }
    if (f.path == "StopTheClock.Asc") {
      ASSERT_TRUE(hu->Extract(f, asc, problems));
    }
  }
  ASSERT_FALSE(bas.empty());
  ASSERT_FALSE(asc.empty());
  // The ASCII save: lines ended by CR, to the 0x1A; decoded from code page
  // 932 by the project's own table.
  std::vector<std::string> expected;
  std::string line;
  for (unsigned char c : asc) {
    if (c == 0x1A) break;
    if (c == '\r') {
      std::string utf8;
      ASSERT_TRUE(
          Cp932ToUtf8(reinterpret_cast<const unsigned char*>(line.data()),
                      static_cast<int>(line.size()), utf8));
      expected.push_back(utf8);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  basic::Listing l =
      basic::List(basic::Dialect::kHuBasic, bas.data(), bas.size());
  EXPECT_TRUE(l.problems.empty());
  ASSERT_EQ(l.lines.size(), 39u);
  EXPECT_EQ(l.lines, expected);
  EXPECT_EQ(l.lines[1], "110 '****         時計をとめて         ****");
  EXPECT_EQ(l.lines[4], "140 PLAY120:A=0");
}

TEST(BasicDialects, NamesRoundTrip) {
  const char* names[] = {"n88",    "n88-86",  "nbasic", "n66",
                         "fbasic", "hubasic", "msx"};
  for (const char* name : names) {
    basic::Dialect d = basic::Dialect::kN88;
    ASSERT_TRUE(basic::DialectByName(name, d)) << name;
    EXPECT_STREQ(basic::DialectName(d), name);
  }
  basic::Dialect d = basic::Dialect::kMsx;
  EXPECT_FALSE(basic::DialectByName("N88", d));
  EXPECT_FALSE(basic::DialectByName("", d));
  EXPECT_EQ(d, basic::Dialect::kMsx);
}

}  // namespace
