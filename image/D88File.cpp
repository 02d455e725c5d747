#include "image/D88File.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/Format.h"
#include "platform/Files.h"

namespace {

constexpr std::int64_t kMaxPosition = 0x7FFFFFFF;  // what a 32-bit long seeks

using d88::GetU32;

int ReadU16(const unsigned char* p) { return static_cast<int>(d88::GetU16(p)); }

// The format's 32-bit fields are held as signed ints: values of 2^31 and
// more become negative, without relying on implementation-defined
// conversion.
int ToSigned(std::uint32_t v) {
  return v > 0x7FFFFFFFu ? -static_cast<int>(~v) - 1 : static_cast<int>(v);
}

using d88::kCountField;
using d88::kCylinderField;
using d88::kDataSizeField;
using d88::kDeletedField;
using d88::kDensityField;
using d88::kDiskSizeField;
using d88::kHeadField;
using d88::kRecordField;
using d88::kSizeCodeField;
using d88::kStatusField;

bool IdMatches(const unsigned char* header, int c, int h, int r, int n) {
  return header[0] == c && header[1] == h && header[2] == r && header[3] == n;
}

}  // namespace

const char* SectorStatusName(int status) {
  switch (status) {
    case 0xA0:
      return "ID CRC error";
    case 0xB0:
      return "data CRC error";
    case 0xE0:
      return "no address mark";
    case 0xF0:
      return "no data mark";
    default:
      return "";
  }
}

std::string SectorMarks(const SectorHeader& h) {
  std::string marks = h.deleted != 0 ? "deleted data" : "";
  if (h.status != 0) {
    const char* name = SectorStatusName(h.status);
    marks +=
        (marks.empty() ? "" : ", ") +
        (*name != 0 ? std::string(name) : Format("status 0x%02X", h.status));
  }
  return marks;
}

D88File::D88File()
    : file(nullptr),
      memory(nullptr),
      memorySize(0),
      owned(),
      currentDisk(-1),
      diskCount(0),
      firstSector(1),
      lastSector(16),
      diskOffsets(),
      diskSize(0),
      diskExtent(0),
      diskOffset(0),
      trackOffsets(),
      mediaType(-1),
      name(),
      nameField(),
      writeProtect(0),
      position(0),
      windowStart(-1),
      windowLength(0),
      window() {}

D88File::~D88File() {
  if (file != nullptr) std::fclose(file);
}

// Closes a file that opened but cannot serve as an image; errno keeps the
// reason the read or seek gave.
bool D88File::CloseRefused() {
  int error = errno;
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  errno = error;
  return false;
}

void D88File::ClearSelection() {
  diskOffset = -1;
  currentDisk = -1;
  mediaType = -1;
  diskSize = 0;
  diskExtent = 0;
  name[0] = 0;
  nameField[0] = 0;
  writeProtect = 0;
}

bool D88File::Open(const char* path) {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  memory = nullptr;
  memorySize = 0;
  owned.clear();
  owned.shrink_to_fit();
  diskCount = 0;
  currentDisk = -1;
  mediaType = -1;
  windowStart = -1;
  windowLength = 0;
  if (path == nullptr) return true;

  // Whatever was selected belonged to the earlier file.
  ClearSelection();
  file = OpenForReading(path);
  if (file == nullptr) return false;
  // The window below does the buffering; the stream's own would only copy
  // every byte once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return ScanChain();
}

bool D88File::OpenStream(std::FILE* stream) {
  Open(nullptr);
  ClearSelection();
  file = stream;
  if (file == nullptr) return false;
  return ScanChain();
}

bool D88File::OpenMemory(const unsigned char* data, std::size_t size) {
  Open(nullptr);
  ClearSelection();
  // An empty buffer is an image of no disk, as an empty file is.
  static const unsigned char kNothing[1] = {0};
  memory = data != nullptr ? data : kNothing;
  memorySize = data != nullptr && size <= kMaxPosition
                   ? static_cast<std::int64_t>(size)
                   : (data != nullptr ? kMaxPosition : 0);
  return ScanChain();
}

bool D88File::OpenMemory(std::vector<unsigned char> bytes) {
  std::vector<unsigned char> keep = std::move(bytes);
  bool opened = OpenMemory(keep.data(), keep.size());
  owned = std::move(keep);  // a move keeps the bytes where they are
  return opened;
}

