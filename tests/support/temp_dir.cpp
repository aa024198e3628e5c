// Scratch folders for the tests.
#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

TempDir::TempDir() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return;
  std::mt19937_64 random(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("marrowick-test-" + std::to_string(random() % 1000000000000ull));
    // create_directory is false, with no error, when the name is taken: another name then.
    if (!fs::create_directory(candidate, error)) {
      if (error) return;
      continue;
    }
    path = candidate.generic_string();
    // Open to the unprivileged user that some tests' children become.
    fs::permissions(path,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    error);
    return;
  }
}

TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
