#include "fs/Writers.h"

#include "fs/Fat12Write.h"

namespace fs {

namespace {

// ---------------------------------------------------------------------
// FAT12: --type is the entry's attributes, words joined by ",":
// readonly, hidden, system, archive; the default is archive alone, as DOS
// sets it on a file written.

int Fat12Attributes(const std::string& type, bool& ok) {
  ok = true;
  if (type.empty()) return 0x20;
  static const std::pair<const char*, int> kWords[] = {{"readonly", 0x01},
                                                       {"hidden", 0x02},
                                                       {"system", 0x04},
                                                       {"archive", 0x20}};
  int attributes = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = type.find(',', start);
    std::string word = type.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const auto& [name, bit] : kWords) {
      if (word == name) {
        attributes |= bit;
        known = true;
      }
    }
    if (!known) ok = false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return attributes;
}

bool Fat12TypeOk(const std::string& type) {
  bool ok = false;
  Fat12Attributes(type, ok);
  return ok;
}

fat12::Stamp Fat12Stamp(const WriteTime& t) {
  fat12::Stamp s;
  s.year = t.year;
  s.month = t.month;
  s.day = t.day;
  s.hour = t.hour;
  s.minute = t.minute;
  s.second = t.second;
  return s;
}

WriteResult FromFat12(const fat12::Result& r) {
  WriteResult w;
  w.value = r.value;
  w.limit = r.limit;
  w.path = r.path;
  switch (r.code) {
    case fat12::Code::kOk:
      w.code = WriteCode::kOk;
      break;
    case fat12::Code::kNoVolume:
      w.code = WriteCode::kNoVolume;
      break;
    case fat12::Code::kSector:
      w.code = WriteCode::kSector;
      break;
    case fat12::Code::kFatsDiffer:
      w.code = WriteCode::kTablesDiffer;
      break;
    case fat12::Code::kBrokenChain:
      w.code = WriteCode::kBrokenChain;
      break;
    case fat12::Code::kBadName:
      w.code = WriteCode::kBadName;
      break;
    case fat12::Code::kNameTooLong:
      w.code = WriteCode::kNameTooLong;
      w.part = r.limit == 8   ? NamePart::kBase
               : r.limit == 3 ? NamePart::kExtension
                              : NamePart::kWhole;
      break;
    case fat12::Code::kExists:
      w.code = WriteCode::kExists;
      break;
    case fat12::Code::kNotFound:
      w.code = WriteCode::kNotFound;
      break;
    case fat12::Code::kNotFolder:
      w.code = WriteCode::kNotFolder;
      break;
    case fat12::Code::kIsFolder:
      w.code = WriteCode::kIsFolder;
      break;
    case fat12::Code::kNoRoom:
      w.code = WriteCode::kNoRoom;
      break;
    case fat12::Code::kRootFull:
      w.code = WriteCode::kDirectoryFull;
      break;
    case fat12::Code::kProtected:
      w.code = WriteCode::kProtected;
      break;
  }
  return w;
}

WriteResult Fat12Format(const std::string& form, const FormatOptions& options,
                        disk::Disk& out) {
  const fat12::Form* f = fat12::FindForm(form);
  if (f == nullptr) {
    WriteResult r;
    r.code = WriteCode::kNoVolume;
    return r;
  }
  fat12::FormatOptions o;
  o.label = options.label;
  o.time = Fat12Stamp(options.time);
  // The serial number DOS's FORMAT makes from the date and time.
  const WriteTime& t = options.time;
  auto u = [](int v) { return static_cast<unsigned long>(v & 0xFFFF); };
  unsigned long date =
      u(t.year) << 16 | (u(t.month) & 0xFF) << 8 | (u(t.day) & 0xFF);
  unsigned long clock = (u(t.hour) & 0xFF) << 24 | (u(t.minute) & 0xFF) << 16 |
                        (u(t.second) & 0xFF) << 8;
  o.serial = static_cast<std::uint32_t>((date + clock) & 0xFFFFFFFFul);
  return FromFat12(fat12::Format(*f, o, out));
}

WriteResult Fat12Put(Store& store, const std::string& path,
                     const std::vector<unsigned char>& data,
                     const PutOptions& options) {
  fat12::PutOptions o;
  o.force = options.force;
  o.replace = options.replace;
  bool ok = false;
  o.attributes = Fat12Attributes(options.type, ok);
  if (!ok) {
    WriteResult r;
    r.code = WriteCode::kBadType;
    r.path = options.type;
    return r;
  }
  if (options.load >= 0 || options.exec >= 0) {
    WriteResult r;
    r.code = WriteCode::kNoAddress;
    return r;
  }
  o.time = Fat12Stamp(options.time);
  return FromFat12(fat12::Put(store, path, data, o));
}

WriteResult Fat12Remove(Store& store, const std::string& path,
                        const ChangeOptions& options) {
  fat12::Options o;
  o.force = options.force;
  return FromFat12(fat12::Remove(store, path, o));
}

WriteResult Fat12MakeFolder(Store& store, const std::string& path,
                            const ChangeOptions& options) {
  fat12::Options o;
  o.force = options.force;
  return FromFat12(fat12::MakeFolder(store, path, Fat12Stamp(options.time), o));
}

Writer Fat12Writer() {
  Writer w{};
  w.name = "fat12";
  w.title = "FAT12";
  w.nameCode = "code page 932";
  for (const fat12::Form& f : fat12::Forms())
    w.forms.push_back({f.name, f.what});
  w.types = "readonly, hidden, system or archive, or several joined by commas";
  w.typeOk = Fat12TypeOk;
  w.addresses = false;
  w.folders = true;
  w.format = Fat12Format;
  w.put = Fat12Put;
  w.remove = Fat12Remove;
  w.makeFolder = Fat12MakeFolder;
  return w;
}

}  // namespace

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {Fat12Writer()};
  return writers;
}

const Writer* FindWriter(const std::string& name) {
  for (const Writer& w : Writers()) {
    if (name == w.name) return &w;
  }
  return nullptr;
}

const WriterForm* FindWriterForm(const Writer& w, const std::string& name) {
  for (const WriterForm& f : w.forms) {
    std::string want = f.name;
    if (want.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < want.size(); ++i) {
      char ch = name[i];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      same = same && ch == want[i];
    }
    if (same) return &f;
  }
  return nullptr;
}

}  // namespace fs
