// The OBJ reader up to the built mesh (no GL): which lines count, how numbers and corners read, the
// zero-filled arrays of files without normals or texture coordinates, the error line of every broken,
// cut or junk file, and the exit status of a file that cannot be read or built. The show's own meshes
// are checked in test_data_files.cpp, their upload in test_obj_mesh.cpp.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/obj_mesh.h"
#include "gpu/uploads.h"
#include "junk_bytes.h"
#include "stopping_loaders.h"

namespace {

// Owns copies of a mesh's arrays, so a test can compare them after the mesh itself has been freed.
struct Built {
  std::vector<float> positions, normals, texcoords, colours;
  std::vector<uint32_t> indices;
};

// Parses and builds text; on failure returns false with the error line.
bool build(const std::string& text, Built* out, std::string* error) {
  ObjData data;
  // Parsing and building fail separately but share one error string. Either failure returns before
  // anything is written to out, so a caller's Built stays empty.
  if (!parse_obj_text(text, "mesh.obj", &data, error)) return false;
  Mesh* mesh = build_mesh(data, "mesh.obj", error);
  if (!mesh) return false;
  // Each face corner becomes a vertex of its own, so every array is sized by the index count: one
  // triangle has 3 indices, 9 position floats, 9 normal floats, 12 colour floats and 6 texture
  // floats. These are EXPECTs because the ASSERT macros return without a value and won't compile
  // in a function returning bool.
  EXPECT_EQ(mesh->position_count, 3 * mesh->index_count);
  EXPECT_EQ(mesh->normal_count, 3 * mesh->index_count);
  EXPECT_EQ(mesh->colour_count, 4 * mesh->index_count);
  EXPECT_EQ(mesh->texcoord_count, 2 * mesh->index_count);
  out->positions.assign(mesh->positions, mesh->positions + mesh->position_count);
  out->normals.assign(mesh->normals, mesh->normals + mesh->normal_count);
  out->texcoords.assign(mesh->texcoords, mesh->texcoords + mesh->texcoord_count);
  out->colours.assign(mesh->colours, mesh->colours + mesh->colour_count);
  out->indices.assign(mesh->indices, mesh->indices + mesh->index_count);
  // Must come after the copies above, which read through the mesh's pointers.
  free_mesh(mesh);
  return true;
}

// Puts a CR before each LF, so the same text can be expected to give the same mesh with either
// line ending.
std::string crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Corners are written position/texture/normal. The third corner takes the second normal, so the
// expected normals are 0 0 1 twice and then 0 0.5 0.5. That last one is not of unit length, which
// shows that the reader keeps normals as written.
const char* const triangle =
    "# a triangle with every kind of line\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 0 1 0\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 0 1\n"
    "vn 0 0 1\n"
    "vn 0 0.5 0.5\n"
    "f 1/1/1 2/2/1 3/3/2\n";

}  // namespace

