// The report as text: a line per disk and per present track, the cut plan
// check, then the notes.
#include <string>
#include <vector>

#include "image/Media.h"
#include "info/Report.h"
#include "shell/OpenWords.h"

namespace {

std::string FileSystemName(const std::string& code) {
  return code == "n88"       ? "N88-BASIC"
         : code == "hubasic" ? "Hu-BASIC"
         : code == "fbasic"  ? "F-BASIC"
                             : "FAT12";
}

// Entries shown on a track's line at most.
constexpr int kItemsShown = 16;

// The sector IDs of a track, compactly: sector numbers counting up with one
// cylinder, head and size code make a run, "R1-16 N1", with "C0 H0" in front
// where the IDs are not those the track's place gives. So interleaving,
// duplicates and foreign IDs stand out.
std::string DescribeIds(const TrackReport& t) {
  const std::vector<SectorHeader>& s = t.sectors;
  std::string out;
  int items = 0;
  std::size_t i = 0;
  for (std::size_t end = 0; i < s.size() && items < kItemsShown; i = end) {
    end = i + 1;
    while (end < s.size() && s[end].c == s[i].c && s[end].h == s[i].h &&
           s[end].n == s[i].n && s[end].r == s[end - 1].r + 1) {
      ++end;
    }
    if (!out.empty()) out += ", ";
    if (s[i].c != t.place.idCylinder || s[i].h != t.place.idHead) {
      out += Format("C%d H%d ", s[i].c, s[i].h);
    }
    out += end - i > 1 ? Format("R%d-%d N%d", s[i].r, s[end - 1].r, s[i].n)
                       : Format("R%d N%d", s[i].r, s[i].n);
    ++items;
  }
  int more = t.found - static_cast<int>(i);
  if (more > 0) out += Format(", ... and %d more", more);
  return out;
}

// The marks of the track's sectors: "FM" alone when every sector is FM and
// has nothing else, else each marked sector by number.
std::string DescribeMarks(const TrackReport& t) {
  bool allFm = !t.sectors.empty();
  for (const SectorHeader& h : t.sectors) {
    allFm = allFm && Marks(h) == "FM";
  }
  if (allFm) return "FM";
  std::string out;
  int items = 0, more = 0;
  for (const SectorHeader& h : t.sectors) {
    std::string marks = Marks(h);
    if (marks.empty()) continue;
    if (items == kItemsShown) {
      ++more;
      continue;
    }
    out += (out.empty() ? "" : "; ") + Format("R%d ", h.r) + marks;
    ++items;
  }
  if (more > 0) out += Format("; ... and %d more", more);
  return out;
}

// How the disk's sides are laid out: a disk with sectors on one head only
// is single-sided, whichever entries of the table it uses.
std::string SidesText(const Geometry& g) {
  if (g.heads != 1 || g.layout == SideLayout::kSingleSided) {
    return LayoutName(g.layout);
  }
  return g.cylinders == 1 ? "single-sided"
                          : "single-sided, on the even track entries";
}

std::string TrackLine(const TrackReport& t) {
  std::string line =
      Format("  track %3d  C%d H%d  ", t.index, t.place.cylinder, t.place.head);
  if (t.outside) return line + "outside the disk\n";
  if (t.pastEnd) return line + "past the end of the file\n";
  if (t.sameAs >= 0)
    return line + Format("at the offset of track %d\n", t.sameAs);
  line += Format("%2d sector%s", t.found, t.found == 1 ? "" : "s");
  if (t.found == 0 && t.end == TrackEnd::kZeroHeader) {
    line += "  (an all-zero header)";
  }
  std::string ids = DescribeIds(t);
  if (!ids.empty()) line += "  " + ids;
  std::string marks = DescribeMarks(t);
  if (!marks.empty()) line += "  [" + marks + "]";
  return line + "\n";
}

void AddNotes(const Notes& notes, std::string& out) {
  for (const Note& note : notes.kept) out += "  " + note.text + "\n";
  if (notes.omitted > 0) {
    out += Format("  ... and %d more notes, not shown\n", notes.omitted);
  }
}

}  // namespace

