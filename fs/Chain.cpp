#include "fs/Chain.h"

#include <cstring>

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

bool ReadChain(Sectors& sectors, const Chain& chain, int spc,
               const Place& place, const std::string& path, const char* key,
               Bytes& out, std::vector<Problem>& problems) {
  constexpr int kSector = 256;
  out.clear();
  bool sound = chain.fault == nullptr;
  if (!sound) problems.push_back({chain.fault, path, {{key, chain.at}}});
  for (std::size_t i = 0; i < chain.clusters.size(); ++i) {
    bool last = i + 1 == chain.clusters.size() && sound;
    int count = last ? chain.lastSectors : spc;
    for (int k = 0; k < count; ++k) {
      int cylinder = 0, head = 0, r = 0;
      place(chain.clusters[i], k, cylinder, head, r);
      unsigned char sector[kSector];
      Sectors::Got got = sectors.Read(cylinder, head, r, sector, kSector);
      if (got != Sectors::Got::kOk) {
        problems.push_back(
            {got == Sectors::Got::kMarked ? "sectorMarked" : "sectorMissing",
             path,
             {{"c", cylinder}, {"h", head}, {"r", r}}});
        sound = false;
        if (got == Sectors::Got::kMissing) return false;
      }
      out.insert(out.end(), sector, sector + kSector);
    }
  }
  return sound;
}

bool EntriesHold(const std::vector<Problem>& listed, const char* code,
                 std::vector<Problem>& evidence) {
  for (const Problem& p : listed) {
    if (std::strcmp(p.code, "entryInconsistent") == 0) {
      evidence.push_back({code, p.path, p.values});
      return false;
    }
  }
  return true;
}

}  // namespace fs
