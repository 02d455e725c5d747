// Reader for D88 floppy-disk image files (the layout: image/Layout.h).
//
// The reader prints nothing and throws nothing: every operation reports by
// its result (false, 0, or a short count). Any byte of the file may be
// hostile; nothing is used that the file did not deliver.
#ifndef D88CUT_IMAGE_D88FILE_H_
#define D88CUT_IMAGE_D88FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "image/Layout.h"

constexpr int kDiskHeaderSize = d88::kDiskHeaderSize;
constexpr int kMaxDisks = 64;
constexpr int kTrackCount = d88::kTrackCount;
constexpr int kSectorHeaderSize = d88::kSectorHeaderSize;
// The most sectors a track is taken to hold: the geometry looks at no more
// headers of a track, and a flat image's tracks hold no more.
constexpr int kMostTrackSectors = 255;
// Bytes the reader asks of the stream at a time: a track of a 2D disk is
// 4,352 bytes, so one window holds several of them. The fuzz build makes it
// small, so that reads cross its edges everywhere.
#ifndef D88CUT_READER_WINDOW
#define D88CUT_READER_WINDOW (64 * 1024)
#endif
constexpr int kWindowSize = D88CUT_READER_WINDOW;

// A sector header as the reader decodes it.
struct SectorHeader {
  int c, h, r, n;  // the sector ID, byte values
  int count;       // sectors in the track, as this header gives it
  int density;     // byte 0x6 as stored
  int deleted;     // byte 0x7 as stored
  int status;      // byte 0x8 as stored
  int dataSize;    // bytes of data after the header
  int offset;      // where the header starts, from the start of the disk
};

// The 16 bytes of a sector header decoded; offset is where it lies, from
// the start of its disk.
SectorHeader DecodeSectorHeader(const unsigned char* header, int offset);

// The status byte as disk tools name it, or "" for 0 and for values they do
// not name.
const char* SectorStatusName(int status);

// The marks of a sector's header as disk tools name them, joined by ", ":
// "deleted data", then the status by its name or as "status 0x12"; "" for a
// sector with neither. The density is left to the caller.
std::string SectorMarks(const SectorHeader& h);

// Why a walk over a track's headers stopped.
enum class TrackEnd {
  kCount,       // the last header of the track, by its own count, was read
  kCountZero,   // a header with a sector count of 0 (not listed)
  kZeroHeader,  // a header of sixteen zero bytes (not listed)
  kEndOfFile,   // the file ended before a whole header
  kFull,        // as many headers as asked for were read
  kUnreadable,  // the track is absent or its offset is refused
  kExtent,      // the next track, or the end of the disk, begins here
};

class D88File {
 public:
  D88File();
  ~D88File();
  D88File(const D88File&) = delete;
  D88File& operator=(const D88File&) = delete;

  // Opens the image at path (UTF-8 on Windows) and scans its chain of disks; no
  // disk is selected afterwards. A null path closes the file. An image holding
  // no disk at all still opens (DiskCount() is then 0); a file that cannot be
  // sought in (a pipe, a terminal) or read (a folder) does not, and errno
  // then says why.
  bool Open(const char* path);

  // Opens the image held in data[0, size) as Open opens a file, with the
  // same tolerance: the bytes are read through the same window, so every
  // walk sees what it would see of a file of those bytes. The bytes stay
  // the caller's and must outlive the open (until Open again or the
  // reader's end); the owning form keeps its own copy.
  bool OpenMemory(const unsigned char* data, std::size_t size);
  // Opens the image of a stream already open for reading, which the
  // reader then owns (and closes), as Open opens one by its path. Its
  // buffering must be off (setvbuf _IONBF before the first read): the
  // window does it. The caller has read from it; every read here seeks.
  bool OpenStream(std::FILE* stream);
  bool OpenMemory(std::vector<unsigned char> bytes);

  int DiskCount() const { return diskCount; }

  // The length of the open file in bytes, disks or not; -1 with no file open
  // or where it cannot be measured.
  std::int64_t FileLength();

  // Loads the header of disk index; sector reads then work on that disk.
  bool SelectDisk(int index);

  // Sector numbers of the first and last sector of every track, used by
  // ReadSectors to step from one track to the next.
  void SetSectorRange(int first, int last);

  const char* DiskName() const { return name; }
  // The whole 17-byte name field of the selected disk, as stored: real
  // images fill all 17 bytes, and the text is code page 932 (image/Cp932.h).
  const unsigned char* DiskNameField() const { return nameField; }
  static constexpr int kNameFieldSize = d88::kNameFieldSize;
  int MediaType() const { return mediaType; }
  // The write-protect byte of the selected disk: 0x10 when protected.
  int WriteProtect() const { return writeProtect; }
  int CurrentDisk() const { return currentDisk; }

  // Finds the sector with ID (c, h, r, n) on track and reads at most
  // maxLength bytes of its data. Returns the bytes that arrived, 0 when the
  // sector is not there.
  int ReadSector(int track, int c, int h, int r, int n, unsigned char* buffer,
                 int maxLength);