bool D88File::ReadHead(std::int64_t offset, unsigned char* buffer, int length,
                       bool* failed) {
  *failed = false;
  if (memory != nullptr) {
    if (offset > memorySize || length > memorySize - offset) return false;
    std::memcpy(buffer, memory + offset, static_cast<std::size_t>(length));
    return true;
  }
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
    *failed = true;
    return false;
  }
  if (std::fread(buffer, 1, static_cast<std::size_t>(length), file) <
      static_cast<std::size_t>(length)) {
    *failed = std::ferror(file) != 0;
    return false;
  }
  return true;
}

// Finds the disks of the chain, each after the size its predecessor's
// header gives.
bool D88File::ScanChain() {
  unsigned char header[kDiskHeaderSize];
  std::int64_t offset = 0;
  while (diskCount < kMaxDisks) {
    diskOffsets[diskCount] = static_cast<int>(offset);
    // The disks of a chain lie far apart: read just their headers, leaving
    // the window to the disk that gets selected.
    bool failed = false;
    if (!ReadHead(offset, header, kDiskHeaderSize, &failed)) {
      // Every read seeks, so a pipe, a FIFO or a terminal cannot be read as
      // an image: refuse it rather than find no disk in it. A directory
      // opens on some systems but cannot be read: refuse it, as any system
      // refuses to open one for reading as a file.
      if (offset == 0 && failed) return CloseRefused();
      break;
    }
    ++diskCount;
    // A size of 0 would find this disk again forever, and one of 2^31 or
    // more cannot be a real disk; either way nothing sane follows it.
    std::uint32_t size = GetU32(header + kDiskSizeField);
    if (size == 0 || size > 0x7FFFFFFFu) break;
    if (offset + size > kMaxPosition) break;
    offset += size;
  }
  return true;
}

// Reads go through the window, and every fill seeks first, so moving the
// stream to its end here disturbs none of them.
std::int64_t D88File::FileLength() {
  if (memory != nullptr) return memorySize;
  if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

bool D88File::SelectDisk(int index) {
  if (!IsOpen()) return false;
  ClearSelection();
  if (index < 0 || index >= diskCount) return false;

  unsigned char header[kDiskHeaderSize];
  if (!Seek(diskOffsets[index]) ||
      Read(header, kDiskHeaderSize) != kDiskHeaderSize) {
    return false;
  }
  for (int t = 0; t < kTrackCount; ++t) {
    trackOffsets[t] = ToSigned(GetU32(header + d88::TrackEntry(t)));
  }
  diskOffset = diskOffsets[index];
  mediaType = header[d88::kMediaField];
  writeProtect = header[d88::kWriteProtectField];
  diskSize = ToSigned(GetU32(header + kDiskSizeField));
  diskExtent = diskSize;
  int length = 0;
  while (length < 16 && header[length] != 0) ++length;
  std::memcpy(name, header, static_cast<std::size_t>(length));
  std::memcpy(nameField, header, sizeof nameField);
  std::memset(name + length, 0, static_cast<std::size_t>(16 - length));
  currentDisk = index;
  return true;
}

void D88File::SetSectorRange(int first, int last) {
  firstSector = first;
  lastSector = last;
}

void D88File::SetDiskExtent(int extent) { diskExtent = extent; }

int D88File::ReadBytes(std::int64_t offset, unsigned char* buffer, int length) {
  if (!IsOpen() || length <= 0 || !Seek(offset)) return 0;
  return Read(buffer, length);
}

// Seeks to the first sector header of track on the selected disk. Absent
// tracks, offsets beyond the disk or negative ones, and positions a 32-bit
// long cannot reach are refused.
bool D88File::SeekTrack(int track) {
  if (!IsOpen() || track < 0 || track >= kTrackCount) return false;
  int offset = trackOffsets[track];
  if (offset <= 0 || offset > diskExtent) return false;
  return Seek(std::int64_t{diskOffset} + offset);
}

bool D88File::Seek(std::int64_t to) {
  if (to < 0 || to > kMaxPosition) return false;
  position = to;
  return true;
}

int D88File::Read(unsigned char* buffer, int length) {
  // Most reads (a header, a sector) lie inside the window.
  if (windowStart >= 0 && position >= windowStart && length >= 0 &&
      length <= windowStart + windowLength - position) {
    std::memcpy(buffer, window + (position - windowStart),
                static_cast<std::size_t>(length));
    position += length;
    return length;
  }
  int done = 0;
  while (done < length) {
    std::int64_t end = windowStart + windowLength;
    if (windowStart >= 0 && position >= windowStart && position < end) {
      std::int64_t available = end - position;
      int n = available < length - done ? static_cast<int>(available)
                                        : length - done;
      std::memcpy(buffer + done, window + (position - windowStart),
                  static_cast<std::size_t>(n));
      done += n;
      position += n;
      continue;
    }
    // A fill that came back short met the end of the file there.
    if (windowStart >= 0 && position >= end && windowLength < kWindowSize) {
      break;
    }
    if (!Fill()) break;
  }
  return done;
}

bool D88File::Fill() {
  windowStart = position;
  windowLength = 0;
  if (memory != nullptr) {
    // The same windows a file of these bytes would give, so that a walk
    // meets their edges where it would.
    std::int64_t left = position < memorySize ? memorySize - position : 0;
    windowLength = left < kWindowSize ? static_cast<int>(left) : kWindowSize;
    if (windowLength > 0) {
      std::memcpy(window, memory + position,
                  static_cast<std::size_t>(windowLength));
    }
    return windowLength > 0;
  }
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) {
    windowStart = -1;
    return false;
  }
  windowLength = static_cast<int>(std::fread(window, 1, kWindowSize, file));
  return windowLength > 0;
}

