/*
 * Reads the list in one pass, line by line. The triangle count has to come before the ranges,
 * since each range is checked against it and against the range before. The first bad line ends the
 * read and leaves in the list what was read up to there, so use the list only when the result is
 * true.
 */
#include "hidden_list.h"

#include <cstdio>
#include <fstream>
#include <sstream>

bool read_hidden_list(const std::string& path, HiddenList* list, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  *list = HiddenList();
  std::string line;
  int number = 0;
  bool have_count = false;
  const auto fail = [&](const std::string& what) {
    *error = path + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word, rest;
    if (!have_count) {
      int count = 0;
      if (!(words >> word >> count) || word != "triangles" || count <= 0 || (words >> rest))
        return fail("expected \"triangles N\" before the ranges, found \"" + line + "\"");
      list->triangles = count;
      have_count = true;
      continue;
    }
    int first = 0, last = 0;
    if (!(words >> first >> last) || (words >> rest)) return fail("expected \"FIRST LAST\", found \"" + line + "\"");
    if (first < 0 || last < first || last >= list->triangles)
      return fail("the range " + std::to_string(first) + " to " + std::to_string(last) + " is not within the " +
                  std::to_string(list->triangles) + " triangles");
    // Ranges may touch but not share a triangle: after 3 to 7, a start of 7 is refused and 8 is
    // accepted.
    if (!list->ranges.empty() && first <= list->ranges.back().second)
      return fail("the range starting at " + std::to_string(first) + " does not follow the one before it");
    list->ranges.push_back({first, last});
  }
  if (!have_count) {
    number = 0;
    return fail("no \"triangles N\" line");
  }
  return true;
}
