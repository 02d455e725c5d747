// TD0 (Sydex Teledisk). A 12-byte header, never compressed:
//   0   2  "TD" normal; "td" advanced: everything after byte 11 compressed
//   2   1  volume sequence (0: the first file of a set; others continue it)
//   3   1  check signature of a set
//   4   1  file format version, major in the high nibble (0x15 = 1.5)
//   5   1  data rate in the low 3 bits (0 250, 1 300, 2-3 500, 4-5 1000
//          kbps); bit 7: the whole disk FM
//   6   1  drive type
//   7   1  stepping in the low 2 bits; bit 7: a comment block follows
//   8   1  DOS allocation flag (only sectors DOS allocated were read)
//   9   1  sides
//   10  2  CRC of bytes 0-9
// The rest, expanded when advanced: an optional comment block (CRC of what
// follows it (2), text length (2), year - 1900, month 0-11, day, hour,
// minute, second, then lines of text each ended by NUL), then tracks to a
// sector count of 0xFF:
//   track: sectors (1), cylinder (1), head (1; bit 7 FM), low byte of the
//          CRC of those three (1)
//   sector: C H R N, flags, low byte of the CRC of the expanded data (or of
//          the five bytes before it when there is no data block)
//   flags: 0x01 duplicate, 0x02 data CRC error, 0x04 deleted data mark,
//          0x10 skipped as unallocated, 0x20 ID without data, 0x40 data
//          without ID; 0x10, 0x20 or N > 7: no data block
//   data block: length (2, of what follows), then a method byte and
//          0 the sector as it is, 1 a count (2) and a pair of bytes it
//          repeats, 2 records to the end of the block: 0, n, n bytes; or
//          k, n, a pattern of 2k bytes repeated n times
// CRC: polynomial 0xA097, initial 0, most significant bit first.
//
// Advanced compression of format 2.0 and later is LZSS with adaptive
// Huffman coding (Okumura and Yoshizaki's LZHUF): a 4,096-byte window
// preset to spaces, matches of 3 to 60 bytes, the tree rebuilt when the
// root counts 0x8000; no length prefix, the stream ends with the file.
// Format 1.x used LZW instead: blocks of a 16-bit count of 4-bit units,
// then fixed 12-bit codes packed two in three bytes, the table of 4,096
// strings started again with each block. Sources part on which a 1.x
// version byte means which; a 1.x file is tried as LZW, then as LZHUF, and
// read by the one whose checks all hold.
//
// Error offsets past the header count in the expanded stream, from 12.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "formats/Containers.h"

