// The folders of the writers that have them (FAT12, Hu-BASIC): a path
// split into its names as stored, every folder of a disk walked from the
// root down, and the folder that holds a path's last name opened along the
// path. What an entry is, where its chain starts and whether it may be
// entered are each file system's own; the walks are the same. Their
// folders are 32-byte entries in the bytes of a Folder (its `bytes`), and
// their results a Result with `code`, `value`, `limit` and `path`, whose
// Code has kOk and kNotFound.
#ifndef D88CUT_FS_FOLDERWALK_H_
#define D88CUT_FS_FOLDERWALK_H_

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace fs {

// A path's parts, as given ("DATA", "GAME.BIN"), and as stored: N bytes
// each (FAT12 11, Hu-BASIC 16).
template <std::size_t N>
struct FolderPath {
  std::vector<std::string> parts;
  std::vector<std::array<unsigned char, N>> names;
  // The first k + 1 parts joined again.
  std::string Upto(std::size_t k) const {
    std::string s;
    for (std::size_t i = 0; i <= k && i < parts.size(); ++i) {
      s += (i == 0 ? "" : "/") + parts[i];
    }
    return s;
  }
};

// path split at each '/', each part stored by name(part, out), which
// refuses it with a Result: the first refusal, or kOk.
template <class Result, std::size_t N, class Name>
Result SplitPath(const std::string& path, FolderPath<N>& out, Name name) {
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    out.parts.push_back(path.substr(
        start, slash == std::string::npos ? std::string::npos : slash - start));
    std::array<unsigned char, N> stored{};
    Result r = name(out.parts.back(), stored.data());
    if (r.code != decltype(r.code)::kOk) return r;
    out.names.push_back(stored);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return Result{};
}

// What an entry of a folder is, to a walk.
enum class EntryKind {
  kEnd,   // the folder ends here
  kSkip,  // deleted, or not a file's (a volume label, a long-name piece)
  kLive,  // a file or a folder
};

constexpr std::size_t kFolderEntry = 32;

// Every folder from root down, depth first, each folder's entries in
// order: kind(entry) says what it is, named(entry) its name as listed;
// visit(entry, path, enter, first) looks at each live one, and, setting
// enter, gives a folder's first cluster to read by load(first, folder). A
// Result that is not kOk, from visit or load, ends the walk and is
// returned.
template <class Result, class Folder, class Kind, class Named, class Visit,
          class Load>
Result WalkFolders(Folder root, Kind kind, Named named, Visit visit,
                   Load load) {
  std::vector<std::pair<Folder, std::string>> todo;
  todo.emplace_back(std::move(root), "");
  while (!todo.empty()) {
    Folder f = std::move(todo.back().first);
    std::string where = std::move(todo.back().second);
    todo.pop_back();
    for (std::size_t at = 0; at + kFolderEntry <= f.bytes.size();
         at += kFolderEntry) {
      const unsigned char* e = &f.bytes[at];
      EntryKind k = kind(e);
      if (k == EntryKind::kEnd) break;
      if (k == EntryKind::kSkip) continue;
      std::string path = where + (where.empty() ? "" : "/") + named(e);
      bool enter = false;
      int first = 0;
      Result r = visit(e, path, enter, first);
      if (r.code != decltype(r.code)::kOk) return r;
      if (!enter) continue;
      Folder sub;
      r = load(first, sub);
      if (r.code != decltype(r.code)::kOk) return r;
      todo.emplace_back(std::move(sub), path);
    }
  }
  return Result{};
}

// The folder that holds path's last name, from f (the root, read) along
// the path: find(folder, name) gives the offset of the live entry stored
// as name, or -1 (kNotFound, naming the path so far); into(entry, so far,
// first) refuses an entry that is no sound folder, or gives its first
// cluster, which load(first, folder) reads.
template <class Result, class Folder, std::size_t N, class Find, class Into,
          class Load>
Result OpenParent(const FolderPath<N>& path, Folder& f, Find find, Into into,
                  Load load) {
  using Code = decltype(Result{}.code);
  for (std::size_t k = 0; k + 1 < path.names.size(); ++k) {
    long at = find(f, path.names[k].data());
    if (at < 0) {
      Result r;
      r.code = Code::kNotFound;
      r.path = path.Upto(k);
      return r;
    }
    int first = 0;
    Result r =
        into(&f.bytes[static_cast<std::size_t>(at)], path.Upto(k), first);
    if (r.code != Code::kOk) return r;
    Folder sub;
    r = load(first, sub);
    if (r.code != Code::kOk) return r;
    f = std::move(sub);
  }
  return Result{};
}

}  // namespace fs

#endif  // D88CUT_FS_FOLDERWALK_H_
