// The report as JSON, for scripts. Always valid JSON and always UTF-8:
// every string is checked as it is written, and a byte that is not part of
// UTF-8 text becomes U+FFFD. The schema is in the README ("format": 1).
#include <cstdint>
#include <string>

#include "image/Media.h"
#include "info/Report.h"

namespace {

// Returns more than one value: the array of texts, then the keys "noteCodes" and "notesOmitted".
// It must therefore be placed right after a "notes" key inside an object that is still open, and
// the caller closes that object.
std::string NoteList(const Notes& notes) {
  std::string out = "[";
  for (std::size_t i = 0; i < notes.kept.size(); ++i) {
    out += (i == 0 ? "" : ",") + JsonString(notes.kept[i].text);
  }
  // The same notes as codes and numbers, in the same order.
  out += "],\"noteCodes\":[";
  for (std::size_t i = 0; i < notes.kept.size(); ++i) {
    const Note& note = notes.kept[i];
    out +=
        std::string(i == 0 ? "" : ",") + "{\"code\":" + JsonString(note.code);
    // The names are written as keys without escaping, so a note's value names must be plain words
    // and must differ from "code".
    for (const auto& [name, value] : note.values) {
      out += ",\"" + std::string(name) + "\":" + std::to_string(value);
    }
    out += "}";
  }
  return out + Format("],\"notesOmitted\":%d", notes.omitted);
}

const char* EndName(TrackEnd end) {
  switch (end) {
    case TrackEnd::kCount:
      return "count";
    case TrackEnd::kCountZero:
      return "count zero";
    case TrackEnd::kZeroHeader:
      return "zero header";
    case TrackEnd::kEndOfFile:
      return "end of file";
    // Both ends mean that the walk stopped at its bound, so scripts see one name for them.
    case TrackEnd::kFull:
    case TrackEnd::kExtent:
      return "limit";
    case TrackEnd::kUnreadable:
      return "unreadable";
  }
  return "";
}

// Writes one sector header as a complete object. The raw status number is there in every case,
// while "statusName" is null when the status has no name.
std::string Sector(const SectorHeader& h) {
  const char* status = SectorStatusName(h.status);
  return Format(
             "{\"c\":%d,\"h\":%d,\"r\":%d,\"n\":%d,\"count\":%d,"
             "\"density\":%d,\"fm\":%s,\"deleted\":%s,\"status\":%d,"
             "\"statusName\":",
             h.c, h.h, h.r, h.n, h.count, h.density,
             h.density == 0x40 ? "true" : "false",
             h.deleted != 0 ? "true" : "false", h.status) +
         (*status != 0 ? JsonString(status) : "null") +
         Format(",\"dataSize\":%d,\"offset\":%d}", h.dataSize, h.offset);
}

// The states are tested in turn, and each of the first three closes the object itself, so such
// tracks carry no "end", "found" or "sectors" keys. Only a track that was read gets those.
std::string Track(const TrackReport& t) {
  std::string out = Format(
      "{\"index\":%d,\"offset\":%d,\"cylinder\":%d,\"head\":%d,"
      "\"state\":",
      t.index, t.offset, t.place.cylinder, t.place.head);
  if (t.outside) return out + "\"outside the disk\"}";
  if (t.pastEnd) return out + "\"past the end of the file\"}";
  if (t.sameAs >= 0)
    return out + Format("\"same as\",\"sameAs\":%d}", t.sameAs);
  // "stoppedAt" holds the track's limit only if the walk was stopped short of its headers' count,
  // and null otherwise. The temporary strings behind c_str() live until the whole statement ends.
  out += Format(
      "\"read\",\"end\":%s,\"stoppedAt\":%s,\"found\":%d,"
      "\"sectors\":[",
      JsonString(EndName(t.end)).c_str(),
      t.stopped ? Format("%d", t.limit).c_str() : "null", t.found);
  for (std::size_t i = 0; i < t.sectors.size(); ++i) {
    out += (i == 0 ? "" : ",") + Sector(t.sectors[i]);
  }
  // The number found less the number listed, since InspectTracks shortens the list but not the
  // count.
  return out + Format("],\"sectorsOmitted\":%d}",
                      t.found - static_cast<int>(t.sectors.size()));
}

std::string Disk(const DiskReport& d) {
  std::string out = Format("{\"index\":%d,\"headerRead\":%s", d.index,
                           d.headerRead ? "true" : "false");
  // Without a header the other fields mean nothing, so the object ends after two keys and a script
  // should look at "headerRead" first.
  if (!d.headerRead) return out + "}";
  out += Format(",\"offset\":%d,\"size\":%u,\"name\":", d.offset, d.size) +
         JsonString(ShowName(d.name, D88File::kNameFieldSize)) +
         ",\"nameBytes\":[";
  // The bytes are given beside the readable name because ShowName stops at the first zero byte and
  // escapes what it cannot show; here the full field is kept.
  for (int i = 0; i < D88File::kNameFieldSize; ++i) {
    out += Format(i == 0 ? "%d" : ",%d", d.name[i]);
  }
  const Geometry& g = d.geometry;
  out += Format("],\"media\":%d,\"mediaName\":", d.media) +
         JsonString(MediaName(d.media)) +
         Format(",\"writeProtected\":%s,\"geometry\":{\"layout\":",
                d.writeProtect != 0 ? "true" : "false") +
         JsonString(LayoutName(g.layout)) +
         Format(
             ",\"tracks\":%d,\"cylinders\":%d,\"heads\":%d,"
             "\"sectorsPerTrack\":%d,\"sizeCode\":%d,"
             "\"firstSector\":%d},\"tracks\":[",
             g.tracks, g.cylinders, g.heads, g.sectorsPerTrack, g.sizeCode,
             g.firstSector);
  for (std::size_t i = 0; i < d.tracks.size(); ++i) {
    out += (i == 0 ? "" : ",") + Track(d.tracks[i]);
  }
  out += "],\"fileSystem\":";
  if (d.fileSystem.empty()) {
    out += "null";
  } else {
    out += "{\"name\":" + JsonString(d.fileSystem) + ",\"files\":[";
    for (std::size_t i = 0; i < d.files.size(); ++i) {
      // A negative load or exec address and an empty date mean that there is none and become null.
      // An address of 0 is a real value and is written as a number.
      const FsEntry& f = d.files[i];
      out += std::string(i == 0 ? "" : ",") +
             "{\"path\":" + JsonString(f.path) +
             ",\"type\":" + JsonString(f.type) +
             ",\"folder\":" + (f.folder ? "true" : "false") +
             Format(",\"size\":%lld", f.size) +
             ",\"load\":" + (f.load >= 0 ? std::to_string(f.load) : "null") +
             ",\"exec\":" + (f.exec >= 0 ? std::to_string(f.exec) : "null") +
             ",\"date\":" + (f.date.empty() ? "null" : JsonString(f.date)) +
             Format(",\"depth\":%d}", f.depth);
    }
    out += Format("],\"filesOmitted\":%d,\"problems\":[", d.filesOmitted);
    for (std::size_t i = 0; i < d.fsProblems.size(); ++i) {
      const FsProblem& p = d.fsProblems[i];
      out += std::string(i == 0 ? "" : ",") +
             "{\"code\":" + JsonString(p.code) +
             ",\"path\":" + JsonString(p.path);
      for (const auto& [name, value] : p.values) {
        out += ",\"" + std::string(name) + "\":" + std::to_string(value);
      }
      out += ",\"text\":" + JsonString(p.text) + "}";
    }
    out += Format("],\"problemsOmitted\":%d}", d.fsProblemsOmitted);
  }
  return out + ",\"implausible\":" + (d.implausible ? "true" : "false") +
         ",\"notes\":" + NoteList(d.notes) + "}";
}

const char* VerdictName(CutVerdict v) {
  switch (v) {
    case CutVerdict::kWhole:
      return "whole";
    case CutVerdict::kShort:
      return "short";
    case CutVerdict::kNotCut:
      return "not cut";
  }
  return "";
}

}  // namespace

