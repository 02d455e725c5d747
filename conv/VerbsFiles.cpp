// split, join, new and set: D88 files as files of disks (split and join
// take any container, as the D88 disks it reads into).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conv/Convert.h"
#include "conv/Edit.h"
#include "conv/Verbs.h"
#include "fs/Writers.h"
#include "image/D88Disk.h"
#include "image/DiskExtent.h"
#include "image/Format.h"
#include "image/Media.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "shell/OpenImage.h"
#include "shell/OpenWords.h"

namespace conv {

namespace {

// The disks of the file at in, each whole, with what the listing said of
// them; false when the file cannot give them.
bool Disks(D88File& reader, const std::string& in, std::vector<DiskSpan>& disks,
           std::int64_t& trailing) {
  std::string why;
  if (!ListDisks(reader, reader.FileLength(), disks, trailing, why)) {
    Say(Shown(in), why);
    return false;
  }
  return true;
}

std::string TrailingNote(std::int64_t trailing) {
  return std::to_string(trailing) + " bytes after the last disk are left out";
}

// Where split puts the disks: DIR/NAME, or NAME in the current folder;
// "C:" is the current folder of drive C, as Windows reads it.
std::string InFolder(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  bool ends = last == '/' || last == '\\';
#ifdef _WIN32
  ends = ends || (dir.size() == 2 && last == ':');
#endif
  return dir + (ends ? "" : "/") + name;
}

}  // namespace

int Split(const Options& o) {
  if (o.words.empty() || o.words.size() > 2 || !TakesOnly(o, {"--force"})) {
    return kUsage;
  }
  const std::string& in = o.words[0];
  std::string dir = o.words.size() == 2 ? o.words[1] : "";
  // Another container is split as the D88 disks it reads into.
  D88File reader;
  shell::ImageSource source;
  if (!OpenAnyImage(reader, in, source, true)) return kBadInput;
  if (!source.converted && NotADisk(reader, in)) return kBadInput;
  std::vector<DiskSpan> disks;
  std::int64_t trailing = 0;
  if (!Disks(reader, in, disks, trailing)) return kBadInput;
  std::vector<std::string> outs;
  for (std::size_t i = 0; i < disks.size(); ++i) {
    outs.push_back(
        InFolder(dir, Stem(in) + "-" + std::to_string(i + 1) + ".d88"));
    if (!OutputAllowed(outs.back(), {in}, o.force)) return kBadOutput;
  }
  for (std::size_t i = 0; i < disks.size(); ++i) {
    if (disks[i].stretched) {
      Say(Shown(in), ShortSizeNote(static_cast<int>(i), disks[i].sizeField,
                                   disks[i].size));
    }
  }
  if (trailing > 0) Say(Shown(in), TrailingNote(trailing));
  for (std::size_t i = 0; i < disks.size(); ++i) {
    const DiskSpan& d = disks[i];
    int status = Write(
        outs[i], o.force,
        [&](const ByteSink& sink) {
          return CopyBytes(reader, d.offset, d.size, sink);
        },
        in, "cannot be read");
    if (status != 0) return status;
    Wrote(outs[i], std::to_string(d.size) + " bytes");
  }
  return 0;
}

int Join(const Options& o) {
  if (o.words.size() < 2 || !TakesOnly(o, {"--force"})) {
    return kUsage;
  }
  const std::string& out = o.words[0];
  std::vector<std::string> ins(o.words.begin() + 1, o.words.end());
  // Every input is checked before anything is written, and stays open to
  // be copied from: no D88 file's disk is held in memory (another
  // container's are, as the D88 bytes it reads into), and none is read
  // twice.
  std::vector<std::unique_ptr<D88File>> readers;
  std::vector<std::vector<DiskSpan>> all;
  int total = 0;
  std::int64_t bytes = 0;
  for (const std::string& in : ins) {
    readers.push_back(std::make_unique<D88File>());
    D88File& reader = *readers.back();
    // Another container is joined as the D88 disks it reads into, which
    // the reader holds in memory.
    shell::ImageSource source;
    if (!OpenAnyImage(reader, in, source, true)) return kBadInput;
    std::vector<DiskSpan> disks;
    std::int64_t trailing = 0;
    if (!Disks(reader, in, disks, trailing)) return kBadInput;
    Refusal refusal;
    if (!JoinableDisks(disks, total, refusal)) {
      const auto& v = refusal.values;
      if (std::strcmp(refusal.code, "stretched") == 0) {
        // Its size field would make the joined file's next disk its own.
        Say(Shown(in), ShortSizeNote(static_cast<int>(v[0].second),
                                     static_cast<std::uint32_t>(v[1].second),
                                     v[2].second) +
                           "; a disk of a joined file must give its own size");
      } else {
        Say(Shown(in), "brings the disks to " + std::to_string(v[0].second) +
                           ", more than the 64 a D88 file holds");
      }
      return kBadInput;
    }
    for (const DiskSpan& d : disks) bytes += d.size;
    total += static_cast<int>(disks.size());
    if (trailing > 0) Say(Shown(in), TrailingNote(trailing));
    all.push_back(std::move(disks));
  }
  if (!OutputAllowed(out, ins, o.force)) return kBadOutput;
  std::vector<D88File*> from;
  for (const auto& reader : readers) from.push_back(reader.get());
  // Write takes the input it names by reference: failed names the one
  // that could not be read once the copy stops.
  std::string failed = ins[0];
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        std::size_t at = 0;
        bool copied = CopyJoined(from, all, sink, at);
        failed = ins[at];
        return copied;
      },
      failed, "cannot be read");
  if (status != 0) return status;
  Wrote(out, std::to_string(total) + " disk" + (total == 1 ? "" : "s") + ", " +
                 std::to_string(bytes) + " bytes");
  return 0;
}

