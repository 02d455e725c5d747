// IMD (Dave Dunfield's ImageDisk): a text header, then track records to the
// end of the file.
//   "IMD v.vv: dd/mm/yyyy hh:mm:ss" CR LF, a free comment, 0x1A
// Each track:
//   1  mode: 0-2 FM at 500, 300, 250 kbps; 3-5 MFM at 500, 300, 250 kbps
//   1  cylinder
//   1  head in bit 0; bit 7: a cylinder map follows, bit 6: a head map
//   1  sector count n
//   1  size code 0-6 (128 << code bytes), or 0xFF: a table of n 16-bit
//      lengths follows the maps
//   n  sector numbers (R) in track order, then n cylinders, n heads (when
//      flagged), then 2n lengths (size code 0xFF)
//   n  sector records: a type byte, then nothing (0: data unavailable),
//      the sector (1, 3, 5, 7) or one byte that fills it (2, 4, 6, 8);
//      (type - 1) bit 1 = deleted data, bit 2 = data CRC error
#include <cstring>

#include "formats/Containers.h"

namespace formats {

namespace {

// No real track holds more: 25,000 bytes at 1 Mbps. The bound keeps a fill
// byte from standing for memory the file does not have.
constexpr std::size_t kImdTrackBytes = 0x10000;
constexpr int kImdTracks = 512;  // cylinder 0-255, head 0-1

const int kModeRate[] = {500, 300, 250, 500, 300, 250};

bool HasSignature(const unsigned char* data, std::size_t size) {
  return size >= 4 && std::memcmp(data, "IMD ", 4) == 0;
}

}  // namespace

int RecogniseImd(const unsigned char* data, std::size_t size) {
  if (!HasSignature(data, size)) return kNot;
  return std::memchr(data, 0x1A, size) != nullptr ? kBySignature : kNot;
}

ReadResult ReadImd(const unsigned char* data, std::size_t size) {
  if (!HasSignature(data, size)) return Fail(Code::kSignature, 0, 0);
  const void* eof = std::memchr(data, 0x1A, size);
  if (eof == nullptr) {
    return Fail(Code::kTruncated, size, 1, static_cast<std::int64_t>(size));
  }
  std::size_t end =
      static_cast<std::size_t>(static_cast<const unsigned char*>(eof) - data);
  disk::Disk d;
  // The comment is what follows the first line.
  std::size_t line = 0;
  while (line < end && data[line] != '\n') ++line;
  if (line < end) {
    d.comment.assign(reinterpret_cast<const char*>(data) + line + 1,
                     end - line - 1);
  }
  std::size_t p = end + 1;
  int rateSeen = 0;
  while (p < size) {
    std::size_t track = p;
    if (size - p < 5) {
      return Fail(Code::kTruncated, p, 5, static_cast<std::int64_t>(size - p));
    }
    int mode = data[p];
    int cylinder = data[p + 1];
    int head = data[p + 2];
    std::size_t n = data[p + 3];
    int code = data[p + 4];
    if (mode > 5) return Fail(Code::kField, p, mode);
    if ((head & 0x3E) != 0) return Fail(Code::kField, p + 2, head);
    if (code > 6 && code != 0xFF) return Fail(Code::kField, p + 4, code);
    p += 5;
    std::size_t maps = 1;
    if ((head & 0x80) != 0) ++maps;
    if ((head & 0x40) != 0) ++maps;
    if (code == 0xFF) maps += 2;
    if (size - p < maps * n) {
      return Fail(Code::kTruncated, p, static_cast<std::int64_t>(maps * n),
                  static_cast<std::int64_t>(size - p));
    }
    const unsigned char* rmap = data + p;
    p += n;
    const unsigned char* cmap = nullptr;
    const unsigned char* hmap = nullptr;
    const unsigned char* lengths = nullptr;
    if ((head & 0x80) != 0) {
      cmap = data + p;
      p += n;
    }
    if ((head & 0x40) != 0) {
      hmap = data + p;
      p += n;
    }
    if (code == 0xFF) {
      lengths = data + p;
      p += 2 * n;
    }
    int t = cylinder * 2 + (head & 1);
    disk::Track& tr = d.At(t);
    if (tr.present) {
      ReadResult r = Fail(Code::kOffset, track, t);
      r.status.track = t;
      return r;
    }
    tr.present = true;
    tr.sectors.reserve(n);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t len = lengths != nullptr ? GetU16(lengths + 2 * i)
                                           : disk::NominalSize(code);
      bytes += len;
      if (bytes > kImdTrackBytes) {
        ReadResult r =
            Fail(Code::kTooMany, track, static_cast<std::int64_t>(bytes),
                 static_cast<std::int64_t>(kImdTrackBytes));
        r.status.track = t;
        return r;
      }
      if (p >= size) {
        return Fail(Code::kTruncated, p, 1, 0);
      }
      int type = data[p++];
      if (type > 8) return Fail(Code::kField, p - 1, type);
      disk::Sector s;
      s.c = cmap != nullptr ? cmap[i] : static_cast<std::uint8_t>(cylinder);
      s.h = hmap != nullptr ? hmap[i] : static_cast<std::uint8_t>(head & 1);
      s.r = rmap[i];
      int sn = 0;
      if (code != 0xFF) {
        sn = code;
      } else {
        while (sn < 7 && disk::NominalSize(sn) < len) ++sn;
      }
      s.n = static_cast<std::uint8_t>(sn);
      s.fm = mode <= 2;
      s.rateKbps = kModeRate[mode];
      rateSeen = s.rateKbps;
      if (type == 0) {
        s.status = disk::kStatusNoData;
      } else {
        int bits = type - 1;
        s.deleted = (bits & 2) != 0;
        if ((bits & 4) != 0) s.status = disk::kStatusDataCrc;
        if ((bits & 1) != 0) {
          if (p >= size) return Fail(Code::kTruncated, p, 1, 0);
          s.data.assign(len, data[p++]);
        } else {
          if (len > size - p) {
            return Fail(Code::kTruncated, p, static_cast<std::int64_t>(len),
                        static_cast<std::int64_t>(size - p));
          }
          s.data.Take(data + p, len);
          p += len;
        }
      }
      tr.sectors.push_back(std::move(s));
    }
    if (static_cast<int>(d.tracks.size()) > kImdTracks) {
      return Fail(Code::kTooMany, track, t, kImdTracks);
    }
  }
  if (d.tracks.size() % 2 != 0) d.tracks.resize(d.tracks.size() + 1);
  bool twoHeads = false;
  for (std::size_t t = 1; t < d.tracks.size(); t += 2) {
    twoHeads = twoHeads || d.tracks[t].present;
  }
  d.heads = twoHeads ? 2 : 1;
  d.d88.media = rateSeen >= 500       ? kMedia2HD
                : d.Cylinders() <= 42 ? kMedia2D
                                      : kMedia2DD;
  ReadResult r;
  r.disks.push_back(std::move(d));
  return r;
}

