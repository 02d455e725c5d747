/* The floor a tool is measured against: a static program that does only the
 * reads and writes no tool can avoid, with the tool's output made ahead of
 * time. It reads each input through, then writes each output from a file
 * that holds its bytes:
 *   floor INPUT... -- OUTPUT=BYTES...     (OUTPUT "-": standard output)
 * or, for many small files each written safely (a new temporary file,
 * renamed into place, as a tool that never leaves half a file must), from
 * one pack file read at once:
 *   floor INPUT... -- +PACK
 * where PACK holds, for each output, a line "NAME LENGTH\n" and then its
 * LENGTH bytes; a NAME ending in "/" is a folder, made.
 * For a container read into D88, the floor reads the container whole and lays
 * out the D88 itself for a known layout (77 cylinders, 2 heads, 8 sectors of
 * 1024 bytes numbered 1 to 8, MFM, a 2HD disk), writing it once through a
 * temporary file renamed into place:
 *   floor =nfd|fdi|dim|imd|td0|dsk CONTAINER OUT.d88
 * NFD r0, FDI and DIM keep the sectors' bytes in one run from their header
 * size on; IMD keeps a track head and a type byte before each sector (all
 * plain data here), a plain TD0 a track head and a sector head, length and
 * method byte before each sector (stored raw, no comment), an Extended DSK
 * a 256-byte block before each track.
 * bench/compare builds it with cc -O2 -static. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[1 << 20];

static int ReadThrough(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
  }
  close(fd);
  return got < 0 ? -1 : 0;
}

static int Write(const char* out, const char* from) {
  int in = open(from, O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return -1;
  size_t size = (size_t)st.st_size;
  void* bytes =
      size > 0 ? mmap(NULL, size, PROT_READ, MAP_PRIVATE, in, 0) : NULL;
  close(in);
  if (size > 0 && bytes == MAP_FAILED) return -1;
  int fd =
      strcmp(out, "-") == 0 ? 1 : open(out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t wrote = write(fd, (const char*)bytes + done, size - done);
    if (wrote <= 0) return -1;
    done += (size_t)wrote;
  }
  if (fd != 1) close(fd);
  if (size > 0) munmap(bytes, size);
  return 0;
}

static int WritePack(const char* pack) {
  int in = open(pack, O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return -1;
  size_t size = (size_t)st.st_size;
  char* bytes =
      size > 0 ? mmap(NULL, size, PROT_READ, MAP_PRIVATE, in, 0) : NULL;
  close(in);
  if (size > 0 && (void*)bytes == MAP_FAILED) return -1;
  size_t at = 0;
  while (at < size) {
    char name[4096], temporary[4200];
    size_t length = 0, n = 0;
    while (at < size && bytes[at] != ' ' && n + 1 < sizeof name)
      name[n++] = bytes[at++];
    name[n] = 0;
    for (++at; at < size && bytes[at] != '\n'; ++at)
      length = length * 10 + (size_t)(bytes[at] - '0');
    ++at;
    if (n > 0 && name[n - 1] == '/') {
      if (mkdir(name, 0777) != 0) return -1;
      continue;
    }
    if (length > size - at) return -1;
    snprintf(temporary, sizeof temporary, "%s.tmp", name);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return -1;
    for (size_t done = 0; done < length;) {
      ssize_t wrote = write(fd, bytes + at + done, length - done);
      if (wrote <= 0) return -1;
      done += (size_t)wrote;
    }
    if (close(fd) != 0 || rename(temporary, name) != 0) return -1;
    at += length;
  }
  if (size > 0) munmap(bytes, size);
  return 0;
}

enum { kCylinders = 77, kHeads = 2, kSectors = 8, kBytes = 1024 };
enum { kTracks = kCylinders * kHeads, kHeader = 0x2B0 };
enum { kTrackBytes = kSectors * (16 + kBytes) };
enum { kD88Size = kHeader + kTracks * kTrackBytes };
static unsigned char image[kD88Size];

static unsigned Le32(const unsigned char* p) {
  return (unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 |
         (unsigned)p[3] << 24;
}

static void Put32(unsigned char* p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

static int ContainerToD88(const char* kind, const char* in, const char* out) {
  int fd = open(in, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  size_t size = (size_t)st.st_size;
  static unsigned char file[4 << 20];
  if (size > sizeof file) return -1;
  for (size_t done = 0; done < size;) {
    ssize_t got = read(fd, file + done, size - done);
    if (got <= 0) return -1;
    done += (size_t)got;
  }
  close(fd);
  /* Where the first track begins, and the bytes each track and each sector
   * keep before their data. */
  size_t at, trackHead = 0, sectorHead = 0;
  if (strcmp(kind, "nfd") == 0) {
    at = Le32(file + 0x110);
  } else if (strcmp(kind, "fdi") == 0) {
    at = Le32(file + 8);
  } else if (strcmp(kind, "dim") == 0) {
    at = 0x100;
  } else if (strcmp(kind, "imd") == 0) {
    at = 0;
    while (at < size && file[at] != 0x1A) ++at;
    at += 1;                    /* the comment's end */
    trackHead = 5 + kSectors;   /* mode, C, H, count, N; the R map */
    sectorHead = 1;             /* the record's type */
  } else if (strcmp(kind, "td0") == 0) {
    at = 12;                    /* the header */
    trackHead = 4;              /* count, C, H, CRC */
    sectorHead = 6 + 2 + 1;     /* C H R N flags CRC; length; method */
  } else if (strcmp(kind, "dsk") == 0) {
    at = 0x100;                 /* the Disk Information Block */
    trackHead = 0x100;          /* the Track Information Block */
  } else {
    return -1;
  }
  memset(image, 0, kHeader);
  image[0x1B] = 0x20; /* 2HD */
  Put32(image + 0x1C, kD88Size);
  unsigned char* p = image + kHeader;
  for (int t = 0; t < kTracks; ++t) {
    Put32(image + 0x20 + 4 * t, (unsigned)(kHeader + t * kTrackBytes));
    at += trackHead;
    for (int s = 0; s < kSectors; ++s) {
      at += sectorHead;
      if (at > size || kBytes > size - at) return -1;
      memset(p, 0, 16);
      p[0] = (unsigned char)(t / kHeads);
      p[1] = (unsigned char)(t % kHeads);
      p[2] = (unsigned char)(s + 1);
      p[3] = 3;
      p[4] = kSectors;
      p[15] = kBytes >> 8;
      memcpy(p + 16, file + at, kBytes);
      p += 16 + kBytes;
      at += kBytes;
    }
  }
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s.tmp", out);
  fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return -1;
  for (size_t done = 0; done < sizeof image;) {
    ssize_t wrote = write(fd, image + done, sizeof image - done);
    if (wrote <= 0) return -1;
    done += (size_t)wrote;
  }
  if (close(fd) != 0 || rename(temporary, out) != 0) return -1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && argv[1][0] == '=')
    return ContainerToD88(argv[1] + 1, argv[2], argv[3]) != 0 ? 3 : 0;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (ReadThrough(argv[i]) != 0) return 2;
  }
  for (++i; i < argc; ++i) {
    if (argv[i][0] == '+') {
      if (WritePack(argv[i] + 1) != 0) return 3;
      continue;
    }
    char* equals = strchr(argv[i], '=');
    if (equals == NULL) return 1;
    *equals = 0;
    if (Write(argv[i], equals + 1) != 0) return 3;
  }
  return 0;
}
