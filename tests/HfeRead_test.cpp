// HFE as an entry of the table of formats: known by its signature alone,
// read into the same disk d88conv d88 reads, its refusals and notes carried
// through the shared open; and every reading tool taking an HFE file made
// from a real disk as it takes the disk, hostile ones refused with nothing
// written, MAME's floptool reading the same sectors where it can.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "conv/Hfe.h"
#include "formats/Containers.h"
#include "formats/Formats.h"
#include "formats/Hfe.h"
#include "image/D88Disk.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "shell/OpenImage.h"
#include "shell/OpenWords.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"
#include "tests/ToolRun.h"

namespace {

using d88test::Bytes;
using d88test::ReadBytes;
using d88test::TempDir;
using d88test::ToolResult;
using d88test::WriteBytes;
using json = nlohmann::json;

const std::string kImages = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
const char* const kRealDisks[] = {"HuBASIC_Format_2D.d88", "SOS_TEST.d88",
                                  "IPLSEL03.D88", "x1t_crtcv_2d.d88",
                                  "x1t_crtcv_2hd.d88"};

ToolResult Tool(const char* tool, const TempDir& dir,
                const std::vector<std::string>& args) {
  ToolResult r = d88test::RunTool(tool, dir, args);
  r.out = d88test::Plain(r.out);
  r.err = d88test::Plain(r.err);
  return r;
}

// The HFE file d88conv's writer makes of the first disk of image, and the
// D88 bytes d88conv d88 reads back from it.
struct Made {
  Bytes hfe, d88;
};

Made MakeHfe(const Bytes& image) {
  Made m;
  d88test::TempImage file(image);
  D88File reader;
  EXPECT_TRUE(reader.Open(file.path()));
  auto length = static_cast<std::int64_t>(image.size());
  DiskModel disk =
      ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
  HfePlan plan;
  std::string why;
  EXPECT_TRUE(PlanHfe(disk, HfeOptions{}, plan, why)) << why;
  EXPECT_TRUE(
      WriteHfe(reader, disk, plan, [&m](const unsigned char* d, std::size_t n) {
        m.hfe.insert(m.hfe.end(), d, d + n);
        return true;
      }));
  HfeDisk read;
  Refusal refusal;
  EXPECT_TRUE(ReadHfe(formats::ReadFromBytes(m.hfe.data(), m.hfe.size()),
                      static_cast<std::int64_t>(m.hfe.size()), read, refusal));
  std::int64_t bytes = 0;
  EXPECT_TRUE(HfeToD88(
      read, "",
      [&m](const unsigned char* d, std::size_t n) {
        m.d88.insert(m.d88.end(), d, d + n);
        return true;
      },
      bytes));
  return m;
}

Bytes Real(const char* name) { return ReadBytes(kImages + name); }

// ---- The table ----

TEST(HfeTable, KnownBySignatureAndReadOnly) {
  Made m = MakeHfe(Real("SOS_TEST.d88"));
  int sure = 0;
  const formats::Format* f =
      formats::Recognise(m.hfe.data(), m.hfe.size(), &sure);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name, "hfe");
  EXPECT_EQ(sure, formats::kBySignature);
  const formats::Format* entry = formats::Find("hfe");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->write, nullptr);
  // Version 3 is HFE too (its reader refuses it by name); one byte of the
  // signature changed, and the same bytes are no HFE file.
  Bytes v3 = m.hfe;
  std::memcpy(v3.data(), "HXCHFEV3", 8);
  f = formats::Recognise(v3.data(), v3.size(), &sure);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name, "hfe");
  for (std::size_t at : {std::size_t{0}, std::size_t{7}}) {
    Bytes other = m.hfe;
    other[at] ^= 0x20;
    f = formats::Recognise(other.data(), other.size());
    EXPECT_TRUE(f == nullptr || std::strcmp(f->name, "hfe") != 0) << at;
    EXPECT_EQ(formats::RecogniseHfe(other.data(), other.size()), formats::kNot);
  }
  // Fewer than the signature's bytes.
  EXPECT_EQ(formats::RecogniseHfe(m.hfe.data(), 7), formats::kNot);
}

