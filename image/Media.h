// The media byte of a disk header, once: what each value names and what a
// disk of it holds. Every tool reads this table.
#ifndef D88CUT_IMAGE_MEDIA_H_
#define D88CUT_IMAGE_MEDIA_H_

#include <string>

struct Media {
  int byte;          // as stored in the disk header
  const char* name;  // as disk tools name it
  int heads;
  int cylinders;   // about as many as its drives step to
  int kbps;        // the data rate of its MFM tracks
  int trackBytes;  // the data a track holds at most: its capacity class
};

// 2D, 2DD, 2HD, 1D, 1DD, in that order.
extern const Media kMedia[5];

// The entry of a media byte, or null for one no tool names.
const Media* FindMedia(int byte);

// The entry of a name, in any case ("2hd"), or null.
const Media* FindMedia(const std::string& name);

// The name of a media byte, or "" for one no tool names.
const char* MediaName(int byte);

#endif  // D88CUT_IMAGE_MEDIA_H_