bool D88File::ReadSectorHeader(unsigned char* header) {
  return Read(header, kSectorHeaderSize) == kSectorHeaderSize;
}

bool D88File::SkipData(int size) { return Seek(position + size); }

int D88File::ReadSector(int track, int c, int h, int r, int n,
                        unsigned char* buffer, int maxLength) {
  if (maxLength <= 0 || !SeekTrack(track)) return 0;
  unsigned char header[kSectorHeaderSize];
  // Every header carries the track's sector count; the walk ends at the
  // count of the header in hand, so a count too small for the header's
  // place ends it there instead of running on into the next track.
  for (int i = 0; ReadSectorHeader(header); ++i) {
    int count = ReadU16(header + kCountField);
    if (count == 0) return 0;
    int size = ReadU16(header + kDataSizeField);
    if (IdMatches(header, c, h, r, n)) {
      int length = size < maxLength ? size : maxLength;
      return Read(buffer, length);
    }
    if (!SkipData(size) || i + 1 >= count) return 0;
  }
  return 0;
}

int D88File::ReadSectors(int track, int c, int h, int r, int n,
                         unsigned char* buffer, int length) {
  if (length <= 0 || n < 0 || n > 23) return 0;
  int piece = 128 << n;
  int done = 0;
  while (done < length) {
    if (piece > length - done) piece = length - done;
    if (ReadSector(track, c, h, r, n, buffer + done, piece) < piece) break;
    done += piece;
    // A sector just matched, so r, h and c are byte values here and the
    // step cannot overflow.
    NextSector(track, c, h, r);
  }
  return done;
}

int D88File::ReadSectorIds(int track, unsigned char* buffer, int length) {
  int entries = length > 0 ? length / 4 : 0;
  return 4 * WalkTrack(track, entries, false, nullptr,
                       [buffer](int i, const unsigned char* header, int) {
                         std::memcpy(buffer + 4 * i, header, 4);
                       });
}

SectorHeader DecodeSectorHeader(const unsigned char* header, int offset) {
  return SectorHeader{header[kCylinderField],
                      header[kHeadField],
                      header[kRecordField],
                      header[kSizeCodeField],
                      ReadU16(header + kCountField),
                      header[kDensityField],
                      header[kDeletedField],
                      header[kStatusField],
                      ReadU16(header + kDataSizeField),
                      offset};
}

int D88File::ReadSectorHeaders(int track, SectorHeader* headers, int capacity,
                               TrackEnd* end) {
  return WalkTrack(track, capacity, false, end,
                   [this, headers](int i, const unsigned char* header, int at) {
                     headers[i] = DecodeSectorHeader(header, at - diskOffset);
                   });
}

