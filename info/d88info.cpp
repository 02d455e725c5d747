// d88info: lists what a D88 image holds, checks the cut plan against its
// first disk, and notes what looks wrong in it. Plain text on stdout.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/Cp932.h"
#include "image/D88File.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "platform/Files.h"
#include "tool/CutPlan.h"

namespace {

// Sector header fields (see image/D88File.h).
constexpr int kCountField = 4;
constexpr int kDeletedField = 7;
constexpr int kStatusField = 8;
constexpr int kDataSizeField = 14;
// A header of 672 bytes, from writers that leave out the last four track
// table entries, puts the first track here.
constexpr int kShortHeaderSize = 0x2A0;

int U16(const unsigned char* p) { return p[0] | p[1] << 8; }

std::string Format(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The listing, written out through the console layer (which shows Japanese
// names on any Windows console) in pieces of a few kilobytes.
std::string pending;

void Flush() {
  WriteText(stdout, pending);
  pending.clear();
}

void Print(const std::string& text) {
  pending += text;
  if (pending.size() >= 16384) Flush();
}

void PrintF(const char* format, ...) __attribute__((format(printf, 1, 2)));

void PrintF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    text.pop_back();
    Print(text);
  }
  va_end(again);
}

const char* MediaLabel(int media) {
  switch (media) {
    case 0x00:
      return "2D";
    case 0x10:
      return "2DD";
    case 0x20:
      return "2HD";
    case 0x30:
      return "1D";
    case 0x40:
      return "1DD";
    default:
      return "unknown";
  }
}

// A disk name field for showing between quotes: code page 932 text up to
// the first zero byte, in UTF-8; control bytes, bytes that are not code page
// 932 text, and the quote and backslash as \xNN.
std::string ShowName(const unsigned char* field, int size) {
  std::string out;
  for (int i = 0; i < size && field[i] != 0;) {
    char32_t cp = 0;
    int used = DecodeCp932(field + i, size - i, cp);
    if (used == 0 || cp < 0x20 || cp == 0x7F || cp == '"' || cp == '\\') {
      out += Format("\\x%02X", field[i]);
      ++i;
      continue;
    }
    AppendUtf8(out, cp);
    i += used;
  }
  return out;
}

std::string Id(int c, int h, int r, int n) {
  return Format("C%d H%d R%d N%d", c, h, r, n);
}

std::string Id(const unsigned char* header) {
  return Id(header[0], header[1], header[2], header[3]);
}

// The sector IDs of a track, compactly: sector numbers counting up on the
// track's own cylinder and head with one size code make a run, "R1-16 N1"
// (or "R5 N1" alone); an ID of another cylinder or head is given whole. So
// interleaving, duplicates and foreign IDs stand out.
std::string DescribeIds(int track, const std::vector<const unsigned char*>& h) {
  auto own = [&](std::size_t i) {
    return h[i][0] == track / 2 && h[i][1] == track % 2;
  };
  std::string out;
  for (std::size_t i = 0, end = 0; i < h.size(); i = end) {
    end = i + 1;
    if (!out.empty()) out += ", ";
    if (!own(i)) {
      out += Id(h[i]);
      continue;
    }
    while (end < h.size() && own(end) && h[end][3] == h[i][3] &&
           h[end][2] == h[end - 1][2] + 1) {
      ++end;
    }
    out += end - i > 1 ? Format("R%d-%d N%d", h[i][2], h[end - 1][2], h[i][3])
                       : Format("R%d N%d", h[i][2], h[i][3]);
  }
  return out;
}

struct Report {
  std::vector<std::string> notes;
  void Note(std::string text) { notes.push_back(std::move(text)); }
};

std::int64_t FileLength(const char* path) {
  std::FILE* f = OpenForReading(path);
  if (f == nullptr) return -1;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  std::fclose(f);
  return length;
}

void CheckDiskSize(const D88File& reader, int disk, std::int64_t fileLength,
                   Report& report) {
  std::uint32_t size = static_cast<std::uint32_t>(reader.DiskSize());
  std::int64_t end = std::int64_t{reader.DiskOffset()} + size;
  std::string where = Format("disk %d", disk);
  if (size == 0) {
    report.Note(where + ": the disk-size field is 0");
  } else if (size > 0x7FFFFFFFu) {
    report.Note(where + Format(": the disk-size field 0x%08X is too large to "
                               "be a disk; no track is readable",
                               size));
  } else if (fileLength >= 0 && end > fileLength) {
    report.Note(
        where +
        Format(": the disk-size field says %u bytes, but the "
               "file ends %lld bytes after the disk's start",
               size, static_cast<long long>(fileLength - reader.DiskOffset())));
  }
  if (fileLength >= 0 && disk == reader.DiskCount() - 1 && size != 0 &&
      size <= 0x7FFFFFFFu && end < fileLength) {
    report.Note(Format("the file has %lld bytes after the last disk%s",
                       static_cast<long long>(fileLength - end),
                       reader.DiskCount() == kMaxDisks
                           ? " (no more than 64 disks are read)"
                           : ""));
  }
}

// True when the first track starts right after a 672-byte header. Entries
// 160 to 163 do not count: in such a header they are sector bytes.
bool HasShortHeader(const D88File& reader) {
  int first = 0;
  for (int t = 0; t < 160; ++t) {
    int offset = reader.TrackOffset(t);
    if (offset > 0 && (first == 0 || offset < first)) first = offset;
  }
  return first == kShortHeaderSize;
}

void ListTrack(D88File& reader, int disk, int track, bool shortHeader,
               Report& report) {
  int offset = reader.TrackOffset(track);
  if (offset == 0) return;
  std::string where = Format("disk %d track %d", disk, track);
  if (shortHeader && track >= 160) return;  // sector bytes, not offsets
  if (offset < 0 || offset > reader.DiskSize()) {
    report.Note(where + Format(": offset 0x%X lies beyond the disk (size %u)",
                               static_cast<unsigned>(offset),
                               static_cast<unsigned>(reader.DiskSize())));
    return;
  }
  if (offset < kDiskHeaderSize &&
      !(shortHeader && offset == kShortHeaderSize)) {
    report.Note(where + Format(": offset 0x%X points into the disk header",
                               static_cast<unsigned>(offset)));
  }

  static std::vector<unsigned char> buffer(65536 * kSectorHeaderSize);
  int got = reader.ReadSectorHeaders(track, buffer.data(),
                                     static_cast<int>(buffer.size()));
  std::vector<const unsigned char*> headers;
  for (int i = 0; i < got; i += kSectorHeaderSize) {
    headers.push_back(buffer.data() + i);
  }
  PrintF("  track %3d  C%d H%d  %2d sector%s  %s\n", track, track / 2,
         track % 2, static_cast<int>(headers.size()),
         headers.size() == 1 ? "" : "s", DescribeIds(track, headers).c_str());

  if (headers.empty()) {
    report.Note(where + Format(": no sector header at offset 0x%X",
                               static_cast<unsigned>(offset)));
    return;
  }
  int least = 0x10000, most = 0;
  for (const unsigned char* h : headers) {
    int count = U16(h + kCountField);
    least = count < least ? count : least;
    most = count > most ? count : most;
  }
  int found = static_cast<int>(headers.size());
  if (least != found || most != found) {
    std::string said =
        least == most ? Format("%d", least) : Format("%d to %d", least, most);
    report.Note(where + ": the headers say " + said + " sectors, " +
                Format("%d found", found));
  }
  for (const unsigned char* h : headers) {
    int size = U16(h + kDataSizeField);
    if (h[3] > 7 || size != 128 << h[3]) {
      report.Note(where + ": " + Id(h) + Format(" holds %d bytes", size) +
                  (h[3] > 7 ? "" : Format(", not %d", 128 << h[3])));
    }
    if (h[kDeletedField] != 0) {
      report.Note(where + ": " + Id(h) + " has the deleted-data mark");
    }
    if (h[kStatusField] != 0) {
      report.Note(where + ": " + Id(h) +
                  Format(" has status 0x%02X", h[kStatusField]));
    }
  }
}

// Where the run of a planned file stops, as d88cut would read it.
void CheckCut(D88File& reader, const PlanFile& file) {
  const CutEntry& cut = file.cut;
  int track = cut.track, c = track >> 1, h = track & 1, r = cut.sector;
  PrintF("  %-6s track %d %s, %d bytes: ", file.name, track,
         Id(c, h, r, 1).c_str(), cut.length);
  static unsigned char buffer[kCutBufferSize];
  int got = reader.ReadSectors(track, c, h, r, 1, buffer, cut.length);
  if (got == cut.length) {
    PrintF("whole\n");
    return;
  }
  for (int i = 0; i < got / 256; ++i) reader.NextSector(track, c, h, r);
  std::string why;
  int offset = reader.TrackOffset(track);
  if (offset == 0) {
    why = Format("track %d is absent", track);
  } else if (offset < 0 || offset > reader.DiskSize()) {
    why = Format("track %d is unreadable", track);
  } else {
    unsigned char sector[256];
    int part = reader.ReadSector(track, c, h, r, 1, sector, 256);
    why = part == 0 ? Format("%s not found on track %d", Id(c, h, r, 1).c_str(),
                             track)
                    : Format("%s on track %d holds only %d bytes",
                             Id(c, h, r, 1).c_str(), track, part);
  }
  if (got == 0) {
    PrintF("%s; not cut\n", why.c_str());
  } else {
    PrintF("stops after %d bytes, %s; the rest is written as zeros\n", got,
           why.c_str());
  }
}

int List(int argc, char** argv) {
  if (argc != 2) {
    const char* self =
        argc > 0 && argv[0] != nullptr && argv[0][0] != 0 ? argv[0] : "d88info";
    WriteText(stderr, std::string("Usage: ") + self + " [d88file]\n");
    return 1;
  }
  D88File reader;
  errno = 0;
  if (!reader.Open(argv[1])) {
    int error = errno != 0 ? errno : EIO;
    WriteText(stderr, std::string("cannot open ") + argv[1] + ": " +
                          (error == ESPIPE ? "not a seekable file"
                                           : std::strerror(error)) +
                          "\n");
    return 1;
  }
  std::int64_t length = FileLength(argv[1]);
  int disks = reader.DiskCount();
  PrintF("%s: %lld bytes, %d disk%s\n", argv[1], static_cast<long long>(length),
         disks, disks == 1 ? "" : "s");

  Report report;
  if (disks == 0) {
    report.Note("the file is shorter than a disk header (688 bytes)");
  }
  for (int disk = 0; disk < disks; ++disk) {
    if (!reader.SelectDisk(disk)) {
      report.Note(Format("disk %d: its header cannot be read", disk));
      continue;
    }
    PrintF("disk %d at offset %d: name \"%s\", media 0x%02X %s, size %u\n",
           disk, reader.DiskOffset(),
           ShowName(reader.DiskNameField(), D88File::kNameFieldSize).c_str(),
           reader.MediaType(), MediaLabel(reader.MediaType()),
           static_cast<unsigned>(reader.DiskSize()));
    CheckDiskSize(reader, disk, length, report);
    bool shortHeader = HasShortHeader(reader);
    if (shortHeader) {
      report.Note(
          Format("disk %d: the first track starts at 0x2A0, so the "
                 "header is 672 bytes long and track table entries "
                 "160 to 163 are sector bytes",
                 disk));
    }
    for (int t = 0; t < kTrackCount; ++t) {
      ListTrack(reader, disk, t, shortHeader, report);
    }
  }

  PrintF("cut plan, disk 0:\n");
  if (disks == 0 || !reader.SelectDisk(0)) {
    PrintF("  no disk: nothing is cut\n");
  } else {
    reader.SetSectorRange(1, 16);
    PlanFile files[kPlanFileCount];
    int count = ListPlan(files);
    for (int i = 0; i < count; ++i) CheckCut(reader, files[i]);
  }

  PrintF("notes:%s\n", report.notes.empty() ? " none" : "");
  for (const std::string& note : report.notes) {
    PrintF("  %s\n", note.c_str());
  }
  Flush();
  return 0;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  int status = List(argc, argv);
  // Started from Explorer, the console window would close before anyone
  // could read the listing.
  if (StartedFromExplorer()) {
    WriteText(stdout, "Press Enter to close.\n");
    std::fflush(stdout);
    WaitForEnter();
  }
  return status;
}
