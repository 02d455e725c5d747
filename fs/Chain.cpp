#include "fs/Chain.h"

namespace fs {

Chain WalkChain(int first, int clusters,
                const std::function<Link(int cluster)>& link) {
  Chain chain;
  std::vector<bool> seen(static_cast<std::size_t>(clusters > 0 ? clusters : 0),
                         false);
  int c = first;
  while (true) {
    if (c < 0 || c >= clusters) {
      chain.fault = "outside";
      chain.at = c;
      return chain;
    }
    if (seen[static_cast<std::size_t>(c)]) {
      chain.fault = "loop";
      chain.at = c;
      return chain;
    }
    seen[static_cast<std::size_t>(c)] = true;
    Link l = link(c);
    if (l.kind == Link::kFree || l.kind == Link::kReserved ||
        l.kind == Link::kBad) {
      chain.fault = l.kind == Link::kFree       ? "free"
                    : l.kind == Link::kReserved ? "reserved"
                                                : "badEnd";
      chain.at = c;
      return chain;
    }
    chain.clusters.push_back(c);
    if (l.kind == Link::kEnd) {
      chain.lastSectors = l.value;
      return chain;
    }
    c = l.value;
  }
}

}  // namespace fs
