// Fuzz target for the file systems' writers: the input's first disk, and a
// blank disk of each form of each writer, take a few small files put by each
// writer (names, sizes and fill chosen by the input's last bytes), one of
// them removed, and are read back through the readers from their D88 bytes.
// However the input's tables lie, no writer crashes or reads past the disk;
// a put that succeeds must be listed afterwards (unless removed), and read
// back byte-exact where the file system records lengths (FAT12, Hu-BASIC's
// bin files of one byte or more). On a blank disk the first small put must
// succeed.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fs/FileSystem.h"
#include "fs/Store.h"
#include "fs/Writers.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88Disk.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Byte i from the end of the input, or 0.
int Pick(const std::uint8_t* data, std::size_t size, std::size_t i) {
  return i < size ? data[size - 1 - i] : 0;
}

struct Put {
  std::string name;
  Bytes data;
  bool held = false;  // put, and not removed
};

// Whether the writer's file system records the length of a file of size
// bytes put with the type it is given here. Hu-BASIC's size field of 0 is
// read as "every sector of the chain", so an empty file comes back as its
// cluster.
bool Exact(const fs::Writer& w, std::size_t size) {
  std::string name = w.name;
  return name == "fat12" || (name == "hubasic" && size > 0);
}

std::string TypeFor(const fs::Writer& w) {
  return std::string(w.name) == "hubasic" ? "bin" : "";
}

// Puts the files into disk through w, removes one, and reads the result back
// through the reader of w's file system.
void PutAndReadBack(const fs::Writer& w, disk::Disk& d, std::vector<Put> puts,
                    int removeAt, bool blank) {
  fs::Store store(d, true);
  fs::PutOptions options;
  options.force = true;
  options.type = TypeFor(w);
  for (std::size_t i = 0; i < puts.size(); ++i) {
    fs::WriteResult r = w.put(store, puts[i].name, puts[i].data, options);
    if (r.code == fs::WriteCode::kOk) {
      store.Commit();
      puts[i].held = true;
    } else {
      FUZZ_CHECK(store.Pending() == 0);
      FUZZ_CHECK(!blank || i > 0);
    }
  }
  std::size_t gone = static_cast<std::size_t>(removeAt) % puts.size();
  if (puts[gone].held) {
    fs::WriteResult r = w.remove(store, puts[gone].name, options);
    if (r.code == fs::WriteCode::kOk) {
      store.Commit();
      puts[gone].held = false;
    } else {
      FUZZ_CHECK(store.Pending() == 0);
      FUZZ_CHECK(!blank);
    }
  }
  if (!d88::WriteD88Fits(d)) return;
  Bytes image;
  d88::AppendD88(d, image);
  D88File reader;
  FUZZ_CHECK(reader.OpenMemory(image.data(), image.size()));
  auto length = static_cast<std::int64_t>(image.size());
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  FUZZ_CHECK(extents.size() == 1);
  DiskModel model = ReadDiskModel(reader, extents, 0, length);
  FUZZ_CHECK(model.headerRead);
  fs::Sectors sectors(reader, model);
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> found =
      fs::Open(sectors, w.name, why, problems);
  bool anyHeld = false;
  for (const Put& p : puts) anyHeld = anyHeld || p.held;
  if (!found) {
    // What a writer put into, its reader opens.
    FUZZ_CHECK(!anyHeld && !blank);
    return;
  }
  std::vector<fs::File> files = found->List(problems);
  FUZZ_CHECK(files.size() <= image.size() / 16 + 1);
  for (const Put& p : puts) {
    if (!p.held) continue;
    auto it = std::find_if(files.begin(), files.end(), [&](const fs::File& f) {
      return !f.folder && f.path == p.name;
    });
    if (it == files.end()) {
      // A disk as found may list files otherwise (a name the input's own
      // table spells twice, a folder not read); a blank one may not.
      FUZZ_CHECK(!blank);
      continue;
    }
    fs::Bytes bytes;
    std::vector<fs::Problem> faults;
    bool sound = found->Extract(*it, bytes, faults);
    FUZZ_CHECK(static_cast<long long>(bytes.size()) <= it->size);
    if (Exact(w, p.data.size()) && (blank || sound)) {
      FUZZ_CHECK(sound);
      FUZZ_CHECK(bytes == p.data);
    }
  }
}

// A blank disk of form, formatted once a run (a format of a 2HD disk costs
// more than the rest of an input).
disk::Disk Blank(const fs::Writer& w, const fs::WriterForm& form) {
  static std::map<std::string, disk::Disk> made;
  std::string key = std::string(w.name) + "/" + form.name;
  auto it = made.find(key);
  if (it == made.end()) {
    disk::Disk blank;
    fs::FormatOptions options;
    FUZZ_CHECK(w.format(form.name, options, blank).code == fs::WriteCode::kOk);
    it = made.emplace(key, std::move(blank)).first;
  }
  return it->second;
}

std::vector<Put> ChoosePuts(const std::uint8_t* data, std::size_t size) {
  std::vector<Put> puts;
  int count = 1 + Pick(data, size, 0) % 4;
  for (int i = 0; i < count; ++i) {
    int a = Pick(data, size, static_cast<std::size_t>(1 + 2 * i));
    int b = Pick(data, size, static_cast<std::size_t>(2 + 2 * i));
    Put p;
    p.name = std::string("F") + static_cast<char>('A' + i) +
             static_cast<char>('0' + a % 10);
    if (a & 0x80) p.name += ".B";
    // The first file is small, so that a blank disk of any form holds it.
    std::size_t length = i == 0 ? static_cast<std::size_t>(b % 200)
                                : static_cast<std::size_t>(b) * 97u;
    p.data.resize(length);
    for (std::size_t k = 0; k < length; ++k) {
      p.data[k] =
          static_cast<unsigned char>(k * 31u + static_cast<unsigned>(a));
    }
    puts.push_back(std::move(p));
  }
  return puts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<Put> puts = ChoosePuts(data, size);
  int removeAt = Pick(data, size, 9);
  d88::DiskReadResult read = d88::ReadD88Disks(data, size);
  for (const fs::Writer& w : fs::Writers()) {
    if (!read.disks.empty()) {
      disk::Disk d = read.disks[0];
      PutAndReadBack(w, d, puts, removeAt, false);
    }
    // A blank disk of one form, chosen by the input.
    if (w.forms.empty()) continue;
    const fs::WriterForm& form =
        w.forms[static_cast<std::size_t>(Pick(data, size, 10)) %
                w.forms.size()];
    disk::Disk blank = Blank(w, form);
    PutAndReadBack(w, blank, puts, removeAt, true);
  }
  return 0;
}
