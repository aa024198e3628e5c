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

// The desktop entries only.
// Before the window opens: a music file that cannot be played does not stop the show (it plays in
// silence, and the audio layer prints its line on standard error when the music starts). Windows,
// whose viewer has no console, also shows that line in a message box here, before the show starts;
// Linux does nothing more.
void check_music_before_show(const char* path);
// The requests to end that come from outside the window: on Linux the signals SIGINT, SIGTERM and
// SIGHUP (SIGKILL cannot be caught). Their handler only notes the request; the frame loop sees
// end_requested() and closes the window as Escape does, so that GLFW gives the desktop its mode back
// and the sound is released before the process ends with end_request_status().
void watch_end_requests();
// The signal that asked for the end, or 0.
int end_requested();
// The exit status after such an end: 0 when none was asked for.
int end_request_status();
