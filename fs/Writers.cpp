#include "fs/Writers.h"

#include "fs/FBasicWrite.h"
#include "fs/Fat12Write.h"
#include "fs/HuBasicWrite.h"
#include "fs/N88Write.h"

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

// ---------------------------------------------------------------------
// What the three DISK BASICs share: a file put with no --type is stored as
// text where its bytes look like text, in the file system's text type, and
// as binary otherwise.

// Text: not empty, and every byte printable ASCII, a tab, LF, CR, the end
// mark 0x1A, or 0x80 and above (Shift_JIS and kana). A program or data of
// bytes has control codes and zeros.
bool LooksLikeText(const std::vector<unsigned char>& data) {
  if (data.empty()) return false;
  for (unsigned char b : data) {
    if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D && b != 0x1A) {
      return false;
    }
    if (b == 0x7F) return false;
  }
  return true;
}

WriteResult Simple(WriteCode code, const std::string& path = "") {
  WriteResult r;
  r.code = code;
  r.path = path;
  return r;
}

// The word in lowercase.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// ---------------------------------------------------------------------
// N88-BASIC: --type ascii, basic or machine; no addresses, no folders.

bool N88TypeOk(const std::string& type) {
  n88::Type t;
  return n88::TypeNamed(type, t);
}

WriteResult FromN88(const n88::Result& r) {
  WriteResult w;
  w.value = r.value;
  w.limit = r.limit;
  w.path = r.path;
  switch (r.code) {
    case n88::Code::kOk:
      w.code = WriteCode::kOk;
      break;
    case n88::Code::kUnknownForm:
    case n88::Code::kNotN88:
      w.code = WriteCode::kNoVolume;
      w.value = 0;  // a cluster, not a field of a boot sector
      break;
    case n88::Code::kSector:
      w.code = WriteCode::kSector;
      break;
    case n88::Code::kFatsDiffer:
      w.code = WriteCode::kTablesDiffer;
      break;
    case n88::Code::kBrokenChain:
      w.code = WriteCode::kBrokenChain;
      break;
    case n88::Code::kBadName:
      w.code = WriteCode::kBadName;
      break;
    case n88::Code::kNameTooLong:
      w.code = WriteCode::kNameTooLong;
      w.part = r.limit == 3 ? NamePart::kExtension : NamePart::kBase;
      break;
    case n88::Code::kExists:
      w.code = WriteCode::kExists;
      break;
    case n88::Code::kNotFound:
      w.code = WriteCode::kNotFound;
      break;
    case n88::Code::kNoRoom:
      w.code = WriteCode::kNoRoom;
      break;
    case n88::Code::kDirectoryFull:
      w.code = WriteCode::kDirectoryFull;
      break;
    case n88::Code::kProtected:
      w.code = WriteCode::kProtected;
      break;
  }
  return w;
}

WriteResult N88Format(const std::string& form, const FormatOptions&,
                      disk::Disk& out) {
  const n88::Form* f = n88::FindForm(form);
  if (f == nullptr) return Simple(WriteCode::kNoVolume);
  return FromN88(n88::Format(*f, out));
}

WriteResult N88Put(Store& store, const std::string& path,
                   const std::vector<unsigned char>& data,
                   const PutOptions& options) {
  n88::PutOptions o;
  o.force = options.force;
  o.replace = options.replace;
  if (options.type.empty()) {
    o.type = LooksLikeText(data) ? n88::Type::kAscii : n88::Type::kMachine;
  } else if (!n88::TypeNamed(options.type, o.type)) {
    return Simple(WriteCode::kBadType, options.type);
  }
  if (options.load >= 0 || options.exec >= 0) {
    return Simple(WriteCode::kNoAddress);
  }
  if (path.find('/') != std::string::npos) {
    return Simple(WriteCode::kNoFolders);
  }
  return FromN88(n88::Put(store, path, data, o));
}

WriteResult N88Remove(Store& store, const std::string& path,
                      const ChangeOptions& options) {
  n88::Options o;
  o.force = options.force;
  return FromN88(n88::Remove(store, path, o));
}

