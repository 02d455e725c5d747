#include "shell/Tool.h"

#include <cstdio>

#include "image/D88File.h"
#include "platform/Console.h"
#include "platform/OutputFile.h"
#include "shell/Numbers.h"

namespace shell {

void Say(const char* tool, const std::string& file, const std::string& what) {
  WriteText(stderr, std::string(tool) + ": " + file + ": " + what + "\n");
}

const char kDiskWanted[] = "a disk is numbered 0 to 63, in decimal";

bool ParseDisk(const std::string& text, int& disk) {
  return ParseNumber(text, kMaxDisks - 1, NumberForm::kDecimal, disk);
}

std::string NoDiskText(int disk, long long count) {
  return "has no disk " + std::to_string(disk) + " (it holds " +
         std::to_string(count) + (count == 1 ? " disk" : " disks") +
         ", numbered from 0)";
}

WriteEnd WriteThrough(const std::string& path, bool replace,
                      const std::function<bool(const Sink&)>& fill,
                      std::string& reason) {
  OutputFile out;
  if (!out.Open(path.c_str(), replace, reason)) return WriteEnd::kCannotOpen;
  bool sinkFailed = false;
  Sink sink = [&](const unsigned char* data, std::size_t size) {
    sinkFailed = !out.Write(data, size, reason);
    return !sinkFailed;
  };
  if (!fill(sink)) {
    out.Abandon();
    return sinkFailed ? WriteEnd::kCannotWrite : WriteEnd::kFillFailed;
  }
  if (!out.Commit(reason)) return WriteEnd::kCannotCommit;
  return WriteEnd::kWritten;
}

}  // namespace shell
