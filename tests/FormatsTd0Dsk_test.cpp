// Teledisk (TD0) and CPC DSK / Extended DSK: files built here field by
// field (TD0 compressed by encoders of this file) read to the expected
// sectors; hostile files end in a code; what dsktrans writes reads to the
// sectors of the flat image it came from, and what is built here reads to
// the same sectors as MAME's floptool reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "image/Disk.h"
#include "tests/D88Builder.h"

namespace {

using Bytes = std::vector<unsigned char>;
using formats::Code;

// Looks the reader up by name and runs it on a private copy, so that a read past the last byte
// leaves the allocation, where a memory checker can see it. The name must be one that
// formats::Find knows, since the result is used right after a check that does not stop the test.
formats::ReadResult ReadAs(const char* name, const Bytes& b) {
  const formats::Format* f = formats::Find(name);
  EXPECT_NE(f, nullptr) << name;
  Bytes exact(b);  // a buffer of the file's own length
  return f->read(exact.data(), exact.size());
}

// The bytes follow from t and r, so a test calls this again with the same pair to get what it
// expects instead of keeping the sector. The pair is only a label: MarkedTracks passes r = 9 for a
// second sector whose ID says 1.
Bytes Data(int t, int r, std::size_t size) {
  return d88test::SectorData(t, r, static_cast<int>(size));
}

// Low byte first: 0x0201 goes out as 01 02. Bits above the sixteenth are dropped, so a caller must
// keep its lengths under 65,536.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<unsigned char>(v & 0xFF));
  b.push_back(static_cast<unsigned char>(v >> 8 & 0xFF));
}

// Takes the sectors in the order the tracks hold them, whatever their R. It equals a flat image
// only for a disk whose sectors lie in ascending order; SortedFlat below serves the interleaved
// ones.
Bytes FlatOf(const disk::Disk& d) {
  Bytes all;
  for (const disk::Track& t : d.tracks) {
    for (const disk::Sector& s : t.sectors) {
      all.insert(all.end(), s.data.begin(), s.data.end());
    }
  }
  return all;
}

// ----------------------------------------------------------------------
// TD0 built from its layout.

std::uint16_t TdCrc(const unsigned char* p, std::size_t n) {
  // Starts from zero, takes the high bit of each byte first and has no final inversion. A run of
  // zero bytes therefore gives 0, which the endless-stream case below relies on for its sector
  // check byte.
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (p[i] << 8));
    for (int b = 0; b < 8; ++b) {
      // The bit shifted out decides whether the polynomial is applied. The cast cuts the result
      // back to 16 bits, as the shift is done in int and would otherwise keep bit 16.
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097
                                                           : crc << 1);
    }
  }
  return crc;
}

// One sector as the tests describe it, turned into file bytes by TdBody. The tests fill it by
// position, so a new field belongs at the end, with a default, or the values in the lists below
// land in the wrong members.
struct TdSector {
  std::uint8_t c, h, r, n, flags;
  Bytes data;      // expanded; empty when flags say no data block
  // Method 1 stores the first two bytes of data and a count, so the data given with it must be one
  // pair repeated throughout, or the check byte will not fit what the block expands to.
  int method = 0;  // 0 raw, 1 pair, 2 records (built from the data)
  // Added to the check byte after it is computed: 0 leaves it right, 1 makes it wrong while the
  // rest of the file stays well formed.
  int crcDelta = 0;
  // Replaces the block that would be built from data, while the check byte still comes from data.
  // That lets a test store a block that disagrees with its sector.
  Bytes block = {};  // when given, the data block as stored (method first)
};

// The sector count in the file is taken from the size of sectors. As in TdSector, crcDelta spoils
// the check byte of the header and nothing else.
struct TdTrack {
  std::uint8_t cylinder, head;  // head bit 7: FM
  std::vector<TdSector> sectors;
  int crcDelta = 0;
};

// Records of method 2: runs of one repeated pair as type 1, runs of a
// repeated 4-byte pattern as type 2, the rest literal.
Bytes Records(const Bytes& d) {
  // Walks the data once, from any byte offset, and holds unmatched bytes back in lit until a run
  // or the end forces them out. 512 bytes of E5 give the record 1, 255, E5 E5 for 510 bytes, then
  // the literal record 0, 2, E5 E5.
  Bytes out;
  std::size_t i = 0;
  Bytes lit;
  // A literal record has a one-byte count, so longer stretches are split: 600 bytes become records
  // of 255, 255 and 90. With nothing held back it writes nothing, so it can be called before any
  // run.
  auto flush = [&] {
    for (std::size_t k = 0; k < lit.size(); k += 255) {
      std::size_t n = std::min<std::size_t>(255, lit.size() - k);
      out.push_back(0);
      out.push_back(static_cast<unsigned char>(n));
      out.insert(out.end(), lit.begin() + static_cast<std::ptrdiff_t>(k),
                 lit.begin() + static_cast<std::ptrdiff_t>(k + n));
    }
    lit.clear();
  };
  while (i < d.size()) {
    bool done = false;
    // Pairs are tried before 4-byte patterns, so bytes that repeat at both lengths become type 1.
    for (std::size_t len : {std::size_t{2}, std::size_t{4}}) {
      std::size_t times = 1;
      // The bound is tested before the compare, so that the later of the two stretches lies inside
      // the data. The count stops at 255, the most its byte can hold, and the rest of a longer run
      // starts a new record.
      while (i + (times + 1) * len <= d.size() && times < 255 &&
             std::memcmp(&d[i], &d[i + times * len], len) == 0) {
        ++times;
      }
      // Two repeats are left as literals; three is the shortest run worth a record here. The held
      // literals must go out first, or the run would land ahead of bytes that precede it.
      if (times >= 3 && i + len <= d.size()) {
        flush();
        // Length 2 gives type 1 and length 4 gives type 2. For these two, reading the type k as 2k
        // bytes or as 2^k bytes gives the same length; they part at k = 3.
        out.push_back(static_cast<unsigned char>(len / 2));
        out.push_back(static_cast<unsigned char>(times));
        out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(i),
                   d.begin() + static_cast<std::ptrdiff_t>(i + len));
        i += times * len;
        done = true;
        break;
      }
    }
    if (!done) lit.push_back(d[i++]);
  }
  flush();
  return out;
}

// The bytes after the 12-byte header.
Bytes TdBody(const std::vector<TdTrack>& tracks, const std::string* comment,
             bool end = true) {
  // Writes the optional comment block, then the tracks, then the end mark. The result can follow
  // the header as it is or be compressed first. The comment must be given exactly when TdHeader is
  // told there is one, as the header flag announces the block.
  Bytes b;
  if (comment != nullptr) {
    Bytes block;
    Put16(block, static_cast<std::uint32_t>(comment->size()));
    // The date as six bytes: years since 1900, month from 0, day, hour, minute, second.
    // ExpectMarked reads these back as 2007-12-24 23:59:58.
    for (int v : {107, 11, 24, 23, 59, 58}) {
      block.push_back(static_cast<unsigned char>(v));
    }
    block.insert(block.end(), comment->begin(), comment->end());
    // The CRC stands before the block but covers its length, date and text, so the block is put
    // together first.
    Put16(b, TdCrc(block.data(), block.size()));
    b.insert(b.end(), block.begin(), block.end());
  }
  for (const TdTrack& t : tracks) {
    // A track header is sector count, cylinder and head, followed by the low byte of the CRC over
    // those three.
    unsigned char h[3] = {static_cast<unsigned char>(t.sectors.size()),
                          t.cylinder, t.head};
    b.insert(b.end(), h, h + 3);
    b.push_back(static_cast<unsigned char>((TdCrc(h, 3) + t.crcDelta) & 0xFF));
    for (const TdSector& s : t.sectors) {
      unsigned char sh[5] = {s.c, s.h, s.r, s.n, s.flags};
      b.insert(b.end(), sh, sh + 5);
      // Flag bits 4 and 5 mean that no data block follows, and neither does one for a size code
      // above 7. Such a sector ends after its six header bytes.
      bool data = (s.flags & 0x30) == 0 && s.n <= 7;
      // With data, the check byte covers the expanded sector and not the stored block, so it also
      // proves the expansion. Without data it covers the five ID and flag bytes.
      std::uint16_t crc =
          data ? TdCrc(s.data.data(), s.data.size()) : TdCrc(sh, 5);
      b.push_back(static_cast<unsigned char>((crc + s.crcDelta) & 0xFF));
      if (!data) continue;
      Bytes block = s.block;
      if (block.empty()) block.push_back(static_cast<unsigned char>(s.method));
      if (!s.block.empty()) {
        // as given
      } else if (s.method == 0) {
        block.insert(block.end(), s.data.begin(), s.data.end());
      } else if (s.method == 1) {
        // The count is in pairs: 512 bytes give 256, stored as 00 01, and the block is five bytes
        // long with its method.
        Put16(block, static_cast<std::uint32_t>(s.data.size() / 2));
        block.push_back(s.data[0]);
        block.push_back(s.data[1]);
      } else {
        Bytes r = Records(s.data);
        block.insert(block.end(), r.begin(), r.end());
      }
      // The length counts the method byte too, so a raw 512-byte sector has 513, stored as 01 02.
      Put16(b, static_cast<std::uint32_t>(block.size()));
      b.insert(b.end(), block.begin(), block.end());
    }
  }
  // FF stands where the sector count of a next track would be. Leaving it out makes a file that
  // stops without saying that it is complete.
  if (end) b.push_back(0xFF);
  return b;
}

// Builds the 12 bytes that stay uncompressed in either kind of file. Lower case letters say that
// the body after them is compressed; the version then tells which compression to expect. Byte 2 is
// the volume number, 0 for the first.
Bytes TdHeader(bool advanced, std::uint8_t version, std::uint8_t density,
               bool comment, std::uint8_t sides = 2) {
  Bytes b = {static_cast<unsigned char>(advanced ? 't' : 'T'),
             static_cast<unsigned char>(advanced ? 'd' : 'D'),
             0,
             0x5A,
             version,
             density,
             3,
             static_cast<unsigned char>(comment ? 0x80 : 0),
             0,
             sides};
  // Covers the ten bytes before it. A test that changes one of them for another reason has to
  // compute this again, or the reader stops at the CRC.
  Put16(b, TdCrc(b.data(), 10));
  return b;
}

