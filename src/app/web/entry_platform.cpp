// The browser: the files are the page's, and the page shows the line that stops the show.
#include "app/entry_platform.h"

#include <cstdio>

void enter_show_folder() {}

void report_stopping_error(const char* line) { std::fprintf(stderr, "%s\n", line); }
