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
  void* bytes = size > 0 ? mmap(NULL, size, PROT_READ, MAP_PRIVATE, in, 0) : NULL;
  close(in);
  if (size > 0 && bytes == MAP_FAILED) return -1;
  int fd = strcmp(out, "-") == 0
               ? 1
               : open(out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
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
  char* bytes = size > 0 ? mmap(NULL, size, PROT_READ, MAP_PRIVATE, in, 0) : NULL;
  close(in);
  if (size > 0 && (void*)bytes == MAP_FAILED) return -1;
  size_t at = 0;
  while (at < size) {
    char name[4096], temporary[4200];
    size_t length = 0, n = 0;
    while (at < size && bytes[at] != ' ' && n + 1 < sizeof name) name[n++] = bytes[at++];
    name[n] = 0;
    for (++at; at < size && bytes[at] != '\n'; ++at) length = length * 10 + (size_t)(bytes[at] - '0');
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

int main(int argc, char** argv) {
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
