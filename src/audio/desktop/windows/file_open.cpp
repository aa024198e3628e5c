// Windows: the C library's _wopen on the UTF-8 path made wide, in binary mode (in text mode the reads
// would stop at the first byte 26 and turn CR LF into LF, and libmpg123 then fails to read the stream),
// and not inherited by child processes.
#include "audio/desktop/file_open.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

int open_music_file(const char* path) {
  const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (wide_length <= 0) {
    errno = EINVAL;
    return -1;
  }
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], wide_length);
  return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void close_music_file(int fd) { _close(fd); }
