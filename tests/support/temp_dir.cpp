// Scratch folders for the tests.
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

TempDir::TempDir() {
  char name[] = "/tmp/marrowick-test-XXXXXX";
  if (!mkdtemp(name)) return;
  path = name;
  // Open to the unprivileged user that some tests' children become.
  chmod(name, 0755);
}

TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
