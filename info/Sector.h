// d88info --sector C H R: every sector of a disk with that ID, each with
// its header (ID, density, marks, status), what the disk's file system uses
// it for where one is found, and its bytes as a hex dump, or all of it as
// JSON.
#ifndef D88CUT_INFO_SECTOR_H_
#define D88CUT_INFO_SECTOR_H_

#include <string>

#include "image/D88File.h"
#include "info/Report.h"

struct SectorQuery {
  int disk = 0;
  int c = 0, h = 0, r = 0;
  bool json = false;
  // With json: each sector's hex dump too, as "dump": its lines as the text
  // shows them (the page shows them; d88info --json does not write them).
  bool dump = false;
};

// Writes what out and problems are for; the exit status: 0 when a sector
// of the ID was shown, 2 when the disk or the sector is not there.
int ShowSector(D88File& reader, const std::string& path, const SectorQuery& q,
               const Sink& out, const Sink& problems);

#endif  // D88CUT_INFO_SECTOR_H_
