// What the file systems here share: a chain of clusters through a table of
// one entry a cluster, walked with every fault named, never past the table
// and never round a loop; a file's sectors read with each one not read as
// it stands named by its place; and a tree of folders walked to any depth
// the disk holds.
#ifndef D88CUT_FS_CHAIN_H_
#define D88CUT_FS_CHAIN_H_

#include <functional>
#include <string>
#include <vector>

#include "fs/FileSystem.h"

namespace fs {

struct Chain {
  // The clusters of the file: every one a sound link reaches, the one whose
  // entry is free, reserved or holds no valid value included (its sectors
  // are the file's; what follows them is lost).
  std::vector<int> clusters;
  int lastSectors = 0;          // the sectors the last cluster's end code gives
  const char* fault = nullptr;  // "loop", "outside", "free", "reserved",
                                // "badEnd"
  int at = -1;                  // the cluster where it failed
};

// The clusters the files listed so far claim. Chains through one table
// never part once they meet, so a file's chain is kept as far as the first
// cluster an earlier file's holds (which names the crossing) and no
// further: what follows is that file's. A disk whose thousands of entries
// all give one long chain then costs a cluster an entry, not the chain.
class Claims {
 public:
  explicit Claims(int clusters)
      : claimed_(static_cast<std::size_t>(clusters > 0 ? clusters : 0)) {}
  // The part of chain a listing keeps; its clusters are claimed.
  std::vector<int> Keep(const std::vector<int>& chain);

 private:
  std::vector<bool> claimed_;
};

// How an entry reads: the next cluster, the end with its sectors, or a
// fault.
struct Link {
  enum Kind { kNext, kEnd, kFree, kReserved, kBad } kind = kBad;
  int value = 0;  // next cluster, or sectors in the last cluster
};

// The chain from first through clusters lowest to clusters - 1.
Chain WalkChain(int first, int lowest, int clusters,
                const std::function<Link(int cluster)>& link);

// Reads sector r of cylinder and head, size bytes, into out as a file's:
// a sector short of size (zero-filled), with a deleted-data mark or another
// mark is named under path with its place ("c", "h", "r"), and sound set
// false; a missing one too. Returns what Sectors::Read gave.
Sectors::Got ReadFileSector(Sectors& sectors, int cylinder, int head, int r,
                            unsigned char* out, int size,
                            const std::string& path,
                            std::vector<Problem>& problems, bool& sound);

// Where sector k of a cluster lies.
using Place =
    std::function<void(int cluster, int k, int& cylinder, int& head, int& r)>;

// The 256-byte sectors of a chain into out, spc a cluster and the end
// code's count in the last (every sector of a chain that failed), each
// fault named with path under key ("cluster", "group"). False where the
// chain or a sector is not sound; a missing sector ends the reading.
bool ReadChain(Sectors& sectors, const Chain& chain, int spc,
               const Place& place, const std::string& path, const char* key,
               Bytes& out, std::vector<Problem>& problems);

// Whether the entries a listing found hold (none "entryInconsistent"); the
// first that does not becomes evidence against the file system, as code.
bool EntriesHold(const std::vector<Problem>& listed, const char* code,
                 std::vector<Problem>& evidence);

// A folder of a tree: the names of its path and its sectors, by the numbers
// the tree's read function takes, as runs of run sectors in a row (one a
// cluster), each given by its first.
struct Folder {
  std::vector<std::string> parts;
  std::vector<long> runs;
  int run = 1;
};

// A name as listed: "." and "..", which every host takes for a folder's
// links, as the escapes of their bytes (\x2E, \x2E\x2E); others as
// they are.
std::string DotsEscaped(const std::string& name);

// A path as listed: its names joined by "/".
std::string PathOf(const std::vector<std::string>& parts);

// What an entry of a folder does to the walk.
enum class Step {
  kNext,   // go on to the next entry
  kEnd,    // the folder ends here
  kEnter,  // read the folder of sub first, then the rest of this one
};

// Walks the tree under root depth first, without recursion, so that any
// depth the disk holds is read: each folder's sectors of sectorBytes read
// one at a time by read (false: the folder ends there), each entry of
// entryBytes given to visit with its folder's parts. Memory is a sector and the
// sector list of each folder being read; a visit that enters only folders of
// clusters no other folder took keeps that in proportion to the disk.
// At most most folders below the root are entered, a bound a visit that
// enters only folders of clusters of their own never meets; the first
// folder past it is returned by its parts (none: nothing was left out).
std::vector<std::string> WalkTree(
    const Folder& root, int sectorBytes, int entryBytes, std::size_t most,
    const std::function<bool(long sector, const std::vector<std::string>& parts,
                             unsigned char* out)>& read,
    const std::function<Step(const unsigned char* entry,
                             const std::vector<std::string>& parts,
                             Folder& sub)>& visit);

}  // namespace fs

#endif  // D88CUT_FS_CHAIN_H_