// The table reads the disk d88conv d88 reads: the same D88 bytes, and the
// real disk's sectors, IDs, marks and order.
TEST(HfeTable, ReadsTheDiskD88convReads) {
  for (const char* name : kRealDisks) {
    Bytes source = Real(name);
    Made m = MakeHfe(source);
    formats::ReadResult r = formats::ReadHfeImage(m.hfe.data(), m.hfe.size());
    ASSERT_EQ(r.status.code, formats::Code::kOk) << name;
    ASSERT_EQ(r.disks.size(), 1u) << name;
    EXPECT_TRUE(r.notes.empty()) << name;
    Bytes d88;
    d88::AppendD88(r.disks[0], d88);
    EXPECT_TRUE(d88 == m.d88) << name;
    d88::DiskReadResult original =
        d88::ReadD88Disks(source.data(), source.size());
    ASSERT_EQ(original.disks.size(), 1u) << name;
    EXPECT_TRUE(disk::SameSectors(original.disks[0], r.disks[0])) << name;
    EXPECT_EQ(r.disks[0].d88.media, original.disks[0].d88.media) << name;
    EXPECT_EQ(r.disks[0].Find(0)->sectors.front().rateKbps,
              name == std::string("x1t_crtcv_2hd.d88") ? 500 : 250)
        << name;
  }
}

// Every mark, status, density and order a D88 disk can have in cells
// comes back through the table as it comes back through d88conv d88.
TEST(HfeTable, MarksStatusesAndDensityRead) {
  d88test::Disk d;
  d.AddTracks(0, 79);
  d.AddTrack(0, 0, 0, 16, 0);
  for (d88test::Sector& s : d.tracks[0]) s.density = 0x40;
  int statuses[] = {0xA0, 0xB0, 0xE0, 0xF0};
  for (int r = 1; r <= 4; ++r) d.At(8, r).status = statuses[r - 1];
  d.At(8, 5).deleted = 0x10;
  std::vector<d88test::Sector>& t9 = d.tracks[9];
  std::swap(t9[1], t9[8]);
  d.writeProtect = 0x10;
  Bytes image = d.Build();
  Made m = MakeHfe(image);
  formats::ReadResult r = formats::ReadHfeImage(m.hfe.data(), m.hfe.size());
  ASSERT_EQ(r.status.code, formats::Code::kOk);
  ASSERT_EQ(r.disks.size(), 1u);
  d88::DiskReadResult original = d88::ReadD88Disks(image.data(), image.size());
  ASSERT_EQ(original.disks.size(), 1u);
  EXPECT_TRUE(disk::SameSectors(original.disks[0], r.disks[0]));
  const disk::Disk& back = r.disks[0];
  EXPECT_TRUE(back.writeProtected);
  EXPECT_TRUE(back.Find(0)->sectors[0].fm);
  EXPECT_FALSE(back.Find(1)->sectors[0].fm);
  EXPECT_TRUE(back.Find(8)->sectors[4].deleted);
  EXPECT_FALSE(back.Find(8)->sectors[5].deleted);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back.Find(8)->sectors[static_cast<std::size_t>(i)].status,
              statuses[i]);
  }
  EXPECT_EQ(back.Find(9)->sectors[1].r, 9);
  Bytes d88;
  d88::AppendD88(back, d88);
  EXPECT_TRUE(d88 == m.d88);
}

struct Hostile {
  const char* what;
  Bytes bytes;
};

std::vector<Hostile> HostileFiles(const Bytes& hfe) {
  std::vector<Hostile> files;
  files.push_back(
      {"cut inside the header", Bytes(hfe.begin(), hfe.begin() + 300)});
  Bytes listPast = hfe;
  // The track list's block past the end of the file.
  std::size_t block = hfe.size() / 512 + 3;
  listPast[0x12] = static_cast<unsigned char>(block & 0xFF);
  listPast[0x13] = static_cast<unsigned char>(block >> 8);
  files.push_back({"track list past the end", listPast});
  Bytes v3 = hfe;
  std::memcpy(v3.data(), "HXCHFEV3", 8);
  files.push_back({"version 3", v3});
  Bytes noSides = hfe;
  noSides[0x0A] = 0;
  files.push_back({"no sides", noSides});
  return files;
}

