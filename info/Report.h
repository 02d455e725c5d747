// What d88info finds in an image, gathered once and then written out as
// text, as a map or as JSON. Everything in it is bounded, whatever the image
// holds: a few dozen sectors kept per track, a few dozen notes per disk, and
// counts of what was left out.
#ifndef D88CUT_INFO_REPORT_H_
#define D88CUT_INFO_REPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/D88File.h"
#include "image/Format.h"
#include "image/Geometry.h"
#include "tool/Plan.h"

constexpr int kSectorsKept = 32;  // per track
constexpr int kNotesKept = 40;    // per disk, and for the file

// One note: what it is as a code and the numbers it names (the disk, the
// track, offsets, counts, a sector's C H R N), for a reader that words it in
// its own language, and d88info's sentence.
struct Note {
  const char* code;
  std::vector<std::pair<const char*, long long>> values;
  std::string text;
};

struct Notes {
  std::vector<Note> kept;
  int omitted = 0;
  bool Full() const { return static_cast<int>(kept.size()) >= kNotesKept; }
  void Add(const char* code,
           std::vector<std::pair<const char*, long long>> values,
           std::string text);
};

struct TrackReport {
  int index = 0;
  int offset = 0;  // the table entry
  TrackPlace place = {};
  // Where the track cannot be walked: its offset lies outside the disk,
  // or at or past the end of the file.
  bool outside = false;
  bool pastEnd = false;
  int sameAs = -1;  // an earlier entry with this offset; not walked again
  std::vector<SectorHeader> sectors;  // the first kSectorsKept found
  int found = 0;                      // sectors found, all of them
  TrackEnd end = TrackEnd::kUnreadable;
  // The walk was stopped where the next track, or the disk, begins or ends
  // (at limit), before the headers' own count.
  bool stopped = false;
  int limit = 0;
  int nextTrack = -1;  // the entry that begins at limit, if one does
};

// A file of the disk's own file system, as the listing gives it.
struct FsEntry {
  std::string path, type;
  bool folder = false;
  long long size = 0;
  long long load = -1, exec = -1;  // where the file system keeps them
  std::string date;                // "YYYY-MM-DD hh:mm", or ""
  // The folders above it: a folder's files follow it, one deeper (a name
  // may hold a "/", so the path alone does not say).
  int depth = 0;
};

// A problem the file system's reader found, as d88fs list names it: its
// code, the file it is about ("" for the tables), its numbers, and
// d88info's words.
struct FsProblem {
  std::string code, path;
  std::vector<std::pair<const char*, long long>> values;
  std::string text;
};

constexpr std::size_t kFsProblemsKept = 40;

struct DiskReport {
  int index = 0;
  int offset = 0;
  std::uint32_t size = 0;
  int media = 0;
  int writeProtect = 0;
  unsigned char name[D88File::kNameFieldSize] = {};
  bool headerRead = false;
  Geometry geometry;
  std::vector<TrackReport> tracks;  // the entries that are not 0
  Notes notes;
  // The file system found on the disk ("n88", "hubasic", "fbasic",
  // "fat12"), or "", and its files (the first kFilesKept).
  std::string fileSystem;
  std::vector<FsEntry> files;
  int filesOmitted = 0;
  // What d88fs list names of it, the first kFsProblemsKept.
  std::vector<FsProblem> fsProblems;
  int fsProblemsOmitted = 0;
  // Most of its sector headers do not fit the tracks that hold them: not a
  // disk to cut or convert.
  bool implausible = false;
};

constexpr std::size_t kFilesKept = 256;

enum class CutVerdict { kWhole, kShort, kNotCut };

// Why the run of a planned file stops where it does.
enum class CutReason {
  kNone,             // it does not: the file is whole
  kTrackAbsent,      // the track's table entry is 0
  kTrackUnreadable,  // its offset lies outside the disk
  kTrackPastEnd,     // its offset lies past the end of the file
  kNotFound,         // no sector of the ID on the track
  kNoData,           // the sector holds no data
  kShortData,        // the sector holds less than its 256 bytes
  kFileEnds,         // the file ends inside the sector
};

// A sector the run read with a mark (deleted data, a CRC error, FM), which
// d88cut copies as it is: its track and header.
struct PlanMark {
  int track = 0;
  SectorHeader sector = {};
};

struct PlanLine {
  PlanFile file = {};
  int got = 0;  // bytes of the run read in whole pieces
  CutVerdict verdict = CutVerdict::kNotCut;
  // Where and why the run stops: the track and the ID of the sector it
  // stops at, and with kShortData the bytes that sector holds.
  CutReason reason = CutReason::kNone;
  int track = 0, c = 0, h = 0, r = 0, n = 0;
  int bytes = 0;
  std::vector<PlanMark> marks;  // the first few
  int moreMarks = 0;
};

// The reason and a mark as d88info words them: "C6 H0 R9 N1 not found on
// track 12", "track 53 R12 deleted data"; "" for kNone.
std::string ReasonText(const PlanLine& line);
std::string MarkText(const PlanMark& mark);
// The codes the JSON gives them: "notFound", ...; "" for kNone.
const char* ReasonCode(CutReason reason);

struct Report {
  std::string path;
  std::int64_t fileLength = -1;
  std::vector<DiskReport> disks;
  bool planChecked = false;  // false when there is no first disk
  std::vector<PlanLine> plan;
  Notes notes;  // about the file as a whole
  // What the file is by its first bytes, where that is not D88
  // (image/Signature.h): "png", "zip", "hfe" ...; "" for D88.
  std::string container;
  // The container the disks were read from (shell/OpenImage.h): "d88",
  // or the table's name of the one converted to D88 for the report ("fdi",
  // "nfd", ..., "hfe"); its comment, where the D88 name cannot hold all of
  // it, else "".
  std::string readFrom = "d88";
  std::string commentLeft;
  // The date its comment bears ("YYYY-MM-DD HH:MM:SS", TD0's), which no
  // D88 field holds, else "".
  std::string commentDate;
};

// Reads the whole image through reader, which has it open.
Report Inspect(D88File& reader, const std::string& path,
               std::int64_t fileLength);

// The writers hand their text to a sink a piece at a time (a disk, or a few
// kilobytes), so that no whole listing is held at once.
using Sink = std::function<void(const std::string& text)>;

void TextReport(const Report& report, const Sink& sink);
void MapReport(const Report& report, const Sink& sink);
// The map's rows of one disk, a line a cylinder, without its heading and
// legend (for a page that words those in its own language).
std::string MapRows(const DiskReport& d);
void JsonReport(const Report& report, const Sink& sink);

// Helpers the writers share.
std::string ShowName(const unsigned char* field, int size);
std::string Id(int c, int h, int r, int n);
std::string Id(const SectorHeader& h);
// The marks of a sector that are not the usual (FM, deleted data, a
// status), each as a short phrase joined by ", ", or "".
std::string Marks(const SectorHeader& h);
// A file system's problem in d88info's words, as d88fs says it.
std::string FsProblemText(const FsProblem& problem);
// What a container is, in words: "a PNG image", "an HFE file" ...
std::string ContainerWords(const std::string& code);
// Bytes of code page 932 text as UTF-8, controls and bytes that are no
// text as \xNN.
std::string Cp932Text(const std::string& bytes);
// "tracks 9-79", "track 9", "tracks 3, 5-7".
std::string TrackList(const std::vector<int>& tracks);

#endif  // D88CUT_INFO_REPORT_H_
