// Linux: the files are relative to the working directory, and errors go to standard error only.
#include "app/entry_platform.h"

#include <cstdio>

void enter_show_folder() {}

void report_stopping_error(const char* line) { std::fprintf(stderr, "%s\n", line); }
