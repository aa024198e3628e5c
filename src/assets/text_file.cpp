// Text files, read as fopen "rt" and fread deliver them.
#include "assets/text_file.h"

#include <cstdio>
#include <cstdlib>

char* read_text_file(const char* path) {
  FILE* file = std::fopen(path, "rt");
  if (!file) return nullptr;
  char* text = nullptr;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    std::rewind(file);
    if (length > 0) {
      text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
      if (text) {
        // The zero goes after the bytes actually delivered: a text-mode read may deliver fewer.
        const size_t read = std::fread(text, 1, static_cast<size_t>(length), file);
        text[read] = '\0';
      }
    }
  }
  std::fclose(file);
  return text;
}