TEST(HfeTable, HostileFilesAreRefusedInD88convsWords) {
  Made m = MakeHfe(Real("HuBASIC_Format_2D.d88"));
  std::vector<Hostile> files = HostileFiles(m.hfe);
  const struct {
    formats::Code code;
    const char* hfeCode;
    const char* words;
  } expected[] = {
      {formats::Code::kTruncated, "", "is not an HFE file that can be read"},
      {formats::Code::kEmpty, "noTrack",
       "is an HFE file with no track that holds a sector"},
      {formats::Code::kVersion, "hfe3",
       "is an HFE file of version 3, which is not read"},
      {formats::Code::kField, "", "is not an HFE file that can be read"},
  };
  ASSERT_EQ(files.size(), std::size(expected));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Bytes& b = files[i].bytes;
    formats::ReadResult r = formats::ReadHfeImage(b.data(), b.size());
    EXPECT_EQ(r.status.code, expected[i].code) << files[i].what;
    EXPECT_TRUE(r.disks.empty()) << files[i].what;
    D88File reader;
    shell::ImageSource source;
    shell::OpenResult opened = shell::OpenImageBytes(b, reader, source);
    EXPECT_EQ(opened.code, shell::OpenCode::kHfe) << files[i].what;
    EXPECT_EQ(opened.hfeCode, expected[i].hfeCode) << files[i].what;
    EXPECT_EQ(shell::OpenProblemText(opened), expected[i].words)
        << files[i].what;
  }
  EXPECT_EQ(formats::ReadHfeImage(files[2].bytes.data(), files[2].bytes.size())
                .status.value,
            3);
}

// What the reading leaves out travels with the disk through the open, in
// the words d88conv d88 has always used.
TEST(HfeTable, NotesTravelThroughTheOpen) {
  Made m = MakeHfe(Real("SOS_TEST.d88"));
  Bytes gone = m.hfe;
  // Cylinder 5's cells far past the end.
  gone[512 + 4 * 5] = 0xFF;
  gone[512 + 4 * 5 + 1] = 0x7F;
  D88File reader;
  shell::ImageSource source;
  ASSERT_EQ(shell::OpenImageBytes(gone, reader, source).code,
            shell::OpenCode::kOk);
  EXPECT_EQ(source.container, "hfe");
  EXPECT_TRUE(source.converted);
  EXPECT_EQ(source.heads, 2);
  EXPECT_EQ(source.cylinders, 40);
  ASSERT_EQ(source.notes.size(), 1u);
  EXPECT_STREQ(source.notes[0].code, "unreadableTrack");
  EXPECT_EQ(
      shell::ReadNoteLines(source.notes),
      std::vector<std::string>{
          "cylinder 5: its cells lie past the end of the file; left out"});
  // The disk as the reader opened it: cylinder 5 absent, the rest there.
  std::int64_t length = reader.FileLength();
  DiskModel disk =
      ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
  int read = 0;
  for (const TrackModel& t : disk.tracks) {
    if (t.state == TrackState::kRead && !t.sectors.empty()) {
      ++read;
      EXPECT_NE(t.index / 2, 5);
    }
  }
  EXPECT_EQ(read, 78);
}

// The shape the page says it read: the header's sides, the cylinders up to
// the last whose cells were read.
TEST(HfeTable, SidesAndCylindersRead) {
  const struct {
    const char* name;
    int heads, cylinders;
  } cases[] = {{"x1t_crtcv_2d.d88", 2, 1},
               {"IPLSEL03.D88", 2, 35},
               {"HuBASIC_Format_2D.d88", 2, 40}};
  for (const auto& c : cases) {
    Made m = MakeHfe(Real(c.name));
    D88File reader;
    shell::ImageSource source;
    ASSERT_EQ(shell::OpenImageBytes(m.hfe, reader, source).code,
              shell::OpenCode::kOk);
    EXPECT_EQ(source.heads, c.heads) << c.name;
    EXPECT_EQ(source.cylinders, c.cylinders) << c.name;
  }
  // The last cylinder's cells gone: one fewer.
  Made m = MakeHfe(Real("HuBASIC_Format_2D.d88"));
  Bytes cut(m.hfe.begin(), m.hfe.end() - static_cast<std::ptrdiff_t>(49 * 512));
  D88File reader;
  shell::ImageSource source;
  ASSERT_EQ(shell::OpenImageBytes(cut, reader, source).code,
            shell::OpenCode::kOk);
  EXPECT_EQ(source.cylinders, 39);
}