void TextReport(const Report& report, const Sink& sink) {
  std::string out = EscapeControls(report.path) +
                    Format(": %lld bytes, %d disk%s\n",
                           static_cast<long long>(report.fileLength),
                           static_cast<int>(report.disks.size()),
                           report.disks.size() == 1 ? "" : "s");
  if (report.readFrom != "d88") {
    out += "  read from " + shell::ContainerNameWords(report.readFrom) +
           ": its disks shown as D88 holds them\n";
  }
  if (!report.commentLeft.empty()) {
    out += "  its comment \"" + Cp932Text(report.commentLeft) +
           "\" is more than the 16 bytes of a D88 name hold\n";
  }
  if (!report.commentDate.empty()) {
    out += "  its comment is dated " + report.commentDate +
           ", which a D88 disk has no field for\n";
  }
  if (!report.container.empty()) {
    out += "  the file is " + ContainerWords(report.container) +
           ", not a D88 image; what follows is its bytes read as one\n";
  }
  for (const DiskReport& d : report.disks) {
    if (!d.headerRead) continue;
    const char* media = MediaName(d.media);
    out += Format("disk %d at offset %d: name \"", d.index, d.offset) +
           ShowName(d.name, D88File::kNameFieldSize) +
           Format("\", media 0x%02X %s, size %u", d.media,
                  *media != 0 ? media : "unknown", d.size) +
           (d.writeProtect != 0 ? ", write-protected" : "") + "\n";
    const Geometry& g = d.geometry;
    if (g.tracks > 0) {
      out +=
          Format("  %s, %d cylinder%s, %d head%s, %d sectors of %d bytes\n",
                 SidesText(g).c_str(), g.cylinders, g.cylinders == 1 ? "" : "s",
                 g.heads, g.heads == 1 ? "" : "s", g.sectorsPerTrack,
                 g.sizeCode >= 0 && g.sizeCode <= 7 ? 128 << g.sizeCode : 0);
    }
    if (!d.fileSystem.empty()) {
      int files = static_cast<int>(d.files.size()) + d.filesOmitted;
      out += Format("  file system: %s, %d %s (d88fs lists them)\n",
                    FileSystemName(d.fileSystem).c_str(), files,
                    files == 1 ? "file" : "files");
    }
    for (std::size_t i = 0; i < d.tracks.size();) {
      // Entries the file lost at its end, one line for each run of them.
      std::size_t end = i;
      while (end < d.tracks.size() && d.tracks[end].pastEnd &&
             (end == i || d.tracks[end].index == d.tracks[end - 1].index + 1)) {
        ++end;
      }
      if (end - i > 1) {
        const TrackReport &a = d.tracks[i], &b = d.tracks[end - 1];
        out += Format(
            "  tracks %d-%d (C%d H%d - C%d H%d): past the end of the file\n",
            a.index, b.index, a.place.cylinder, a.place.head, b.place.cylinder,
            b.place.head);
        i = end;
        continue;
      }
      out += TrackLine(d.tracks[i]);
      ++i;
    }
    sink(out);
    out.clear();
  }

  out += "cut plan, disk 0:\n";
  if (!report.planChecked) out += "  no disk: nothing is cut\n";
  for (const PlanLine& line : report.plan) {
    const PlanFile& cut = line.file;
    out += Format("  %-6s track %d %s, %d bytes: ", cut.name, cut.track,
                  Id(cut.c, cut.h, cut.r, cut.n).c_str(), cut.length);
    switch (line.verdict) {
      case CutVerdict::kWhole:
        out += "whole";
        break;
      case CutVerdict::kNotCut:
        out += ReasonText(line) + "; not cut";
        break;
      case CutVerdict::kShort:
        out += Format("stops after %d bytes, ", line.got) + ReasonText(line) +
               "; the rest is written as zeros";
        break;
    }
    for (std::size_t i = 0; i < line.marks.size(); ++i) {
      out += (i == 0 ? " (read as they are: " : ", ") + MarkText(line.marks[i]);
    }
    if (line.moreMarks > 0) out += Format(", ... and %d more", line.moreMarks);
    out += line.marks.empty() ? "\n" : ")\n";
  }

  bool none = report.notes.kept.empty();
  for (const DiskReport& d : report.disks) {
    none = none && d.notes.kept.empty() && d.fsProblems.empty();
  }
  out += none ? "notes: none\n" : "notes:\n";
  for (const DiskReport& d : report.disks) {
    AddNotes(d.notes, out);
    // What d88fs names of the disk's file system, as it names it.
    for (const FsProblem& p : d.fsProblems) {
      out += Format("  disk %d: file system: ", d.index) + p.text + "\n";
    }
    if (d.fsProblemsOmitted > 0) {
      out += Format("  disk %d: file system: ... and %d more problems\n",
                    d.index, d.fsProblemsOmitted);
    }
  }
  AddNotes(report.notes, out);
  sink(out);
}
