#include "shell/OpenImage.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "image/D88Disk.h"
#include "image/Disk.h"
#include "image/Layout.h"
#include "image/Signature.h"
#include "platform/Files.h"

namespace shell {

namespace {

struct Closer {
  std::FILE* file;
  ~Closer() {
    if (file != nullptr) std::fclose(file);
  }
};

// Whether the first bytes are a D88 disk header: a media byte D88 has, a
// disk-size field that holds at least a header and no more than the file,
// and a first track-table entry that is absent or lies inside the disk.
// Such a file is read as D88 without a look at the rest of it, so that a
// D88 image costs what it cost before any other container was known.
bool HeadIsD88(const unsigned char* head, int size, std::int64_t length) {
  // The fields looked at, through the first track-table entry.
  if (size < static_cast<int>(d88::TrackEntry(0)) + 4) return false;
  int media = head[d88::kMediaField];
  if (media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 &&
      media != 0x40) {
    return false;
  }
  std::uint32_t diskSize = d88::GetU32(head + d88::kDiskSizeField);
  std::uint32_t first = d88::GetU32(head + d88::TrackEntry(0));
  return diskSize >= 0x2A0 && diskSize <= length &&
         (first == 0 || (first >= 0x2A0 && first <= diskSize));
}

// A container whose first bytes say what it is, which the table may read.
bool SaysDiskContainer(Container c) {
  switch (c) {
    case Container::kFdi:
    case Container::kFdd:
    case Container::kNfd:
    case Container::kImd:
    case Container::kTd0:
    case Container::kDsk:
    case Container::kEdsk:
    case Container::kDim:
    case Container::kHfe:
      return true;
    default:
      return false;
  }
}

// The comment's length without what the D88 name would not keep anyway:
// trailing NULs, spaces and line ends.
std::size_t Meaningful(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == 0 || s[n - 1] == ' ' || s[n - 1] == '\r' ||
                   s[n - 1] == '\n')) {
    --n;
  }
  return n;
}

// Reads bytes (the whole file) with the table when it knows them as a
// container other than D88; else opens them as D88.
OpenResult FromBytes(std::vector<unsigned char> bytes, D88File& reader,
                     ImageSource& source) {
  OpenResult result;
  source.fileLength = static_cast<std::int64_t>(bytes.size());
  const formats::Format* format =
      formats::Recognise(bytes.data(), bytes.size());
  if (format == nullptr || std::strcmp(format->name, "d88") == 0) {
    reader.OpenMemory(std::move(bytes));
    return result;
  }
  // The disks' sectors view bytes rather than copy them: bytes stay until
  // the disks are D88 bytes, then go (as much memory at most as copies).
  disk::ViewScope viewing;
  formats::ReadResult read = format->read(bytes.data(), bytes.size());
  if (read.status.code != formats::Code::kOk &&
      std::strcmp(format->name, "hfe") == 0) {
    // In the words d88conv d88 has always given an HFE file it cannot read.
    result.code = OpenCode::kHfe;
    result.hfeCode = read.status.code == formats::Code::kVersion ? "hfe3"
                     : read.status.code == formats::Code::kEmpty ? "noTrack"
                                                                 : "";
    return result;
  }
  if (read.status.code != formats::Code::kOk) {
    result.code = OpenCode::kUnreadable;
    result.container = format->name;
    result.status = read.status;
    return result;
  }
  if (read.disks.empty()) {
    result.code = OpenCode::kNoDisk;
    result.container = format->name;
    return result;
  }
  std::vector<unsigned char> d88;
  for (const disk::Disk& d : read.disks) d88::AppendD88(d, d88);
  // The file's bytes are no longer needed once the disks are D88 bytes;
  // only the disks' sectors, views of them, are gone with them.
  for (disk::Disk& d : read.disks) {
    for (disk::Track& t : d.tracks) std::vector<disk::Sector>().swap(t.sectors);
  }
  std::vector<unsigned char>().swap(bytes);
  const disk::Disk& first = read.disks.front();
  source.container = format->name;
  source.converted = true;
  source.disks = static_cast<int>(read.disks.size());
  source.notes = std::move(read.notes);
  source.comment = first.comment;
  source.commentDate = first.commentDate;
  source.writeProtected = first.writeProtected;
  source.heads = first.heads == 1 ? 1 : 2;
  source.cylinders = static_cast<int>(
      (first.tracks.size() + static_cast<std::size_t>(source.heads - 1)) /
      static_cast<std::size_t>(source.heads));
  std::uint8_t name[17];
  disk::D88Name(first, name);
  source.commentInName =
      first.d88.fromD88 || std::strlen(reinterpret_cast<const char*>(name)) >=
                               Meaningful(first.comment);
  reader.OpenMemory(std::move(d88));
  return result;
}

