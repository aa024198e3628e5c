// Whole-file reads for the asset readers.
#include "assets/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

bool read_file_bytes(const char* path, std::string* bytes, std::string* error) {
  bytes->clear();
  FILE* file = std::fopen(path, "rb");
  struct stat info;
  if (!file) {
    const int open_errno = errno;
    // Windows opens no folder at all ("Permission denied"): a folder gets the same line everywhere.
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode))
      *error = std::string(path) + ": cannot read: " + std::strerror(EISDIR);
    else
      *error = std::string(path) + ": cannot open: " + std::strerror(open_errno);
    return false;
  }
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    *error = std::string(path) + ": cannot read: " + std::strerror(EISDIR);
    return false;
  }
  // The size is only a first guess: a file may be shorter or longer by the time it is read.
  size_t filled = 0;
  bytes->resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 65536);
  size_t n;
  while ((n = std::fread(&(*bytes)[filled], 1, bytes->size() - filled, file)) > 0) {
    filled += n;
    if (filled == bytes->size()) bytes->resize(bytes->size() * 2);
  }
  bytes->resize(filled);
  const bool failed = std::ferror(file);
  const int read_errno = errno;
  std::fclose(file);
  if (failed) {
    *error = std::string(path) + ": cannot read: " + std::strerror(read_errno);
    return false;
  }
  return true;
}
