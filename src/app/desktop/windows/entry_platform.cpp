// Windows: the show's files beside the .exe, and an error that stops the show shown in a message box
// too, since a program started from Explorer has no console to print to.
#include "app/entry_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

std::wstring wide_from_utf8(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return L"";
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
  return wide;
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
  const char* quiet = std::getenv("MARROWICK_NO_MESSAGE_BOX");
  if (quiet && *quiet) return;
  MessageBoxW(nullptr, wide_from_utf8(line).c_str(), L"Marrowick", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
