// What the file systems here share: a chain of clusters through a table of
// one entry a cluster, walked with every fault named, never past the table
// and never round a loop.
#ifndef D88CUT_FS_CHAIN_H_
#define D88CUT_FS_CHAIN_H_

#include <functional>
#include <string>
#include <vector>

#include "fs/FileSystem.h"

namespace fs {

struct Chain {
  std::vector<int> clusters;
  int lastSectors = 0;          // the sectors the last cluster's end code gives
  const char* fault = nullptr;  // "loop", "outside", "free", "reserved",
                                // "badEnd"
  int at = -1;                  // the cluster where it failed
};

// How an entry reads: the next cluster, the end with its sectors, or a
// fault.
struct Link {
  enum Kind { kNext, kEnd, kFree, kReserved, kBad } kind = kBad;
  int value = 0;  // next cluster, or sectors in the last cluster
};

Chain WalkChain(int first, int clusters,
                const std::function<Link(int cluster)>& link);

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

}  // namespace fs

#endif  // D88CUT_FS_CHAIN_H_
