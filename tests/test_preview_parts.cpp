// The preview's parts that need no window: the strip's layout and marks, the table of watched files,
// and the watch that sees saved files however an editor writes them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "live_reload.h"
#include "test_mp3.h"
#include "timeline_strip.h"

namespace {

// Takes times to pixels and back on a 1280 by 720 window, then tries points beside the axis and
// above the strip.
TEST(TimelineStrip, ClickPositionsAndTimesAgree) {
  const StripLayout layout = strip_layout(1280, 720);
  EXPECT_EQ(layout.top + layout.height, 720.0f);
  // Both ends of the show are among the samples: 0 and 155243, the last millisecond a position can
  // reach.
  for (uint32_t ms : {0u, 20000u, 96744u, 144000u, 155243u}) {
    // The x stays fractional here, and the 1 ms tolerance depends on that: at about 130 ms a
    // pixel, rounding x to a whole pixel could move the time by some 65 ms.
    const float x = strip_x_for_ms(layout, ms);
    EXPECT_GE(x, layout.axis_left);
    EXPECT_LE(x, layout.axis_right);
    // A pixel spans about 130 ms of the show.
    EXPECT_NEAR(static_cast<double>(strip_ms_for_x(layout, x)), ms, 1.0) << ms;
  }
  // Positions off the axis clamp to the nearest end, so a drag that leaves the window sideways
  // still gives a time within the show.
  EXPECT_EQ(strip_ms_for_x(layout, 0), 0u) << "left of the axis: the start";
  EXPECT_EQ(strip_ms_for_x(layout, 5000), 155243u) << "right of it: the last millisecond";
  EXPECT_LT(strip_x_for_ms(layout, 30000), strip_x_for_ms(layout, 30200));
  EXPECT_TRUE(strip_contains(layout, 600, 700));
  EXPECT_FALSE(strip_contains(layout, 600, layout.top - 1));
  // Rows follow the enum's order from top to bottom and may touch but not overlap. The loop stops
  // one short because each pass also looks at the next row.
  for (int row = 0; row + 1 < strip_row_count; ++row) {
    EXPECT_LE(strip_row_top(layout, static_cast<StripRow>(row)) + strip_row_height(),
              strip_row_top(layout, static_cast<StripRow>(row + 1)));
  }
  EXPECT_LE(strip_row_top(layout, StripRow::beats) + strip_row_height(), 720.0f);
}

// Marks carry their times in seconds, while the layout functions above take milliseconds.
TEST(TimelineStrip, MarksCoverTheShowFromItsTimelines) {
  const std::vector<StripMark> marks = strip_marks();
  const auto count = [&](MarkKind kind) {
    return std::count_if(marks.begin(), marks.end(), [&](const StripMark& m) { return m.kind == kind; });
  };
  EXPECT_EQ(count(MarkKind::sequence), 2);
  EXPECT_EQ(count(MarkKind::cross_fade), 6);
  EXPECT_EQ(count(MarkKind::beat), 30);
  EXPECT_EQ(count(MarkKind::credits), 1);
  // The camera row covers the show end to end, without gaps or overlaps, and names who is on screen.
  double reached = 0;
  std::vector<std::string> labels;
  for (const StripMark& m : marks) {
    // Relies on the camera marks coming in time order: each must start where the one before ended,
    // the first at 0. A gap, an overlap or a swapped pair fails at the mark concerned.
    if (m.row != StripRow::cameras) continue;
    EXPECT_DOUBLE_EQ(m.start, reached) << m.label;
    reached = m.end;
    labels.push_back(m.label);
  }
  // The end is exclusive, one millisecond past 155243, the last position a seek can give.
  EXPECT_DOUBLE_EQ(reached, 155.244);
  // The six "a>b" labels agree with the six cross-fades counted above; each stands between the two
  // cameras it names.
  const std::vector<std::string> expected = {"cam 1", "1>2",   "cam 2", "2>0",   "cam 0", "0>1",   "cam 1",
                                             "1>2",   "cam 2", "2>1",   "cam 1", "1>0",   "cam 0", "path camera"};
  EXPECT_EQ(labels, expected);
  struct Case {
    MarkKind kind;
    double start, end;
  };
  const Case cases[] = {{MarkKind::credits, 144.0, 155.244}, {MarkKind::graded_look, 30.1, 73}};
  for (const Case& c : cases) {
    // Finds only the first mark of the kind. The assertion after it ends the test before an end
    // iterator could be dereferenced.
    const auto found = std::find_if(marks.begin(), marks.end(), [&](const StripMark& m) { return m.kind == c.kind; });
    ASSERT_NE(found, marks.end());
    EXPECT_NEAR(found->start, c.start, 1e-9);
    EXPECT_NEAR(found->end, c.end, 1e-9);
  }
}

// Positions and loop ends go in as milliseconds and come out as seconds with three decimals, so 5
// reads 0.005. Frame time keeps one decimal (16.66 gives 16.7) and the rate none (60.02 gives 60).
// Zero for either means not measured yet and prints a dash.
TEST(TimelineStrip, Readout) {
  EXPECT_EQ(strip_readout_text({49300, 16.66, 60.02, false, false, 0, 0}), "music 49.300 s   frame 16.7 ms   60 fps");
  EXPECT_EQ(strip_readout_text({5, 40, 25, true, true, 40000, 40300}),
            "music 0.005 s   frame 40.0 ms   25 fps   paused   loop 40.000-40.300");
  EXPECT_EQ(strip_readout_text({20000, 0, 0, true, false, 0, 0}), "music 20.000 s   frame - ms   - fps   paused");
}

TEST(LiveReload, EveryFileTheShowLoadsIsWatchedAndNothingElse) {
  struct Case {
    const char* path;
    bool watched;
    AssetKind kind;
  };
  // In the unwatched rows the kind is only a filler and is not compared. The name ending in
  // ".new~" is the kind of temporary file a save by rename leaves for a moment; it must not count
  // as the shader.
  const Case cases[] = {
      {"shaders/hex.vs", true, AssetKind::scene_program},
      {"shaders/hex.fs", true, AssetKind::scene_program},
      {"shaders/post.vs", true, AssetKind::composite_program},
      {"shaders/post.fs", true, AssetKind::composite_program},
      {"data/floor.obj", true, AssetKind::mesh},
      {"data/mozgo_lecek.obj", true, AssetKind::mesh},
      {"data/zero.png", true, AssetKind::texture},
      {"data/cameraposrot.txt", true, AssetKind::camera_path},
      {"data/whathappened.mp3", false, AssetKind::mesh},
      {"shaders/post.fs.new~", false, AssetKind::mesh},
      {"data/notes.txt", false, AssetKind::mesh},
  };
  for (const Case& c : cases) {
    // A null result means the path is not watched.
    const WatchedFile* file = watched_file(c.path);
    EXPECT_EQ(file != nullptr, c.watched) << c.path;
    if (file && c.watched) {
      EXPECT_EQ(file->kind, c.kind) << c.path;
    }
  }
  // Both shaders of a program share the program's error.
  EXPECT_EQ(reload_error_key(*watched_file("shaders/hex.vs")), reload_error_key(*watched_file("shaders/hex.fs")));
  EXPECT_NE(reload_error_key(*watched_file("shaders/hex.vs")), reload_error_key(*watched_file("shaders/post.fs")));
  // Counting the names found catches one dropped from the table: each missing name lowers its sum
  // by one.
  int meshes = 0, textures = 0;
  for (const char* name : {"hexagon", "hexagon2", "mozgo_lecek", "crossroad", "ring1", "ring2", "ring3", "ring4",
                           "ring5", "floor", "columns"})
    meshes += watched_file(std::string("data/") + name + ".obj") != nullptr;
  for (const char* name : {"greys", "cube", "credits", "texts", "logo", "zero"})
    textures += watched_file(std::string("data/") + name + ".png") != nullptr;
  EXPECT_EQ(meshes, 11);
  EXPECT_EQ(textures, 6);
}

// The watch is given no directory and works on shaders/ and data/ under the working directory, so
// the test moves into a temporary tree and later back.
TEST(LiveReload, TheWatchSeesWritesInPlaceAndRenamesOverTheFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("shaders"));
  std::filesystem::create_directory(dir.file("data"));
  // Written before the watch starts, so it must not turn up in the first, empty list of changes.
  std::ofstream(dir.file("shaders/post.fs")) << "old";
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  AssetWatch watch;
  std::string error;
  ASSERT_TRUE(asset_watch_start(&watch, &error)) << error;
  EXPECT_TRUE(asset_watch_changes(&watch).empty());