// Each note of the reading in d88conv d88's words, byte for byte; conv's
// words for them are these.
TEST(HfeTable, ReadNotesWorded) {
  using V = std::vector<std::pair<const char*, long long>>;
  V sector = {{"cylinder", 3}, {"side", 1}, {"c", 3},
              {"h", 1},        {"r", 5},    {"n", 1}};
  auto with = [](V v, const char* k, long long x) {
    v.push_back({k, x});
    return v;
  };
  const struct {
    formats::Note note;
    const char* text;
  } cases[] = {
      {{"strayData", {{"cylinder", 2}, {"side", 0}, {"count", 1}}},
       "cylinder 2 side 0: 1 data field that no ID claims; left out"},
      {{"strayData", {{"cylinder", 2}, {"side", 1}, {"count", 3}}},
       "cylinder 2 side 1: 3 data fields that no ID claims; left out"},
      {{"unreadableTrack", {{"cylinder", 7}}},
       "cylinder 7: its cells lie past the end of the file; left out"},
      {{"cellsCut", {{"cylinder", 39}}},
       "cylinder 39: the file ends inside its cells; what lay past the end "
       "is left out"},
      {{"cylindersLeftOut", {{"from", 82}, {"to", 82}}},
       "cylinder 82 is more than a D88 disk holds; left out"},
      {{"cylindersLeftOut", {{"from", 82}, {"to", 85}}},
       "cylinders 82 to 85 are more than a D88 disk holds; left out"},
      {{"cutShort", sector},
       "cylinder 3 side 1 C3 H1 R5 N1: the revolution ends inside its data"},
      {{"runsOn", with(sector, "bytes", 300)},
       "cylinder 3 side 1 C3 H1 R5 N1: no CRC closes its data before the next "
       "field; the 300 bytes up to it are kept, as a data CRC error"},
      {{"oddLength", with(sector, "bytes", 200)},
       "cylinder 3 side 1 C3 H1 R5 N1: its CRC closes the data after 200 "
       "bytes, not 256; read as such"},
      {{"noCells", {{"from", 4}, {"to", 4}, {"cylinders", 40}}},
       "cylinder 4: the track list gives no cells; left out"},
      {{"listShort", {{"from", 10}, {"to", 39}, {"cylinders", 40}}},
       "cylinders 10 to 39: the header claims 40 cylinders, but the track "
       "list ends before their entries; left out"},
      {{"listShort", {{"from", 39}, {"to", 39}, {"cylinders", 40}}},
       "cylinder 39: the header claims 40 cylinders, but the track list ends "
       "before its entry; left out"},
      {{"intoList", {{"cylinder", 0}}},
       "cylinder 0: its cells would lie on the file's header or track list; "
       "left out"},
      {{"overlapsCells", {{"cylinder", 3}, {"other", 2}}},
       "cylinder 3: its cells lie on cylinder 2's; left out"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::ReadNoteText(c.note), c.text) << c.note.code;
    EXPECT_EQ(HfeNoteText(c.note), c.text) << c.note.code;
  }
  // Past the first 32, a count.
  std::vector<formats::Note> many(40, cases[2].note);
  std::vector<std::string> lines = shell::ReadNoteLines(many);
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[31], cases[2].text);
  EXPECT_EQ(lines[32], "... and 8 more");
  EXPECT_EQ(shell::ReadNoteLines(std::vector<formats::Note>(32, cases[2].note))
                .size(),
            32u);
}

// ---- The tools ----

// d88info's JSON of a report with what names the file (and, for a disk
// read from HFE, its D88 name, which HFE does not keep) taken out.
json Comparable(const std::string& text) {
  json j = json::parse(text);
  for (const char* key : {"file", "size", "readFrom"}) j.erase(key);
  for (json& d : j["disks"]) {
    d.erase("name");
    d.erase("nameBytes");
  }
  return j;
}

