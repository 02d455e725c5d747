// A floppy track as a controller sees it: bytes recorded as MFM (IBM
// System/34) or FM (IBM 3740) bit cells, with the address marks that carry
// no clock where a byte would, and CRC-16/CCITT over each field. Knows
// nothing of D88: a track is its sectors' IDs, marks and data, in order.
//
// Cells are kept as a floppy emulator's image keeps them: one bit a cell,
// the first cell in bit 0 of the first byte, a 1 where the flux changes.
// A cell lasts half an MFM data bit at the drive's data rate; an FM cell,
// at half that rate, takes two (the second always 0).
#ifndef D88CUT_TRACK_TRACK_H_
#define D88CUT_TRACK_TRACK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace track {

// CRC-16/CCITT (polynomial 0x1021, from 0xFFFF), over size bytes, going on
// from crc.
std::uint16_t Crc16(const unsigned char* data, std::size_t size,
                    std::uint16_t crc = 0xFFFF);

enum class Encoding { kMfm, kFm };

// The cells a revolution holds at a data rate (kbit/s) and rpm, in bytes
// of cells (8 a byte): 12,500 at 250 kbit/s and 300 rpm.
int RevolutionBytes(int kbps, int rpm);

// The data bytes a revolution of cellBytes holds in encoding.
int TrackCapacity(Encoding encoding, int cellBytes);

// A sector as it is to be written. A mark left out is written as plain
// bytes with their clocks, where the mark would be: a controller finds no
// mark there, and the decoder below reads it back as such.
struct SectorOut {
  int c = 0, h = 0, r = 0, n = 0;  // the ID, byte values
  const unsigned char* data = nullptr;
  int size = 0;  // the bytes written, whatever N says
  bool deleted = false;
  bool badIdCrc = false, badDataCrc = false;
  bool noIdMark = false, noDataMark = false;
};

// The least gap 3 a track is written with, in bytes of its encoding.
constexpr int kLeastGap3Mfm = 8;
constexpr int kLeastGap3Fm = 4;

// Gap 3 as a controller formats sectors of size code n, in encoding.
int StandardGap3(Encoding encoding, int n);

// The bytes the sectors take written with gap3, from the start of the
// track (gap 4a, the index mark, gap 1) to the end of the last gap 3.
long long LaidBytes(Encoding encoding, const std::vector<SectorOut>& sectors,
                    int gap3);

// The gap 3 the sectors fit a revolution of capacity bytes with: the
// standard one, or less down to the least; -1 when even that does not fit,
// over then the bytes too many.
int FitGap3(Encoding encoding, const std::vector<SectorOut>& sectors,
            int capacity, long long& over);

// Writes one revolution of cellBytes bytes of cells into out: gap 4a, sync,
// index mark, gap 1, then each sector (sync, ID mark, C H R N, CRC, gap 2,
// sync, data mark, data, CRC, gap 3), the rest filled with gap bytes. The
// sectors must fit (FitGap3).
void LayTrack(Encoding encoding, const std::vector<SectorOut>& sectors,
              int gap3, int cellBytes, unsigned char* out);

// A revolution with no sector: gap bytes all round.
void BlankTrack(int cellBytes, unsigned char* out);

// A sector as a track's cells give it back.
struct SectorIn {
  int c = 0, h = 0, r = 0, n = 0;
  bool fm = false;
  bool idMark = true;  // false: the ID was read where no mark is
  bool idCrcOk = true;
  int dataMark = 0;        // 0xFB, 0xF8 (deleted), or 0: no data found
  bool dataMarked = true;  // false: the data was read where no mark is
  bool dataCrcOk = true;
  // The data as its own marks give it: the size code's bytes, or as many
  // as a CRC closes; else, with the CRC wrong, cut where the revolution
  // ends (cut) or where the next field begins (runsOn).
  std::vector<unsigned char> data;
  bool cut = false, runsOn = false;
};

struct TrackIn {
  std::vector<SectorIn> sectors;  // in the order of the track
  int strayData = 0;  // data marks that no ID claims and no ID precedes
  int marks = 0;      // address marks found, of any kind
};

// Reads the sectors of one revolution of cells (cellBytes bytes): MFM and
// FM marks wherever they lie, each ID with the data field that follows it,
// and, where a mark is missing, the field at the place this encoder puts
// it. At most 256 sectors; every read stays within the cells.
TrackIn ReadTrack(const unsigned char* cells, int cellBytes);

}  // namespace track

#endif  // D88CUT_TRACK_TRACK_H_
