#include "fs/Store.h"

#include <cstring>

namespace fs {

const disk::Sector* Store::Find(int c, int h, int r, StoreCode& code) const {
  code = StoreCode::kNoTrack;
  if (c < 0 || c > 255 || h < 0 || h > 1 || r < 0 || r > 255) return nullptr;
  const disk::Track* t = disk_.Find(c * 2 + h);
  if (t == nullptr || !t->present) return nullptr;
  code = StoreCode::kNoSector;
  for (const disk::Sector& s : t->sectors) {
    if (s.c == c && s.h == h && s.r == r) {
      code = StoreCode::kOk;
      return &s;
    }
  }
  return nullptr;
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
  const std::vector<unsigned char>& bytes =
      held != pending_.end() ? held->second : s->data;
  if (size > 0) std::memcpy(out, bytes.data(), size);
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
    disk::Track& t = disk_.At(c * 2 + h);
    for (disk::Sector& s : t.sectors) {
      if (s.c == c && s.h == h && s.r == r) {
        s.data = std::move(bytes);
        break;
      }
    }
  }
  pending_.clear();
}

}  // namespace fs