// Okumura and Yoshizaki's adaptive Huffman coding as an encoder (the tree
// as the decoder keeps it), with matches chosen by the caller or found by
// a plain search of the last place each 3 bytes were seen.
class LzhufEncoder {
 public:
  // Starts with a count of 1 for each symbol and joins neighbouring nodes upwards: 0 and 1 under
  // 314, 2 and 3 under 315, up to 624 and 625 under the root, 626. Encoder and decoder must start
  // from the same tree, since the stream carries none.
  LzhufEncoder() {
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
    // A guard one past the root, above any count the tree reaches. It ends the search in Update
    // for a node to swap with, and keeps the root in its place.
    freq_[kT] = 0xFFFF;
    // The root's parent is 0, which ends the climb in Update. Node 0 has no children, so no other
    // node names it as a parent.
    parent_[kRoot] = 0;
    // The window before the first byte is part of the format: a match may reach back into it. Only
    // the 60 places from the start position on are left out, and they hold zeros until written.
    for (int i = 0; i < 4096 - 60; ++i) window_[i] = ' ';
  }

  // The symbol is coded before the byte enters the window, the order in which a decoder can
  // follow.
  void Literal(unsigned char b) {
    Symbol(b);
    Put(b);
  }
  // length 3..60 bytes from distance back (0 = the byte just before).
  void Match(int length, int distance) {
    // Lengths share one alphabet with the byte values: 3 becomes symbol 256 and 60 becomes 313,
    // the last of the 314.
    Symbol(256 + length - 3);
    // The upper 6 bits by the fixed code of their group, then 6 bits.
    static const int kGroups[][2] = {{3, 1},  {4, 3},  {5, 8},
                                     {6, 12}, {7, 24}, {8, 16}};
    // Walks the 64 upper values in order, with index as the start of each code in a space of 256.
    // A code of g bits takes 2^(8-g) of it. For distance 100 the upper part is 1: after the 32
    // places of value 0, index is 32, sent as 0010, and then the lower six bits, 36.
    int upper = distance >> 6, index = 0, value = 0;
    for (const auto& g : kGroups) {
      for (int v = 0; v < g[1]; ++v, ++value) {
        if (value == upper) {
          Bits(static_cast<unsigned>(index >> (8 - g[0])), g[0]);
        }
        index += 1 << (8 - g[0]);
      }
    }
    Bits(static_cast<unsigned>(distance & 0x3F), 6);
    // Distance 0 is the byte written last, hence the extra 1. The mask wraps the position round
    // the 4,096-byte ring.
    unsigned from = (r_ - static_cast<unsigned>(distance) - 1) & 4095;
    // Copies byte by byte through Put, since source and target may overlap: with distance 0 and
    // length 60 the last byte is repeated 60 times, each copy read from the one before.
    for (int k = 0; k < length; ++k) {
      Put(window_[(from + static_cast<unsigned>(k)) & 4095]);
    }
  }
  // Greedy: at each step it takes the match at the last place the next three bytes were seen, if
  // there is one, and a literal otherwise. It looks at one candidate only, so the output is valid
  // but not the shortest.
  void Compress(const Bytes& in) {
    std::map<std::uint32_t, std::size_t> seen;  // 3 bytes -> last position
    std::size_t i = 0;
    auto key = [&](std::size_t at) {
      return std::uint32_t{in[at]} << 16 | std::uint32_t{in[at + 1]} << 8 |
             in[at + 2];
    };
    while (i < in.size()) {
      int best = 0, distance = 0;
      if (i + 3 <= in.size()) {
        auto it = seen.find(key(i));
        // The limit of 4,000 stays below the 4,096 bytes of the window, so the source has not been
        // overwritten, and the upper part of the distance stays within its six bits.
        if (it != seen.end() && i - it->second <= 4000) {
          std::size_t from = it->second;
          int len = 0;
          // The source may run on past i into the bytes being matched. That is allowed because
          // Match, like a decoder, reads what it has just written.
          while (len < 60 && i + static_cast<std::size_t>(len) < in.size() &&
                 in[from + static_cast<std::size_t>(len)] ==
                     in[i + static_cast<std::size_t>(len)]) {
            ++len;
          }
          if (len >= 3) {
            best = len;
            distance = static_cast<int>(i - from - 1);
          }
        }
      }
      std::size_t step = best >= 3 ? static_cast<std::size_t>(best) : 1;
      if (best >= 3) {
        Match(best, distance);
      } else {
        Literal(in[i]);
      }
      // Positions inside a match are entered as well, so that a later search finds the nearest
      // earlier place. The size test keeps key from reading past the end.
      for (std::size_t k = 0; k < step; ++k, ++i) {
        if (i + 3 <= in.size()) seen[key(i)] = i;
      }
    }
  }
  // Fills the last byte with zero bits on the right. Call it once, after the last symbol: codes
  // have no byte borders, and bits still waiting would be lost without it.
  Bytes Finish() {
    if (count_ > 0)
      out_.push_back(static_cast<unsigned char>(acc_ << (8 - count_)));
    count_ = 0;
    return out_;
  }

 private:
  // 256 byte values and 58 match lengths. A binary tree with that many leaves has 627 nodes, and
  // the root is the last of them.
  static constexpr int kSymbols = 314;
  static constexpr int kT = kSymbols * 2 - 1;
  static constexpr int kRoot = kT - 1;

