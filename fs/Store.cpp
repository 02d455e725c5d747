#include "fs/Store.h"

#include <cstring>

namespace fs {

namespace {

// The first sector of track t whose ID is (c, h, r), with kNoTrack or
// kNoSector where there is none.
const disk::Sector* InTrack(const disk::Disk& d, int t, int c, int h, int r,
                            StoreCode& code) {
  code = StoreCode::kNoTrack;
  const disk::Track* track = d.Find(t);
  if (track == nullptr || !track->present) return nullptr;
  code = StoreCode::kNoSector;
  for (const disk::Sector& s : track->sectors) {
    if (s.c == c && s.h == h && s.r == r) {
      code = StoreCode::kOk;
      return &s;
    }
  }
  return nullptr;
}

}  // namespace

const disk::Sector* Store::Find(int c, int h, int r, StoreCode& code) const {
  code = StoreCode::kNoTrack;
  if (c < 0 || c > 255 || h < 0 || h > 1 || r < 0 || r > 255) return nullptr;
  const disk::Sector* s = InTrack(disk_, c * 2 + h, c, h, r, code);
  // A disk of one side lies at every other track (C x 2) or, as D88 writers
  // lay out many 1D and 1DD disks, at one track a cylinder (C): the IDs
  // say which.
  if (s == nullptr && h == 0 && c > 0 && disk_.heads == 1) {
    StoreCode there;
    s = InTrack(disk_, c, c, h, r, there);
    if (s != nullptr) code = there;
  }
  return s;
}

StoreCode Store::Size(int c, int h, int r, std::size_t& size) const {
  StoreCode code;
  const disk::Sector* s = Find(c, h, r, code);
  size = s != nullptr ? s->data.size() : 0;
  return code;
}

StoreCode Store::Read(int c, int h, int r, unsigned char* out,
                      std::size_t size) const {
  StoreCode code;
  const disk::Sector* s = Find(c, h, r, code);
  if (s != nullptr && s->data.size() != size) code = StoreCode::kSize;
  if (code != StoreCode::kOk) {
    if (size > 0) std::memset(out, 0, size);
    return code;
  }
  auto held = pending_.find(Key{c, h, r});
  const unsigned char* bytes =
      held != pending_.end() ? held->second.data() : s->data.data();
  if (size > 0) std::memcpy(out, bytes, size);
  if (held == pending_.end() && (s->deleted || s->status != disk::kStatusOk)) {
    return StoreCode::kMarked;
  }
  return StoreCode::kOk;
}

StoreCode Store::Writable(int c, int h, int r, std::size_t size) const {
  StoreCode code;
  const disk::Sector* s = Find(c, h, r, code);
  if (code != StoreCode::kOk) return code;
  if (s->data.size() != size) return StoreCode::kSize;
  if (s->deleted || s->status != disk::kStatusOk) return StoreCode::kMarked;
  if (disk_.writeProtected && !unprotect_) return StoreCode::kProtected;
  return StoreCode::kOk;
}

StoreCode Store::Write(int c, int h, int r, const unsigned char* in,
                       std::size_t size) {
  StoreCode code = Writable(c, h, r, size);
  if (code != StoreCode::kOk) return code;
  pending_[Key{c, h, r}].assign(in, in + size);
  return StoreCode::kOk;
}

void Store::Commit() {
  for (auto& [key, bytes] : pending_) {
    auto [c, h, r] = key;
    StoreCode code;
    // Every held write was found writable in this disk, which the store
    // holds to change.
    const disk::Sector* s = Find(c, h, r, code);
    if (s != nullptr) const_cast<disk::Sector*>(s)->data = std::move(bytes);
  }
  pending_.clear();
}

}  // namespace fs