// Each text must build, and its arrays must match exactly. The cases pin down the reader's
// leniency as well as its normal paths, so a stricter or looser parser fails here.
TEST(ObjReader, MeshesFromSmallTexts) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<float> positions, normals, texcoords;  // empty: zero-filled expected
  };
  // The piece is full at its last dash, so text appended to it starts a new piece and is read as
  // if it began a line.
  const std::string long_comment = "#" + std::string(198, '-');  // exactly one piece of 199 characters
  // Seven characters and 192 spaces also make exactly 199, so whatever follows is cut off from
  // this position.
  const std::string padded_position = "v 1 2 3" + std::string(192, ' ');
  // Some cases turn on one character: a space before the v, or a tab after v or f, makes the line
  // an unknown one that is skipped. In the atof case 0x10 gives 16, 1e-50 underflows to 0 as a
  // float and abc gives 0. In the 250-character case the second piece starts with a 9, so it is
  // ignored. The zero-byte text passes an explicit length because a string built from the bare
  // literal would end at that byte.
  const Case cases[] = {
      {"every kind of line",
       triangle,
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0.5f, 0.5f},
       {0, 0, 1, 0, 0, 1}},
      {"CR LF line ends",
       crlf(triangle),
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0.5f, 0.5f},
       {0, 0, 1, 0, 0, 1}},
      {"four corners give the first three",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n",
       {0, 0, 0, 1, 0, 0, 1, 1, 0},
       {},
       {}},
      {"p//n without texture coordinates",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 -1\nf 1//1 2//1 3//1\n",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {0, 0, -1, 0, 0, -1, 0, 0, -1},
       {}},
      {"p/t without normals",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nf 1/1 2/1 3/1\n",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {},
       {0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f}},
      {"extra numbers are dropped",
       "v 1 2 3 4\nv 4 5 6\nv 7 8 9\nvt 0.5 0.25 0\nf 1/1 2/1 3/1\n",
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {},
       {0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f}},
      {"comments and unknown lines anywhere",
       "mtllib x.mtl\no thing\nv 0 0 0\n# v 9 9 9\ng group\nv 1 0 0\ns off\nusemtl m\nvp 0.5 0.5\n v 9 9 9\n"
       "v\t9 9 9\nv 0 1 0\nf\t1 1 1\n\nl 1 2\nf 1 2 3\n# f 3 2 1\n",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {},
       {}},
      {"a position shared by two faces is copied into each",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
       {},
       {}},
      {"faces may come before their positions",
       "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {},
       {}},
      {"numbers read as atof reads them",
       "v -1.5e2 .5 +3\nv 0x10 1e-50 abc\nv 0.1 7.25xyz -0\nf 1 2 3\n",
       {-150, 0.5f, 3, 16, 0, 0, 0.1f, 7.25f, -0.0f},
       {},
       {}},
      {"corners read as atoi reads them",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf +1 2abc 3/\n",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {},
       {}},
      // A line longer than 199 characters is read in pieces; each piece is classified on its own.
      {"the rest of a long comment is a position of its own",
       long_comment + "v 7 8 9\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       {7, 8, 9, 1, 0, 0, 0, 1, 0},
       {},
       {}},
      {"the rest of a long position line is a face of its own",
       padded_position + "f 1 2 3\nv 4 5 6\nv 7 8 9\n",
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {},
       {}},
      {"a 250-character position line keeps the numbers of its first 199 characters",
       "v 1 2 3" + std::string(192, ' ') + std::string(50, '9') + "\nv 4 5 6\nv 7 8 9\nf 1 2 3\n",
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {},
       {}},
      {"a zero byte ends its line",
       std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\0 garbage\n", 36),
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {},
       {}},
      {"a 100,000-character comment, in pieces that are none of the reader's lines",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\n#" + std::string(99999, 'x') + "\nf 1 2 3\n",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {},
       {}},
      {"an empty file", "", {}, {}, {}},
      {"no faces", "v 0 0 0\nvn 0 0 1\nvt 0 0\n", {}, {}, {}},
      {"100,000 empty lines", std::string(100000, '\n'), {}, {}, {}},
      {"4,096 zero bytes", std::string(4096, '\0'), {}, {}, {}},
  };
  for (const Case& c : cases) {
    Built mesh;
    std::string error;
    // Fatal, since the comparisons below would mean nothing for a mesh that was never built.
    ASSERT_TRUE(build(c.text, &mesh, &error)) << c.name << ": " << error;
    // The expected positions set the vertex count: 9 floats mean 3 vertices, and an empty list
    // means that all the other arrays must be empty too.
    const size_t vertices = c.positions.size() / 3;
    EXPECT_EQ(mesh.positions, c.positions) << c.name;
    // An empty list in the case stands for zeros of full length, not for a missing array: 3
    // vertices without normals still need 9 zeros.
    EXPECT_EQ(mesh.normals, c.normals.empty() ? std::vector<float>(3 * vertices, 0.0f) : c.normals) << c.name;
    EXPECT_EQ(mesh.texcoords, c.texcoords.empty() ? std::vector<float>(2 * vertices, 0.0f) : c.texcoords) << c.name;
    ASSERT_EQ(mesh.indices.size(), vertices) << c.name;
    for (uint32_t v = 0; v < vertices; ++v) {
      // Indices simply count up, because shared positions are not merged. The two faces over four
      // positions give indices 0 to 5.
      EXPECT_EQ(mesh.indices[v], v) << c.name;
      // The texts set no colours, so every vertex must carry this opaque grey.
      const float grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(mesh.colours[4 * v + k], grey[k]) << c.name;
    }
  }
}

