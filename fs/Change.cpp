#include "fs/Change.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "fs/ImageDisk.h"
#include "fs/Store.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"

namespace fs {

bool Unsound(const Problem& p) {
  static const char* const kCodes[] = {
      "crosses",    "loop",          "outside",         "free",
      "reserved",   "badEnd",        "fatCopiesDiffer", "folderNotRead",
      "folderLoop", "tooManyFolders"};
  for (const char* code : kCodes) {
    if (std::strcmp(p.code, code) == 0) return true;
  }
  return false;
}

BackResult WriteBack(const formats::Format& format,
                     const std::vector<disk::Disk>& disks,
                     std::vector<unsigned char>& bytes) {
  BackResult r;
  if (disks.size() != 1) {
    r.code = BackCode::kDisks;
    r.value = static_cast<long long>(disks.size());
    return r;
  }
  formats::WriteResult written = format.write(disks[0], {});
  switch (written.status.code) {
    case formats::Code::kOk:
      break;
    case formats::Code::kGeometry:
      r.code = BackCode::kGeometry;
      r.track = written.status.track;
      return r;
    case formats::Code::kChanged:
      r.code = BackCode::kChanged;
      r.track = written.status.track;
      return r;
    default:
      r.code = BackCode::kRefused;
      return r;
  }
  if (!written.losses.empty()) {
    r.code = BackCode::kLoss;
    r.loss = written.losses.front().what;
    r.track = written.losses.front().firstTrack;
    return r;
  }
  formats::ReadResult back =
      format.read(written.bytes.data(), written.bytes.size());
  if (back.status.code != formats::Code::kOk || back.disks.size() != 1 ||
      !disk::SameSectors(back.disks[0], disks[0])) {
    r.code = BackCode::kNotBack;
    return r;
  }
  bytes = std::move(written.bytes);
  return r;
}

namespace {

ChangeResult Refusal(ChangeResult r, WriteCode code, std::size_t item = 0,
                     const std::string& path = "") {
  r.code = ChangeCode::kRefused;
  r.refusal = WriteResult{};
  r.refusal.code = code;
  r.refusal.path = path;
  r.item = item;
  return r;
}

}  // namespace

ChangeResult ChangeImage(const std::vector<unsigned char>& bytes,
                         const std::string& container, bool converted,
                         const ChangeRequest& request) {
  ChangeResult r;
  r.container = container;
  const int n = request.disk;
  // An image of another container is read by its reader into disks, and
  // the file system seen through those disks as D88 bytes, as every tool
  // opens it; a D88 image is seen as it is.
  const formats::Format* format = nullptr;
  std::vector<disk::Disk> disks;
  std::vector<unsigned char> asD88;
  D88File reader;
  if (converted || container != "d88") {
    format = formats::Find(container.c_str());
    if (format == nullptr || format->read == nullptr) {
      r.code = ChangeCode::kNoContainerWriter;
      return r;
    }
    formats::ReadResult read = format->read(bytes.data(), bytes.size());
    if (read.status.code != formats::Code::kOk) {
      r.code = ChangeCode::kNoLongerReads;
      return r;
    }
    disks = std::move(read.disks);
    for (const disk::Disk& d : disks) d88::AppendD88(d, asD88);
    reader.OpenMemory(asD88.data(), asD88.size());
  } else {
    reader.OpenMemory(bytes.data(), bytes.size());
  }
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  if (n < 0 || n >= static_cast<int>(extents.size())) {
    r.code = ChangeCode::kNoDisk;
    r.value = static_cast<long long>(extents.size());
    return r;
  }
  DiskModel model = ReadDiskModel(reader, extents, n, length);
  if (!model.headerRead) {
    r.code = ChangeCode::kNoHeader;
    return r;
  }
  std::vector<File> files;
  {
    Sectors sectors(reader, model);
    std::string why;
    std::vector<Problem> problems;
    std::unique_ptr<FileSystem> found =
        Open(sectors, request.fsName, why, problems);
    if (!found) {
      r.code = ChangeCode::kNoFileSystem;
      r.evidence = std::move(problems);
      return r;
    }
    r.fsName = found->Name();
    // The container's writer is asked for only once the disk is known to
    // hold a file system: what is not there is said first.
    if (format != nullptr && format->write == nullptr) {
      r.code = ChangeCode::kNoContainerWriter;
      return r;
    }
    r.writer = FindWriter(r.fsName);
    if (r.writer == nullptr) {
      r.code = ChangeCode::kNotWritten;
      return r;
    }
    const Writer& w = *r.writer;
    if (request.haveType && !w.typeOk(request.type)) {
      return Refusal(std::move(r), WriteCode::kBadType, 0, request.type);
    }
    if ((request.load >= 0 || request.exec >= 0) && !w.addresses) {
      return Refusal(std::move(r), WriteCode::kNoAddress);
    }
    bool deep = request.verb == ChangeVerb::kMakeFolder;
    if (request.verb == ChangeVerb::kPut) {
      for (const ChangeItem& item : request.items) {
        deep = deep || item.name.find('/') != std::string::npos;
      }
    }
    if (!w.folders && deep) return Refusal(std::move(r), WriteCode::kNoFolders);
    // A file system list finds unsound is not written into unless forced:
    // each fault named.
    std::vector<Problem> listed;
    files = found->List(listed);
    for (const auto* set : {&problems, &listed}) {
      for (const Problem& p : *set) {
        if (Unsound(p)) r.unsound.push_back(p);
      }
    }
  }
  for (const Problem& p : Crossings(files)) r.unsound.push_back(p);
  if (!r.unsound.empty() && !request.force) {
    r.code = ChangeCode::kUnsound;
    return r;
  }
  reader.Open(nullptr);
  // The disk taken out to be changed: from the D88 bytes by the strict
  // reader, which keeps every other byte of the file; or the container's
  // disk as its reader read it.
  ImageDisk image;
  disk::Disk* target = nullptr;
  if (format == nullptr) {
    image.bytes = bytes;
    r.taken = TakeD88Disk(image, n);
    if (r.taken.error != d88::DiskError::kNone || n >= image.count) {
      r.code = ChangeCode::kNotTaken;
      return r;
    }
    target = &image.disk;
  } else {
    if (static_cast<std::size_t>(n) >= disks.size()) {
      r.code = ChangeCode::kNoLongerReads;
      return r;
    }
    target = &disks[static_cast<std::size_t>(n)];
  }
  if (target->writeProtected && !request.force) {
    return Refusal(std::move(r), WriteCode::kProtected);
  }
  const Writer& w = *r.writer;
  Store store(*target, request.force);
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const ChangeItem& item = request.items[i];
    WriteResult done;
    if (request.verb == ChangeVerb::kPut) {
      if (!item.readable) {
        r.code = ChangeCode::kUnreadable;
        r.item = i;
        return r;
      }
      PutOptions put;
      put.force = request.force;
      put.replace = request.force;
      put.type = request.type;
      put.load = request.load;
      put.exec = request.exec;
      put.time = item.time;
      done = w.put(store, item.name, item.data, put);
    } else {
      ChangeOptions change;
      change.force = request.force;
      if (request.verb == ChangeVerb::kMakeFolder) change.time = request.time;
      done = request.verb == ChangeVerb::kRemove
                 ? w.remove(store, item.name, change)
                 : w.makeFolder(store, item.name, change);
    }
    if (done.code != WriteCode::kOk) {
      r.code = ChangeCode::kRefused;
      r.refusal = done;
      r.item = i;
      return r;
    }
  }
  store.Commit();
  if (format == nullptr) {
    if (PutD88Disk(image) < 0) {
      r.code = ChangeCode::kLayoutChanged;
      return r;
    }
    r.bytes = std::move(image.bytes);
  } else {
    r.back = WriteBack(*format, disks, r.bytes);
    if (r.back.code != BackCode::kOk) {
      r.code = ChangeCode::kWriteBack;
      r.bytes.clear();
      return r;
    }
  }
  return r;
}

}  // namespace fs