TEST(HfeTools, RealDisksReadAsTheirD88) {
  for (const char* name : kRealDisks) {
    TempDir dir;
    std::string src = kImages + name, hfe = dir / "disk.hfe";
    ASSERT_EQ(Tool(D88CONV_PATH, dir, {"hfe", src, hfe}).status, 0) << name;
    // d88info: the same report, and says what it read.
    ToolResult ours = Tool(D88INFO_PATH, dir, {"--json", hfe});
    ToolResult theirs = Tool(D88INFO_PATH, dir, {"--json", src});
    ASSERT_EQ(ours.status, 0) << name << ours.err;
    EXPECT_EQ(ours.err, "") << name;
    EXPECT_EQ(json::parse(ours.out)["readFrom"], "hfe") << name;
    EXPECT_TRUE(json::parse(ours.out)["container"].is_null()) << name;
    EXPECT_EQ(Comparable(ours.out), Comparable(theirs.out)) << name;
    ToolResult text = Tool(D88INFO_PATH, dir, {hfe});
    EXPECT_NE(text.out.find("\n  read from an HFE file: its disks shown as "
                            "D88 holds them\n"),
              std::string::npos)
        << text.out;
    // d88fs list, in JSON, the same files and findings.
    ToolResult listOurs = Tool(D88FS_PATH, dir, {"list", "--json", hfe});
    ToolResult listTheirs = Tool(D88FS_PATH, dir, {"list", "--json", src});
    EXPECT_EQ(listOurs.status, listTheirs.status) << name;
    json a = json::parse(listOurs.out), b = json::parse(listTheirs.out);
    a.erase("file");
    b.erase("file");
    EXPECT_EQ(a, b) << name;
    // d88conv raw: the same flat image; fdi and dim: the same container.
    for (const char* verb : {"raw", "fdi", "dim"}) {
      std::string x = dir / (std::string("h.") + verb),
                  y = dir / (std::string("s.") + verb);
      ToolResult r1 = Tool(D88CONV_PATH, dir, {verb, hfe, x});
      ToolResult r2 = Tool(D88CONV_PATH, dir, {verb, src, y});
      EXPECT_EQ(r1.status, r2.status) << name << verb << r1.err;
      EXPECT_TRUE(ReadBytes(x) == ReadBytes(y)) << name << verb;
    }
    // fix and d88: the D88 bytes d88conv d88 has always read back.
    std::string back = dir / "back.d88", fixed = dir / "fixed.d88";
    ASSERT_EQ(Tool(D88CONV_PATH, dir, {"d88", hfe, back}).status, 0);
    ASSERT_EQ(Tool(D88CONV_PATH, dir, {"fix", hfe, fixed}).status, 0) << name;
    EXPECT_TRUE(ReadBytes(back) == ReadBytes(fixed)) << name;
    // hfe of the HFE file: the one made of the disk it holds.
    std::string again = dir / "again.hfe", ofBack = dir / "back.hfe";
    ASSERT_EQ(Tool(D88CONV_PATH, dir, {"hfe", hfe, again}).status, 0) << name;
    ASSERT_EQ(Tool(D88CONV_PATH, dir, {"hfe", back, ofBack}).status, 0);
    EXPECT_TRUE(ReadBytes(again) == ReadBytes(ofBack)) << name;
  }
  // Files got and catted from the HFE file are the disk's.
  TempDir dir;
  std::string src = kImages + "SOS_TEST.d88", hfe = dir / "sos.hfe";
  ASSERT_EQ(Tool(D88CONV_PATH, dir, {"hfe", src, hfe}).status, 0);
  json files = json::parse(Tool(D88FS_PATH, dir, {"list", "--json", src}).out);
  ASSERT_GT(files["files"].size(), 2u);
  for (const json& f : files["files"]) {
    std::string file = f["path"];
    ToolResult c1 = Tool(D88FS_PATH, dir, {"cat", "--hex", hfe, file});
    ToolResult c2 = Tool(D88FS_PATH, dir, {"cat", "--hex", src, file});
    EXPECT_EQ(c1.status, c2.status) << file;
    EXPECT_EQ(c1.out, c2.out) << file;
  }
  TempDir a, b;
  ASSERT_EQ(Tool(D88FS_PATH, a, {"get", "--all", hfe}).status, 0);
  ASSERT_EQ(Tool(D88FS_PATH, b, {"get", "--all", src}).status, 0);
  std::map<std::string, Bytes> gotA = a.Files(), gotB = b.Files();
  EXPECT_EQ(gotA.size(), files["files"].size());
  EXPECT_TRUE(gotA == gotB);
}

