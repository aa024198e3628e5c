// Laptops with two GPUs (NVIDIA Optimus, AMD switchable graphics) start a program on the integrated one
// unless the program asks for the discrete one. Their drivers look, as the program starts, for these two
// variables among the .exe's exports; 1 asks for the high-performance GPU. They must be exported by the
// .exe itself, so windows/CMakeLists.txt links this file into marrowick.exe only (not into the library
// that the tests share, where the linker would leave it out as unused).
#include <windows.h>

extern "C" {
__declspec(dllexport) DWORD NvOptimusEnablement = 1;
__declspec(dllexport) int AmdPowerXpressRequestHighPerformance = 1;
}