  // The unnamed stream closes at the end of the statement, so the write is complete before the
  // changes are asked for.
  std::ofstream("shaders/post.fs") << "written in place";
  EXPECT_EQ(asset_watch_changes(&watch), std::vector<std::string>{"shaders/post.fs"});
  std::ofstream("data/.floor.obj.swp") << "an editor's own file";
  // The content goes to another name first; floor.obj itself is never opened for writing, so only
  // the rename can reveal it.
  std::ofstream("data/floor.obj.tmp") << "new";
  std::filesystem::rename("data/floor.obj.tmp", "data/floor.obj");
  // Two saves between two asks must come back as one entry.
  std::ofstream("shaders/post.fs") << "once";
  std::ofstream("shaders/post.fs") << "twice";
  const std::vector<std::string> changes = asset_watch_changes(&watch);
  // The set drops repeats, so equal sizes mean no path was listed twice. The order of the list is
  // left open.
  const std::set<std::string> seen(changes.begin(), changes.end());
  EXPECT_EQ(changes.size(), seen.size()) << "each file once";
  EXPECT_TRUE(seen.count("data/floor.obj")) << "renamed over the old name";
  EXPECT_TRUE(seen.count("shaders/post.fs"));
  asset_watch_stop(&watch);
  ASSERT_EQ(chdir(here), 0);

  AssetWatch missing;
  ASSERT_EQ(chdir(dir.file("data").c_str()), 0);  // no shaders/ or data/ here
  EXPECT_FALSE(asset_watch_start(&missing, &error));
  EXPECT_NE(error.find("cannot watch shaders/ and data/"), std::string::npos) << error;
  // The working directory belongs to the whole process, so it is put back for the tests that run
  // after this one.
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
