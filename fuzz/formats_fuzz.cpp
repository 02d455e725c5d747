// Fuzz target for the table of containers. The input is read by every
// reader of the table (and recognised); whatever one reads is written by
// every writer, and each written file is read back: a writer that reports
// no loss must give back the same sectors, a writer's output must be
// recognised as its own container, and D88 written, read and written again
// must come out byte for byte. Each written file is also edited in a few
// places the input's last bytes choose and read once more, so that the
// readers meet hostile files of every container, not only of those whose
// layout the fuzzer finds by itself. HFE, read only, is met through its
// seeds (fuzz/make_seeds.cpp) and what the fuzzer makes of them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/Formats.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88Disk.h"
#include "image/Disk.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::size_t Pick(const std::uint8_t* data, std::size_t size, std::size_t i) {
  return i < size ? data[size - 1 - i] : 0;
}

// Reads bytes as format f, from a buffer exactly their length.
formats::ReadResult ReadExact(const formats::Format& f, const Bytes& bytes) {
  Bytes exact(bytes);
  formats::ReadResult r = f.read(exact.data(), exact.size());
  FUZZ_CHECK(r.status.code == formats::Code::kOk || r.disks.empty());
  FUZZ_CHECK(r.status.code != formats::Code::kOk || !r.disks.empty());
  return r;
}

void WriteEach(const disk::Disk& d, const std::uint8_t* data,
               std::size_t size) {
  // Whole 2HD disks at most: the writers' output grows with the disk.
  if (disk::DataBytes(d) > 4u << 20) return;
  std::size_t edits = Pick(data, size, 0) & 7;
  for (const formats::Format& f : formats::Table()) {
    if (f.write == nullptr) continue;
    for (bool force : {false, true}) {
      formats::WriteOptions options;
      options.force = force;
      formats::WriteResult w = f.write(d, options);
      if (w.status.code != formats::Code::kOk) {
        FUZZ_CHECK(w.bytes.empty());
        continue;
      }
      int sure = 0;
      const formats::Format* known =
          formats::Recognise(w.bytes.data(), w.bytes.size(), &sure);
      FUZZ_CHECK(known != nullptr && sure >= formats::kBySize);
      formats::ReadResult back = ReadExact(f, w.bytes);
      FUZZ_CHECK(back.status.code == formats::Code::kOk);
      FUZZ_CHECK(back.disks.size() == 1);
      if (w.losses.empty()) {
        FUZZ_CHECK(disk::SameSectors(d, back.disks[0]));
      }
      for (const formats::LossNote& n : w.losses) {
        FUZZ_CHECK((f.cannotHold & static_cast<unsigned>(n.what)) != 0 ||
                   force);
      }
      // The same file with a few bytes changed.
      Bytes edited = w.bytes;
      for (std::size_t e = 0; e < edits && !edited.empty(); ++e) {
        std::size_t at =
            (Pick(data, size, 1 + 3 * e) << 8 | Pick(data, size, 2 + 3 * e)) %
            edited.size();
        edited[at] = static_cast<unsigned char>(Pick(data, size, 3 + 3 * e));
      }
      if (edits > 0) ReadExact(f, edited);
      // And cut short.
      if (!force && edits > 4) {
        edited.resize(edited.size() / 2);
        ReadExact(f, edited);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Bytes input(data, data + size);
  formats::Recognise(input.data(), input.size());
  for (const formats::Format& f : formats::Table()) {
    formats::ReadResult r = ReadExact(f, input);
    if (r.status.code != formats::Code::kOk) continue;
    if (std::strcmp(f.name, "d88") == 0) {
      // D88 written, read and written again is the same bytes.
      Bytes once;
      for (const disk::Disk& d : r.disks) d88::AppendD88(d, once);
      d88::DiskReadResult again = d88::ReadD88Disks(once.data(), once.size());
      FUZZ_CHECK(again.error == d88::DiskError::kNone);
      FUZZ_CHECK(again.disks.size() == r.disks.size());
      Bytes twice;
      for (std::size_t i = 0; i < again.disks.size(); ++i) {
        FUZZ_CHECK(disk::SameSectors(r.disks[i], again.disks[i]));
        d88::AppendD88(again.disks[i], twice);
      }
      FUZZ_CHECK(once == twice);
    }
    if (std::strcmp(f.name, "hfe") == 0) {
      // Cells read back: each data byte comes from cells of its own (two
      // bytes of cells at least), of the file or of the one cylinder the
      // file ends inside (64 KiB of cells at most, read as zeros past the
      // end); the notes come from cylinders and fields met, and the disk
      // is one D88 holds as read (what the open makes of it).
      FUZZ_CHECK(r.disks.size() == 1);
      FUZZ_CHECK(disk::DataBytes(r.disks[0]) <= size / 2 + 32768);
      FUZZ_CHECK(r.notes.size() <= size / 8 + 256);
      Bytes d88;
      d88::AppendD88(r.disks[0], d88);
      d88::DiskReadResult again = d88::ReadD88Disks(d88.data(), d88.size());
      FUZZ_CHECK(again.disks.size() == 1);
      FUZZ_CHECK(disk::SameSectors(r.disks[0], again.disks[0]));
    }
    for (std::size_t i = 0; i < r.disks.size() && i < 2; ++i) {
      WriteEach(r.disks[i], data, size);
    }
  }
  return 0;
}
