// Windows: the show's files beside the .exe, and an error that stops the show shown in a message box
// too, since a program started from Explorer has no console to print to; so is music that cannot be
// played, before the show starts.
#include "app/entry_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "audio/desktop/mp3_decoder.h"

namespace {

std::wstring wide_from_utf8(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return L"";
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
  return wide;
}

bool message_boxes_wanted() {
  const char* quiet = std::getenv("MARROWICK_NO_MESSAGE_BOX");
  return !(quiet && *quiet);
}

}  // namespace

void enter_show_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return;  // the working directory it is
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  path.resize(slash);
  SetCurrentDirectoryW(path.c_str());
}

void report_stopping_error(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  if (!message_boxes_wanted()) return;
  MessageBoxW(nullptr, wide_from_utf8(line).c_str(), L"Marrowick", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The music is opened as the audio layer will open it, once, before the window: a box over the
// running full-screen show would take the focus from its window (which GLFW then minimises, giving
// the desktop its mode back) and hide the show behind it, while a box before the start is read, closed
// with OK, and the show then plays in silence. The line is the one that the audio layer prints on
// standard error as the music starts.
void check_music_before_show(const char* path) {
  if (!message_boxes_wanted()) return;
  std::string reason;
  Mp3Decoder* decoder = mp3_decoder_open(path, &reason);
  if (decoder) {
    mp3_decoder_close(decoder);
    return;
  }
  const std::string line =
      std::string("marrowick: cannot play the music \"") + path + "\": " + reason + "; going on in silence";
  MessageBoxW(nullptr, wide_from_utf8(line.c_str()).c_str(), L"Marrowick", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// A program of the WIN32 subsystem has no console, so no console control event (Ctrl+C) reaches it;
// Windows asks it to end by closing its window (Alt+F4, taskkill without /F), which GLFW turns into
// the window's close, as Escape does, and status 0. TerminateProcess, like SIGKILL, cannot be caught.
void watch_end_requests() {}

int end_requested() { return 0; }

int end_request_status() { return 0; }