  void Put(unsigned char b) {
    window_[r_] = b;
    r_ = (r_ + 1) & 4095;
  }
  // Sends the high bit first, and a byte leaves as soon as eight bits are there. Fewer than eight
  // wait for the next call or for Finish.
  void Bits(unsigned v, int n) {
    for (int k = n - 1; k >= 0; --k) {
      acc_ = acc_ << 1 | (v >> k & 1);
      if (++count_ == 8) {
        out_.push_back(static_cast<unsigned char>(acc_ & 0xFF));
        count_ = 0;
        acc_ = 0;
      }
    }
  }
  // Sends the path from the root to the symbol's leaf. Siblings sit side by side at an even and an
  // odd index, so the low bit of the index tells which branch was taken. The tree changes only
  // after sending, as the decoder knows the symbol no sooner.
  void Symbol(int c) {
    std::vector<int> path;
    for (int k = parent_[c + kT]; k != kRoot; k = parent_[k]) {
      path.push_back(k & 1);
    }
    // Collected from the leaf up, sent from the root down.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      Bits(static_cast<unsigned>(*it), 1);
    }
    Update(c);
  }
  // Halves the counts and builds the tree anew. Each step must match what the decoder does at the
  // same symbol, down to the rounding and the order of equal counts, or the rest of the stream
  // reads as other symbols.
  void Rebuild() {
    int j = 0;
    // Gathers the leaves at the front in their present order. j never passes i, so no entry is
    // overwritten before it is read. Rounding up keeps a count of 1 at 1 and never gives 0.
    for (int i = 0; i < kT; ++i) {
      if (son_[i] >= kT) {
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    }
    // Joins the nodes two by two and puts each new one where its count keeps the array sorted,
    // after those with an equal count. The search needs no lower bound: the sum is larger than the
    // count of either child, so it stops there at the latest.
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
    // Nodes have moved, so the links upwards are made again from son_. An inner node names its
    // left child, and the right one is next to it; a leaf has a single entry.
    for (int i = 0; i < kT; ++i) {
      int k = son_[i];
      parent_[k] = i;
      if (k < kT) parent_[k + 1] = i;
    }
  }
  // Adds one to the count of the symbol's leaf and of each node above it, swapping nodes where
  // needed so that counts never fall as the index rises.
  void Update(int c) {
    // The root's count is the sum of the symbols' counts. It starts at 314 and grows by one a
    // symbol, so the first rebuild comes after 32,454 of them, ahead of the next increment.
    if (freq_[kRoot] == 0x8000) Rebuild();
    c = parent_[c + kT];
    do {
      // When the new count passes its neighbour's, the node changes places with the last one that
      // still has the old count. That one swap restores the order.
      unsigned k = ++freq_[c];
      int l = c + 1;
      if (k > freq_[l]) {
        while (k > freq_[l + 1]) ++l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        // The two subtrees change places and their children are pointed at the new parents. An
        // inner child is one of two siblings, so both get the link; a leaf value, kT or more, has
        // only its own.
        int i = son_[c];
        parent_[i] = l;
        if (i < kT) parent_[i + 1] = l;
        int j = son_[l];
        son_[l] = i;
        parent_[j] = c;
        if (j < kT) parent_[j + 1] = c;
        son_[c] = j;
        // The climb goes on from the new place, whose parent is the one that now has this subtree
        // below it.
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }

  // One entry more than there are nodes, for the guard set in the constructor.
  unsigned freq_[kT + 1] = {};
  // Indexed by node, and above that by kT plus symbol, which gives the node that is the symbol's
  // leaf.
  int parent_[kT + kSymbols] = {};
  // Below kT: the left child, with the right one next to it. From kT on: a leaf, holding symbol
  // value minus kT.
  int son_[kT] = {};
  unsigned char window_[4096] = {};
  // The first byte is written here, 60 places before the end of the ring. Distances count back
  // from it, so a decoder must start at the same place.
  unsigned r_ = 4096 - 60;
  Bytes out_;
  unsigned acc_ = 0;
  int count_ = 0;
};

// Teledisk 1.x's LZW: blocks of at most 4,096 12-bit codes, each block with
// a table of its own.
Bytes LzwCompress(const Bytes& in, std::size_t codesPerBlock = 4096) {
  // Each pass of the outer loop writes one block: two bytes of length, then the codes. A small
  // codesPerBlock gives many blocks from little data, which tests that the reader forgets its
  // table between them.
  Bytes out;
  std::size_t i = 0;
  while (i < in.size()) {
    // Maps a known string and the byte after it to the code of the longer string. Codes 0 to 255
    // are the single bytes, so new ones start at 256.
    std::map<std::pair<int, unsigned char>, int> table;
    int next = 256;
    std::vector<int> codes;
    int w = in[i++];
    // Leaves room for the string still held in w, which is sent after the loop, so that a block
    // has at most codesPerBlock codes.
    while (i < in.size() && codes.size() + 1 < codesPerBlock) {
      auto it = table.find({w, in[i]});
      if (it != table.end()) {
        w = it->second;
        ++i;
        continue;
      }
      codes.push_back(w);
      // Codes have 12 bits, so the table stops growing at 4,096 entries, and later strings use
      // what is there.
      if (next < 4096) table[{w, in[i]}] = next++;
      w = in[i++];
    }
    codes.push_back(w);
    // The length is in units of 4 bits, three to a code. A full block of 4,096 codes gives 12,288,
    // which fits the 16 bits.
    Put16(out, static_cast<std::uint32_t>(codes.size() * 3));
    // Two codes share three bytes, the first in the low 12 bits: 0x041 and 0x300 go out as 41 00
    // 30. A last code without a partner takes two bytes, its upper four bits filled with zeros.
    for (std::size_t k = 0; k < codes.size(); k += 2) {
      unsigned a = static_cast<unsigned>(codes[k]);
      unsigned b =
          k + 1 < codes.size() ? static_cast<unsigned>(codes[k + 1]) : 0;
      unsigned v = a | b << 12;
      out.push_back(static_cast<unsigned char>(v & 0xFF));
      out.push_back(static_cast<unsigned char>(v >> 8 & 0xFF));
      if (k + 1 < codes.size())
        out.push_back(static_cast<unsigned char>(v >> 16));
    }
  }
  return out;
}

Bytes Lzh(const Bytes& body) {
  LzhufEncoder e;
  e.Compress(body);
  return e.Finish();
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Tracks in which every field and every data method shows.
std::vector<TdTrack> MarkedTracks() {
  // The single source for both sides: TdBody makes the file from it, and ExpectMarked calls it
  // again for the expected IDs and data. The order of the sectors matters, because ExpectMarked
  // checks statuses by position.
  std::vector<TdTrack> tracks;
  TdTrack t0{0, 0, {}};
  Bytes pairs(512);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    pairs[i] = 0xE5;
    pairs[i + 1] = 0x4F;
  }
  // Bytes 100 to 299 alternate 22 and 11, and 300 to 399 repeat ABCD. The first stretch gives
  // records of pairs, the second has no equal pairs side by side and gives records of four bytes,
  // with literals around them.
  Bytes runs = Data(0, 3, 512);
  for (std::size_t i = 100; i < 300; ++i) runs[i] = i % 2 ? 0x11 : 0x22;
  for (std::size_t i = 300; i < 400; ++i)
    runs[i] = static_cast<unsigned char>('A' + i % 4);
  t0.sectors.push_back({0, 0, 1, 2, 0x00, Data(0, 1, 512), 0});
  t0.sectors.push_back({0, 0, 2, 2, 0x00, pairs, 1});
  t0.sectors.push_back({0, 0, 3, 2, 0x00, runs, 2});
  t0.sectors.push_back({0, 0, 4, 2, 0x02, Data(0, 4, 512), 0});  // CRC error
  t0.sectors.push_back({0, 0, 5, 2, 0x04, Data(0, 5, 512), 2});  // deleted
  t0.sectors.push_back({0, 0, 6, 2, 0x20, {}, 0});  // ID without data
  t0.sectors.push_back({0, 0, 7, 2, 0x10, {}, 0});  // skipped by DOS
  t0.sectors.push_back({0, 0, 8, 2, 0x40, Data(0, 8, 512), 0});  // no ID
  t0.sectors.push_back({0, 0, 1, 2, 0x01, Data(0, 9, 512), 0});  // duplicate
  // An ID that has nothing to do with the track it lies on, and another size. The reader must hand
  // on the ID as recorded and not put the track's own numbers in its place.
  t0.sectors.push_back({9, 7, 0xF5, 1, 0x00, Data(0, 10, 256), 0});
  tracks.push_back(t0);
  // Bit 7 marks the encoding and is not part of the head number, so this is track 3, cylinder 1
  // times 2 plus head 1. Data below uses the 3 for that reason.
  TdTrack fm{1, 0x81, {}};  // cylinder 1 head 1, FM
  for (int r = 1; r <= 3; ++r) {
    fm.sectors.push_back({1, 1, static_cast<std::uint8_t>(r), 0, 0,
                          Data(3, r, 128), r == 2 ? 2 : 0});
  }
  tracks.push_back(fm);
  // A header with a count of 0. The track must come back present and empty, unlike the ones left
  // out, which come back absent.
  tracks.push_back({2, 0, {}});  // a track without sectors
  return tracks;
}

// The length is given because the text has zero bytes inside, at which a plain C string would end.
// Zeros end the lines; the last line is blank and must be gone after reading.
const std::string kComment = std::string("First line\0Second line\0  \0", 26);

// Shared by the plain and the compressed files, whose bodies are the same. A failed ASSERT leaves
// only this function, so a loop that calls it goes on to its next case.
void ExpectMarked(const formats::ReadResult& r) {
  ASSERT_EQ(r.status.code, Code::kOk);
  ASSERT_EQ(r.disks.size(), 1u);
  const disk::Disk& d = r.disks[0];
  EXPECT_EQ(d.comment, "First line\nSecond line");
  // The block's date: 107 years after 1900, month 11 of 0-11.
  EXPECT_TRUE(d.commentDate.present);
  EXPECT_EQ(disk::StampText(d.commentDate), "2007-12-24 23:59:58");
  EXPECT_EQ(d.heads, 2);
  // Cylinders 0 to 2 with two heads each. Head 1 of the last cylinder has no header in the file
  // but still gets its place.
  ASSERT_EQ(d.tracks.size(), 6u);
  EXPECT_TRUE(d.tracks[0].present);
  EXPECT_FALSE(d.tracks[1].present);
  EXPECT_FALSE(d.tracks[2].present);
  EXPECT_TRUE(d.tracks[3].present);
  EXPECT_TRUE(d.tracks[4].present);
  EXPECT_TRUE(d.tracks[4].sectors.empty());
  std::vector<TdTrack> want = MarkedTracks();
  const std::vector<disk::Sector>& s = d.tracks[0].sectors;
  ASSERT_EQ(s.size(), want[0].sectors.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const TdSector& w = want[0].sectors[i];
    EXPECT_EQ(s[i].c, w.c) << i;
    EXPECT_EQ(s[i].h, w.h) << i;
    EXPECT_EQ(s[i].r, w.r) << i;
    EXPECT_EQ(s[i].n, w.n) << i;
    // Holds for the sectors without data too, where both sides are empty. The sector with a CRC
    // error must keep its bytes: the error is told by the status and not by missing data.
    EXPECT_EQ(s[i].data, w.data) << i;
    EXPECT_FALSE(s[i].fm);
    EXPECT_EQ(s[i].rateKbps, 250);
  }
  EXPECT_EQ(s[0].status, disk::kStatusOk);
  EXPECT_FALSE(s[0].deleted);
  EXPECT_EQ(s[3].status, disk::kStatusDataCrc);
  EXPECT_TRUE(s[4].deleted);
  EXPECT_EQ(s[4].status, disk::kStatusOk);
  EXPECT_EQ(s[5].status, disk::kStatusNoData);
  EXPECT_EQ(s[6].status, disk::kStatusNoData);
  EXPECT_EQ(s[7].status, disk::kStatusNoId);
  // The flag for a duplicate ID is no error. Both sectors with R = 1 stay, in their places.
  EXPECT_EQ(s[8].status, disk::kStatusOk);
  const std::vector<disk::Sector>& f = d.tracks[3].sectors;
  ASSERT_EQ(f.size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    const disk::Sector& x = f[static_cast<std::size_t>(k - 1)];
    EXPECT_TRUE(x.fm);
    EXPECT_EQ(x.r, k);
    EXPECT_EQ(x.data, Data(3, k, 128));
  }
}

TEST(Td0, ReadsEveryFieldAndDataMethod) {
  Bytes file = Join(TdHeader(false, 0x15, 0x00, true),
                    TdBody(MarkedTracks(), &kComment));
  // Recognise must come to the very entry that Find returns for the name; the pointers are
  // compared, not the contents.
  EXPECT_EQ(formats::Recognise(file.data(), file.size()), formats::Find("td0"));
  ExpectMarked(ReadAs("td0", file));
}

TEST(Td0, ReadsBothAdvancedCompressions) {
  Bytes body = TdBody(MarkedTracks(), &kComment);
  // LZHUF, the 2.x compression, and LZW, the 1.x one; a 1.x version byte
  // with LZHUF data too, as some sources read such files.
  struct {
    std::uint8_t version;
    Bytes packed;
  } cases[] = {
      {0x21, Lzh(body)},
      {0x15, Lzh(body)},
      {0x10, LzwCompress(body)},
      {0x10, LzwCompress(body, 100)},        // many blocks, each its own table
      {0x21, Join(Lzh(body), Bytes(5, 0))},  // bytes after the stream's end
  };
  for (const auto& c : cases) {
    Bytes file = Join(TdHeader(true, c.version, 0x00, true), c.packed);
    EXPECT_EQ(formats::Recognise(file.data(), file.size()),
              formats::Find("td0"));
    SCOPED_TRACE(c.version);
    ExpectMarked(ReadAs("td0", file));
  }
  // LZW data under a 2.x version byte is no LZHUF stream.
  Bytes wrong = Join(TdHeader(true, 0x21, 0x00, true), LzwCompress(body));
  EXPECT_NE(ReadAs("td0", wrong).status.code, Code::kOk);
}

Bytes PlainTd(const std::vector<TdTrack>& tracks, bool end = true) {
  return Join(TdHeader(false, 0x15, 0x00, false), TdBody(tracks, nullptr, end));
}

// The smallest useful file, and the one most cases below change by offset. Behind the 12-byte
// header come 4 bytes of track header and 6 of sector header, then at 22 the block length, at 24
// the method and from 25 the data.
std::vector<TdTrack> OneTrack(int method = 0) {
  return {{0, 0, {{0, 0, 1, 2, 0, Data(0, 1, 512), method}}}};
}

TEST(Td0, LzhufWindowStartsAsSpaces) {
  // A comment whose first 20 bytes are a match in the window before any
  // byte was written: Teledisk's encoder sets those bytes to spaces.
  std::string text = std::string(20, ' ') + "x";
  Bytes block;
  Put16(block, static_cast<std::uint32_t>(text.size()));
  for (int v : {107, 0, 1, 0, 0, 0})
    block.push_back(static_cast<unsigned char>(v));
  block.insert(block.end(), text.begin(), text.end());
  Bytes body;
  Put16(body, TdCrc(block.data(), block.size()));
  body.insert(body.end(), block.begin(), block.end());
  Bytes rest = TdBody(OneTrack(), nullptr);
  LzhufEncoder e;
  // Ten literals cover the CRC, the length and the date, so the text starts with the match. By
  // then the write position is 4,046, and distance 100 starts at 3,945: all 20 bytes lie among the
  // spaces set up at the start.
  for (std::size_t i = 0; i < 10; ++i) e.Literal(body[i]);
  e.Match(20, 100);
  e.Literal('x');
  for (unsigned char b : rest) e.Literal(b);
  Bytes file = Join(TdHeader(true, 0x21, 0, true), e.Finish());
  formats::ReadResult r = ReadAs("td0", file);
  ASSERT_EQ(r.status.code, Code::kOk);
  EXPECT_EQ(r.disks[0].comment, text);
  EXPECT_EQ(r.disks[0].tracks[0].sectors[0].data, Data(0, 1, 512));
}

TEST(Td0, LzhufRebuildsItsTreeOnALongStream) {
  // A disk long enough for the root's count to pass 0x8000 several times.
  std::vector<TdTrack> tracks;
  for (int t = 0; t < 80; ++t) {
    TdTrack tr{
        static_cast<std::uint8_t>(t / 2), static_cast<std::uint8_t>(t % 2), {}};
    for (int r = 1; r <= 9; ++r) {
      tr.sectors.push_back(
          {static_cast<std::uint8_t>(t / 2), static_cast<std::uint8_t>(t % 2),
           static_cast<std::uint8_t>(r), 2, 0, Data(t, r, 512), 0});
    }
    tracks.push_back(tr);
  }
  Bytes body = TdBody(tracks, nullptr);
  Bytes file = Join(TdHeader(true, 0x21, 0x00, false), Lzh(body));
  formats::ReadResult r = ReadAs("td0", file);
  ASSERT_EQ(r.status.code, Code::kOk);
  ASSERT_EQ(disk::SectorCount(r.disks[0]), 720u);
  for (int t = 0; t < 80; ++t) {
    for (int k = 0; k < 9; ++k) {
      // Stops at the first sector that differs. Once the decoder's tree has left the encoder's,
      // what follows is wrong as well and would only fill the log.
      ASSERT_EQ(r.disks[0]
                    .tracks[static_cast<std::size_t>(t)]
                    .sectors[static_cast<std::size_t>(k)]
                    .data,
                Data(t, k + 1, 512))
          << t << " " << k;
    }
  }
}

TEST(Td0, DensityByteGivesRateAndEncoding) {
  // The low bits of the density byte give the rate, its bit 7 gives FM for the whole disk. The
  // last row has an MFM density with bit 7 set in the track's head, which is enough to make that
  // track FM.
  struct {
    std::uint8_t density, head;
    int rate;
    bool fm;
  } cases[] = {
      {0x00, 0, 250, false}, {0x01, 0, 300, false},   {0x02, 0, 500, false},
      {0x03, 0, 500, false}, {0x04, 0, 1000, false},  {0x80, 0, 250, true},
      {0x82, 0, 500, true},  {0x02, 0x80, 500, true},
  };
  for (const auto& c : cases) {
    std::vector<TdTrack> tracks = {
        {0, c.head, {{0, 0, 1, 1, 0, Data(0, 1, 256), 0}}}};
    Bytes file =
        Join(TdHeader(false, 0x15, c.density, false), TdBody(tracks, nullptr));
    formats::ReadResult r = ReadAs("td0", file);
    ASSERT_EQ(r.status.code, Code::kOk) << int{c.density};
    const disk::Sector& s = r.disks[0].tracks[0].sectors[0];
    EXPECT_EQ(s.rateKbps, c.rate) << int{c.density};
    EXPECT_EQ(s.fm, c.fm) << int{c.density};
    // The header says two sides, but tracks are there for head 0 only, and the tracks decide. In
    // the last row it also shows that bit 7 did not get into the head number.
    EXPECT_EQ(r.disks[0].heads, 1);
    EXPECT_EQ(r.disks[0].d88.media, c.rate >= 500 ? 0x20 : 0x00);
    EXPECT_FALSE(r.disks[0].commentDate.present);  // no comment block
  }
}

// A damaged file, the code it must end in and a name for the message. The file is made by a
// function, so it is built when the test runs and not while the table is set up.
struct Hostile {
  const char* what;
  std::function<Bytes()> build;
  Code code;
};

// Most cases start from a good file and spoil one thing, so that the code can come from that place
// alone. Where the spoiled byte is under a CRC that the reader checks first, the CRC is made right
// again.
const Hostile kTd0Hostile[] = {
    {"no signature", [] { return Bytes(12, 'x'); }, Code::kSignature},
    {"header cut",
     [] {
       return Bytes{'T', 'D', 0};
     },
     Code::kTruncated},
    {"header CRC",
     [] {
       Bytes b = PlainTd(OneTrack());
       // Byte 10 is the low byte of the header's CRC, so the ten bytes before it stay good.
       b[10] ^= 1;
       return b;
     },
     Code::kField},
    {"a later volume",
     [] {
       Bytes b = PlainTd(OneTrack());
       // The volume number is covered by the header CRC. With the old CRC left in place the test
       // would end at that check and never reach the volume.
       b[2] = 1;
       Bytes h(b.begin(), b.begin() + 10);
       std::uint16_t crc = TdCrc(h.data(), 10);
       b[10] = static_cast<unsigned char>(crc & 0xFF);
       b[11] = static_cast<unsigned char>(crc >> 8);
       return b;
     },
     Code::kField},
    {"comment CRC",
     [] {
       Bytes b =
           Join(TdHeader(false, 0x15, 0, true), TdBody(OneTrack(), &kComment));
       // Byte 12 is the first one after the header, the low byte of the comment block's CRC.
       b[12] ^= 1;
       return b;
     },
     Code::kField},
    {"comment longer than the file",
     [] {
       Bytes b = TdHeader(false, 0x15, 0, true);
       // A CRC of 0, a length of 65,535, six bytes of date and one byte of text. The expected code
       // shows that the length is held against the file before the CRC is looked at.
       Bytes c = {0, 0, 0xFF, 0xFF, 1, 1, 1, 1, 1, 1, 'x'};
       return Join(b, c);
     },
     Code::kTruncated},
    {"track CRC",
     [] {
       std::vector<TdTrack> t = OneTrack();
       t[0].crcDelta = 1;
       return PlainTd(t);
     },
     Code::kField},
    {"sector data CRC",
     [] {
       std::vector<TdTrack> t = OneTrack();
       t[0].sectors[0].crcDelta = 1;
       return PlainTd(t);
     },
     Code::kField},
    {"sector header CRC without data",
     [] {
       // The last 1 is crcDelta. With flag 0x20 there is no data, so the check byte spoiled here
       // is the one over the sector's own header.
       std::vector<TdTrack> t = {{0, 0, {{0, 0, 1, 2, 0x20, {}, 0, 1}}}};
       return PlainTd(t);
     },
     Code::kField},
    {"no end mark", [] { return PlainTd(OneTrack(), false); },
     Code::kTruncated},
    {"a track twice",
     [] {
       std::vector<TdTrack> t = OneTrack();
       t.push_back(t[0]);
       return PlainTd(t);
     },
     Code::kOffset},
    {"head 2",
     [] {
       std::vector<TdTrack> t = OneTrack();
       // Set before the file is built, so the track's check byte fits and the head number itself
       // must be refused.
       t[0].head = 2;
       return PlainTd(t);
     },
     Code::kField},
    {"sector count past the file",
     [] {
       Bytes b = TdHeader(false, 0x15, 0, false);
       // The header claims 200 sectors with a right check byte, and the file ends there.
       unsigned char h[3] = {200, 0, 0};
       b.insert(b.end(), h, h + 3);
       b.push_back(static_cast<unsigned char>(TdCrc(h, 3) & 0xFF));
       return b;
     },
     Code::kTruncated},
    {"unknown method",
     [] {
       Bytes b = PlainTd(OneTrack());
       b[12 + 4 + 6 + 2] = 3;
       return b;
     },
     Code::kField},
    {"raw block of the wrong length",
     [] {
       Bytes b = PlainTd(OneTrack());
       b[12 + 4 + 6] = 0x00;  // 0x0200 bytes where 0x0201 are
       b.insert(b.end() - 1, 0);
       return b;
     },
     Code::kField},
    {"empty block",
     [] {
       Bytes b = PlainTd(OneTrack());
       // A length of 0 leaves no room even for the method byte, which the length counts.
       b[12 + 4 + 6] = 0;
       b[12 + 4 + 7] = 0;
       return b;
     },
     Code::kField},
    {"pair count short of the sector",
     [] {
       std::vector<TdTrack> t = OneTrack();
       t[0].sectors[0].data.assign(512, 0xE5);
       t[0].sectors[0].method = 1;
       Bytes b = PlainTd(t);
       b[12 + 4 + 6 + 3] = 0xFF;  // 511 pairs
       return b;
     },
     Code::kField},
    {"records past the sector",
     [] {
       std::vector<TdTrack> t = OneTrack();
       t[0].sectors[0].data.assign(512, 0xE5);
       t[0].sectors[0].method = 2;
       Bytes b = PlainTd(t);
       // Records: 1, 255, E5 E5 (510 bytes), 0, 2, E5 E5; the last made
       // 1, 2, E5 E5: two pairs where one fits.
       b[12 + 4 + 6 + 7] = 1;
       return b;
     },
     Code::kField},
    {"records short of the sector",
     [] {
       std::vector<TdTrack> t = OneTrack();
       t[0].sectors[0].data.assign(512, 0xE5);
       t[0].sectors[0].method = 2;
       Bytes b = PlainTd(t);
       // The first record now has 254 pairs, 508 bytes. With the two literal bytes after it that
       // makes 510 of 512.
       b[12 + 4 + 6 + 4] = 0xFE;
       return b;
     },
     Code::kField},
    {"a record of 6-byte patterns",
     [] {
       std::vector<TdTrack> t = OneTrack();
       t[0].sectors[0].data.assign(512, 0xE5);
       t[0].sectors[0].method = 2;
       Bytes b = PlainTd(t);
       b[12 + 4 + 6 + 3] = 3;
       return b;
     },
     Code::kField},
    {"records short of the sector, the CRC theirs",
     [] {
       // The CRC fits the sector the records would give if its last two
       // bytes were taken as zeros.
       Bytes data(512, 0xE5);
       data[510] = data[511] = 0;
       return PlainTd(
           {{0, 0, {{0, 0, 1, 2, 0, data, 2, 0, {2, 1, 255, 0xE5, 0xE5}}}}});
     },
     Code::kField},
    {"a record of 6-byte patterns that fits",
     [] {
       // Read as 2k bytes (MAME's older reader, GreaseWeazle) it fills the
       // sector and its CRC holds; read as 2^k (SAMdisk, floptool) it does
       // not: no reading can be trusted.
       Bytes data;
       // The stored block: method 2, then type 3 with count 80 and six bytes, then 32 literals.
       // Read as six bytes that is 480 + 32 = 512. Read as eight, the pattern takes in the 0 and
       // the 32 and gives 640, too much for the sector.
       Bytes block = {2, 3, 80, 1, 2, 3, 4, 5, 6, 0, 32};
       for (int k = 0; k < 80; ++k) {
         for (int b = 1; b <= 6; ++b)
           data.push_back(static_cast<unsigned char>(b));
       }
       for (int k = 0; k < 32; ++k) {
         data.push_back(static_cast<unsigned char>(k));
         block.push_back(static_cast<unsigned char>(k));
       }
       return PlainTd({{0, 0, {{0, 0, 1, 2, 0, data, 2, 0, block}}}});
     },
     Code::kField},
    {"a track of 64 sectors of 16 KB in pairs",
     [] {
       std::vector<TdTrack> t = {{0, 0, {}}};
       for (int r = 0; r < 64; ++r) {
         // Each sector takes 13 bytes in the file and 16,384 when expanded, so fewer than 900
         // bytes ask for a track of 1 MB. The limit must be on what comes out, since the size of
         // the file says nothing.
         t[0].sectors.push_back(
             {0, 0, static_cast<std::uint8_t>(r), 7, 0, Bytes(16384, 0xE5), 1});
       }
       return PlainTd(t);
     },
     Code::kTooMany},
    {"a stream that expands past any floppy",
     [] {
       // Tracks of eight 8 KB sectors of zeros, each sector a few runs of
       // the byte before: the file stays small, its image has no end.
       LzhufEncoder e;
       for (int t = 0; t < 300; ++t) {
         unsigned char th[3] = {8, static_cast<unsigned char>(t / 2),
                                static_cast<unsigned char>(t % 2)};
         for (unsigned char b : th) e.Literal(b);
         e.Literal(static_cast<unsigned char>(TdCrc(th, 3) & 0xFF));
         for (int r = 1; r <= 8; ++r) {
           // Cylinder, head, R, size code 6 for 8,192 bytes, no flags, and a check byte of 0, the
           // CRC of zeros. Then the length 0x2001, low byte first, and method 0. The matches below
           // repeat that last 0: 136 times 60 and once 32 make 8,192.
           unsigned char sh[] = {th[1], th[2], static_cast<unsigned char>(r),
                                 6,     0,     0,
                                 0x01,  0x20,  0};
           for (unsigned char b : sh) e.Literal(b);
           for (int k = 0; k < 136; ++k) e.Match(60, 0);
           e.Match(32, 0);
         }
       }
       return Join(TdHeader(true, 0x21, 0, false), e.Finish());
     },
     Code::kTooMany},
    {"LZW block of a count that is no whole code",
     [] {
       Bytes p;
       Put16(p, 4);  // 4 units of 4 bits: one code and a half
       p.push_back(0x41);
       p.push_back(0x00);
       return Join(TdHeader(true, 0x10, 0, false), p);
     },
     Code::kField},
    {"LZW code past the table",
     [] {
       Bytes p;
       Put16(p, 6);
       p.push_back(0x41);  // 'A', then code 0x300: no string has it yet
       p.push_back(0x00);
       p.push_back(0x30);
       return Join(TdHeader(true, 0x10, 0, false), p);
     },
     Code::kField},
};

// Beyond the code, a file that fails must leave no disk behind, so that a caller cannot take a
// part for the whole.
TEST(Td0, HostileFilesEndInTheirCode) {
  for (const Hostile& c : kTd0Hostile) {
    formats::ReadResult r = ReadAs("td0", c.build());
    EXPECT_EQ(r.status.code, c.code) << c.what;
    EXPECT_TRUE(r.disks.empty()) << c.what;
  }
}

TEST(Td0, EveryCutEndsInACode) {
  Bytes body = TdBody(MarkedTracks(), &kComment);
  std::vector<Bytes> files = {
      Join(TdHeader(false, 0x15, 0, true), body),
      Join(TdHeader(true, 0x21, 0, true), Lzh(body)),
      Join(TdHeader(true, 0x10, 0, true), LzwCompress(body)),
  };
  for (const Bytes& file : files) {
    // The whole file must read first; otherwise the failures of its cuts would prove nothing.
    ASSERT_EQ(ReadAs("td0", file).status.code, Code::kOk);
    // Takes each length from 0 to one short of the whole, so the file that lacks only its last
    // byte is among them.
    for (std::size_t len = 0; len < file.size(); ++len) {
      Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(len));
      formats::ReadResult r = ReadAs("td0", cut);
      EXPECT_NE(r.status.code, Code::kOk) << "cut at " << len;
      // The answer does not matter here, since a cut may still carry a good header. The call must
      // only return without reading past the buffer.
      formats::Recognise(cut.data(), cut.size());
    }
  }
}

// ----------------------------------------------------------------------
// CPC DSK and Extended DSK built from their layouts.

struct DskSector {
  // ID and status bytes go into the track block as given; the builder does not check that they
  // agree with the data.
  std::uint8_t c, h, r, n, st1, st2;
  Bytes data;  // as stored (EDSK: its length is the actual data length)
};

// Cylinder and head are worked out from index when the block is written, so the same index means
// another place on a disk with another number of sides.
struct DskTrack {
  int index;  // C x sides + H
  std::uint8_t rate = 0, mode = 0, n = 2;
  std::vector<DskSector> sectors;
};

// The 256-byte block both kinds of file start with. The two signatures have the same length, 34
// bytes, and the creator follows at 0x22. It may have at most 14 bytes, or the cylinder count at
// 0x30 overwrites its end.
Bytes DskInfo(bool extended, int cylinders, int sides, const char* creator) {
  Bytes b(256, 0);
  const char* sig = extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n"
                             : "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
  std::memcpy(b.data(), sig, 34);
  std::memcpy(b.data() + 0x22, creator, std::strlen(creator));
  b[0x30] = static_cast<unsigned char>(cylinders);
  b[0x31] = static_cast<unsigned char>(sides);
  return b;
}

// Builds one 256-byte header with the sector data after it. Entries take 8 bytes each from 0x18,
// so there is room for 29 sectors; a test that wants 30 has to change the count afterwards.
Bytes TrackBlock(const DskTrack& t, int sides, bool extended) {
  Bytes b(256, 0);
  std::memcpy(b.data(), "Track-Info\r\n", 12);
  b[0x10] = static_cast<unsigned char>(t.index / sides);
  b[0x11] = static_cast<unsigned char>(t.index % sides);
  b[0x12] = t.rate;
  b[0x13] = t.mode;
  b[0x14] = t.n;
  b[0x15] = static_cast<unsigned char>(t.sectors.size());
  b[0x16] = 0x4E;
  b[0x17] = 0xE5;
  std::size_t at = 0x18;
  for (const DskSector& s : t.sectors) {
    b[at] = s.c;
    b[at + 1] = s.h;
    b[at + 2] = s.r;
    b[at + 3] = s.n;
    b[at + 4] = s.st1;
    b[at + 5] = s.st2;
    // Only the extended kind stores a length for each sector. In a plain file these bytes stay 0,
    // and the size comes from the code in the track's header.
    if (extended) {
      b[at + 6] = static_cast<unsigned char>(s.data.size() & 0xFF);
      b[at + 7] = static_cast<unsigned char>(s.data.size() >> 8);
    }
    at += 8;
  }
  for (const DskSector& s : t.sectors)
    b.insert(b.end(), s.data.begin(), s.data.end());
  // Rounds up to whole 256-byte units, as the extended table can express nothing smaller. Nine
  // sectors of 512 bytes with their header make 4,864, already 19 units; 356 bytes would become
  // 512.
  b.resize((b.size() + 255) / 256 * 256, 0);
  return b;
}

// tracks in index order; an index left out is unformatted (EDSK).
Bytes BuildEdsk(int cylinders, int sides, const std::vector<DskTrack>& tracks,
                const char* creator = "test  ") {
  Bytes b = DskInfo(true, cylinders, sides, creator);
  for (const DskTrack& t : tracks) {
    Bytes block = TrackBlock(t, sides, true);
    // One byte for each track, its size in units of 256, so nine 512-byte sectors give 19, or
    // 0x13. Entries not set stay 0, which means that the track is not in the file. Blocks must
    // follow in index order, since the reader adds up these sizes to find them.
    b[0x34 + static_cast<std::size_t>(t.index)] =
        static_cast<unsigned char>(block.size() / 256);
    b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

Bytes BuildDsk(int cylinders, int sides, const std::vector<DskTrack>& tracks,
               const char* creator = "test") {
  Bytes b = DskInfo(false, cylinders, sides, creator);
  // A plain file has a single track size for the whole disk, so the largest block sets it and the
  // others are filled up to it. There is no way to leave a track out.
  std::size_t size = 0;
  std::vector<Bytes> blocks;
  for (const DskTrack& t : tracks) {
    blocks.push_back(TrackBlock(t, sides, false));
    size = std::max(size, blocks.back().size());
  }
  b[0x32] = static_cast<unsigned char>(size & 0xFF);
  b[0x33] = static_cast<unsigned char>(size >> 8);
  for (Bytes& block : blocks) {
    block.resize(size, 0);
    b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

// The data are labelled by cylinder times 2 plus head and not by index. On a one-sided disk index
// 5 is cylinder 5, whose sectors hold Data(10, r), to match the place the track has after reading.
DskTrack Regular(int index, int sides, int sectors, int n, int r0 = 1) {
  DskTrack t;
  t.index = index;
  t.n = static_cast<std::uint8_t>(n);
  int c = index / sides, h = index % sides;
  for (int r = r0; r < r0 + sectors; ++r) {
    t.sectors.push_back(
        {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
         static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n), 0, 0,
         Data(c * 2 + h, r, disk::NominalSize(n))});
  }
  return t;
}

TEST(Dsk, ExtendedReadsStatusesLengthsAndUnformattedTracks) {
  DskTrack t0 = Regular(0, 2, 9, 2, 0xC1);
  // Rate 1 is 250 kbps and mode 2 is MFM. The next track has rate 2 and mode 1, 500 kbps and FM,
  // so neither can pass by being a default.
  t0.rate = 1;
  t0.mode = 2;
  t0.sectors[1].st1 = 0x20;  // data CRC error
  t0.sectors[1].st2 = 0x20;
  // The same ST1 bit as above but without the bit in ST2. That difference alone moves the error
  // from the data to the ID.
  t0.sectors[2].st1 = 0x20;  // ID CRC error
  t0.sectors[3].st2 = 0x40;  // deleted
  t0.sectors[4].st1 = 0x01;  // no data field
  t0.sectors[4].st2 = 0x01;
  t0.sectors[4].data.clear();
  // A weak sector read three times, the copies differing.
  t0.sectors[5].st1 = 0x20;
  t0.sectors[5].st2 = 0x20;
  Bytes first = t0.sectors[5].data;
  // Stored one after the other, the copies make 1,536 bytes for a 512-byte sector. A multiple of
  // the size together with a data CRC error is read as copies, and the first one is kept.
  for (int k = 1; k < 3; ++k) {
    Bytes copy = first;
    copy[7] = static_cast<unsigned char>(k);
    t0.sectors[5].data.insert(t0.sectors[5].data.end(), copy.begin(),
                              copy.end());
  }
  // Gap bytes read after a good sector.
  Bytes sixth = t0.sectors[6].data;
  // 600 bytes are no multiple of 512 and the status is good, so the reader must cut the sector
  // back to its size.
  t0.sectors[6].data.resize(600, 0x4E);
  // Shorter than its size.
  t0.sectors[7].data.resize(300);
  DskTrack t1 = Regular(1, 2, 2, 3);  // 1024-byte sectors beside 512
  t1.mode = 1;
  t1.rate = 2;
  // ST1 bit 0 alone means no ID; with the same bit in ST2, as in the fifth sector of the first
  // track, it means no data.
  t1.sectors[1].st1 = 0x01;           // no ID address mark
  DskTrack t3 = Regular(3, 2, 0, 2);  // formatted, no sector
  // Index 2 is not in the list, so its size in the table is 0. The trailing space of the creator
  // must be gone after reading.
  Bytes file = BuildEdsk(3, 2, {t0, t1, t3}, "SAMdisk120701 ");
  EXPECT_EQ(formats::Recognise(file.data(), file.size()), formats::Find("dsk"));
  formats::ReadResult r = ReadAs("dsk", file);
  ASSERT_EQ(r.status.code, Code::kOk);
  const disk::Disk& d = r.disks[0];
  EXPECT_EQ(d.comment, "SAMdisk120701");
  EXPECT_EQ(d.heads, 2);
  ASSERT_EQ(d.tracks.size(), 6u);
  EXPECT_TRUE(d.tracks[0].present);
  EXPECT_TRUE(d.tracks[1].present);
  EXPECT_FALSE(d.tracks[2].present);  // unformatted: size 0 in the table
  EXPECT_TRUE(d.tracks[3].present);
  EXPECT_TRUE(d.tracks[3].sectors.empty());
  EXPECT_FALSE(d.tracks[4].present);
  EXPECT_FALSE(d.tracks[5].present);
  const std::vector<disk::Sector>& s = d.tracks[0].sectors;
  ASSERT_EQ(s.size(), 9u);
  EXPECT_EQ(s[0].r, 0xC1);
  EXPECT_EQ(s[0].n, 2);
  EXPECT_EQ(s[0].rateKbps, 250);
  EXPECT_FALSE(s[0].fm);
  EXPECT_EQ(s[0].status, disk::kStatusOk);
  EXPECT_EQ(s[0].data, Data(0, 0xC1, 512));
  EXPECT_EQ(s[1].status, disk::kStatusDataCrc);
  EXPECT_EQ(s[2].status, disk::kStatusIdCrc);
  EXPECT_TRUE(s[3].deleted);
  EXPECT_EQ(s[3].status, disk::kStatusOk);
  EXPECT_EQ(s[4].status, disk::kStatusNoData);
  EXPECT_TRUE(s[4].data.empty());
  EXPECT_EQ(s[5].status, disk::kStatusDataCrc);
  EXPECT_EQ(s[5].data, first);
  EXPECT_EQ(s[6].data, sixth);
  EXPECT_EQ(s[7].data.size(), 300u);
  EXPECT_EQ(s[8].data, Data(0, 0xC9, 512));  // after the odd lengths
  const std::vector<disk::Sector>& u = d.tracks[1].sectors;
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(u[0].c, 0);
  EXPECT_EQ(u[0].h, 1);
  EXPECT_TRUE(u[0].fm);
  EXPECT_EQ(u[0].rateKbps, 500);
  EXPECT_EQ(u[1].data, Data(1, 2, 1024));
  EXPECT_EQ(u[0].status, disk::kStatusOk);
  EXPECT_EQ(u[1].status, disk::kStatusNoId);
  // The 500 kbps track is enough for this media byte, although track 0 has 250.
  EXPECT_EQ(d.d88.media, 0x20);
}

TEST(Dsk, PlainReadsTracksOfOneSize) {
  std::vector<DskTrack> tracks;
  // The disk has one side, yet reading gives each cylinder two places. Index i comes back as track
  // 2i, with the odd tracks absent, so the sector marked in track 5 is looked for in track 10.
  for (int i = 0; i < 40; ++i) tracks.push_back(Regular(i, 1, 9, 2, 0x41));
  tracks[5].sectors[2].st2 = 0x40;
  Bytes file = BuildDsk(40, 1, tracks, "CPCEMU");
  formats::ReadResult r = ReadAs("dsk", file);
  ASSERT_EQ(r.status.code, Code::kOk);
  const disk::Disk& d = r.disks[0];
  EXPECT_EQ(d.comment, "CPCEMU");
  EXPECT_EQ(d.heads, 1);
  EXPECT_EQ(disk::SectorCount(d), 360u);
  for (int c = 0; c < 40; ++c) {
    const disk::Track& t = d.tracks[static_cast<std::size_t>(c * 2)];
    ASSERT_EQ(t.sectors.size(), 9u) << c;
    EXPECT_EQ(t.sectors[8].r, 0x49);
    EXPECT_EQ(t.sectors[8].data, Data(c * 2, 0x49, 512));
    EXPECT_FALSE(d.tracks[static_cast<std::size_t>(c * 2 + 1)].present);
  }
  EXPECT_TRUE(d.tracks[10].sectors[2].deleted);
  EXPECT_EQ(d.d88.media, 0x00);
}

// The table of track sizes runs from 0x34 to the end of the 256 bytes and has 204 entries. 103
// cylinders of two sides would need 206.
const Hostile kDskHostile[] = {
    {"no signature", [] { return Bytes(256, 'M'); }, Code::kSignature},
    {"information block cut",
     [] {
       Bytes b = DskInfo(true, 1, 1, "");
       b.resize(100);
       return b;
     },
     Code::kTruncated},
    {"three sides", [] { return BuildEdsk(1, 3, {Regular(0, 3, 9, 2)}); },
     Code::kField},
    {"no sides", [] { return BuildEdsk(1, 0, {}); }, Code::kField},
    {"more tracks than the table",
     [] { return BuildEdsk(103, 2, {Regular(0, 2, 9, 2)}); }, Code::kTooMany},
    {"a track past the file",
     [] {
       Bytes b = BuildEdsk(2, 1, {Regular(0, 1, 9, 2)});
       // Gives the second track the size of the first, 19 units, although the file ends after the
       // first.
       b[0x35] = 0x13;
       return b;
     },
     Code::kTruncated},
    {"no Track-Info",
     [] {
       Bytes b = BuildEdsk(1, 1, {Regular(0, 1, 9, 2)});
       b[256] = 'X';
       return b;
     },
     Code::kField},
    {"30 sectors",
     [] {
       Bytes b = BuildEdsk(1, 1, {Regular(0, 1, 9, 2)});
       // One more than the 29 entries the header has room for, so the count must be refused before
       // the entries are read.
       b[256 + 0x15] = 30;
       return b;
     },
     Code::kTooMany},
    {"a sector longer than its track",
     [] {
       Bytes b = BuildEdsk(1, 1, {Regular(0, 1, 9, 2)});
       // Entry 8 is the last sector, and byte 7 is the high byte of its length: 0x0200 becomes
       // 0x0400. The sectors then need 5,120 bytes where the track has 4,608.
       b[256 + 0x18 + 8 * 8 + 7] = 0x04;  // the last one 1,024 bytes
       return b;
     },
     Code::kTruncated},
    {"plain track size under its block",
     [] {
       Bytes b = BuildDsk(1, 1, {Regular(0, 1, 9, 2)});
       // A track size of 16 bytes, less than the 256 of the track's own header.
       b[0x32] = 0x10;
       b[0x33] = 0;
       return b;
     },
     Code::kField},
    {"plain size code past 7",
     [] {
       Bytes b = BuildDsk(1, 1, {Regular(0, 1, 9, 2)});
       b[256 + 0x14] = 8;
       return b;
     },
     Code::kField},
    {"plain sectors past the track",
     [] {
       Bytes b = BuildDsk(1, 1, {Regular(0, 1, 9, 2)});
       // In a plain file the track's size code rules, not those in the IDs. Code 3 asks for nine
       // times 1,024 bytes where nine times 512 are stored.
       b[256 + 0x14] = 3;
       return b;
     },
     Code::kTruncated},
};

TEST(Dsk, HostileFilesEndInTheirCode) {
  for (const Hostile& c : kDskHostile) {
    formats::ReadResult r = ReadAs("dsk", c.build());
    EXPECT_EQ(r.status.code, c.code) << c.what;
    EXPECT_TRUE(r.disks.empty()) << c.what;
  }
}

TEST(Dsk, EveryCutEndsInACode) {
  std::vector<Bytes> files = {
      BuildEdsk(2, 2, {Regular(0, 2, 9, 2), Regular(3, 2, 4, 3)}),
      BuildDsk(2, 1, {Regular(0, 1, 9, 2), Regular(1, 1, 9, 2)}),
  };
  for (const Bytes& file : files) {
    ASSERT_EQ(ReadAs("dsk", file).status.code, Code::kOk);
    // Goes byte by byte through the information block, the first track header and 256 bytes of
    // data, then in steps of 37, which fall at changing places in the later 256-byte units. The
    // sectors fill their blocks exactly, so any cut takes away data and none falls in padding.
    for (std::size_t len = 0; len < file.size(); len += len < 0x300 ? 1 : 37) {
      Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(len));
      EXPECT_NE(ReadAs("dsk", cut).status.code, Code::kOk) << "cut at " << len;
      formats::Recognise(cut.data(), cut.size());
    }
  }
}

bool HasLoss(const formats::WriteResult& w, formats::Loss what) {
  for (const formats::LossNote& n : w.losses) {
    if (n.what == what) return true;
  }
  return false;
}

// A disk of what Extended DSK holds: IDs of any value and order, sizes
// mixed in a track, marks and statuses, data of odd length, a track
// without sectors and absent tracks.
disk::Disk MarkedDisk() {
  disk::Disk d;
  d.comment = "MARKED DISK";
  d.tracks.resize(8);
  for (int t : {0, 1, 3, 6}) {
    disk::Track& track = d.tracks[static_cast<std::size_t>(t)];
    track.present = true;
    if (t == 6) continue;
    for (int k = 0; k < 9; ++k) {
      disk::Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      // IDs run down from 9 to 1, so a writer or reader that sorts sectors is found out.
      s.r = static_cast<std::uint8_t>(9 - k);
      s.n = static_cast<std::uint8_t>(k == 4 ? 3 : 2);
      s.rateKbps = 250;
      s.data = Data(t, k, disk::NominalSize(s.n));
      track.sectors.push_back(s);
    }
  }
  // The marks sit at fixed positions, and the table in the writer's test lists the status bytes
  // and lengths for the same ones; change the two together.
  std::vector<disk::Sector>& s = d.tracks[0].sectors;
  s[0].c = 0x50;
  s[1].deleted = true;
  s[2].status = disk::kStatusDataCrc;
  s[3].status = disk::kStatusIdCrc;
  s[5].status = disk::kStatusNoData;
  s[5].data.clear();
  s[6].status = disk::kStatusNoId;
  s[7].data.resize(100);
  // Rate and encoding belong to the track in the file, so all its sectors change together. A
  // single one that differed would be reported as a loss.
  for (disk::Sector& x : d.tracks[3].sectors) {
    x.fm = true;
    x.rateKbps = 500;
  }
  return d;
}

TEST(Dsk, WriterKeepsWhatExtendedDskHolds) {
  disk::Disk d = MarkedDisk();
  // The bytes are checked field by field before they are read back; a round trip alone would pass
  // if writer and reader made the same mistake.
  formats::WriteResult w = formats::Find("dsk")->write(d, {});
  ASSERT_EQ(w.status.code, Code::kOk);
  EXPECT_TRUE(w.losses.empty());
  EXPECT_EQ(
      std::memcmp(w.bytes.data(), "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34),
      0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w.bytes[0x22]), 11),
            "MARKED DISK");
  EXPECT_EQ(w.bytes[0x30], 4);  // cylinders 0-3
  EXPECT_EQ(w.bytes[0x31], 2);
  // Tracks by C x sides + H; 2, 4, 5 and 7 not stored.
  std::size_t t0 = std::size_t{w.bytes[0x34]} * 256;
  // Sector 5 has no data and sector 7 has 100 bytes, so two full sectors come off and 100 go on:
  // 4,452 bytes, rounded up to 4,608, or 18 units.
  EXPECT_EQ(t0, (256 + 8 * 512 + 1024 + 100 - 512 - 512 + 255) / 256 * 256);
  EXPECT_EQ(w.bytes[0x36], 0);
  EXPECT_EQ(w.bytes[0x38], 0);
  EXPECT_EQ(w.bytes[0x39], 0);
  EXPECT_EQ(w.bytes[0x3A], 1);  // track 6: its block alone
  EXPECT_EQ(w.bytes[0x3B], 0);
  const unsigned char* tib = &w.bytes[256];
  EXPECT_EQ(std::memcmp(tib, "Track-Info\r\n", 12), 0);
  EXPECT_EQ(tib[0x12], 1);  // 250 kbps
  EXPECT_EQ(tib[0x13], 2);  // MFM
  EXPECT_EQ(tib[0x15], 9);
  // By position in the track: k, the two status bytes and the stored length. An ID error sets ST1
  // alone, a data error both bytes; a missing ID sets bit 0 in ST1, missing data in both.
  struct {
    int k;
    std::uint8_t st1, st2;
    std::uint16_t length;
  } info[] = {{0, 0, 0, 512},    {1, 0, 0x40, 512}, {2, 0x20, 0x20, 512},
              {3, 0x20, 0, 512}, {4, 0, 0, 1024},   {5, 0x01, 0x01, 0},
              {6, 0x01, 0, 512}, {7, 0, 0, 100}};
  for (const auto& i : info) {
    const unsigned char* e = tib + 0x18 + 8 * i.k;
    EXPECT_EQ(e[4], i.st1) << i.k;
    EXPECT_EQ(e[5], i.st2) << i.k;
    EXPECT_EQ(e[6] | e[7] << 8, i.length) << i.k;
  }
  EXPECT_EQ(tib[0x18], 0x50);
  EXPECT_EQ(tib[0x18 + 2], 9);
  formats::ReadResult r = ReadAs("dsk", w.bytes);
  ASSERT_EQ(r.status.code, Code::kOk);
  EXPECT_TRUE(disk::SameSectors(d, r.disks[0]));
  EXPECT_TRUE(r.disks[0].tracks[6].present);
  EXPECT_FALSE(r.disks[0].tracks[2].present);
  EXPECT_EQ(r.disks[0].comment, "MARKED DISK");
  EXPECT_EQ(r.disks[0].tracks[3].sectors[0].rateKbps, 500);
  // A disk counted as one head whose second head's tracks are there: the
  // tracks decide.
  disk::Disk one = d;
  one.heads = 1;
  EXPECT_EQ(formats::Find("dsk")->write(one, {}).bytes, w.bytes);
}

TEST(Dsk, WriterNamesWhatItLosesAndRefusesWhatChanges) {
  // A loss that leaves the sectors readable is noted and the file is still written. When the bytes
  // would come back as something else, the code is kChanged and there is no file.
  struct {
    const char* what;
    std::function<void(disk::Disk&)> change;
    Code code;
    formats::Loss loss;
  } cases[] = {
      {"a long comment", [](disk::Disk& d) { d.comment = "fifteen bytes.."; },
       Code::kOk, formats::Loss::kComment},
      {"a BIOS status no ST bit holds",
       [](disk::Disk& d) { d.tracks[0].sectors[0].status = 0x10; }, Code::kOk,
       formats::Loss::kStatus},
      {"300 kbps", [](disk::Disk& d) { d.tracks[1].sectors[0].rateKbps = 300; },
       Code::kOk, formats::Loss::kRate},
      {"one FM sector in an MFM track",
       [](disk::Disk& d) { d.tracks[1].sectors[3].fm = true; }, Code::kOk,
       formats::Loss::kDensity},
      {"a weak sector's copies would be read as one",
       [](disk::Disk& d) { d.tracks[0].sectors[2].data.resize(1024); },
       Code::kChanged, formats::Loss::kOddLength},
      {"data past the sector would be read as gap",
       [](disk::Disk& d) { d.tracks[0].sectors[0].data.resize(600); },
       Code::kChanged, formats::Loss::kOddLength},
  };
  for (const auto& c : cases) {
    disk::Disk d = MarkedDisk();
    c.change(d);
    formats::WriteResult w = formats::Find("dsk")->write(d, {});
    EXPECT_EQ(w.status.code, c.code) << c.what;
    EXPECT_TRUE(HasLoss(w, c.loss)) << c.what;
    // Bytes are there exactly when the code is kOk, so a caller cannot save a refused image by
    // mistake.
    EXPECT_EQ(w.bytes.empty(), c.code != Code::kOk) << c.what;
  }
  disk::Disk many = MarkedDisk();
  // 30 sectors are one more than a track header can list. The status must also name the track at
  // fault.
  many.tracks[1].sectors.resize(30, many.tracks[1].sectors[0]);
  formats::WriteResult w = formats::Find("dsk")->write(many, {});
  EXPECT_EQ(w.status.code, Code::kGeometry);
  EXPECT_EQ(w.status.track, 1);
  disk::Disk wide;
  // At makes the track at index 205 exist, which takes 206 entries in a table of 204.
  wide.At(103 * 2 - 1).present = true;  // 103 cylinders of 2 sides
  EXPECT_EQ(formats::Find("dsk")->write(wide, {}).status.code, Code::kGeometry);
}

// ----------------------------------------------------------------------
// Against dsktrans (libdsk) and floptool (MAME).

std::string Tool(const char* name) {
  // Gives the first path that can be run, or an empty string. The tests take the empty string as
  // not installed, and skip or leave that part out.
  for (const char* dir : {"/usr/bin/", "/usr/games/", "/usr/local/bin/"}) {
    std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

Bytes ReadWhole(const std::string& path) {
  Bytes b;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives no bytes, which then fails the comparison of the caller.
  if (f == nullptr) return b;
  unsigned char buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    b.insert(b.end(), buf, buf + got);
  }
  std::fclose(f);
  return b;
}

// A directory that lives as long as the object. Hand it on by reference: a copy would remove the
// directory at its own end while the first one still uses it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = testing::TempDir() + "td0dsk-XXXXXX";
    // mkdtemp writes the final name into the string itself, hence the pointer to its own
    // characters. An empty path records a failure and keeps the destructor from running rm.
    path_ = mkdtemp(&tmpl[0]) != nullptr ? tmpl : "";
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool Write(const std::string& path, const Bytes& b) {
  return d88test::WriteBytes(path, d88test::Bytes(b.begin(), b.end()));
}

// An 80 x 2 x 9 x 512 disk (720 KB), each sector telling itself apart.
Bytes Flat720() {
  // Cylinder by cylinder, head 0 before head 1, sectors 1 to 9: 1,440 sectors or 737,280 bytes.
  // Track t is cylinder t / 2, head t % 2, the order in which FlatOf walks a disk.
  Bytes flat;
  for (int t = 0; t < 160; ++t) {
    for (int r = 1; r <= 9; ++r) {
      Bytes s = Data(t, r, 512);
      flat.insert(flat.end(), s.begin(), s.end());
    }
  }
  return flat;
}

TEST(Td0Dsk, WhatDsktransWritesReadsToTheFlatImage) {
  std::string tool = Tool("dsktrans");
  if (tool.empty()) GTEST_SKIP() << "dsktrans (libdsk-utils) is not installed";
  TempDir dir;
  Bytes flat = Flat720();
  std::string raw = dir.File("in.img");
  ASSERT_TRUE(Write(raw, flat));
  for (const char* type : {"tele", "edsk", "dsk"}) {
    std::string out = dir.File("out");
    // The three types share one name. Without this a run that wrote nothing could leave the last
    // file to be read again.
    std::remove(out.c_str());
    std::string cmd = "'" + tool + "' -itype raw -otype " + type +
                      " -format ibm720 '" + raw + "' '" + out +
                      "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << type;
    Bytes file = ReadWhole(out);
    // Both DSK kinds are read by one format; the signature inside the file tells them apart.
    const char* ours = std::strcmp(type, "tele") == 0 ? "td0" : "dsk";
    EXPECT_EQ(formats::Recognise(file.data(), file.size()), formats::Find(ours))
        << type;
    formats::ReadResult r = ReadAs(ours, file);
    ASSERT_EQ(r.status.code, Code::kOk) << type;
    EXPECT_EQ(disk::SectorCount(r.disks[0]), 1440u) << type;
    EXPECT_EQ(FlatOf(r.disks[0]), flat) << type;
    EXPECT_EQ(r.disks[0].heads, 2) << type;
    // Track 3 is cylinder 1, head 1. Its first ID shows that the numbers come from the right
    // place, which equal data alone would not.
    const disk::Sector& s = r.disks[0].tracks.at(3).sectors.at(0);
    EXPECT_EQ(s.c, 1) << type;
    EXPECT_EQ(s.h, 1) << type;
    EXPECT_EQ(s.r, 1) << type;
    EXPECT_EQ(s.n, 2) << type;
  }
}

// floptool's reading of a file as format fmt, written as a PC flat image.
Bytes FloptoolFlat(const std::string& tool, const TempDir& dir,
                   const Bytes& file, const char* fmt) {
  std::string in = dir.File("in"), out = dir.File("out.img");
  std::remove(out.c_str());
  EXPECT_TRUE(Write(in, file));
  // Bounded: floptool may loop a long while on a file it misreads.
  std::string cmd = "timeout 120 '" + tool + "' flopconvert " + fmt + " pc '" +
                    in + "' '" + out + "' >/dev/null 2>&1";
  // A non-zero exit, the one from timeout among them, gives no bytes, so the comparison in the
  // test fails instead of hanging.
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadWhole(out);
}

std::vector<TdTrack> Td720(bool shuffled) {
  std::vector<TdTrack> tracks;
  for (int t = 0; t < 160; ++t) {
    TdTrack tr{
        static_cast<std::uint8_t>(t / 2), static_cast<std::uint8_t>(t % 2), {}};
    for (int k = 0; k < 9; ++k) {
      // For nine sectors this gives 1, 3, 5, 7, 9, 2, 4, 6, 8: the step of two wraps round and
      // still meets each number once.
      int r = shuffled ? (k * 2) % 9 + 1 : k + 1;  // interleave 2
      Bytes d = Data(t, r, 512);
      // Nine consecutive values of R put each of the three methods in a track three times, and
      // adding t moves them from track to track.
      int method = (t + r) % 3;
      if (method == 1) d.assign(512, static_cast<unsigned char>(t));
      // Method 1 can hold nothing but one repeated pair, so the data are replaced by the track
      // number and F6 in turn.
      if (method == 1) {
        for (std::size_t i = 1; i < d.size(); i += 2) d[i] = 0xF6;
      }
      if (method == 2) {
        // 192 equal bytes between others, so that the block has a run record with literals before
        // and after it.
        for (std::size_t i = 64; i < 256; ++i) d[i] = 0xE5;
      }
      tr.sectors.push_back({static_cast<std::uint8_t>(t / 2),
                            static_cast<std::uint8_t>(t % 2),
                            static_cast<std::uint8_t>(r), 2, 0, d, method});
    }
    tracks.push_back(tr);
  }
  return tracks;
}

// The sectors of each track in R order, as a PC flat image holds them.
Bytes SortedFlat(const disk::Disk& d) {
  Bytes all;
  for (const disk::Track& t : d.tracks) {
    // Picks the first sector with each number and passes over later ones with the same R. R = 0 is
    // not looked for. A track costs up to 255 passes, which is little at this size.
    for (int r = 1; r <= 255; ++r) {
      for (const disk::Sector& s : t.sectors) {
        if (s.r == r) {
          all.insert(all.end(), s.data.begin(), s.data.end());
          break;
        }
      }
    }
  }
  return all;
}

TEST(Td0Dsk, DsktransAndFloptoolReadWhatTheDskWriterWrites) {
  std::string dsktrans = Tool("dsktrans"), floptool = Tool("floptool");
  // One of the two tools is enough; the part for the other is left out below.
  if (dsktrans.empty() && floptool.empty()) {
    GTEST_SKIP() << "neither dsktrans nor floptool is installed";
  }
  TempDir dir;
  Bytes flat = Flat720();
  disk::Disk d;
  d.tracks.resize(160);
  for (int t = 0; t < 160; ++t) {
    d.tracks[static_cast<std::size_t>(t)].present = true;
    for (int r = 1; r <= 9; ++r) {
      disk::Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.n = 2;
      s.rateKbps = 250;
      s.data = Data(t, r, 512);
      d.tracks[static_cast<std::size_t>(t)].sectors.push_back(s);
    }
  }
  // The writer makes the extended kind, which is why dsktrans is told edsk below. The sectors lie
  // in ascending order, so the output can be held against the flat image directly.
  formats::WriteResult w = formats::Find("dsk")->write(d, {});
  ASSERT_EQ(w.status.code, Code::kOk);
  if (!dsktrans.empty()) {
    std::string in = dir.File("w.dsk"), out = dir.File("w.img");
    ASSERT_TRUE(Write(in, w.bytes));
    std::string cmd = "'" + dsktrans +
                      "' -itype edsk -otype raw -format ibm720 '" + in + "' '" +
                      out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadWhole(out), flat);
  }
  if (!floptool.empty()) {
    EXPECT_EQ(FloptoolFlat(floptool, dir, w.bytes, "dsk"), flat);
  }
}

TEST(Td0Dsk, FloptoolReadsTheBuiltFilesAsWeDo) {
  std::string tool = Tool("floptool");
  if (tool.empty()) GTEST_SKIP() << "floptool (mame-tools) is not installed";
  TempDir dir;
  std::string comment = std::string("made in a test\0", 15);
  // The interleaved order makes this test the sector numbers and not just the sequence: a reader
  // that ignored R would give the right bytes in the wrong places.
  Bytes body = TdBody(Td720(true), &comment);
  std::vector<DskTrack> edsk, dsk;
  for (int i = 0; i < 160; ++i) {
    edsk.push_back(Regular(i, 2, 9, 2));
    dsk.push_back(Regular(i, 2, 9, 2));
  }
  // Sectors 1 and 5 of one track change places in the extended file, with their IDs and data
  // together. The plain file keeps the regular order.
  std::swap(edsk[7].sectors[0], edsk[7].sectors[4]);
  edsk[9].sectors[3].st2 = 0x40;  // deleted: the data reads the same
  struct {
    const char* ours;
    const char* theirs;
    Bytes file;
  } cases[] = {
      {"td0", "td0", Join(TdHeader(false, 0x15, 0, true), body)},
      // floptool 0.251 loses the last two bytes of a compressed stream
      // (it stops at the end of its input while bits of them wait in its
      // buffer), so its end mark would be lost without bytes after it.
      {"td0", "td0",
       Join(Join(TdHeader(true, 0x21, 0, true), Lzh(body)), Bytes(2, 0))},
      {"dsk", "dsk", BuildEdsk(80, 2, edsk)},
      {"dsk", "dsk", BuildDsk(80, 2, dsk)},
  };
  for (const auto& c : cases) {
    formats::ReadResult ours = ReadAs(c.ours, c.file);
    ASSERT_EQ(ours.status.code, Code::kOk) << c.ours;
    ASSERT_EQ(disk::SectorCount(ours.disks[0]), 1440u);
    Bytes flat = FloptoolFlat(tool, dir, c.file, c.theirs);
    // 1,440 sectors of 512 bytes. Checked on its own, so that a failed or short conversion shows
    // as a size before the contents are compared.
    EXPECT_EQ(flat.size(), 737280u) << c.theirs;
    EXPECT_EQ(flat, SortedFlat(ours.disks[0])) << c.theirs;
  }
}

}  // namespace