int D88File::ReadTrackHeaders(
    int track, int capacity, TrackEnd* end,
    const std::function<void(const SectorHeader&)>& visit) {
  return WalkTrack(track, capacity, true, end,
                   [this, &visit](int, const unsigned char* header, int at) {
                     visit(DecodeSectorHeader(header, at - diskOffset));
                   });
}

int D88File::ReadTrackHeaders(
    int track, int capacity, TrackEnd* end, SectorHeader* batch, int batchSize,
    const std::function<void(const SectorHeader*, int)>& visit) {
  if (batchSize <= 0) return 0;
  int held = 0;
  int found = WalkTrack(track, capacity, true, end,
                        [&](int, const unsigned char* header, int at) {
                          batch[held++] =
                              DecodeSectorHeader(header, at - diskOffset);
                          if (held == batchSize) {
                            visit(batch, held);
                            held = 0;
                          }
                        });
  if (held > 0) visit(batch, held);
  return found;
}

int D88File::TrackLimit(int track, int* nextTrack) const {
  int offset = TrackOffset(track);
  int limit = diskExtent, next = -1;
  // Entries 160 to 163 may be sector bytes of a 672-byte header; an offset
  // there is still where no sector of this track can be.
  for (int t = 0; t < kTrackCount; ++t) {
    int other = trackOffsets[t];
    if (other > offset && other <= diskExtent &&
        (other < limit || (other == limit && next < 0))) {
      limit = other;
      next = t;
    }
  }
  if (nextTrack != nullptr) *nextTrack = next;
  return limit;
}

// Walks the headers of track, handing each (its place in the track, its 16
// bytes and its file offset) to visit, at most capacity of them. A header
// with a sector count of 0 ends the track and is not handed on; toExtent
// walks on past the counts to the track's extent instead (see
// ReadTrackHeaders).
template <typename Visit>
int D88File::WalkTrack(int track, int capacity, bool toExtent, TrackEnd* end,
                       Visit visit) {
  TrackEnd why = TrackEnd::kUnreadable;
  int i = 0;
  if (SeekTrack(track)) {
    why = TrackEnd::kFull;
    std::int64_t limit =
        toExtent ? std::int64_t{diskOffset} + TrackLimit(track) : 0;
    unsigned char copy[kSectorHeaderSize];
    while (i < capacity) {
      std::int64_t at = position;
      if (toExtent && at >= limit) {
        why = TrackEnd::kExtent;
        break;
      }
      // A header inside the window is read where it lies there.
      const unsigned char* header = copy;
      if (windowStart >= 0 && at >= windowStart &&
          kSectorHeaderSize <= windowStart + windowLength - at) {
        header = window + (at - windowStart);
        position += kSectorHeaderSize;
      } else if (!ReadSectorHeader(copy)) {
        why = TrackEnd::kEndOfFile;
        break;
      }
      int count = ReadU16(header + kCountField);
      if (count == 0) {
        bool zero = true;
        for (int b = 0; b < kSectorHeaderSize; ++b)
          zero = zero && header[b] == 0;
        if (zero || !toExtent || i == 0) {
          why = zero ? TrackEnd::kZeroHeader : TrackEnd::kCountZero;
          break;
        }
      }
      // Taken before visit, which may read the file and move the window.
      int size = ReadU16(header + kDataSizeField);
      visit(i, header, static_cast<int>(at));
      ++i;
      if (!SkipData(size)) {
        why = TrackEnd::kEndOfFile;
        break;
      }
      if (!toExtent && i >= count) {
        why = TrackEnd::kCount;
        break;
      }
    }
  }
  if (end != nullptr) *end = why;
  return i;
}

int D88File::TrackOffset(int track) const {
  return track >= 0 && track < kTrackCount ? trackOffsets[track] : 0;
}

void D88File::NextSector(int& track, int& c, int& h, int& r) const {
  if (r == lastSector) {
    ++track;
    if (h == 0) {
      h = 1;
    } else {
      h = 0;
      ++c;
    }
    r = firstSector;
  } else {
    ++r;
  }
}
