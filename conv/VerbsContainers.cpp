// fdi, dim, imd, nfd: disk N through the writer of a container of the
// table.
#include <cstring>
#include <string>
#include <utility>

#include "conv/Verbs.h"
#include "formats/Formats.h"
#include "image/Disk.h"
#include "image/DiskModel.h"
#include "image/Format.h"
#include "image/ModelDisk.h"
#include "shell/OpenWords.h"

namespace conv {

namespace {

// What a container leaves out of a disk, in d88conv's words.
std::string LossText(const formats::LossNote& note, const char* container) {
  static const std::pair<formats::Loss, const char*> kWords[] = {
      {formats::Loss::kSectorIds,
       "sector IDs other than the track's own and R 1 to n"},
      {formats::Loss::kOrder, "the sectors' order in a track (written by R)"},
      {formats::Loss::kDensity, "FM recording (written as MFM)"},
      {formats::Loss::kRate, "the data rate"},
      {formats::Loss::kDeleted, "deleted data marks"},
      {formats::Loss::kStatus, "CRC errors and the other sector statuses"},
      {formats::Loss::kMixedSizes, "sectors of several sizes"},
      {formats::Loss::kOddLength,
       "data of another length than its size code's (cut or filled)"},
      {formats::Loss::kFilled, "absent sectors and tracks (written filled)"},
      {formats::Loss::kComment, "the disk's name or comment, or part of it"},
      {formats::Loss::kWriteProtect, "the write protection"},
      {formats::Loss::kTracks, "absent tracks apart from empty ones"},
  };
  std::string what = "something";
  for (const auto& [loss, words] : kWords) {
    if (loss == note.what) what = words;
  }
  std::string where;
  if (note.sectors > 0 && note.firstTrack >= 0) {
    where = Format(" (%d %s", note.sectors,
                   note.sectors == 1 ? "sector" : "sectors");
  }
  if (note.firstTrack >= 0) {
    where += (where.empty() ? " (" : ", ") +
             Format("from track %d", note.firstTrack);
  }
  if (!where.empty()) where += ")";
  return std::string("the ") + container + " image does not keep " + what +
         where;
}

// The file name of path with its last extension replaced by ext, in the
// same folder: where an output not given goes.
std::string BesideInput(const std::string& path, const char* ext) {
  std::size_t slash = path.find_last_of("/\\");
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  std::string stem =
      dot == std::string::npos || dot <= start ? path : path.substr(0, dot);
  return stem + "." + ext;
}

}  // namespace

// Disk N of any image as the container format writes it: each thing it
// cannot hold named, or refused with nothing written when the sectors would
// not read back the same (--force writes them all the same where the
// container can hold the disk's form at all).
int ToContainer(const Options& o, const char* name, const char* label) {
  if (o.words.empty() || o.words.size() > 2 ||
      !TakesOnly(o, {"--disk", "--force"})) {
    return kUsage;
  }
  const formats::Format* format = formats::Find(name);
  if (format == nullptr || format->write == nullptr) return kUsage;
  const std::string& in = o.words[0];
  std::string out = o.words.size() == 2 ? o.words[1] : BesideInput(in, name);
  D88File reader;
  DiskModel model;
  int status = ReadDisk(o, in, out, reader, model);
  if (status != 0) return status;
  if (NotADisk(reader, in, &model)) return kBadInput;
  disk::Disk d = DiskFromModel(reader, model);
  formats::WriteOptions options;
  options.force = o.force;
  formats::WriteResult written = format->write(d, options);
  if (written.status.code != formats::Code::kOk) {
    bool forcible = written.status.code == formats::Code::kChanged;
    Say(Shown(in),
        std::string("cannot be ") + shell::Article(label) + label +
            " image: " + shell::FormatStatusText(written.status) +
            (forcible && !o.force ? "; --force writes it all the same" : "") +
            "; nothing is written");
    return kBadInput;
  }
  for (const formats::LossNote& note : written.losses) {
    Say(Shown(in), LossText(note, label));
  }
  status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        return sink(written.bytes.data(), written.bytes.size());
      },
      in, "cannot be read");
  if (status != 0) return status;
  Wrote(out, std::string(label) + ", " + std::to_string(written.bytes.size()) +
                 " bytes");
  return 0;
}

}  // namespace conv
