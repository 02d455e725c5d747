// fix: a repaired copy of every disk, or of disk N.
#include <cstdint>
#include <cstring>
#include <string>

#include "conv/Fix.h"
#include "conv/Verbs.h"
#include "image/Format.h"

namespace conv {

int Fix(const Options& o) {
  if (o.words.size() != 2 || !TakesOnly(o, {"--disk", "--force"})) {
    return kUsage;
  }
  const std::string &in = o.words[0], &out = o.words[1];
  int only = Given(o, "--disk") ? o.disk : -1;
  D88File reader;
  shell::ImageSource source;
  if (!OpenAnyImage(reader, in, source, true)) return kBadInput;
  if (NotADisk(reader, in)) return kBadInput;
  std::int64_t length = reader.FileLength();
  Refusal refusal;
  if (!CanFix(reader, length, only, refusal)) {
    if (std::strcmp(refusal.code, "noDisk") == 0) {
      Say(Shown(in),
          "holds no disk (it is shorter than a disk header, 688 "
          "bytes)");
    } else if (std::strcmp(refusal.code, "notADisk") == 0) {
      Say(Shown(in),
          "holds no disk (its first 688 bytes are no disk's header: "
          "their table places no track in the file, and their disk size "
          "is none the file holds)");
    } else {
      long long count = refusal.values[1].second;
      Say(Shown(in),
          Format("has no disk %d (it holds %lld %s, numbered from 0)", only,
                 count, count == 1 ? "disk" : "disks"));
    }
    return kBadInput;
  }
  if (!OutputAllowed(out, {in}, o.force)) return kBadOutput;
  FixReport report;
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        return FixFile(reader, length, only, sink, report);
      },
      in, "cannot be read");
  if (status != 0) return status;
  for (const FixNote& note : report.notes) Say(Shown(in), FixNoteText(note));
  if (report.omitted > 0) {
    Say(Shown(in), Format("... and %d more", report.omitted));
  }
  Wrote(out, Format("%d %s, %lld bytes; ", report.disks,
                    report.disks == 1 ? "disk" : "disks",
                    static_cast<long long>(report.bytes)) +
                 (report.mended == 0
                      ? std::string("nothing to mend")
                      : Format("%d %s", report.mended,
                               report.mended == 1 ? "change" : "changes")));
  return 0;
}

}  // namespace conv
