// Reading a whole file into memory for the readers, with an error line that names the file.
#pragma once

#include <string>

// On failure returns false and sets error to "<path>: cannot open: <reason>" or
// "<path>: cannot read: <reason>".
bool read_file_bytes(const char* path, std::string* bytes, std::string* error);