// A blank disk formatted with a file system (new --fs).
int NewFormatted(const Options& o) {
  const std::string &out = o.words[0], &formName = o.words[1];
  const fs::Writer& w = *fs::FindWriter(o.fs);
  const fs::WriterForm* form = fs::FindWriterForm(w, formName);
  if (form == nullptr) {
    std::string forms;
    for (const fs::WriterForm& f : w.forms) {
      forms += (forms.empty() ? "" : ", ") + std::string(f.name) + " " + f.what;
    }
    Say(Shown(formName), std::string("is not a form of ") + w.title +
                             " (--fs " + w.name + "): its forms are " + forms);
    return kUsage;
  }
  std::string name;
  if (!DiskName(out, o.name, name)) return kBadInput;
  fs::FormatOptions options;
  options.label = o.name;
  LocalTime now;
  if (CurrentTime(now)) {
    options.time = {now.year, now.month,  now.day,
                    now.hour, now.minute, now.second};
  }
  disk::Disk disk;
  fs::WriteResult r = w.format(form->name, options, disk);
  if (r.code == fs::WriteCode::kNameTooLong) {
    Say(Shown(out),
        "the name \"" + Shown(o.name) + "\" " +
            Format("takes %lld bytes in Shift_JIS; %s%s volume "
                   "label holds %lld",
                   r.value, shell::Article(w.title).c_str(), w.title, r.limit));
    return kBadOutput;
  }
  if (r.code != fs::WriteCode::kOk) {
    Say(Shown(out), "the name \"" + Shown(o.name) + "\" cannot be " +
                        shell::Article(w.title) + w.title +
                        " volume label (no dot, no \" * + , / : ; < = > ? [ "
                        "\\ ] |, not a blank first)");
    return kBadOutput;
  }
  // The D88 name is the name as given; the label, as FAT12 stores it.
  disk.comment = name;
  if (!OutputAllowed(out, {}, o.force)) return kBadOutput;
  std::vector<unsigned char> bytes;
  d88::AppendD88(disk, bytes);
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) { return sink(bytes.data(), bytes.size()); },
      out, "cannot be made");
  if (status != 0) return status;
  Wrote(out, std::string(form->name) + " " + w.title + " " + form->what + ", " +
                 std::to_string(bytes.size()) + " bytes");
  return 0;
}

