// Opening the music file for the decoder, as each platform does it (linux/file_open.cpp,
// windows/file_open.cpp): read only, in binary, not inherited by child processes.
#pragma once

// A file descriptor, or -1 with errno set.
int open_music_file(const char* path);
void close_music_file(int fd);
