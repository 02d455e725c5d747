#include "fs/Chain.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fs {

std::vector<int> Claims::Keep(const std::vector<int>& chain) {
  std::vector<int> kept;
  for (int c : chain) {
    kept.push_back(c);
    if (c < 0 || static_cast<std::size_t>(c) >= claimed_.size()) continue;
    if (claimed_[static_cast<std::size_t>(c)]) break;
    claimed_[static_cast<std::size_t>(c)] = true;
  }
  return kept;
}

Chain WalkChain(int first, int lowest, int clusters,
                const std::function<Link(int cluster)>& link) {
  Chain chain;
  std::vector<bool> seen(static_cast<std::size_t>(clusters > 0 ? clusters : 0),
                         false);
  int c = first;
  while (true) {
    if (c < lowest || c < 0 || c >= clusters) {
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
      // A sound link reached c: its sectors are the file's as far as
      // anything says, though its own entry does not say where the file
      // goes on. What reads is kept; the fault is named.
      chain.clusters.push_back(c);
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

Sectors::Got ReadFileSector(Sectors& sectors, int cylinder, int head, int r,
                            unsigned char* out, int size,
                            const std::string& path,
                            std::vector<Problem>& problems, bool& sound) {
  int held = 0;
  Sectors::Got got = sectors.Read(cylinder, head, r, out, size, &held);
  if (got == Sectors::Got::kOk) return got;
  Values where = {{"c", cylinder}, {"h", head}, {"r", r}};
  const char* code = "sectorMissing";
  switch (got) {
    case Sectors::Got::kMarked:
      code = "sectorMarked";
      break;
    case Sectors::Got::kDeleted:
      code = "sectorDeleted";
      break;
    case Sectors::Got::kShort:
      code = "sectorShort";
      where.push_back({"bytes", held});
      where.push_back({"size", size});
      break;
    default:
      break;
  }
  problems.push_back({code, path, std::move(where)});
  sound = false;
  return got;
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
      if (ReadFileSector(sectors, cylinder, head, r, sector, kSector, path,
                         problems, sound) == Sectors::Got::kMissing) {
        return false;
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

std::string DotsEscaped(const std::string& name) {
  if (name == ".") return "\\x2E";
  if (name == "..") return "\\x2E\\x2E";
  return name;
}

std::string PathOf(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) {
    path += (path.empty() ? "" : "/") + part;
  }
  return path;
}

std::vector<std::string> WalkTree(
    const Folder& root, int sectorBytes, int entryBytes, std::size_t most,
    const std::function<bool(long sector, const std::vector<std::string>& parts,
                             unsigned char* out)>& read,
    const std::function<Step(const unsigned char* entry,
                             const std::vector<std::string>& parts,
                             Folder& sub)>& visit) {
  struct Frame {
    Folder folder;
    Bytes bytes;             // the sector being read
    std::size_t sector = 0;  // the next of its sectors to read, counted
                             // through its runs
    int at = 0;              // the next entry of bytes
  };
  std::vector<std::string> leftOut;
  if (entryBytes <= 0 || sectorBytes < entryBytes) return leftOut;
  std::size_t entered = 0;
  std::vector<Frame> stack;
  auto open = [&stack, sectorBytes](Folder folder) {
    stack.push_back(Frame{std::move(folder),
                          Bytes(static_cast<std::size_t>(sectorBytes)), 0,
                          sectorBytes});
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.at + entryBytes > sectorBytes) {
      std::size_t run = static_cast<std::size_t>(std::max(top.folder.run, 1));
      std::size_t index = top.sector / run;
      if (index >= top.folder.runs.size() ||
          !read(top.folder.runs[index] + static_cast<long>(top.sector % run),
                top.folder.parts, top.bytes.data())) {
        stack.pop_back();
        continue;
      }
      ++top.sector;
      top.at = 0;
    }
    Folder sub;
    const unsigned char* entry = top.bytes.data() + top.at;
    top.at += entryBytes;
    Step step = visit(entry, top.folder.parts, sub);
    if (step == Step::kEnd) {
      stack.pop_back();
    } else if (step == Step::kEnter) {
      if (entered == most) {
        if (leftOut.empty()) leftOut = sub.parts;
        continue;
      }
      ++entered;
      open(std::move(sub));  // top is not used past here
    }
  }
  return leftOut;
}

}  // namespace fs