// Hands the text to the sink in pieces that form one JSON document only when joined in order; a
// single piece is not valid by itself. The notes on the file come last, after the disks and the
// plan.
void JsonReport(const Report& report, const Sink& sink) {
  std::string out =
      "{\"format\":1,\"file\":" + JsonString(report.path) +
      Format(",\"size\":%lld,\"container\":",
             static_cast<long long>(report.fileLength)) +
      (report.container.empty() ? std::string("null")
                                : JsonString(report.container)) +
      ",\"readFrom\":" + JsonString(report.readFrom) + ",\"comment\":" +
      (report.commentLeft.empty() ? std::string("null")
                                  : JsonString(Cp932Text(report.commentLeft))) +
      ",\"commentDate\":" +
      (report.commentDate.empty() ? std::string("null")
                                  : JsonString(report.commentDate)) +
      ",\"disks\":[";
  for (std::size_t i = 0; i < report.disks.size(); ++i) {
    out += (i == 0 ? "" : ",") + Disk(report.disks[i]);
    // Passing on each disk as it is finished keeps at most one disk's text in memory. The first
    // piece also carries the opening keys, and the comma between disks leads the next piece.
    sink(out);
    out.clear();
  }
  out += "],\"plan\":";
  // Null says that the plan was not tried, which an empty array would not make clear.
  if (!report.planChecked) {
    out += "null";
  } else {
    out += "[";
    for (std::size_t i = 0; i < report.plan.size(); ++i) {
      const PlanLine& p = report.plan[i];
      const PlanFile& cut = p.file;
      // The explicit std::string is needed because two C string literals cannot be joined with a
      // plus sign.
      out +=
          (i == 0 ? "" : ",") + std::string("{\"file\":") +
          JsonString(p.file.name) +
          Format(
              ",\"track\":%d,\"c\":%d,\"h\":%d,\"r\":%d,"
              "\"n\":1,\"length\":%d,\"read\":%d,\"result\":",
              cut.track, cut.c, cut.h, cut.r, cut.length, p.got) +
          JsonString(VerdictName(p.verdict)) + ",\"why\":" +
          (p.reason == CutReason::kNone ? "null" : JsonString(ReasonText(p))) +
          ",\"marks\":[";
      for (std::size_t k = 0; k < p.marks.size(); ++k) {
        out += (k == 0 ? "" : ",") + JsonString(MarkText(p.marks[k]));
      }
      out += Format("],\"marksOmitted\":%d", p.moreMarks);
      // The same facts as codes and numbers, for a reader that words them
      // in its own language.
      out += ",\"reason\":";
      // "reason" gives the same cause as "why", as a code with its numbers. Both are null
      // together, for a file that was read whole.
      if (p.reason == CutReason::kNone) {
        out += "null";
      } else {
        out += "{\"code\":" + JsonString(ReasonCode(p.reason)) +
               Format(
                   ",\"track\":%d,\"c\":%d,\"h\":%d,\"r\":%d,\"n\":%d,"
                   "\"bytes\":%d}",
                   p.track, p.c, p.h, p.r, p.n, p.bytes);
      }
      // In the same order as "marks", so entry k here describes the same sector as text k there;
      // "marksOmitted" applies to both.
      out += ",\"markedSectors\":[";
      for (std::size_t k = 0; k < p.marks.size(); ++k) {
        out += (k == 0 ? "" : ",") +
               Format("{\"track\":%d,\"sector\":", p.marks[k].track) +
               Sector(p.marks[k].sector) + "}";
      }
      out += "]}";
    }
    out += "]";
  }
  // This call comes even when there are no disks, and then it delivers the entire document at
  // once, opening keys included.
  sink(out + ",\"notes\":" + NoteList(report.notes) + "}\n");
}
