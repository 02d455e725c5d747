// What the file systems here share: a chain of clusters through a table of
// one entry a cluster, walked with every fault named, never past the table
// and never round a loop.
#ifndef D88CUT_FS_CHAIN_H_
#define D88CUT_FS_CHAIN_H_

#include <functional>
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

}  // namespace fs

#endif  // D88CUT_FS_CHAIN_H_
