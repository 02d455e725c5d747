// A Hu-BASIC 2D disk built entry by entry, for the tests that extract
// files: the FAT in C0 H0 R15, the root directory in C0 H1, cluster c the
// whole track c (C c/2, H c%2) of 16 sectors of 256 bytes.
#ifndef D88CUT_TESTS_HUBASICDISK_H_
#define D88CUT_TESTS_HUBASICDISK_H_

#include <algorithm>
#include <string>

#include "tests/D88Builder.h"

namespace d88test {

struct HuBasicDisk {
  Disk disk;

  HuBasicDisk() {
    disk.AddTracks(0, 79);
    for (auto& [t, sectors] : disk.tracks) {
      for (Sector& s : sectors) s.data.assign(256, 0xE5);
    }
    Bytes& fat = At(0, 0, 15);
    fat.assign(256, 0);
    for (std::size_t c = 80; c < 128; ++c) fat[c] = 0x8F;
    fat[0] = 0x01;
    fat[1] = 0x8F;
    for (int r = 1; r <= 16; ++r) At(0, 1, r).assign(256, 0xFF);
  }
  Bytes& At(int c, int h, int r) { return disk.At(c * 2 + h, r).data; }
  // Entry slot of the directory in cluster folder (0: the root).
  void Entry(int folder, int slot, int mode, const std::string& name13,
             const std::string& ext, int size, int cluster) {
    Bytes e(32, 0);
    e[0] = static_cast<unsigned char>(mode);
    std::string padded = name13 + std::string(13 - name13.size(), ' ');
    std::copy(padded.begin(), padded.end(), e.begin() + 1);
    std::string ext3 = ext + std::string(3 - ext.size(), ' ');
    std::copy(ext3.begin(), ext3.end(), e.begin() + 14);
    e[0x11] = 0x20;
    e[0x12] = static_cast<unsigned char>(size & 0xFF);
    e[0x13] = static_cast<unsigned char>(size >> 8);
    e[0x15] = 0x30;
    e[0x1E] = static_cast<unsigned char>(cluster & 0x7F);
    e[0x1F] = static_cast<unsigned char>(cluster >> 7 & 0x7F);
    int c = folder == 0 ? 1 : folder;
    Bytes& s = At(c / 2, c % 2, 1 + slot / 8);
    std::copy(e.begin(), e.end(), s.begin() + 32 * (slot % 8));
  }
  // A BIN file of size bytes of fill, in one sector of its own cluster.
  void File(int folder, int slot, const std::string& name,
            const std::string& ext, int cluster, int fill, int size = 10) {
    Entry(folder, slot, 0x01, name, ext, size, cluster);
    At(0, 0, 15)[static_cast<std::size_t>(cluster)] = 0x80;
    At(cluster / 2, cluster % 2, 1)
        .assign(256, static_cast<unsigned char>(fill));
  }
  void Folder(int folder, int slot, const std::string& name, int cluster) {
    Entry(folder, slot, 0x80, name, "   ", 0, cluster);
    At(0, 0, 15)[static_cast<std::size_t>(cluster)] = 0x8F;
    for (int r = 1; r <= 16; ++r) {
      At(cluster / 2, cluster % 2, r).assign(256, 0xFF);
    }
  }
};

}  // namespace d88test

#endif  // D88CUT_TESTS_HUBASICDISK_H_