WriteResult NoFolders(Store&, const std::string&, const ChangeOptions&) {
  return Simple(WriteCode::kNoFolders);
}

Writer N88Writer() {
  Writer w{};
  w.name = "n88";
  w.title = "N88-BASIC";
  w.nameCode = "JIS X 0201";
  for (const n88::Form& f : n88::Forms()) w.forms.push_back({f.name, f.what});
  w.types = "ascii, basic or machine";
  w.typeOk = N88TypeOk;
  w.addresses = false;
  w.folders = false;
  w.format = N88Format;
  w.put = N88Put;
  w.remove = N88Remove;
  w.makeFolder = NoFolders;
  return w;
}

// ---------------------------------------------------------------------
// Hu-BASIC: --type bin, bas or asc, and the entry's attributes after a
// comma (readonly, verify, hidden); --load and --exec on any file (the one
// not given is the other's, both 0 when neither is); folders; dates.

bool HuBasicOptions(const std::string& type, bool text,
                    hubasic::PutOptions& o) {
  o.type = text ? hubasic::Type::kAsc : hubasic::Type::kBin;
  o.attributes = 0;
  if (type.empty()) return true;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t comma = type.find(',', start);
    std::string word = Lower(type.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (first && word == "bin") {
      o.type = hubasic::Type::kBin;
    } else if (first && word == "bas") {
      o.type = hubasic::Type::kBas;
    } else if (first && word == "asc") {
      o.type = hubasic::Type::kAsc;
    } else if (word == "readonly") {
      o.attributes |= 0x40;
    } else if (word == "verify") {
      o.attributes |= 0x20;
    } else if (word == "hidden") {
      o.attributes |= 0x10;
    } else {
      return false;
    }
    first = false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

bool HuBasicTypeOk(const std::string& type) {
  hubasic::PutOptions o;
  return HuBasicOptions(type, false, o);
}

hubasic::Stamp HuBasicStamp(const WriteTime& t) {
  hubasic::Stamp s;
  s.year = t.year;
  s.month = t.month;
  s.day = t.day;
  s.hour = t.hour;
  s.minute = t.minute;
  s.second = t.second;
  return s;
}

WriteResult FromHuBasic(const hubasic::Result& r) {
  WriteResult w;
  w.value = r.value;
  w.limit = r.limit;
  w.path = r.path;
  switch (r.code) {
    case hubasic::Code::kOk:
      w.code = WriteCode::kOk;
      break;
    case hubasic::Code::kUnknownForm:
    case hubasic::Code::kNoVolume:
      w.code = WriteCode::kNoVolume;
      w.value = 0;
      break;
    case hubasic::Code::kSector:
      w.code = WriteCode::kSector;
      break;
    case hubasic::Code::kBrokenChain:
      w.code = WriteCode::kBrokenChain;
      break;
    case hubasic::Code::kBadName:
      w.code = WriteCode::kBadName;
      break;
    case hubasic::Code::kNameTooLong:
      w.code = WriteCode::kNameTooLong;
      w.part = r.limit == 3    ? NamePart::kExtension
               : r.limit == 13 ? NamePart::kBase
                               : NamePart::kWhole;
      break;
    case hubasic::Code::kBadAddress:
      // The tools take addresses of 0 to 0xFFFF only: never reached.
      w.code = WriteCode::kNoAddress;
      break;
    case hubasic::Code::kTooBig:
      w.code = WriteCode::kTooBig;
      break;
    case hubasic::Code::kExists:
      w.code = WriteCode::kExists;
      break;
    case hubasic::Code::kNotFound:
      w.code = WriteCode::kNotFound;
      break;
    case hubasic::Code::kNotFolder:
      w.code = WriteCode::kNotFolder;
      break;
    case hubasic::Code::kIsFolder:
      w.code = WriteCode::kIsFolder;
      break;
    case hubasic::Code::kNoRoom:
      w.code = WriteCode::kNoRoom;
      break;
    case hubasic::Code::kFolderFull:
      w.code = WriteCode::kDirectoryFull;
      break;
    case hubasic::Code::kProtected:
      w.code = WriteCode::kProtected;
      break;
  }
  return w;
}

WriteResult HuBasicFormat(const std::string& form, const FormatOptions& options,
                          disk::Disk& out) {
  const hubasic::Form* f = hubasic::FindForm(form);
  if (f == nullptr) return Simple(WriteCode::kNoVolume);
  hubasic::FormatOptions o;
  o.name = options.label;
  return FromHuBasic(hubasic::Format(*f, o, out));
}

WriteResult HuBasicPut(Store& store, const std::string& path,
                       const std::vector<unsigned char>& data,
                       const PutOptions& options) {
  hubasic::PutOptions o;
  o.force = options.force;
  o.replace = options.replace;
  if (!HuBasicOptions(options.type, LooksLikeText(data), o)) {
    return Simple(WriteCode::kBadType, options.type);
  }
  o.load = options.load >= 0   ? options.load
           : options.exec >= 0 ? options.exec
                               : 0;
  o.exec = options.exec >= 0 ? options.exec : o.load;
  o.time = HuBasicStamp(options.time);
  return FromHuBasic(hubasic::Put(store, path, data, o));
}

WriteResult HuBasicRemove(Store& store, const std::string& path,
                          const ChangeOptions& options) {
  hubasic::Options o;
  o.force = options.force;
  return FromHuBasic(hubasic::Remove(store, path, o));
}

WriteResult HuBasicMakeFolder(Store& store, const std::string& path,
                              const ChangeOptions& options) {
  hubasic::Options o;
  o.force = options.force;
  return FromHuBasic(
      hubasic::MakeFolder(store, path, HuBasicStamp(options.time), o));
}

Writer HuBasicWriter() {
  Writer w{};
  w.name = "hubasic";
  w.title = "Hu-BASIC";
  w.nameCode = "code page 932";
  for (const hubasic::Form& f : hubasic::Forms()) {
    w.forms.push_back({f.name, f.what});
  }
  w.types =
      "bin, bas or asc, with readonly, verify or hidden after commas "
      "(bin,readonly)";
  w.typeOk = HuBasicTypeOk;
  w.addresses = true;
  w.folders = true;
  w.format = HuBasicFormat;
  w.put = HuBasicPut;
  w.remove = HuBasicRemove;
  w.makeFolder = HuBasicMakeFolder;
  return w;
}

// ---------------------------------------------------------------------
// F-BASIC: --type basic, data or machine, with /ascii or /binary as d88fs
// list shows them (basic is binary unless said, data ascii, machine
// binary); --load and --exec on a machine file, which is then stored with
// the header and trailer LOADM reads (the one not given is the other's);
// no folders.

bool FBasicOptions(const std::string& type, bool text, fbasic::PutOptions& o) {
  if (type.empty()) {
    o.type = text ? fbasic::Type::kData : fbasic::Type::kMachine;
    o.mode = text ? fbasic::Mode::kAscii : fbasic::Mode::kBinary;
    return true;
  }
  std::string t = Lower(type);
  std::size_t slash = t.find('/');
  std::string kind = t.substr(0, slash);
  std::string mode = slash == std::string::npos ? "" : t.substr(slash + 1);
  if (kind == "basic") {
    o.type = fbasic::Type::kBasic;
    o.mode = fbasic::Mode::kBinary;
  } else if (kind == "data") {
    o.type = fbasic::Type::kData;
    o.mode = fbasic::Mode::kAscii;
  } else if (kind == "machine") {
    o.type = fbasic::Type::kMachine;
    o.mode = fbasic::Mode::kBinary;
  } else {
    return false;
  }
  if (mode == "ascii" && o.type != fbasic::Type::kMachine) {
    o.mode = fbasic::Mode::kAscii;
  } else if (mode == "binary") {
    o.mode = fbasic::Mode::kBinary;
  } else if (!mode.empty()) {
    return false;
  }
  return true;
}

bool FBasicTypeOk(const std::string& type) {
  fbasic::PutOptions o;
  return FBasicOptions(type, false, o);
}

WriteResult FromFBasic(const fbasic::Result& r) {
  WriteResult w;
  w.value = r.value;
  w.limit = r.limit;
  w.path = r.path;
  switch (r.code) {
    case fbasic::Code::kOk:
      w.code = WriteCode::kOk;
      break;
    case fbasic::Code::kUnknownForm:
    case fbasic::Code::kNoVolume:
      w.code = WriteCode::kNoVolume;
      w.value = 0;
      break;
    case fbasic::Code::kSector:
      w.code = WriteCode::kSector;
      break;
    case fbasic::Code::kBrokenChain:
      w.code = WriteCode::kBrokenChain;
      break;
    case fbasic::Code::kBadName:
      w.code = WriteCode::kBadName;
      break;
    case fbasic::Code::kNameTooLong:
      w.code = WriteCode::kNameTooLong;
      w.part = NamePart::kWhole;
      break;
    case fbasic::Code::kExists:
      w.code = WriteCode::kExists;
      break;
    case fbasic::Code::kNotFound:
      w.code = WriteCode::kNotFound;
      break;
    case fbasic::Code::kNoRoom:
      w.code = WriteCode::kNoRoom;
      break;
    case fbasic::Code::kDirectoryFull:
      w.code = WriteCode::kDirectoryFull;
      break;
    case fbasic::Code::kTooLong:
      w.code = WriteCode::kTooBig;
      break;
    case fbasic::Code::kBadAddress:
      // The tools take addresses of 0 to 0xFFFF only: never reached.
      w.code = WriteCode::kNoAddress;
      break;
    case fbasic::Code::kProtected:
      w.code = WriteCode::kProtected;
      break;
  }
  return w;
}

WriteResult FBasicFormat(const std::string& form, const FormatOptions&,
                         disk::Disk& out) {
  const fbasic::Form* f = fbasic::FindForm(form);
  if (f == nullptr) return Simple(WriteCode::kNoVolume);
  return FromFBasic(fbasic::Format(*f, out));
}

WriteResult FBasicPut(Store& store, const std::string& path,
                      const std::vector<unsigned char>& data,
                      const PutOptions& options) {
  fbasic::PutOptions o;
  o.force = options.force;
  o.replace = options.replace;
  if (!FBasicOptions(options.type, LooksLikeText(data), o)) {
    return Simple(WriteCode::kBadType, options.type);
  }
  if (options.load >= 0 || options.exec >= 0) {
    // Addresses make a machine file of the bytes, unless another type is
    // asked for: a BASIC program or data keeps none.
    if (!options.type.empty() && o.type != fbasic::Type::kMachine) {
      return Simple(WriteCode::kNoAddress);
    }
    o.type = fbasic::Type::kMachine;
    o.mode = fbasic::Mode::kBinary;
    o.addresses = true;
    o.load = static_cast<long>(options.load >= 0 ? options.load : options.exec);
    o.exec = options.exec >= 0 ? static_cast<long>(options.exec) : o.load;
  }
  if (path.find('/') != std::string::npos) {
    return Simple(WriteCode::kNoFolders);
  }
  return FromFBasic(fbasic::Put(store, path, data, o));
}

WriteResult FBasicRemove(Store& store, const std::string& path,
                         const ChangeOptions& options) {
  fbasic::Options o;
  o.force = options.force;
  return FromFBasic(fbasic::Remove(store, path, o));
}

Writer FBasicWriter() {
  Writer w{};
  w.name = "fbasic";
  w.title = "F-BASIC";
  w.nameCode = "JIS X 0201";
  for (const fbasic::Form& f : fbasic::Forms()) {
    w.forms.push_back({f.name, f.what});
  }
  w.types =
      "basic, data or machine, with /ascii or /binary after it "
      "(basic/ascii)";
  w.typeOk = FBasicTypeOk;
  w.addresses = true;
  w.folders = false;
  w.format = FBasicFormat;
  w.put = FBasicPut;
  w.remove = FBasicRemove;
  w.makeFolder = NoFolders;
  return w;
}

}  // namespace

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {N88Writer(), HuBasicWriter(),
                                              FBasicWriter(), Fat12Writer()};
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
