// The HFE container of the HxC floppy emulator, version 1, the form every
// such emulator reads: a 512-byte header, the track list, then each
// cylinder's cells in 512-byte blocks, 256 bytes of side 0 then 256 of side
// 1, a side's cells in the order of track/Track.h.
//
// Header (little-endian):
//   0x00  8  "HXCPICFE"
//   0x08  1  format revision, 0
//   0x09  1  cylinders
//   0x0A  1  sides
//   0x0B  1  track encoding: 0 IBM MFM, 2 IBM FM
//   0x0C  2  data rate, kbit/s (250, 300, 500)
//   0x0E  2  rpm
//   0x10  1  interface mode (7: generic Shugart)
//   0x11  1  unused
//   0x12  2  the track list's place, in 512-byte blocks
//   0x14  1  write allowed: 0xFF, or 0x00 (protected)
//   0x15  1  stepping: 0xFF single, 0x00 double (a 40-track disk in an
//            80-track drive)
//   0x16  4  track 0, side 0 and then side 1: 0x00 and its encoding when it
//            differs from the disk's, else 0xFF 0xFF
// the rest of the block 0xFF. The track list: for each cylinder its first
// block (u16) and the bytes of both sides' cells (u16), 0xFF after.
#ifndef D88CUT_TRACK_HFE_H_
#define D88CUT_TRACK_HFE_H_

#include <cstdint>
#include <vector>

namespace track {

constexpr int kHfeBlock = 512;
constexpr int kHfeMfm = 0x00;
constexpr int kHfeFm = 0x02;
constexpr int kHfeShugart = 0x07;

struct HfeHeader {
  int cylinders = 0, sides = 0;
  int encoding = kHfeMfm;
  int kbps = 0, rpm = 0;
  int interfaceMode = kHfeShugart;
  int trackList = 1;  // block
  bool writeAllowed = true;
  bool doubleStep = false;
  int track0Encoding[2] = {-1, -1};  // -1: the disk's
};

struct HfeTrackEntry {
  int block = 0;   // where the cylinder's cells start
  int length = 0;  // bytes of both sides' cells
};

// Whether bytes (8 at least) start an HFE file of version 1, or of 3.
bool IsHfe(const unsigned char* bytes);
bool IsHfe3(const unsigned char* bytes);

void EncodeHfeHeader(const HfeHeader& header, unsigned char* out);

// Decodes a header; false for anything but version 1 with 1 or 2 sides and
// a data rate and track list that can be.
bool DecodeHfeHeader(const unsigned char* in, HfeHeader& header);

// Blocks the track list of cylinders takes.
int TrackListBlocks(int cylinders);

// A cylinder's blocks from its sides' cells, cellBytes each (side 1 may be
// null: then zeros, a single-sided disk's), added to the end of out.
void InterleaveSides(const unsigned char* side0, const unsigned char* side1,
                     int cellBytes, std::vector<unsigned char>& out);

// The cells of side (0 or 1) of a cylinder whose blocks (length bytes of
// both sides) are given.
std::vector<unsigned char> SideCells(const unsigned char* blocks, int length,
                                     int side);

}  // namespace track

#endif  // D88CUT_TRACK_HFE_H_
