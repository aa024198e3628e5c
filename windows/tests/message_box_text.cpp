// For windows/tests/program.sh, under Wine beside the show: waits for the show's message box (a
// dialog titled "Marrowick"; the show's own window is GLFW's and not a dialog), prints the text it
// shows on standard output as one UTF-8 line, and closes it with OK, as a viewer would, waiting until
// it is gone.
//   message_box_text.exe [SECONDS]   (60 unless told; status 1 when no box came)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

BOOL CALLBACK find_box(HWND window, LPARAM found) {
  wchar_t class_name[64] = {0};
  wchar_t title[64] = {0};
  GetClassNameW(window, class_name, 64);
  GetWindowTextW(window, title, 64);
  if (std::wcscmp(class_name, L"#32770") != 0 || std::wcscmp(title, L"Marrowick") != 0 || !IsWindowVisible(window))
    return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The box's text is the static control that has some (the icon's has none).
BOOL CALLBACK find_text(HWND child, LPARAM found) {
  wchar_t class_name[64] = {0};
  GetClassNameW(child, class_name, 64);
  if (_wcsicmp(class_name, L"Static") != 0) return TRUE;
  const LRESULT length = SendMessageW(child, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return TRUE;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(child, WM_GETTEXT, static_cast<WPARAM>(length) + 1, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<size_t>(got));
  *reinterpret_cast<std::wstring*>(found) = text;
  return FALSE;
}

std::string utf8_from_wide(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const ULONGLONG give_up = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000.0);
  HWND box = nullptr;
  std::wstring text;
  // The box is visible once its dialog has set its text; a few more tries cover the moment between.
  while (GetTickCount64() < give_up) {
    box = nullptr;
    EnumWindows(find_box, reinterpret_cast<LPARAM>(&box));
    if (box) {
      EnumChildWindows(box, find_text, reinterpret_cast<LPARAM>(&text));
      if (!text.empty()) break;
    }
    Sleep(100);
  }
  if (!box || text.empty()) {
    std::fprintf(stderr, "message_box_text: no message box titled Marrowick with a text within %.0f s\n", seconds);
    return 1;
  }
  std::printf("%s\n", utf8_from_wide(text).c_str());
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // Gone before this ends, so that the next window of that title is the show's.
  const ULONGLONG closing = GetTickCount64() + 10000;
  while (IsWindow(box) && GetTickCount64() < closing) Sleep(50);
  return IsWindow(box) ? 1 : 0;
}