// An HFE file none can read: each reading tool refuses it as d88conv d88
// does, and nothing is written.
TEST(HfeTools, HostileFilesRefusedNothingWritten) {
  Made m = MakeHfe(Real("HuBASIC_Format_2D.d88"));
  std::vector<Hostile> files = HostileFiles(m.hfe);
  const char* const words[] = {
      "is not an HFE file that can be read",
      "is an HFE file with no track that holds a sector",
      "is an HFE file of version 3, which is not read",
      "is not an HFE file that can be read",
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "bad.hfe", files[i].bytes));
    std::string bad = dir / "bad.hfe";
    for (const char* verb : {"raw", "fdi", "dim", "imd", "nfd", "fix", "hfe"}) {
      ToolResult r = Tool(D88CONV_PATH, dir, {verb, bad, dir / "out"});
      EXPECT_EQ(r.status, 2) << files[i].what << verb;
      EXPECT_EQ(r.err,
                "d88conv: " + bad + ": " + words[i] + "; nothing is written\n")
          << files[i].what << verb;
      EXPECT_EQ(dir.Files().size(), 1u) << files[i].what << verb;
    }
    ToolResult d88 = Tool(D88CONV_PATH, dir, {"d88", bad, dir / "out"});
    EXPECT_EQ(d88.status, 2) << files[i].what;
    EXPECT_EQ(d88.err, "d88conv: " + bad + ": " + words[i] + "\n");
    ToolResult info = Tool(D88INFO_PATH, dir, {bad});
    EXPECT_EQ(info.status, 1) << files[i].what;
    EXPECT_EQ(info.out, "");
    EXPECT_EQ(info.err, bad + " " + words[i] + "\n");
    for (const char* verb : {"list", "get"}) {
      ToolResult fs = Tool(D88FS_PATH, dir, {verb, bad, "--all"});
      if (std::string(verb) == "list") {
        fs = Tool(D88FS_PATH, dir, {verb, bad});
      }
      EXPECT_EQ(fs.status, 2) << files[i].what << verb;
      EXPECT_EQ(fs.err, "d88fs: " + bad + ": " + words[i] + "\n") << verb;
    }
    EXPECT_EQ(dir.Files().size(), 1u) << files[i].what;
    EXPECT_TRUE(ReadBytes(bad) == files[i].bytes);
  }
}

// An HFE file cut inside its cells: each tool reads what is there and says
// what it left out, in the same lines.
TEST(HfeTools, WhatIsLeftOutIsSaidByEveryTool) {
  Made m = MakeHfe(Real("SOS_TEST.d88"));
  TempDir dir;
  Bytes cut(m.hfe.begin(),
            m.hfe.begin() + static_cast<std::ptrdiff_t>(m.hfe.size() / 2));
  ASSERT_TRUE(WriteBytes(dir / "cut.hfe", cut));
  std::string in = dir / "cut.hfe";
  ToolResult d88 = Tool(D88CONV_PATH, dir, {"d88", in, dir / "cut.d88"});
  ASSERT_EQ(d88.status, 0) << d88.err;
  std::string lines;
  std::size_t shown = 0;
  for (std::size_t at = 0; at < d88.err.size();) {
    std::size_t end = d88.err.find('\n', at);
    std::string line = d88.err.substr(at, end - at);
    ASSERT_EQ(line.rfind("d88conv: " + in + ": ", 0), 0u) << line;
    lines += line.substr(("d88conv: " + in + ": ").size()) + "\n";
    ++shown;
    at = end + 1;
  }
  ASSERT_GE(shown, 2u);
  EXPECT_EQ(lines.substr(0, lines.find('\n')),
            "cylinder 19: the file ends inside its cells; what lay past the "
            "end is left out");
  auto said = [&](const char* tool, const std::string& err) {
    std::string expected;
    for (std::size_t at = 0; at < lines.size();) {
      std::size_t end = lines.find('\n', at);
      expected +=
          std::string(tool) + ": " + in + ": " + lines.substr(at, end - at + 1);
      at = end + 1;
    }
    EXPECT_EQ(err.substr(0, expected.size()), expected) << tool;
  };
  ToolResult info = Tool(D88INFO_PATH, dir, {in});
  EXPECT_EQ(info.status, 0);
  said("d88info", info.err);
  ToolResult list = Tool(D88FS_PATH, dir, {"list", in});
  EXPECT_EQ(list.status, 0);
  said("d88fs", list.err);
  ToolResult raw = Tool(D88CONV_PATH, dir, {"raw", in, dir / "cut.img"});
  said("d88conv", raw.err);
  // What the cut left is read: the first cylinders' sectors are the disk's.
  ASSERT_EQ(Tool(D88CONV_PATH, dir,
                 {"raw", kImages + "SOS_TEST.d88", dir / "whole.img"})
                .status,
            0);
  Bytes a = ReadBytes(dir / "cut.img"), b = ReadBytes(dir / "whole.img");
  std::size_t firstCylinders = 19 * 2 * 16 * 256;
  ASSERT_GE(a.size(), firstCylinders);
  ASSERT_GE(b.size(), firstCylinders);
  EXPECT_TRUE(std::equal(
      a.begin(), a.begin() + static_cast<long>(firstCylinders), b.begin()));
}

