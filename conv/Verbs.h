// What d88conv's verbs share: the options as parsed, the messages, opening
// an input, the checks of an output and the write through a sink. Each
// verb's code is in its own file (Verbs*.cpp); main.cpp holds the table of
// verbs and the option loop.
#ifndef D88CUT_CONV_VERBS_H_
#define D88CUT_CONV_VERBS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "image/D88File.h"
#include "image/DiskModel.h"
#include "shell/OpenImage.h"
#include "shell/Tool.h"

namespace conv {

using shell::kBadInput;
using shell::kBadOutput;
using shell::kUsage;

// Sector notes shown for one conversion; the rest are counted.
constexpr std::size_t kNotesShown = 32;

struct Options {
  std::vector<std::string> words;  // the verb's arguments, in order
  std::vector<std::string> given;  // the options given, by name
  bool force = false;
  bool unformatted = false;
  bool doubleStep = false;
  int rpm = 0, rate = 0;
  std::string protect;
  int disk = 0;  // numbered from 0, as d88info lists the disks
  int fill = 0xE5;
  std::string geometry, media, name, fs;
  bool haveName = false, haveGeometry = false;
};

// Whether a message has been given; a usage error that has one needs no
// usage text after it.
extern bool said;

// "d88conv: FILE: what" on stderr.
void Say(const std::string& file, const std::string& what);

// A name as messages show it: one line, whatever bytes it holds.
std::string Shown(const std::string& path);

// The options each verb takes; any other is a usage error.
bool TakesOnly(const Options& o, std::initializer_list<const char*> allowed);
bool Given(const Options& o, const char* option);

// Opens a D88 image into reader, or says why not.
bool OpenImage(D88File& reader, const std::string& path);

// The note that a comment's date (TD0) is not kept: D88 has no field for it.
std::string DateLost(const disk::Stamp& date);

// Opens an image of any container the table reads (shell/OpenImage.h) into
// reader as D88, or says why not; source says what it was. toD88: the
// result is a D88 file, so a comment its name cannot hold is named.
bool OpenAnyImage(D88File& reader, const std::string& path,
                  shell::ImageSource& source, bool toD88 = false);

// Refuses a file that is not a D88 image though it may start like one: a
// known format by its first bytes, or disk (of a model read, where given)
// whose sector headers mostly fit no track. True when refused, said.
bool NotADisk(D88File& reader, const std::string& in,
              const DiskModel* disk = nullptr);

// The checks every output passes before anything is written: not a
// folder, not one of the inputs, and not an existing file or a disk device
// unless --force.
bool OutputAllowed(const std::string& out, const std::vector<std::string>& in,
                   bool force);

// One output written through fill, which hands its bytes to the sink; a
// failed fill (the input gave out) leaves nothing behind. Returns the exit
// status: 0, or kBadInput or kBadOutput with the reason said.
int Write(const std::string& path, bool force,
          const std::function<bool(const ByteSink&)>& fill,
          const std::string& input, const char* inputFailure);

// "wrote ..." goes to standard output, unless the output itself does.
void Wrote(const std::string& path, const std::string& what);

// A disk whose size field falls short of its own tracks, as d88info says
// it.
std::string ShortSizeNote(int index, std::uint32_t sizeField,
                          std::int64_t length);

// Opens in and reads disk N of it into disk, once out may be written; the
// exit status, 0 when both hold.
int ReadDisk(const Options& o, const std::string& in, const std::string& out,
             D88File& reader, DiskModel& disk);

// The name given with --name as a disk stores it, or false with it said.
bool DiskName(const std::string& in, const std::string& given,
              std::string& name);

// The file name of path without its folder and its last extension.
std::string Stem(const std::string& path);

// The verbs; each returns the exit status.
int ToRaw(const Options& o);
int ToD88(const Options& o);
int ToHfe(const Options& o);
int Split(const Options& o);
int Join(const Options& o);
int New(const Options& o);
int Fix(const Options& o);
int Set(const Options& o);
// Disk N as the container name of the table writes it; label names it in
// messages ("FDI").
int ToContainer(const Options& o, const char* name, const char* label);

}  // namespace conv

#endif  // D88CUT_CONV_VERBS_H_