int New(const Options& o) {
  if (o.words.size() != 2 ||
      !TakesOnly(o, {"--name", "--unformatted", "--force", "--fs"}) ||
      (!o.fs.empty() && o.unformatted)) {
    return kUsage;
  }
  if (!o.fs.empty()) return NewFormatted(o);
  const std::string &out = o.words[0], &formName = o.words[1];
  const BlankForm* form = FindBlankForm(formName);
  if (form == nullptr) {
    Say(Shown(formName), "is not a disk form (2D, 2DD, 2HD, 2HD144, 1D, 1DD)");
    return kUsage;
  }
  std::string name;
  if (!DiskName(out, o.name, name)) return kBadInput;
  if (!OutputAllowed(out, {}, o.force)) return kBadOutput;
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        return WriteBlank(*form, name, o.unformatted, sink);
      },
      out, "cannot be made");
  std::int64_t size = BlankSize(*form, o.unformatted);
  if (status != 0) return status;
  Wrote(out, std::string(form->name) +
                 (o.unformatted ? ", unformatted"
                                : " " + GeometryText(form->geometry)) +
                 ", " + std::to_string(size) + " bytes");
  return 0;
}

int Set(const Options& o) {
  if (o.words.size() != 1 ||
      !TakesOnly(o, {"--disk", "--protect", "--name", "--media"}) ||
      (o.protect.empty() && !o.haveName && o.media.empty())) {
    return kUsage;
  }
  int media = o.media.empty() ? -1 : ParseMedia(o.media);
  if (!o.media.empty() && media < 0) {
    Say(Shown(o.media), "is not a media type (2D, 2DD, 2HD, 1D, 1DD)");
    return kUsage;
  }
  const std::string& in = o.words[0];
  std::string name;
  if (o.haveName && !DiskName(in, o.name, name)) return kBadInput;
  // The file a link names is the one edited; the link stays.
  std::string path = ResolvedPath(in.c_str());
  D88File reader;
  if (!OpenImage(reader, path)) return kBadInput;
  if (NotADisk(reader, in)) return kBadInput;
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  int count = static_cast<int>(extents.size());
  if (o.disk >= count ||
      !extents[static_cast<std::size_t>(o.disk)].headerRead) {
    Say(Shown(in), shell::NoDiskText(o.disk, count));
    return kBadInput;
  }
  std::int64_t at = extents[static_cast<std::size_t>(o.disk)].offset;
  HeaderEdit edit;
  std::string done;
  auto changed = [&done](const std::string& what) {
    done += (done.empty() ? "" : ", ") + what;
  };
  if (!o.protect.empty()) {
    edit.protect = o.protect == "on" ? 1 : 0;
    changed("write protection " + o.protect);
  }
  if (o.haveName) {
    edit.rename = true;
    edit.name = name;
    changed("name \"" + Shown(o.name) + "\"");
  }
  if (media >= 0) {
    edit.media = media;
    changed(std::string("media ") + MediaName(media));
  }
  // A new file renamed over the image, once the image is closed (Windows
  // renames over no open file): a failed run leaves it as it was.
  OutputFile out;
  std::string reason;
  if (!out.Open(path.c_str(), true, reason)) {
    Say(Shown(in), "cannot write: " + reason);
    return kBadOutput;
  }
  bool wrote = true;
  ByteSink sink = [&](const unsigned char* data, std::size_t size) {
    wrote = out.Write(data, size, reason);
    return wrote;
  };
  bool copied = WriteEdited(reader, length, at, edit, sink);
  reader.Open(nullptr);
  if (!copied) {
    out.Abandon();
    Say(Shown(in), wrote ? "cannot be read" : "cannot write: " + reason);
    return wrote ? kBadInput : kBadOutput;
  }
  // The edit is a new file under this name: other hard links of the image
  // keep the old one, which the user should hear of.
  unsigned long names = LinkCount(path.c_str());
  if (!out.Commit(reason)) {
    Say(Shown(in), "cannot write: " + reason);
    return kBadOutput;
  }
  WriteText(stdout, "set " + Shown(in) + " disk " + std::to_string(o.disk) +
                        ": " + done + "\n");
  if (names > 1) {
    Say(Shown(in),
        Format("had %lu names (hard links): only this one holds the edit; "
               "the %s the old bytes",
               names, names == 2 ? "other keeps" : "others keep"));
  }
  return 0;
}

}  // namespace conv