TEST(ObjReader, NumbersRoundFromDoubleToFloat) {
  // 0.1 is read to double, then rounded to the nearest float; and a number whose decimal digits sit
  // exactly between two floats rounds as the double does.
  Built mesh;
  std::string error;
  // 16777217 is 2^24 + 1, halfway between two floats, and the tie goes to the even one, 16777216.
  // The third number lies a hair above 1 + 2^-24: rounded straight to float it would go up, but
  // the double drops the excess, leaving a tie that goes down to 1. The two zero positions only
  // complete the face.
  ASSERT_TRUE(build("v 0.1 16777217 1.00000005960464477539062501\nv 0 0 0\nv 0 0 0\nf 1 2 3\n", &mesh, &error))
      << error;
  EXPECT_EQ(mesh.positions[0], static_cast<float>(0.1));
  EXPECT_EQ(mesh.positions[1], 16777216.0f);
  EXPECT_EQ(mesh.positions[2], static_cast<float>(1.00000005960464477539062501));
}

TEST(ObjReader, BrokenFilesNameTheLineAndTheProblem) {
  struct Case {
    std::string text;
    const char* error;
  };
  const std::string long_line = "# " + std::string(260, 'x') + "\n";
  // Index 0 reads as no index at all, and negative indices are refused rather than counted back
  // from the end. Indices too large for an int are held at 2147483647: 4294967297 would wrap to 1
  // in 32 bits and pass as a valid corner. 1e39 is finite as a double but too large for a float,
  // so it counts as not finite.
  const Case cases[] = {
      {"v 1 2\n", "mesh.obj:1: position needs three numbers"},
      {"v 1 2 3\nvn 1\n", "mesh.obj:2: normal needs three numbers"},
      {"vt 0.5\n", "mesh.obj:1: texture coordinate needs two numbers"},
      {"v 1\t2 3\n", "mesh.obj:1: position needs three numbers"},
      {"v 0 0 0\nf 1 1\n", "mesh.obj:2: face needs three corners"},
      {"v 0 0 0\nv nan 0 0\n", "mesh.obj:2: position holds a number that is not finite"},
      {"vn 0 1e39 0\n", "mesh.obj:1: normal holds a number that is not finite"},
      {"v 0 0 0\n" + long_line + "v 1 2\n", "mesh.obj:3: position needs three numbers"},
      {"v 0 0 0\nf 1 1 0\n", "mesh.obj:2: corner 3 gives no position index, but the file has positions"},
      {"v 0 0 0\nf 1 -1 1\n", "mesh.obj:2: position index -1 of corner 2 is outside 1..1"},
      {"v 0 0 0\nf 1 1 2\n", "mesh.obj:2: position index 2 of corner 3 is outside 1..1"},
      {"v 0 0 0\nf 1 2147483648 1\n", "mesh.obj:2: position index 2147483647 of corner 2 is outside 1..1"},
      {"v 0 0 0\nf 1 4294967297 1\n", "mesh.obj:2: position index 2147483647 of corner 2 is outside 1..1"},
      {"f 1 2 3\n", "mesh.obj:1: corner 1 refers to position 1, but the file has no positions"},
      {"v 0 0 0\nvn 0 0 1\nf 1//1 1//1 1\n", "mesh.obj:3: corner 3 gives no normal index, but the file has normals"},
      {"v 0 0 0\nvn 0 0 1\nf 1/1 1//1 1//1\n", "mesh.obj:3: corner 1 gives no normal index, but the file has normals"},
      {"v 0 0 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 1//1 1/1/1\n",
       "mesh.obj:4: corner 2 gives no texture coordinate index, but the file has texture coordinates"},
      {"v 0 0 0\nvt 0 0\nf 1/1 1/2 1/1\n", "mesh.obj:3: texture coordinate index 2 of corner 2 is outside 1..1"},
      {"v 0 0 0\nvn 0 0 1\nf 1//1 1//1 1//0\n", "mesh.obj:3: corner 3 gives no normal index, but the file has normals"},
      // Files cut short, and a face line read in 199-character pieces that hold no corner.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2", "mesh.obj:4: face needs three corners"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 0.5", "mesh.obj:5: position needs three numbers"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf" + std::string(99999, ' ') + "\nf 1 2 3\n",
       "mesh.obj:4: face needs three corners"},
  };
  for (const Case& c : cases) {
    Built mesh;
    std::string error;
    EXPECT_FALSE(build(c.text, &mesh, &error)) << c.text;
    // Compares the whole message, so the line number, the corner number and the wording are all
    // fixed by the table.
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ObjReader, JunkGivesAMeshOrOneLineNamingTheFile) {
  // Random bytes: whatever they hold, the reader ends with a mesh or with one line naming the file.
  int stopped = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    // Odd seeds start with three valid positions, so a face line that turns up in the junk would
    // have positions to refer to; even seeds are junk from the first byte. Lengths run from 3500
    // to 9000 bytes.
    const std::string text = (seed % 2 ? "v 0 0 0\nv 1 0 0\nv 0 1 0\n" : "") + junk_bytes(3000 + 500 * seed, seed);
    Built mesh;
    std::string error;
    testing::internal::CaptureStderr();
    const bool built = build(text, &mesh, &error);
    // Fetching the text also ends the capture. It has to happen before the continue below, because
    // googletest allows only one stderr capture at a time.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "seed " << seed;
    if (built) continue;
    ++stopped;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(error.rfind("mesh.obj:", 0), 0u) << "seed " << seed << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "seed " << seed << ": " << error;
  }
  // If every seed built a mesh, the checks on the error line would never have run.
  EXPECT_GT(stopped, 0);
}

