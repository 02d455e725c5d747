// One disk of a D88 image taken out to be written into, and put back: the
// image's bytes are kept whole, the disk read from them by the D88 reader
// (image/D88Disk.h), and after the change only the data of the sectors whose
// bytes differ is replaced, where each lies in the file. The headers, the
// track table, the order of the tracks, every other sector, every other disk
// and any bytes after the last one stay byte for byte as they were.
#ifndef D88CUT_FS_IMAGEDISK_H_
#define D88CUT_FS_IMAGEDISK_H_

#include <cstddef>
#include <vector>

#include "image/D88Disk.h"
#include "image/Disk.h"

namespace fs {

struct ImageDisk {
  std::vector<unsigned char> bytes;  // the whole file
  int index = 0;                     // the disk taken
  int count = 0;                     // the disks of the file
  std::size_t offset = 0;            // where that disk begins in bytes
  disk::Disk disk;
};

// Takes disk index of the D88 image in image.bytes into image.disk; the
// reader's result (its error, where it refuses the image) otherwise, with
// image.count the disks it holds when index is past them (error kNone).
d88::DiskReadResult TakeD88Disk(ImageDisk& image, int index);

// Puts image.disk back into image.bytes: the data of each sector whose
// bytes differ from the file's. Returns how many sectors changed. A disk
// whose sectors were added, removed or changed in length is not the one
// taken: nothing is put back and -1 returned.
long PutD88Disk(ImageDisk& image);

}  // namespace fs

#endif  // D88CUT_FS_IMAGEDISK_H_
