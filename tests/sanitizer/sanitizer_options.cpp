// Default sanitizer options, linked into every program of the sanitizer build so that a test, the show
// and a tool started by hand all run the same way. The variables ASAN_OPTIONS, UBSAN_OPTIONS and
// LSAN_OPTIONS still override them.

extern "C" {

const char* __asan_default_options() { return "strict_string_checks=1:check_initialization_order=1"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Leaks inside system libraries are suppressed by library name in the committed list; the show's own
// code is never listed there.
const char* __lsan_default_options() { return "suppressions=" MARROWICK_LSAN_SUPPRESSIONS; }
}
