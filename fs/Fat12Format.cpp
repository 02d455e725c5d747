// Blank FAT12 disks, as MS-DOS's FORMAT lays them out on each form: the
// boot sector (a jump, the OEM name, the BIOS parameter block, the extended
// block with serial number and label, 0x55AA at bytes 510-511 whatever the
// sector size), the FAT copies (the media descriptor, 0xFF, 0xFF, then free
// clusters), the root directory, and the data sectors as a physical format
// leaves them (0xE5).
#include <cstring>

#include "fs/Fat12Write.h"
#include "image/Cp932.h"

namespace fs {
namespace fat12 {

namespace {

void Put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8 & 0xFF);
}

int SizeCode(int bytes) {
  int n = 0;
  while ((128 << n) < bytes) ++n;
  return n;
}

// The 11 bytes of a volume label: code page 932, blanks allowed inside,
// lowercase ASCII letters as uppercase, blank-padded.
Result LabelBytes(const std::string& utf8, unsigned char out[11]) {
  std::string sjis;
  Result r;
  if (!Utf8ToCp932(utf8, sjis) || sjis.empty() || sjis[0] == ' ') {
    r.code = Code::kBadName;
    r.path = utf8;
    return r;
  }
  if (sjis.size() > 11) {
    r.code = Code::kNameTooLong;
    r.value = static_cast<long long>(sjis.size());
    r.limit = 11;
    r.path = utf8;
    return r;
  }
  std::memset(out, ' ', 11);
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<unsigned char>(sjis[i]);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead && i + 1 < sjis.size()) {
      out[i] = b;
      out[i + 1] = static_cast<unsigned char>(sjis[i + 1]);
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F ||
        std::strchr("\"*+,./:;<=>?[\\]|", b) != nullptr) {
      r.code = Code::kBadName;
      r.path = utf8;
      return r;
    }
    out[i] =
        static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  }
  if (out[0] == 0xE5) out[0] = 0x05;
  return r;
}

}  // namespace

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"2DD", "640 KB", 80, 2, 8, 512, 250, 0x10, 0xFB, 2, 1, 2, 2, 112},
      {"2DD720", "720 KB", 80, 2, 9, 512, 250, 0x10, 0xF9, 2, 1, 2, 3, 112},
      {"2HD", "1.2 MB (PC-98, 1024-byte sectors)", 77, 2, 8, 1024, 500, 0x20,
       0xFE, 1, 1, 2, 2, 192},
      {"2HD144", "1.44 MB", 80, 2, 18, 512, 500, 0x20, 0xF0, 1, 1, 2, 9, 224},
  };
  return forms;
}

const Form* FindForm(const std::string& name) {
  for (const Form& f : Forms()) {
    std::string want = f.name;
    if (want.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < want.size(); ++i) {
      char ch = name[i];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      same = same && ch == want[i];
    }
    if (same) return &f;
  }
  return nullptr;
}

Result Format(const Form& form, const FormatOptions& options, disk::Disk& out) {
  unsigned char label[11];
  bool labelled = !options.label.empty();
  if (labelled) {
    Result r = LabelBytes(options.label, label);
    if (r.code != Code::kOk) return r;
  }
  const std::size_t bytes = static_cast<std::size_t>(form.sectorBytes);
  const int total = form.cylinders * form.heads * form.spt;
  const int rootFirst = form.reserved + form.fats * form.spf;
  const int dataFirst =
      rootFirst +
      (form.rootEntries * 32 + form.sectorBytes - 1) / form.sectorBytes;

  disk::Disk d;
  d.heads = form.heads;
  d.d88.media = form.d88Media;
  if (labelled) {
    std::size_t used = 11;
    while (used > 0 && label[used - 1] == ' ') --used;
    d.comment.assign(reinterpret_cast<const char*>(label), used);
  }
  d.tracks.resize(static_cast<std::size_t>(form.cylinders) * 2);
  for (int c = 0; c < form.cylinders; ++c) {
    for (int h = 0; h < form.heads; ++h) {
      disk::Track& t = d.tracks[static_cast<std::size_t>(c * 2 + h)];
      t.present = true;
      for (int r = 1; r <= form.spt; ++r) {
        disk::Sector s;
        s.c = static_cast<std::uint8_t>(c);
        s.h = static_cast<std::uint8_t>(h);
        s.r = static_cast<std::uint8_t>(r);
        s.n = static_cast<std::uint8_t>(SizeCode(form.sectorBytes));
        s.rateKbps = form.rateKbps;
        int logical = (c * form.heads + h) * form.spt + (r - 1);
        s.data.assign(bytes, logical < dataFirst ? 0x00 : 0xE5);
        t.sectors.push_back(std::move(s));
      }
    }
  }
  auto sector = [&](int logical) -> std::vector<std::uint8_t>& {
    int c = logical / (form.spt * form.heads);
    int h = logical / form.spt % form.heads;
    int r = logical % form.spt;
    return d.tracks[static_cast<std::size_t>(c * 2 + h)]
        .sectors[static_cast<std::size_t>(r)]
        .data;
  };

  unsigned char* b = sector(0).data();
  b[0] = 0xEB;  // jmp short 0x3E, nop
  b[1] = 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "D88CUT  ", 8);
  Put16(b + 11, form.sectorBytes);
  b[13] = static_cast<unsigned char>(form.spc);
  Put16(b + 14, form.reserved);
  b[16] = static_cast<unsigned char>(form.fats);
  Put16(b + 17, form.rootEntries);
  Put16(b + 19, total);
  b[21] = form.media;
  Put16(b + 22, form.spf);
  Put16(b + 24, form.spt);
  Put16(b + 26, form.heads);
  // Hidden sectors (28) and the 32-bit total (32) stay 0; the extended
  // block: drive 0, its signature, serial, label and the type's name.
  b[38] = 0x29;
  for (int k = 0; k < 4; ++k) {
    b[39 + k] = static_cast<unsigned char>(options.serial >> (8 * k) & 0xFF);
  }
  std::memcpy(b + 43,
              labelled ? reinterpret_cast<const char*>(label) : "NO NAME    ",
              11);
  std::memcpy(b + 54, "FAT12   ", 8);
  // Booted without a system: the code at 0x3E waits where it is.
  b[0x3E] = 0xEB;
  b[0x3F] = 0xFE;
  b[510] = 0x55;
  b[511] = 0xAA;

  for (int k = 0; k < form.fats; ++k) {
    unsigned char* fat = sector(form.reserved + k * form.spf).data();
    fat[0] = form.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (labelled) {
    unsigned char* e = sector(rootFirst).data();
    std::memcpy(e, label, 11);
    e[11] = 0x08;
    std::uint16_t time, date;
    StampFields(options.time, time, date);
    Put16(e + 22, time);
    Put16(e + 24, date);
  }
  out = std::move(d);
  return Result{};
}

}  // namespace fat12
}  // namespace fs
