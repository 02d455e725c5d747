// The sectors of a disk (image/Disk.h) as a file system's writer reads and
// writes them: sector C H R of a given size, found on the track at cylinder
// C, head H (on a disk of one side laid out one track a cylinder, at track
// C), as the first sector whose ID is (C, H, R). Writes are held in
// the store and read back by later reads; Commit puts them all into the disk
// at once, so a writer that gives up half-way (no room, a broken table)
// leaves the disk as it was. Every write is checked when it is made: a
// sector the disk does not hold, of another size, or recorded with an error
// is refused then, with a code, never taken and dropped in silence, and
// Commit cannot fail.
#ifndef D88CUT_FS_STORE_H_
#define D88CUT_FS_STORE_H_

#include <cstddef>
#include <map>
#include <tuple>
#include <vector>

#include "image/Disk.h"

namespace fs {

enum class StoreCode {
  kOk,
  kNoTrack,    // the disk holds no track at that cylinder and head
  kNoSector,   // the track holds no sector of that ID
  kSize,       // the sector holds another number of bytes than asked
  kMarked,     // the sector is recorded with a CRC error, another BIOS
               // status or a deleted data mark: read gives its bytes with
               // this code; write refuses it
  kProtected,  // write: the disk is write-protected (its D88 flag), and
               // the store was not made to write into it all the same
};

class Store {
 public:
  // unprotect: write even into a disk marked write-protected (--force).
  explicit Store(disk::Disk& disk, bool unprotect = false)
      : disk_(disk), unprotect_(unprotect) {}

  // The bytes sector (c, h, r) holds, through size; 0 and a code when the
  // disk does not hold it.
  StoreCode Size(int c, int h, int r, std::size_t& size) const;

  // Sector (c, h, r) into out[0, size): the bytes written to it since the
  // last Commit, else the disk's. On kNoTrack, kNoSector and kSize out is
  // zeros.
  StoreCode Read(int c, int h, int r, unsigned char* out,
                 std::size_t size) const;

  // Holds in[0, size) for sector (c, h, r); refuses, holding nothing, a
  // sector Read would not give as kOk.
  StoreCode Write(int c, int h, int r, const unsigned char* in,
                  std::size_t size);

  // What Write would answer for (c, h, r) and size, holding nothing: a
  // writer checks every sector of a change before it writes the first.
  StoreCode Writable(int c, int h, int r, std::size_t size) const;

  // The sectors written and not yet committed.
  std::size_t Pending() const { return pending_.size(); }

  // Puts every held write into the disk.
  void Commit();

  // Forgets every held write: the disk stays as it was.
  void Discard() { pending_.clear(); }

  const disk::Disk& disk() const { return disk_; }

 private:
  using Key = std::tuple<int, int, int>;
  const disk::Sector* Find(int c, int h, int r, StoreCode& code) const;
  disk::Disk& disk_;
  bool unprotect_;
  std::map<Key, std::vector<unsigned char>> pending_;
};

// Writes each sector of staged (by a writer's own sector number, which
// place turns into C, H, R), or none where any cannot be written: then
// false, with the first refused number in failed and its code in code.
template <class Number, class Data, class PlaceFn>
bool WriteAll(Store& store, const std::map<Number, Data>& staged, PlaceFn place,
              Number& failed, StoreCode& code) {
  for (const auto& [s, data] : staged) {
    int c = 0, h = 0, r = 0;
    place(s, c, h, r);
    code = store.Writable(c, h, r, data.size());
    if (code != StoreCode::kOk) {
      failed = s;
      return false;
    }
  }
  for (const auto& [s, data] : staged) {
    int c = 0, h = 0, r = 0;
    place(s, c, h, r);
    store.Write(c, h, r, data.data(), data.size());
  }
  return true;
}

}  // namespace fs

#endif  // D88CUT_FS_STORE_H_
