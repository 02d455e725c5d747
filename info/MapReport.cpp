// The report as a picture: a row per cylinder, a character per sector of
// each head, so that a damaged dump shows at a glance.
#include <string>

#include "info/Report.h"

namespace {

constexpr const char* kLegend =
    "legend: . sector  D deleted data  C CRC error  E other error status\n"
    "        - missing from the track's run  F foreign ID  S short data\n"
    "        + more sectors than the run  (blank) no track  ~ past the end "
    "of the file\n"
    "        ? track offset outside the disk\n";

char SectorMark(const TrackReport& t, const SectorHeader& h) {
  if (h.status == 0xA0 || h.status == 0xB0) return 'C';
  if (h.status != 0) return 'E';
  if (h.deleted != 0) return 'D';
  if (h.n > 7 || h.dataSize < 128 << h.n) return 'S';
  if (h.c != t.place.idCylinder || h.h != t.place.idHead) return 'F';
  return '.';
}

const TrackReport* Find(const DiskReport& d, int index) {
  for (const TrackReport& t : d.tracks) {
    if (t.index == index) return &t;
  }
  return nullptr;
}

// One head's cells of a row: width sectors from first on, and a column for
// "+".
std::string Cells(const DiskReport& d, int index, int first, int width) {
  const TrackReport* t = Find(d, index);
  if (t == nullptr)
    return std::string(static_cast<std::size_t>(width) + 1, ' ');
  if (t->outside || t->pastEnd) {
    return std::string(static_cast<std::size_t>(width),
                       t->outside ? '?' : '~') +
           " ";
  }
  // An entry at another's offset holds that entry's sectors.
  const TrackReport* data = t->sameAs >= 0 ? Find(d, t->sameAs) : t;
  if (data == nullptr) data = t;
  std::string cells;
  // Sectors the end of the file took are lost, not missing from the dump.
  char missing = data->end == TrackEnd::kEndOfFile ? '~' : '-';
  for (int k = 0; k < width; ++k) {
    char mark = missing;
    for (const SectorHeader& h : data->sectors) {
      if (h.r == first + k) {
        mark = SectorMark(*t, h);
        break;
      }
    }
    cells += mark;
  }
  return cells + (data->found > width ? '+' : ' ');
}

// Sectors shown a row of each head.
int RowWidth(const Geometry& g) {
  int width =
      g.sectorsPerTrack < kSectorsKept ? g.sectorsPerTrack : kSectorsKept;
  return width < 1 ? 1 : width;
}

}  // namespace

std::string MapRows(const DiskReport& d) {
  const Geometry& g = d.geometry;
  int width = RowWidth(g);
  int heads = g.layout == SideLayout::kSingleSided ? 1 : 2;
  std::string out;
  for (int c = 0; c < g.cylinders; ++c) {
    out += Format("  C%3d  ", c);
    for (int h = 0; h < heads && h < g.heads; ++h) {
      out += Cells(d, TrackAt(g.layout, c, h), g.firstSector, width) + " ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\n";
  }
  return out;
}

void MapReport(const Report& report, const Sink& sink) {
  std::string out;
  bool any = false;
  for (const DiskReport& d : report.disks) {
    if (!d.headerRead) continue;
    any = true;
    const Geometry& g = d.geometry;
    out += Format("disk %d \"", d.index) +
           ShowName(d.name, D88File::kNameFieldSize) + "\": ";
    if (g.tracks == 0) {
      out += "no track holds a sector\n";
      sink(out);
      out.clear();
      continue;
    }
    int width = RowWidth(g);
    out += Format("%s, %d cylinders, %d head%s, sectors R%d-%d\n",
                  LayoutName(g.layout), g.cylinders, g.heads,
                  g.heads == 1 ? "" : "s", g.firstSector,
                  g.firstSector + width - 1);
    std::string gap(static_cast<std::size_t>(width > 6 ? width - 5 : 1), ' ');
    out += "        head 0" + gap + (g.heads == 2 ? " head 1\n" : "\n");
    out += MapRows(d);
    sink(out);
    out.clear();
  }
  sink(std::string(any ? "" : "no disk\n") + kLegend);
}
