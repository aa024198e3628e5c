// Linux: open(2), closed on exec.
#include "audio/desktop/file_open.h"

#include <fcntl.h>
#include <unistd.h>

int open_music_file(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

void close_music_file(int fd) { close(fd); }