namespace formats {

namespace {

constexpr std::size_t kHeader = 12;
// The most a floppy's image expands to: a 2.88 MB disk and its headers
// with room to spare. A stream that expands further is refused, so that a
// small hostile file cannot stand for memory it does not have.
constexpr std::size_t kMaxExpanded = 8u << 20;
// No real track holds more (25,000 bytes at 1 Mbps); the bound keeps a
// repeated pattern from standing for memory the file does not have.
constexpr std::size_t kTrackBytes = 0x10000;

// The CRC a table at a time: step[k][v] is the register that v in its
// high byte becomes after k + 1 more bytes of zero, so that eight bytes
// take eight lookups side by side rather than 64 dependent shifts; every
// sector's data is checked, and a bit at a time cost more than the reading.
struct CrcTables {
  std::uint16_t step[8][256];
  constexpr CrcTables() : step() {
    for (unsigned v = 0; v < 256; ++v) {
      unsigned crc = v << 8;
      for (int k = 0; k < 8; ++k) {
        for (int b = 0; b < 8; ++b) {
          crc = ((crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1) & 0xFFFF;
        }
        step[k][v] = static_cast<std::uint16_t>(crc);
      }
    }
  }
};
constexpr CrcTables kCrc;

std::uint16_t Crc(const unsigned char* p, std::size_t n) {
  const auto& t = kCrc.step;
  unsigned crc = 0;
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    unsigned x = crc ^ (unsigned{p[i]} << 8 | p[i + 1]);
    crc = static_cast<unsigned>(
        t[7][x >> 8] ^ t[6][x & 0xFF] ^ t[5][p[i + 2]] ^ t[4][p[i + 3]] ^
        t[3][p[i + 4]] ^ t[2][p[i + 5]] ^ t[1][p[i + 6]] ^ t[0][p[i + 7]]);
  }
  for (; i < n; ++i) {
    crc = ((crc << 8) & 0xFFFF) ^ t[0][((crc >> 8) ^ p[i]) & 0xFF];
  }
  return static_cast<std::uint16_t>(crc);
}

bool HasSignature(const unsigned char* data, std::size_t size) {
  return size >= kHeader &&
         (std::memcmp(data, "TD", 2) == 0 || std::memcmp(data, "td", 2) == 0);
}

// An expander appends the next piece of the stream (a symbol's bytes, a
// block) to out; false at the stream's end or on an error (bad = true).
class Expander {
 public:
  virtual ~Expander() = default;
  virtual bool More(std::vector<unsigned char>& out) = 0;
  bool bad = false;
};

// Bits most significant first; -1 past the last byte.
class BitReader {
 public:
  BitReader(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}
  int Bit() {
    if (left_ == 0) {
      if (pos_ >= n_) return -1;
      byte_ = p_[pos_++];
      left_ = 8;
    }
    --left_;
    return (byte_ >> left_) & 1;
  }
  bool AtEnd() const { return left_ == 0 && pos_ >= n_; }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  unsigned byte_ = 0;
  int left_ = 0;
};

class Lzhuf : public Expander {
 public:
  Lzhuf(const unsigned char* p, std::size_t n) : in_(p, n) {
    // The window: spaces before the first write position, as the encoder
    // had them.
    std::memset(window_, 0, sizeof window_);
    std::memset(window_, ' ', kN - kF);
    // Position codes: the upper 6 bits of a distance from the first 8 bits
    // read, and how many bits (3 to 8) its code has: 1 value of 3 bits, 3
    // of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8.
    static const int kGroups[][2] = {{3, 1},  {4, 3},  {5, 8},
                                     {6, 12}, {7, 24}, {8, 16}};
    int i = 0, code = 0;
    for (const auto& g : kGroups) {
      for (int v = 0; v < g[1]; ++v, ++code) {
        for (int k = 0; k < 1 << (8 - g[0]); ++k, ++i) {
          upper_[i] = static_cast<unsigned char>(code);
          bits_[i] = static_cast<unsigned char>(g[0]);
        }
      }
    }
    // Every leaf counted once, internal nodes built pairwise.
    for (int s = 0; s < kSymbols; ++s) {
      freq_[s] = 1;
      son_[s] = s + kT;
      parent_[s + kT] = s;
    }
    for (int a = 0, j = kSymbols; j <= kRoot; a += 2, ++j) {
      freq_[j] = freq_[a] + freq_[a + 1];
      son_[j] = a;
      parent_[a] = parent_[a + 1] = j;
    }
    freq_[kT] = 0xFFFF;  // a bound for the search in Update
    parent_[kRoot] = 0;
  }

  bool More(std::vector<unsigned char>& out) override {
    if (in_.AtEnd()) return false;
    int c = son_[kRoot];
    while (c < kT) {
      int b = in_.Bit();
      // The last symbol ends inside the last byte: its padding is no
      // symbol.
      if (b < 0) return false;
      c = son_[c + b];
    }
    c -= kT;
    Update(c);
    if (c < 256) {
      Put(out, static_cast<unsigned char>(c));
      return true;
    }
    int i = 0;
    for (int k = 0; k < 8; ++k) {
      int b = in_.Bit();
      if (b < 0) return false;
      i = i << 1 | b;
    }
    int distance = upper_[i] << 6;
    for (int k = bits_[i] - 2; k > 0; --k) {
      int b = in_.Bit();
      if (b < 0) return false;
      i = i << 1 | b;
    }
    distance |= i & 0x3F;
    unsigned from = (r_ - static_cast<unsigned>(distance) - 1) & (kN - 1);
    int length = c - 256 + 3;
    for (int k = 0; k < length; ++k) {
      Put(out, window_[(from + static_cast<unsigned>(k)) & (kN - 1)]);
    }
    return true;
  }

 private:
  static constexpr unsigned kN = 4096;  // window
  static constexpr unsigned kF = 60;    // longest match
  static constexpr int kSymbols = 256 - 2 + 60;
  static constexpr int kT = kSymbols * 2 - 1;
  static constexpr int kRoot = kT - 1;
  static constexpr unsigned kMaxFreq = 0x8000;

  void Put(std::vector<unsigned char>& out, unsigned char b) {
    out.push_back(b);
    window_[r_] = b;
    r_ = (r_ + 1) & (kN - 1);
  }