TEST(ObjReader, LoadStopsWithOneLineAndStatusOne) {
  struct Case {
    const char* path;
    const char* line;
  };
  // The three failures come at different stages: opening the file, reading it (a directory can be
  // opened but not read) and checking its contents. The paths are relative, so the test has to run
  // from the directory that holds tests/.
  const Case cases[] = {
      {"tests/fixtures/obj/missing.obj", "tests/fixtures/obj/missing.obj: cannot open: No such file or directory\n"},
      {"tests/fixtures/obj", "tests/fixtures/obj: cannot read: Is a directory\n"},
      {"tests/fixtures/obj/index_past_end.obj",
       "tests/fixtures/obj/index_past_end.obj:6: position index 4 of corner 3 is outside 1..3\n"},
  };
  // In this style the child process runs the test binary afresh instead of continuing from a bare
  // fork, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    // The reader prints nothing itself and hands the line back; every failure ends before the upload,
    // so no GL context is needed.
    std::string error;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Mesh* mesh = load_obj_mesh(c.path, &error);
    // Both captures end before the first EXPECT, so that a failure message is printed rather than
    // swallowed.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(mesh, nullptr) << c.path;
    // The returned error has no newline, while the table's lines end in one because they also
    // serve as the exact stderr output expected below.
    EXPECT_EQ(error + "\n", c.line);
    EXPECT_EQ(out, "") << c.path;
    EXPECT_EQ(err, "") << c.path;
    // The entries' way of stopping on it: that one line on standard error, and status 1.
    EXPECT_EXIT(load_obj_mesh_or_stop(c.path), testing::ExitedWithCode(1), exactly(c.line)) << c.path;
  }
}