// d88fs put into an HFE file: refused, the file untouched. Written back, an
// HFE file's cells would all be made again from its sectors, its gaps and
// timing lost; d88conv d88 makes a D88 copy to write into.
TEST(HfeTools, PutIntoAnHfeFileIsRefused) {
  TempDir dir;
  std::string hfe = dir / "sos.hfe";
  ASSERT_EQ(
      Tool(D88CONV_PATH, dir, {"hfe", kImages + "SOS_TEST.d88", hfe}).status,
      0);
  Bytes before = ReadBytes(hfe);
  ASSERT_TRUE(WriteBytes(dir / "NEW.TXT", Bytes(100, 'x')));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"put", hfe, dir / "NEW.TXT"},
        std::vector<std::string>{"rm", hfe, "testPause.bin"}}) {
    ToolResult r = Tool(D88FS_PATH, dir, args);
    EXPECT_EQ(r.status, 3) << args[0];
    EXPECT_EQ(r.err, "d88fs: " + hfe +
                         ": an HFE image: d88fs has no writer for that "
                         "container (d88conv d88 makes a D88 copy it writes "
                         "into); nothing is written\n");
    EXPECT_TRUE(ReadBytes(hfe) == before);
    EXPECT_EQ(dir.Files().size(), 2u);
  }
}

// MAME's floptool (Debian's mame-tools) reads the HFE files d88conv makes
// of 80-cylinder disks; its flat image of one is the one d88conv raw now
// reads from the same file.
TEST(HfeTools, FloptoolReadsTheSameSectors) {
  if (std::system("command -v floptool >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no floptool (apt-get install mame-tools)";
  }
  if (!d88test::Env("D88CUT_RUNNER").empty()) GTEST_SKIP();
  for (std::size_t size : {std::size_t{737280}, std::size_t{1474560}}) {
    TempDir dir;
    Bytes flat(size);
    std::uint32_t x = static_cast<std::uint32_t>(size);
    for (unsigned char& byte : flat) {
      x = x * 1103515245u + 12345u;
      byte = static_cast<unsigned char>(x >> 16);
    }
    ASSERT_TRUE(WriteBytes(dir / "pc.img", flat));
    ASSERT_EQ(
        Tool(D88CONV_PATH, dir, {"d88", dir / "pc.img", dir / "pc.d88"}).status,
        0);
    ASSERT_EQ(
        Tool(D88CONV_PATH, dir, {"hfe", dir / "pc.d88", dir / "pc.hfe"}).status,
        0);
    std::string theirs = dir / "floptool.img";
    std::string convert = "floptool flopconvert hfe pc '" + (dir / "pc.hfe") +
                          "' '" + theirs + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << size;
    ToolResult raw =
        Tool(D88CONV_PATH, dir, {"raw", dir / "pc.hfe", dir / "ours.img"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_TRUE(ReadBytes(theirs) == ReadBytes(dir / "ours.img")) << size;
    EXPECT_TRUE(ReadBytes(dir / "ours.img") == flat) << size;
    // d88info counts the sectors floptool found.
    json info =
        json::parse(Tool(D88INFO_PATH, dir, {"--json", dir / "pc.hfe"}).out);
    EXPECT_EQ(info["readFrom"], "hfe");
    EXPECT_EQ(info["disks"][0]["geometry"]["cylinders"], 80);
  }
}

}  // namespace