  // Reads length bytes of consecutive sectors starting at (c, h, r, n) on
  // track, in pieces of 128 << n bytes, moving on through sector numbers,
  // then heads, then cylinders. Returns the bytes of the whole pieces read
  // before the run stopped.
  int ReadSectors(int track, int c, int h, int r, int n, unsigned char* buffer,
                  int length);

  // Writes the C, H, R, N of each sector of track, in stored order, 4 bytes
  // each, as many as fit in length bytes. Returns the bytes written.
  int ReadSectorIds(int track, unsigned char* buffer, int length);

  // The same walk as ReadSectorIds, decoding at most capacity headers.
  // Returns how many; end, when given, says why the walk stopped.
  int ReadSectorHeaders(int track, SectorHeader* headers, int capacity,
                        TrackEnd* end = nullptr);

  // The headers of track as they lie in its extent, from its offset to
  // where the next track begins (or the disk's extent ends): the walk of
  // ReadSectorHeaders, except that no header's sector count ends it, so a
  // count that disagrees with what the track holds is noted by the caller,
  // not obeyed. A first header with a count of 0, an all-zero header (the
  // padding some writers leave) and the end of the file end it too.
  // Hands each header to visit in turn; returns how many, at most capacity.
  int ReadTrackHeaders(int track, int capacity, TrackEnd* end,
                       const std::function<void(const SectorHeader&)>& visit);

  // The same walk, the headers decoded into batch (batchSize of them) and
  // handed to visit a batch at a time, the last one shorter: a long track
  // costs a call a batch, not a call a header.
  int ReadTrackHeaders(
      int track, int capacity, TrackEnd* end, SectorHeader* batch,
      int batchSize,
      const std::function<void(const SectorHeader* headers, int count)>& visit);

  // Where the sectors of track must end on the selected disk: at the next
  // larger offset of the track table (the next track's first header), or at
  // the disk's extent. nextTrack, when given, is set to the entry that starts
  // there (the lowest such index), or -1.
  int TrackLimit(int track, int* nextTrack = nullptr) const;

  // The sector after (track, c, h, r) in a run of ReadSectors: the next
  // sector number, or after the last one the first sector of the next head,
  // then of the next cylinder, on track + 1. c, h and r are the byte values
  // of a sector ID.
  void NextSector(int& track, int& c, int& h, int& r) const;

  // Header fields of the selected disk, as read: the file offset of the
  // disk, its size field, and a track's table entry (0 when absent or when
  // track lies outside 0 ... 163).
  int DiskOffset() const { return diskOffset; }
  int DiskSize() const { return diskSize; }
  int TrackOffset(int track) const;

  // Where the tracks of the selected disk may lie: no further than its
  // size field unless the caller has decided otherwise (image/DiskExtent.h
  // decides it for a size field that disagrees with the file). Track
  // offsets past it are refused. SelectDisk sets it to the size field.
  void SetDiskExtent(int extent);
  int DiskExtent() const { return diskExtent; }

  // Reads length bytes of the file from offset; returns those that arrived.
  int ReadBytes(std::int64_t offset, unsigned char* buffer, int length);

 private:
  void ClearSelection();
  bool CloseRefused();
  bool SeekTrack(int track);
  bool ReadSectorHeader(unsigned char* header);
  bool SkipData(int size);
  template <typename Visit>
  int WalkTrack(int track, int capacity, bool toExtent, TrackEnd* end,
                Visit visit);
  // Reads of the file go through a window: the bytes of the last fill,
  // taken from the stream at windowStart. A read outside it refills it at
  // the read's position, so the walks over a track cost no system calls.
  // Nothing in it outlives the file it was read from.
  bool Seek(std::int64_t to);
  int Read(unsigned char* buffer, int length);
  bool Fill();
  bool IsOpen() const { return file != nullptr || memory != nullptr; }
  // Reads length bytes at offset of the source for Open's scan of the
  // chain; false when fewer arrived. *failed: the source refused the read.
  bool ReadHead(std::int64_t offset, unsigned char* buffer, int length,
                bool* failed);
  bool ScanChain();

  std::FILE* file;
  // An image in memory instead of a file: its bytes, and their length
  // (at most what a 32-bit long seeks, as for a file).
  const unsigned char* memory;
  std::int64_t memorySize;
  std::vector<unsigned char> owned;
  int currentDisk;
  int diskCount;
  int firstSector;
  int lastSector;
  int diskOffsets[kMaxDisks];
  int diskSize;
  int diskExtent;
  int diskOffset;
  int trackOffsets[kTrackCount];
  int mediaType;
  char name[17];
  unsigned char nameField[kNameFieldSize];
  int writeProtect;

  std::int64_t position;     // where the next Read starts
  std::int64_t windowStart;  // -1: no window
  int windowLength;          // bytes that arrived; short at the end of file
  unsigned char window[kWindowSize];
};

#endif  // D88CUT_IMAGE_D88FILE_H_
