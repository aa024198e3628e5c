// What the entries do differently on each platform (desktop/linux/, desktop/windows/ and web/
// entry_platform.cpp).
#pragma once

// Called first: where the show's files are looked for. Linux reads them relative to the working
// directory (the package's launcher moves there); Windows from the folder of the .exe, whatever the
// working directory.
void enter_show_folder();
// An error that stops the show: its one line on standard error and, on Windows, in a message box as
// well (unless MARROWICK_NO_MESSAGE_BOX is set, for tests). The caller then ends the process.
void report_stopping_error(const char* line);