  // The tree again from the leaves, each count halved.
  void Rebuild() {
    int j = 0;
    for (int i = 0; i < kT; ++i) {
      if (son_[i] >= kT) {
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    }
    for (int i = 0, n = kSymbols; n < kT; i += 2, ++n) {
      unsigned f = freq_[i] + freq_[i + 1];
      int k = n - 1;
      while (f < freq_[k]) --k;
      ++k;
      for (int m = n; m > k; --m) {
        freq_[m] = freq_[m - 1];
        son_[m] = son_[m - 1];
      }
      freq_[k] = f;
      son_[k] = i;
    }
    for (int i = 0; i < kT; ++i) {
      int k = son_[i];
      parent_[k] = i;
      if (k < kT) parent_[k + 1] = i;
    }
  }

  // Counts symbol c once more, from its leaf to the root, moving each node
  // whose count passes the next one's behind the last it passes.
  void Update(int c) {
    if (freq_[kRoot] == kMaxFreq) Rebuild();
    c = parent_[c + kT];
    do {
      unsigned k = ++freq_[c];
      int l = c + 1;
      if (k > freq_[l]) {
        while (k > freq_[l + 1]) ++l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        int i = son_[c];
        parent_[i] = l;
        if (i < kT) parent_[i + 1] = l;
        int j = son_[l];
        son_[l] = i;
        parent_[j] = c;
        if (j < kT) parent_[j + 1] = c;
        son_[c] = j;
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }

  BitReader in_;
  unsigned char window_[kN];
  unsigned r_ = kN - kF;
  unsigned char upper_[256];
  unsigned char bits_[256];
  unsigned freq_[kT + 1];
  int parent_[kT + kSymbols];
  int son_[kT];
};

class Lzw : public Expander {
 public:
  Lzw(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}

  bool More(std::vector<unsigned char>& out) override {
    if (n_ - pos_ < 2) return false;
    std::size_t units = GetU16(p_ + pos_);
    std::size_t bytes = (units + 1) / 2;
    pos_ += 2;
    if (units % 3 != 0 || bytes > 6144) return Bad();
    if (n_ - pos_ < bytes) return Bad();
    const unsigned char* b = p_ + pos_;
    pos_ += bytes;
    std::size_t codes = units / 3;
    int next = 256;
    int last = -1;
    for (std::size_t k = 0; k < codes; ++k) {
      std::size_t at = k * 3 / 2;
      int code = (k & 1) == 0 ? b[at] | (b[at + 1] & 0x0F) << 8
                              : b[at] >> 4 | b[at + 1] << 4;
      if (last < 0) {
        if (code > 255) return Bad();
        out.push_back(static_cast<unsigned char>(code));
        last = code;
        continue;
      }
      if (code > next || (code == next && next == 4096)) return Bad();
      unsigned char first;
      if (code < next) {
        first = Emit(code, out);
      } else {
        // The string just being defined: the last one and its own first
        // byte.
        first = Emit(last, out);
        out.push_back(first);
      }
      if (next < 4096) {
        prefix_[next - 256] = static_cast<std::uint16_t>(last);
        suffix_[next - 256] = first;
        ++next;
      }
      last = code;
      if (out.size() > kMaxExpanded) return true;
    }
    return true;
  }

 private:
  bool Bad() {
    bad = true;
    return false;
  }

  // Appends the string of code; returns its first byte.
  unsigned char Emit(int code, std::vector<unsigned char>& out) {
    std::size_t start = out.size();
    while (code >= 256) {
      out.push_back(suffix_[code - 256]);
      code = prefix_[code - 256];
    }
    out.push_back(static_cast<unsigned char>(code));
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
    return static_cast<unsigned char>(code);
  }

  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::uint16_t prefix_[4096 - 256] = {};
  unsigned char suffix_[4096 - 256] = {};
};

// The bytes after the header: the file's own, or expanded on demand (so
// that expansion stops at the image's end mark).
class Stream {
 public:
  Stream(const unsigned char* data, std::size_t size)
      : plain_(data + kHeader), size_(size - kHeader) {}
  explicit Stream(std::unique_ptr<Expander> e) : expander_(std::move(e)) {}

  // Whether n bytes at stream offset at are there; else *fail says why.
  bool Need(std::size_t at, std::size_t n, ReadResult* fail) {
    if (expander_ != nullptr) {
      while (!ended_ && (out_.size() < at || out_.size() - at < n)) {
        if (out_.size() > kMaxExpanded) {
          *fail = Fail(Code::kTooMany, kHeader + at,
                       static_cast<std::int64_t>(out_.size()),
                       static_cast<std::int64_t>(kMaxExpanded));
          return false;
        }
        ended_ = !expander_->More(out_);
      }
      if (expander_->bad) {
        *fail = Fail(Code::kField, kHeader + at, 0);
        return false;
      }
      plain_ = out_.data();
      size_ = out_.size();
    }
    if (at <= size_ && n <= size_ - at) return true;
    *fail = Fail(Code::kTruncated, kHeader + at, static_cast<std::int64_t>(n),
                 static_cast<std::int64_t>(at <= size_ ? size_ - at : 0));
    return false;
  }
  const unsigned char* At(std::size_t at) const { return plain_ + at; }
  // Whether the bytes are the file's own (a plain image), not expanded
  // into a buffer of the stream's.
  bool Plain() const { return expander_ == nullptr; }

 private:
  const unsigned char* plain_ = nullptr;
  std::size_t size_ = 0;
  std::unique_ptr<Expander> expander_;
  std::vector<unsigned char> out_;
  bool ended_ = false;
};

ReadResult FailAt(Code c, std::size_t at, std::int64_t value,
                  std::int64_t limit, int track) {
  ReadResult r = Fail(c, kHeader + at, value, limit);
  r.status.track = track;
  return r;
}

// Expands a data block of len bytes at p into out (its nominal size).
bool Expand(const unsigned char* p, std::size_t len,
            std::vector<unsigned char>& out) {
  std::size_t size = out.size();
  int method = p[0];
  ++p;
  --len;
  if (method == 0) {
    if (len != size) return false;
    std::memcpy(out.data(), p, size);
    return true;
  }
  if (method == 1) {
    if (len != 4 || std::size_t{GetU16(p)} * 2 != size) return false;
    for (std::size_t i = 0; i < size; i += 2) {
      out[i] = p[2];
      out[i + 1] = p[3];
    }
    return true;
  }
  if (method != 2) return false;
  std::size_t filled = 0;
  std::size_t i = 0;
  while (i < len) {
    if (len - i < 2) return false;
    int type = p[i];
    std::size_t n = p[i + 1];
    i += 2;
    // Sources agree on patterns of 2 and 4 bytes; longer ones, 2k bytes
    // or 2^k, none has been seen, and a guess could give wrong data.
    std::size_t pattern = type == 0 ? n : static_cast<std::size_t>(type) * 2;
    if (type > 2) return false;
    std::size_t times = type == 0 ? 1 : n;
    if (len - i < pattern) return false;
    if (pattern * times > size - filled) return false;
    for (std::size_t k = 0; k < times; ++k) {
      std::memcpy(out.data() + filled, p + i, pattern);
      filled += pattern;
    }
    i += pattern;
  }
  return filled == size;
}

int RateOf(int density) {
  switch (density & 7) {
    case 0:
      return 250;
    case 1:
      return 300;
    case 2:
    case 3:
      return 500;
    case 4:
    case 5:
      return 1000;
  }
  return 0;
}

ReadResult Parse(const unsigned char* head, Stream& in) {
  ReadResult fail;
  disk::Disk d;
  int rate = RateOf(head[5]);
  bool fmDisk = (head[5] & 0x80) != 0;
  std::size_t p = 0;
  if ((head[7] & 0x80) != 0) {
    if (!in.Need(p, 10, &fail)) return fail;
    std::size_t len = GetU16(in.At(p + 2));
    if (!in.Need(p, 10 + len, &fail)) return fail;
    const unsigned char* c = in.At(p);
    std::uint16_t crc = Crc(c + 2, 8 + len);
    if (crc != GetU16(c)) return FailAt(Code::kField, p, GetU16(c), crc, -1);
    // Lines ended by NUL; the blank lines and spaces Teledisk leaves at
    // the end are no part of the text.
    std::string text(reinterpret_cast<const char*>(c + 10), len);
    for (char& ch : text) {
      if (ch == '\0') ch = '\n';
    }
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
      text.pop_back();
    }
    d.comment = std::move(text);
    // Year since 1900, month from 0, day, hour, minute, second.
    d.commentDate.present = true;
    d.commentDate.year = 1900 + c[4];
    d.commentDate.month = c[5] + 1;
    d.commentDate.day = c[6];
    d.commentDate.hour = c[7];
    d.commentDate.minute = c[8];
    d.commentDate.second = c[9];
    p += 10 + len;
  }
  std::size_t total = 0;
  int rateSeen = 0;
  for (;;) {
    if (!in.Need(p, 1, &fail)) return fail;
    if (*in.At(p) == 0xFF) break;
    if (!in.Need(p, 4, &fail)) return fail;
    const unsigned char* th = in.At(p);
    std::size_t count = th[0];
    int cylinder = th[1];
    int head1 = th[2];
    std::uint16_t crc = Crc(th, 3);
    if ((crc & 0xFF) != th[3]) {
      return FailAt(Code::kField, p + 3, th[3], crc & 0xFF, -1);
    }
    if ((head1 & 0x7E) != 0) return FailAt(Code::kField, p + 2, head1, 0, -1);
    int t = cylinder * 2 + (head1 & 1);
    bool fm = fmDisk || (head1 & 0x80) != 0;
    disk::Track& track = d.At(t);
    if (track.present) return FailAt(Code::kOffset, p, t, 0, t);
    track.present = true;
    p += 4;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!in.Need(p, 6, &fail)) return fail;
      const unsigned char* sh = in.At(p);
      disk::Sector s;
      s.c = sh[0];
      s.h = sh[1];
      s.r = sh[2];
      s.n = sh[3];
      int flags = sh[4];
      int check = sh[5];
      std::uint16_t headerCrc = Crc(sh, 5);
      s.fm = fm;
      s.rateKbps = rate;
      s.deleted = (flags & 0x04) != 0;
      std::size_t at = p;
      p += 6;
      bool hasData = (flags & 0x30) == 0 && s.n <= 7;
      if (!hasData) {
        s.status = disk::kStatusNoData;
        if ((headerCrc & 0xFF) != check) {
          return FailAt(Code::kField, at + 5, check, headerCrc & 0xFF, t);
        }
      } else {
        if (!in.Need(p, 2, &fail)) return fail;
        std::size_t len = GetU16(in.At(p));
        if (len == 0) return FailAt(Code::kField, p, 0, 0, t);
        p += 2;
        std::size_t size = disk::NominalSize(s.n);
        bytes += size;
        if (bytes > kTrackBytes || total + bytes > kMaxExpanded) {
          return FailAt(Code::kTooMany, at, static_cast<std::int64_t>(bytes),
                        static_cast<std::int64_t>(kTrackBytes), t);
        }
        if (!in.Need(p, len, &fail)) return fail;
        const unsigned char* block = in.At(p);
        if (block[0] == 0 && len - 1 == size && in.Plain()) {
          s.data.Take(block + 1, size);  // stored raw: the file's bytes
        } else {
          std::vector<std::uint8_t> expanded(size, 0);
          if (!Expand(block, len, expanded)) {
            return FailAt(Code::kField, p, *block, 0, t);
          }
          s.data = std::move(expanded);
        }
        p += len;
        const disk::Bytes& got = s.data;  // read only: a view stays one
        std::uint16_t dataCrc = Crc(got.data(), got.size());
        if ((dataCrc & 0xFF) != check) {
          return FailAt(Code::kField, at + 5, check, dataCrc & 0xFF, t);
        }
        if ((flags & 0x02) != 0) {
          s.status = disk::kStatusDataCrc;
        } else if ((flags & 0x40) != 0) {
          s.status = disk::kStatusNoId;
        }
      }
      rateSeen = rate;
      track.sectors.push_back(std::move(s));
    }
    total += bytes;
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

}  // namespace

int RecogniseTd0(const unsigned char* data, std::size_t size) {
  if (!HasSignature(data, size)) return kNot;
  return Crc(data, 10) == GetU16(data + 10) ? kBySignature : kNot;
}

ReadResult ReadTd0(const unsigned char* data, std::size_t size) {
  if (size >= 2 && std::memcmp(data, "TD", 2) != 0 &&
      std::memcmp(data, "td", 2) != 0) {
    return Fail(Code::kSignature, 0, 0);
  }
  if (size < kHeader) {
    return Fail(Code::kTruncated, 0, static_cast<std::int64_t>(kHeader),
                static_cast<std::int64_t>(size));
  }
  std::uint16_t crc = Crc(data, 10);
  if (crc != GetU16(data + 10)) {
    return Fail(Code::kField, 10, GetU16(data + 10), crc);
  }
  // A later file of a multi-volume set continues a stream begun elsewhere.
  if (data[2] != 0) return Fail(Code::kField, 2, data[2]);
  if (data[0] == 'T') {
    Stream in(data, size);
    return Parse(data, in);
  }
  const unsigned char* packed = data + kHeader;
  std::size_t packedSize = size - kHeader;
  if (data[4] < 0x20) {
    Stream lzw(std::make_unique<Lzw>(packed, packedSize));
    ReadResult r = Parse(data, lzw);
    if (r.status.code == Code::kOk) return r;
    Stream lzh(std::make_unique<Lzhuf>(packed, packedSize));
    ReadResult again = Parse(data, lzh);
    return again.status.code == Code::kOk ? again : r;
  }
  Stream in(std::make_unique<Lzhuf>(packed, packedSize));
  return Parse(data, in);
}

}  // namespace formats