WriteResult WriteImd(const disk::Disk& d, const WriteOptions& options) {
  static const char kHead[] = "IMD 1.18: 01/01/1980 00:00:00\r\n";
  std::vector<unsigned char> out(kHead, kHead + sizeof kHead - 1);
  for (unsigned char ch : CommentBytes(d)) {
    // The comment ends at the first 0x1A, so one inside it cannot be kept.
    if (ch != 0x1A) out.push_back(ch);
  }
  out.push_back(0x1A);
  int density = DensityClass(d);
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    const disk::Track& track = d.tracks[t];
    if (!track.present) continue;
    if (t / 2 > 255) return Refuse(Code::kGeometry, static_cast<int>(t), 0);
    std::size_t n = track.sectors.size();
    if (n > 255) {
      return Refuse(Code::kGeometry, static_cast<int>(t),
                    static_cast<std::int64_t>(n));
    }
    int code = n > 0 ? track.sectors[0].n : 0;
    if (code > 6) return Refuse(Code::kGeometry, static_cast<int>(t), code);
    bool fm = n > 0 && track.sectors[0].fm;
    int rate = n > 0 ? track.sectors[0].rateKbps : 0;
    if (rate == 0) rate = density == 2 ? 500 : 250;
    int mode = (rate >= 500 ? 0 : rate >= 300 ? 1 : 2) + (fm ? 0 : 3);
    bool cmap = false, hmap = false;
    for (const disk::Sector& s : track.sectors) {
      cmap = cmap || s.c != t / 2;
      hmap = hmap || s.h != t % 2;
    }
    out.push_back(static_cast<unsigned char>(mode));
    out.push_back(static_cast<unsigned char>(t / 2));
    out.push_back(static_cast<unsigned char>((t % 2) | (cmap ? 0x80 : 0) |
                                             (hmap ? 0x40 : 0)));
    out.push_back(static_cast<unsigned char>(n));
    out.push_back(static_cast<unsigned char>(code));
    for (const disk::Sector& s : track.sectors) out.push_back(s.r);
    if (cmap) {
      for (const disk::Sector& s : track.sectors) out.push_back(s.c);
    }
    if (hmap) {
      for (const disk::Sector& s : track.sectors) out.push_back(s.h);
    }
    std::size_t size = disk::NominalSize(code);
    for (const disk::Sector& s : track.sectors) {
      if (s.data.empty() && s.status != 0) {
        out.push_back(0);
        continue;
      }
      std::vector<unsigned char> data(size, 0);
      std::size_t kept = std::min(size, s.data.size());
      if (kept > 0) std::memcpy(data.data(), s.data.data(), kept);
      bool same = true;
      for (unsigned char b : data) same = same && b == data[0];
      int bits = (same ? 1 : 0) | (s.deleted ? 2 : 0) |
                 (s.status == disk::kStatusDataCrc ? 4 : 0);
      out.push_back(static_cast<unsigned char>(bits + 1));
      if (same) {
        out.push_back(data[0]);
      } else {
        out.insert(out.end(), data.begin(), data.end());
      }
    }
  }
  return Finish(d, std::move(out), ReadImd, options);
}

}  // namespace formats
