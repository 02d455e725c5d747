// A disk of a D88 file as it holds its data (image/Disk.h), built from the
// tolerant reader's walk (image/DiskModel.h) rather than the strict reader
// of image/D88Disk.h: whatever the tools show of a disk is what a writer of
// another container gets, a damaged disk included.
#ifndef D88CUT_IMAGE_MODELDISK_H_
#define D88CUT_IMAGE_MODELDISK_H_

#include "image/D88File.h"
#include "image/Disk.h"
#include "image/DiskModel.h"

// The sectors of model (read through reader, which has its file open and
// the disk selected) with their IDs, marks, statuses and the data bytes that
// arrived (a sector the file cuts short keeps what it holds); the D88 facts
// (name, protection, media, header size) from its header. A track whose
// entry repeats an earlier one's offset holds that track's sectors again,
// as a controller reading it would find them; a track outside the disk or
// the file is absent. At most the headers the model keeps of each track.
disk::Disk DiskFromModel(D88File& reader, const DiskModel& model);

#endif  // D88CUT_IMAGE_MODELDISK_H_