bool ReadAll(std::FILE* file, std::int64_t length,
             std::vector<unsigned char>& bytes) {
  bytes.resize(static_cast<std::size_t>(length));
  std::rewind(file);
  return length == 0 ||
         std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

OpenResult OpenImage(const char* path, D88File& reader, ImageSource& source) {
  source = ImageSource();
  OpenResult result;
  std::int64_t length = 0;
  errno = 0;
  std::FILE* file = OpenSeekable(path, length);
  if (file == nullptr) {
    result.code = OpenCode::kCannotOpen;
    result.error = errno;
    return result;
  }
  Closer closer{file};
  source.fileLength = length;
  // The stream reads little here, or the whole file at once: no buffer of
  // its own is needed.
  std::setvbuf(file, nullptr, _IONBF, 0);
  unsigned char head[kSignatureBytes];
  int got = static_cast<int>(std::fread(head, 1, sizeof head, file));
  if (got < static_cast<int>(sizeof head) && std::ferror(file)) {
    result.code = OpenCode::kCannotOpen;
    result.error = errno;
    return result;
  }
  Container said = RecogniseHead(head, got, length);
  bool other = SaysDiskContainer(said);
  // What the table cannot be asked about: a file whose first bytes are
  // another kind of file (the tools name it), a D88 header, or a file too
  // large to be any other container.
  bool asD88 = (said != Container::kNone && !other) ||
               (said == Container::kNone &&
                (HeadIsD88(head, got, length) || length > kMostContainerBytes));
  if (asD88) {
    // The stream opened here serves the reader: one open of the file.
    closer.file = nullptr;
    errno = 0;
    if (!reader.OpenStream(file)) {
      result.code = OpenCode::kCannotOpen;
      result.error = errno;
    }
    return result;
  }
  if (length > kMostContainerBytes) {
    result.code = OpenCode::kTooLarge;
    result.container = ContainerCode(said);
    result.size = length;
    result.limit = kMostContainerBytes;
    return result;
  }
  std::vector<unsigned char> bytes;
  errno = 0;
  if (!ReadAll(file, length, bytes)) {
    result.code = OpenCode::kCannotOpen;
    result.error = errno;
    return result;
  }
  return FromBytes(std::move(bytes), reader, source);
}

OpenResult OpenImageBytes(std::vector<unsigned char> bytes, D88File& reader,
                          ImageSource& source) {
  source = ImageSource();
  int head = bytes.size() < static_cast<std::size_t>(kSignatureBytes)
                 ? static_cast<int>(bytes.size())
                 : kSignatureBytes;
  auto length = static_cast<std::int64_t>(bytes.size());
  Container said = RecogniseHead(bytes.data(), head, length);
  bool other = SaysDiskContainer(said);
  if ((said != Container::kNone && !other) ||
      (said == Container::kNone && HeadIsD88(bytes.data(), head, length))) {
    source.fileLength = length;
    reader.OpenMemory(std::move(bytes));
    return OpenResult();
  }
  if (length > kMostContainerBytes && !other) {
    source.fileLength = length;
    reader.OpenMemory(std::move(bytes));
    return OpenResult();
  }
  if (length > kMostContainerBytes) {
    OpenResult result;
    result.code = OpenCode::kTooLarge;
    result.container = ContainerCode(said);
    result.size = length;
    result.limit = kMostContainerBytes;
    return result;
  }
  return FromBytes(std::move(bytes), reader, source);
}

}  // namespace shell
