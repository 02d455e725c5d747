// The page's extraction of a disk's files, apart from the module's entry
// points so that it is built and tested natively too.
#ifndef D88CUT_WEB_DISKFILES_H_
#define D88CUT_WEB_DISKFILES_H_

#include <string>

// Every file of the file system of disk (0 = the first) of the image at
// path into folder, as d88fs get --all writes them, with the same host
// names; folders are entered only where they are real folders (a link is
// never followed), each file is written through a temporary file. The
// page zips the files under their "host" names, which stay below the zip's
// top: {"fileSystem": "hubasic", "files": [{"path": "DATA/GAME.BIN",
// "host": "DATA/GAME.BIN", "bytes": 300, "sound": true}, ...], "problems":
// [...], "status": 0 | 2}, or {"status": 2 | 3, "why": "..."}.
std::string DiskFilesJson(const char* path, int disk, const char* folder);

// The file at index (0 = the first, in the order d88info's report and d88fs
// list give) of that file system into folder, named as d88fs get names it
// when asked for that file alone (its host path's last name), without the
// others: {"path": "DATA/GAME.BIN", "host": "DATA/GAME.BIN", "name":
// "GAME.BIN", "bytes": 300, "sound": true, "problems": [...], "status": 0 |
// 2}, or {"status": 2 | 3, "why": "..."} (a folder, an index past the
// list).
std::string DiskFileJson(const char* path, int disk, int index,
                         const char* folder);

#endif  // D88CUT_WEB_DISKFILES_H_
