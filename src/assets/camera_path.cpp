// Camera path reader. Lines are read as with fgets into a buffer of 300 bytes; the first number is
// split off at spaces alone (as strtok(line, " ") does, so a line feed stays inside a lone first
// token), the other five at spaces and line feeds, and each converts as atof does, rounded to float.
// deliberate: the 300-byte lines and the lenient numbers are how the flight has always been read, and
// they stay so, so that the path gives the camera the places it always gave.
#include "assets/camera_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/file_bytes.h"
#include "assets/text_numbers.h"

CameraPath camera_path;

namespace {

constexpr size_t line_buffer_size = 300;

bool is_delimiter(char c, bool line_feed_too) { return c == ' ' || (line_feed_too && c == '\n'); }

// Next token as strtok finds it: skips delimiters, then runs to the next delimiter.
bool next_token(const char** p, const char* end, bool line_feed_too, std::string_view* token) {
  const char* q = *p;
  while (q < end && is_delimiter(*q, line_feed_too)) ++q;
  if (q == end) return false;
  const char* start = q;
  while (q < end && !is_delimiter(*q, line_feed_too)) ++q;
  *token = std::string_view(start, static_cast<size_t>(q - start));
  *p = q < end ? q + 1 : q;  // strtok resumes after the delimiter that ended the token
  return true;
}

// Length of the token's start that holds no control character.
size_t printable_length(std::string_view token) {
  size_t n = 0;
  while (n < token.size() && static_cast<unsigned char>(token[n]) >= 0x20 && token[n] != 0x7f) ++n;
  return n;
}

std::string line_error(const char* path, int line, const std::string& problem) {
  return std::string(path) + ":" + std::to_string(line) + ": " + problem;
}

}  // namespace

bool parse_camera_path(std::string_view text, const char* path, CameraPath* table, std::string* error,
                       std::string* warning) {
  warning->clear();
  table->count = 0;
  const char* const begin = text.data();
  const size_t size = text.size();
  size_t pos = 0;
  int line = 0;
  while (pos < size) {
    const size_t limit = std::min(size - pos, line_buffer_size - 1);
    const char* newline = static_cast<const char*>(std::memchr(begin + pos, '\n', limit));
    const size_t length = newline ? static_cast<size_t>(newline - (begin + pos)) + 1 : limit;
    ++line;
    if (line > camera_path_capacity) {
      const std::string_view rest = text.substr(pos);
      const size_t total =
          static_cast<size_t>(line - 1) + std::count(rest.begin(), rest.end(), '\n') + (rest.back() != '\n' ? 1 : 0);
      *warning = std::string(path) + ": holds " + std::to_string(total) + " lines; only the first " +
                 std::to_string(camera_path_capacity) + " are used";
      break;
    }
    if (!newline && length == line_buffer_size - 1 && pos + length < size) {
      *error = line_error(path, line, "line is longer than " + std::to_string(line_buffer_size - 2) + " characters");
      return false;
    }
    std::string_view piece(begin + pos, length);
    pos += length;
    piece = piece.substr(0, piece.find('\0'));

    float values[6];
    const char* p = piece.data();
    const char* const end = p + piece.size();
    for (int i = 0; i < 6; ++i) {
      std::string_view token;
      bool found = next_token(&p, end, i > 0, &token);
      // A first token of nothing but the line's end, with nothing after it, is a blank line. A lone
      // carriage return followed by numbers is a first token like any other: atof reads it as 0.
      if (found && i == 0 && token.find_first_not_of("\r\n") == std::string_view::npos) {
        const char* rest = p;
        std::string_view next;
        found = next_token(&rest, end, true, &next);
      }
      if (!found) {
        *error = line_error(path, line, "needs six numbers, found " + std::to_string(i));
        return false;
      }
      values[i] = static_cast<float>(token_to_double(token));
      if (!std::isfinite(values[i])) {
        // The first token may still hold the line feed (and a carriage return); the message stays one line.
        const std::string_view shown = token.substr(0, std::min<size_t>(40, printable_length(token)));
        *error = line_error(path, line,
                            "number " + std::to_string(i + 1) + " (" + std::string(shown) + ") is not a finite number");
        return false;
      }
    }
    table->keys[line - 1] = CameraKey{values[0], values[1], values[2], values[3], values[4], values[5]};
    table->count = line;
  }
  if (table->count == 0) {
    *error = std::string(path) + ": holds no camera records";
    return false;
  }
  return true;
}

bool read_camera_path(const char* path, CameraPath* table, std::string* error, std::string* warning) {
  warning->clear();
  std::string text;
  return read_file_bytes(path, &text, error) && parse_camera_path(text, path, table, error, warning);
}

const CameraKey& camera_path_record(int index) {
  if (index >= camera_path.count) index = camera_path.count - 1;
  if (index < 0) index = 0;
  return camera_path.keys[index];
}
