// The camera path reader: how each line reads, the table's count and the record past the last one,
// and the error line and exit status of every broken file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/camera_path.h"
#include "stopping_loaders.h"
#include "temp_dir.h"

namespace {

// Checks the camera path parser on text in memory and the stopping loader on files in scratch
// directories. Most tests walk a table of cases, parse each text into the shared table and compare
// the records, the warning or the error word for word. The global camera_path is what
// camera_path_record reads, so the tests of lookup and loading fill that one instead. The loader
// opens a path relative to the working directory, which therefore has to be changed around each
// call.
void expect_key(const CameraKey& key, const std::vector<float>& expected, const std::string& what) {
  const float actual[6] = {key.pos_x, key.pos_y, key.pos_z, key.rot_x, key.rot_y, key.rot_z};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(actual[i], expected[i]) << what << ", field " << i;
}

// Record i carries its own index in pos_x, so a test can tell which record it got: lines(2) is "0
// 0 0 0 0 0" and "1 0 0 0 0 0", each ended by a newline.
std::string lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " 0 0 0 0 0\n";
  return text;
}

CameraPath table;  // too large for the stack of a test

}  // namespace

TEST(CameraPath, LinesReadAsAtofReadsTokens) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<float> expected;
  };
  // Each token is read as far as it makes a number: "2,5" stops at the comma and gives 2, "0x10"
  // is hexadecimal 16, and 1e-60 is too small for a float and becomes 0. Tokens are split at
  // spaces, so "1\t9" is one token that reads as 1.
  const Case cases[] = {
      {"six zeros", "0 0 0 0 0 0\n", {0, 0, 0, 0, 0, 0}},
      {"leading spaces and an exponent", "  1.5 -2 3e2 0.25 -0.5 7\n", {1.5f, -2, 300, 0.25f, -0.5f, 7}},
      {"repeated spaces", "1  2   3 4 5 6\n", {1, 2, 3, 4, 5, 6}},
      {"extra numbers ignored", "1 2 3 4 5 6 7 8\n", {1, 2, 3, 4, 5, 6}},
      {"a word reads as zero", "abc 2 3 4 5 6\n", {0, 2, 3, 4, 5, 6}},
      {"CR LF", "1 2 3 4 5 6\r\n", {1, 2, 3, 4, 5, 6}},
      {"no newline at the end", "1 2 3 4 5 6", {1, 2, 3, 4, 5, 6}},
      {"0.1 is the nearest float", "0.1 0 0 0 0 0\n", {0.100000001490116f, 0, 0, 0, 0, 0}},
      {"trailing text after a number", "1.5m 2,5 +3 -.5 0x10 1e-60\n", {1.5f, 2, 3, -0.5f, 16, 0}},
      {"spaces after the sixth number", "1 2 3 4 5 6   \n", {1, 2, 3, 4, 5, 6}},
      {"a tab stays inside its token", "1\t9 2 3 4 5 6\n", {1, 2, 3, 4, 5, 6}},
      {"a lone carriage return is a first token that reads as zero", "\r 1 2 3 4 5\n", {0, 1, 2, 3, 4, 5}},
      {"spaces, then a lone carriage return as the first token", "  \r 1 2 3 4 5\r\n", {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    std::string error, warning;
    ASSERT_TRUE(parse_camera_path(c.line, "path.txt", &table, &error, &warning)) << c.name << ": " << error;
    // The same table serves each case in turn, so a count of 1 also shows that a parse starts
    // afresh and does not append to the records of the one before.
    EXPECT_EQ(table.count, 1) << c.name;
    EXPECT_EQ(warning, "") << c.name;
    expect_key(table.keys[0], c.expected, c.name);
  }
}

TEST(CameraPath, TableCountsItsRecords) {
  struct Case {
    int lines;
    int count;
    const char* warning;
  };
  const Case cases[] = {
      {1, 1, ""},
      {1463, 1463, ""},
      {2000, 2000, ""},
      {2001, 2000, "path.txt: holds 2001 lines; only the first 2000 are used"},
      {2500, 2000, "path.txt: holds 2500 lines; only the first 2000 are used"},
  };
  for (const Case& c : cases) {
    std::string error, warning;
    ASSERT_TRUE(parse_camera_path(lines(c.lines), "path.txt", &table, &error, &warning)) << error;
    EXPECT_EQ(table.count, c.count);
    EXPECT_EQ(warning, c.warning);
    for (int i = 0; i < c.count; ++i) ASSERT_EQ(table.keys[i].pos_x, static_cast<float>(i)) << "record " << i;
  }
  // Lines past the capacity are not read, so their content does not matter.
  std::string error, warning;
  // Within the capacity, either of these two lines would fail the parse. Here they are merely
  // counted, which makes 2000 + 2 = 2002 lines in the warning.
  EXPECT_TRUE(parse_camera_path(lines(2000) + "junk\n\n", "path.txt", &table, &error, &warning)) << error;
  EXPECT_EQ(warning, "path.txt: holds 2002 lines; only the first 2000 are used");
}

TEST(CameraPath, RecordPastTheLastHoldsStill) {
  std::string error, warning;
  // Parsed into the global camera_path, because camera_path_record takes an index and no table.
  ASSERT_TRUE(parse_camera_path(lines(30), "path.txt", &camera_path, &error, &warning)) << error;
  struct Case {
    int index;
    float pos_x;
  };
  // Indices are clamped to the records that exist: with 30 records, 30 and 1999 both give record
  // 29, and -1 gives record 0.
  const Case cases[] = {{0, 0}, {1, 1}, {29, 29}, {30, 29}, {1462, 29}, {1999, 29}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(camera_path_record(c.index).pos_x, c.pos_x) << "index " << c.index;
}

TEST(CameraPath, BrokenFilesNameTheLineAndTheProblem) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The numbers found are tokens between spaces, so "1 2 3\t4 5 6" has five: the tab joins 3 and
  // 4. 1e39 is finite as a double but exceeds the largest float, about 3.4e38. The case with an
  // explicit length of 11 needs it, since a plain literal would end at its zero byte.
  const Case cases[] = {
      {"", "path.txt: holds no camera records"},
      {"1 2 3 4 5 6\n\n1 2 3 4 5 6\n", "path.txt:2: needs six numbers, found 0"},
      {"1 2 3 4 5\n", "path.txt:1: needs six numbers, found 5"},
      {"1 2 3 4 5 6\n1 2 3\t4 5 6\n", "path.txt:2: needs six numbers, found 5"},
      {"   \n", "path.txt:1: needs six numbers, found 0"},
      {"1 2 3 4 5 6\r\n\r\n", "path.txt:2: needs six numbers, found 0"},
      {"1 2 3 4 5 6\n\r", "path.txt:2: needs six numbers, found 0"},
      {"nan 0 0 0 0 0\n", "path.txt:1: number 1 (nan) is not a finite number"},
      // A lone first token keeps its line feed (and carriage return); the message must stay one line.
      {"inf\n", "path.txt:1: number 1 (inf) is not a finite number"},
      {"-inf\r\n1 2 3 4 5 6\n", "path.txt:1: number 1 (-inf) is not a finite number"},
      {std::string("inf-94%\n\0%\n", 11), "path.txt:1: number 1 (inf-94%) is not a finite number"},
      {"0 0 0 0 0 inf\n", "path.txt:1: number 6 (inf) is not a finite number"},
      {"0 0 1e39 0 0 0\n", "path.txt:1: number 3 (1e39) is not a finite number"},
      {"1 2 3 4 5 6\n" + std::string(299, '7') + " 1 2 3 4 5\n", "path.txt:2: line is longer than 298 characters"},
  };
  for (const Case& c : cases) {
    std::string error, warning;
    EXPECT_FALSE(parse_camera_path(c.text, "path.txt", &table, &error, &warning)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  // The longest line that fits: 298 characters and its newline, or 299 at the very end.
  std::string error, warning;
  // "1 2 3 4 5 6" is 11 characters, and 287 spaces bring it to 298. The second copy has one more
  // space and no newline, so both lines take up 299 characters in all.
  const std::string fits = "1 2 3 4 5 6" + std::string(287, ' ');
  EXPECT_TRUE(parse_camera_path(fits + "\n" + fits + " ", "path.txt", &table, &error, &warning)) << error;
  EXPECT_EQ(table.count, 2);
}

TEST(CameraPath, LoadReadsTheShowsFileOrStops) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"good file", "1 2 3 4 5 6\n7 8 9 10 11 12\n", 0, ""},
      {"missing file", nullptr, 1, "data/cameraposrot.txt: cannot open: No such file or directory\n"},
      {"blank line", "1 2 3 4 5 6\n\n", 1, "data/cameraposrot.txt:2: needs six numbers, found 0\n"},
  };
  // In this style the child process runs the test again from its beginning instead of continuing
  // from a fork, so it builds its own scratch directory and file before it reaches the EXPECT_EXIT
  // block.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path root = std::filesystem::current_path();
  for (const Case& c : cases) {
    const TempDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string dir = scratch.path;
    const std::string data_dir = scratch.file("data");
    const std::string file = data_dir + "/cameraposrot.txt";
    ASSERT_TRUE(std::filesystem::create_directory(data_dir));
    if (c.content) {
      FILE* out = std::fopen(file.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fputs(c.content, out);
      std::fclose(out);
    }
    // A load that succeeds returns, so it can run in this process, where the checks below can look
    // at camera_path. A load that fails ends its process and needs the death test.
    if (c.status == 0) {
      // Read here, from the show's folder, with the table put back afterwards.
      const CameraPath kept = camera_path;
      std::filesystem::current_path(dir);
      testing::internal::CaptureStderr();
      load_camera_path_or_stop();
      const std::string err = testing::internal::GetCapturedStderr();
      // The working directory belongs to the whole process, so it is put back before the checks
      // and before the next case.
      std::filesystem::current_path(root);
      EXPECT_EQ(err, c.err) << c.name;
      EXPECT_EQ(camera_path.count, 2) << c.name;
      // Index 5 lies past the two records, so the last one answers, and its sixth number is 12.
      EXPECT_EQ(camera_path_record(5).rot_z, 12) << c.name;
      camera_path = kept;
    } else {
      // A death test's process starts in the tests' folder: it moves to the show's folder itself.
      EXPECT_EXIT(
          {
            std::filesystem::current_path(dir);
            load_camera_path_or_stop();
          },
          testing::ExitedWithCode(c.status), exactly(c.err))
          << c.name;
    }
  }
}
