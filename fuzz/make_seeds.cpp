// Writes the seed corpus for the fuzz targets: make_seeds DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/Formats.h"
#include "image/D88Disk.h"
#include "tests/D88Builder.h"
#include "track/Hfe.h"
#include "track/Track.h"

using d88test::Bytes;
using d88test::Disk;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s [folder]\n", argc > 0 ? argv[0] : "seeds");
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  std::vector<std::pair<std::string, Bytes>> seeds;

  seeds.emplace_back("plan", d88test::PlanDisk().Build());

  Disk oneTrack;
  oneTrack.name = "ONE";
  oneTrack.AddTrack(0);
  Bytes one = oneTrack.Build();
  seeds.emplace_back("one-track", one);
  seeds.emplace_back("chain", d88test::Concat({one, one, one}));

  Disk odd;
  odd.name = "ODD SECTORS";
  odd.mediaType = 0x20;
  for (int r : {1, 9, 2, 10, 3}) {
    odd.tracks[8].push_back({4, 0, r, 1, d88test::SectorData(8, r)});
  }
  odd.tracks[8].push_back({4, 0, 4, 1, d88test::SectorData(8, 4, 128)});
  odd.tracks[8].push_back({9, 9, 9, 0, d88test::SectorData(8, 9, 128)});
  odd.tracks[9].push_back({4, 1, 1, 3, d88test::SectorData(9, 1, 1024)});
  odd.tracks[9].back().count = 0;
  seeds.emplace_back("odd-sectors", odd.Build());

  Bytes hostile = one;
  d88test::PutU32(hostile, d88::kDiskSizeField, 0);
  d88test::PutU32(hostile, 36, 0x80000000u);
  seeds.emplace_back("hostile-fields", hostile);

  Bytes truncated = d88test::PlanDisk().Build();
  truncated.resize(truncated.size() / 2 + 7);
  seeds.emplace_back("truncated", truncated);

  seeds.emplace_back("empty", Bytes());

  // Layouts and marks the inspector tells apart.
  Disk single;
  single.mediaType = 0x30;
  for (int t = 0; t < 4; ++t) single.AddTrack(t, t, 0, 16, 1);
  single.At(1, 3).status = 0xB0;
  single.At(2, 5).deleted = 0x10;
  seeds.emplace_back("single-sided", single.Build());
  Disk mz;
  for (int t = 0; t < 4; ++t) mz.AddTrack(t, t / 2, 0, 16, 0);
  for (d88test::Sector& s : mz.tracks[1]) s.density = 0x40;
  seeds.emplace_back("head-zero-ids", mz.Build());

  // Teledisk and CPC DSK, so that the fuzzer starts past their signatures
  // and the TD0 header's CRC: one plain TD0 track, the same bytes behind a
  // compressed header of each kind (as LZHUF they are noise, which is what
  // the decoder is to survive; as LZW each byte is one literal code), and
  // Extended and plain DSK.
  auto tdCrc = [](const Bytes& b, std::size_t from, std::size_t n) {
    unsigned crc = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      crc ^= static_cast<unsigned>(b[i]) << 8;
      for (int k = 0; k < 8; ++k) {
        crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1;
      }
    }
    return crc & 0xFFFF;
  };
  auto tdHeader = [&](char a, char b, std::uint8_t version) {
    Bytes h = {static_cast<std::uint8_t>(a),
               static_cast<std::uint8_t>(b),
               0,
               0,
               version,
               0,
               3,
               0,
               0,
               2,
               0,
               0};
    unsigned crc = tdCrc(h, 0, 10);
    h[10] = static_cast<std::uint8_t>(crc & 0xFF);
    h[11] = static_cast<std::uint8_t>(crc >> 8);
    return h;
  };
  Bytes tdBody = {2, 0, 0, 0};
  tdBody[3] = static_cast<std::uint8_t>(tdCrc(tdBody, 0, 3) & 0xFF);
  for (int ri : {1, 2}) {
    std::uint8_t r = static_cast<std::uint8_t>(ri);
    Bytes data = d88test::SectorData(0, r, 256);
    if (r == 2) data.assign(256, 0xE5);
    Bytes head = {0, 0, r, 1, 0, 0};
    head[5] = static_cast<std::uint8_t>(tdCrc(data, 0, data.size()) & 0xFF);
    tdBody.insert(tdBody.end(), head.begin(), head.end());
    if (r == 1) {
      tdBody.push_back(1);  // 257 bytes: method 0, the sector
      tdBody.push_back(1);
      tdBody.push_back(0);
      tdBody.insert(tdBody.end(), data.begin(), data.end());
    } else {
      for (int b : {5, 0, 2, 1, 128, 0xE5, 0xE5}) {
        tdBody.push_back(static_cast<std::uint8_t>(b));
      }
    }
  }
  tdBody.push_back(0xFF);
  Bytes lzw;
  for (std::size_t i = 0; i < tdBody.size(); i += 4000) {
    std::size_t n = std::min<std::size_t>(4000, tdBody.size() - i);
    lzw.push_back(static_cast<std::uint8_t>(n * 3 & 0xFF));
    lzw.push_back(static_cast<std::uint8_t>(n * 3 >> 8));
    for (std::size_t k = 0; k < n; k += 2) {
      unsigned v =
          tdBody[i + k] | (k + 1 < n ? unsigned{tdBody[i + k + 1]} << 12 : 0u);
      lzw.push_back(static_cast<std::uint8_t>(v & 0xFF));
      lzw.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
      if (k + 1 < n) lzw.push_back(static_cast<std::uint8_t>(v >> 16));
    }
  }
  seeds.emplace_back("teledisk",
                     d88test::Concat({tdHeader('T', 'D', 0x15), tdBody}));
  seeds.emplace_back("teledisk-lzhuf",
                     d88test::Concat({tdHeader('t', 'd', 0x21), tdBody}));
  seeds.emplace_back("teledisk-lzw",
                     d88test::Concat({tdHeader('t', 'd', 0x10), lzw}));
  for (bool extended : {true, false}) {
    Bytes dsk(256, 0);
    const char* sig = extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n"
                               : "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
    std::copy(sig, sig + 34, dsk.begin());
    dsk[0x30] = 1;
    dsk[0x31] = 1;
    Bytes track(256, 0);
    std::copy_n("Track-Info\r\n", 12, track.begin());
    track[0x14] = 1;
    track[0x15] = 2;
    for (int ri : {1, 2}) {
      std::uint8_t r = static_cast<std::uint8_t>(ri);
      std::size_t at = 0x18 + 8 * (r - 1u);
      track[at + 2] = r;
      track[at + 3] = 1;
      track[at + 5] = r == 2 ? 0x40 : 0;
      track[at + 7] = 1;  // 256 bytes
      Bytes data = d88test::SectorData(0, r, 256);
      track.insert(track.end(), data.begin(), data.end());
    }
    dsk[0x34] = 3;  // EDSK: 3 x 256
    dsk[0x33] = 3;  // DSK: 0x300
    if (extended)
      dsk[0x33] = 0;
    else
      dsk[0x34] = 0;
    seeds.emplace_back(extended ? "edsk" : "cpc-dsk",
                       d88test::Concat({dsk, track}));
  }

  // The plan's disk in other containers, for the opener: as every writer
  // of the table that takes it.
  const std::pair<const char*, Bytes> others[] = {
      {"plan", d88test::PlanDisk().Build()}};
  for (const auto& [base, d88] : others) {
    d88::DiskReadResult read = d88::ReadD88Disks(d88.data(), d88.size());
    if (read.disks.empty()) continue;
    for (const char* container : {"fdi", "nfd", "imd", "dim"}) {
      const formats::Format* format = formats::Find(container);
      if (format == nullptr || format->write == nullptr) continue;
      formats::WriteOptions options;
      options.force = true;
      formats::WriteResult written = format->write(read.disks[0], options);
      if (written.status.code != formats::Code::kOk) continue;
      seeds.emplace_back(std::string(base) + "-" + container, written.bytes);
    }
  }

  // HFE files of two cylinders laid here from sectors (an FM track, a
  // deleted mark, a data CRC error), and one whose header claims more
  // cylinders than its list gives cells: the HFE reader's paths for the
  // formats and open targets, which have no HFE writer to reach them.
  for (int claimed : {2, 40}) {
    const int cylinders = 2, cellBytes = track::RevolutionBytes(250, 300);
    track::HfeHeader header;
    header.cylinders = claimed;
    header.sides = 2;
    header.kbps = 250;
    header.rpm = 300;
    header.track0Encoding[0] = track::kHfeFm;
    Bytes hfe(2 * track::kHfeBlock);
    track::EncodeHfeHeader(header, hfe.data());
    std::fill(hfe.begin() + track::kHfeBlock, hfe.end(), 0xFF);
    int perCylinder = (cellBytes + 255) / 256;
    Bytes data(256, 0xE5);
    std::vector<Bytes> cells(2, Bytes(static_cast<std::size_t>(cellBytes)));
    for (int c = 0; c < cylinders; ++c) {
      unsigned char* entry = hfe.data() + track::kHfeBlock + 4 * c;
      d88::PutU16(entry, static_cast<std::uint32_t>(2 + c * perCylinder));
      d88::PutU16(entry + 2, static_cast<std::uint32_t>(2 * cellBytes));
    }
    for (int c = 0; c < cylinders; ++c) {
      for (int h = 0; h < 2; ++h) {
        bool fm = c == 0 && h == 0;
        std::vector<track::SectorOut> sectors(16);
        for (int r = 1; r <= 16; ++r) {
          track::SectorOut& o = sectors[static_cast<std::size_t>(r - 1)];
          o.c = c;
          o.h = h;
          o.r = r;
          o.n = fm ? 0 : 1;
          o.size = 128 << o.n;
          o.data = data.data();
          o.deleted = c == 1 && r == 3;
          o.badDataCrc = c == 1 && r == 5;
        }
        track::Encoding e = fm ? track::Encoding::kFm : track::Encoding::kMfm;
        track::LayTrack(e, sectors, track::StandardGap3(e, fm ? 0 : 1),
                        cellBytes, cells[static_cast<std::size_t>(h)].data());
      }
      track::InterleaveSides(cells[0].data(), cells[1].data(), cellBytes, hfe);
    }
    seeds.emplace_back(claimed == cylinders ? "hfe" : "hfe-more-cylinders",
                       hfe);
  }

  for (const auto& [name, bytes] : seeds) {
    std::string path = std::string(argv[1]) + "/" + name + ".d88";
    if (!d88test::WriteBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
