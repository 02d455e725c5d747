#include "conv/Edit.h"

#include <cstring>

#include "image/Cp932.h"
#include "image/D88Writer.h"
#include "image/Format.h"
#include "image/Layout.h"

namespace {

const BlankForm kBlankForms[] = {
    {"2D", 0x00, {40, 2, 16, 256, 1}},  {"2DD", 0x10, {80, 2, 16, 256, 1}},
    {"2HD", 0x20, {77, 2, 8, 1024, 1}}, {"2HD144", 0x20, {80, 2, 18, 512, 1}},
    {"1D", 0x30, {40, 1, 16, 256, 1}},  {"1DD", 0x40, {80, 1, 16, 256, 1}},
};

}  // namespace

const char* DiskNameBytes(const std::string& utf8, std::string& name) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, i, cp)) return "notUtf8";
  }
  if (!Utf8ToCp932(utf8, name)) return "notShiftJis";
  return name.size() > 16 ? "tooLong" : "";
}

const BlankForm* FindBlankForm(const std::string& name) {
  std::string upper = AsciiUpper(name);
  for (const BlankForm& f : kBlankForms) {
    if (upper == f.name) return &f;
  }
  return nullptr;
}

std::int64_t BlankSize(const BlankForm& form, bool unformatted) {
  std::int64_t size = kDiskHeaderSize;
  std::string why;
  if (!unformatted) {
    D88SizeOf(form.geometry, form.geometry.Bytes(), "", size, why);
  }
  return size;
}

bool WriteBlank(const BlankForm& form, const std::string& name,
                bool unformatted, const ByteSink& sink) {
  if (unformatted) {
    DiskHeaderFields fields;
    fields.name = name;
    fields.media = form.media;
    fields.size = static_cast<std::uint32_t>(kDiskHeaderSize);
    unsigned char header[kDiskHeaderSize];
    EncodeDiskHeader(fields, header);
    return sink(header, sizeof header);
  }
  ByteSource blank = [](unsigned char* data, std::size_t n) {
    std::memset(data, 0xE5, n);
    return true;
  };
  return RawToD88(blank, form.geometry, form.media, name, sink);
}

bool WriteEdited(D88File& reader, std::int64_t fileLength, std::int64_t at,
                 const HeaderEdit& edit, const ByteSink& sink) {
  unsigned char header[kDiskHeaderSize];
  if (reader.ReadBytes(at, header, kDiskHeaderSize) != kDiskHeaderSize) {
    return false;
  }
  if (edit.protect >= 0) {
    header[d88::kWriteProtectField] = static_cast<unsigned char>(
        edit.protect != 0 ? d88::kWriteProtected : 0);
  }
  if (edit.rename) {
    std::memset(header + d88::kNameField, 0, d88::kNameFieldSize);
    std::memcpy(header + d88::kNameField, edit.name.data(),
                std::min<std::size_t>(edit.name.size(), 16));
  }
  if (edit.media >= 0) {
    header[d88::kMediaField] = static_cast<unsigned char>(edit.media);
  }
  return CopyBytes(reader, 0, at, sink) && sink(header, sizeof header) &&
         CopyBytes(reader, at + kDiskHeaderSize,
                   fileLength - at - kDiskHeaderSize, sink);
}
