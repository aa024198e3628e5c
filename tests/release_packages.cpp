// The releases in dist/ as a viewer gets them (scripts/release.sh makes them): the Debian package's
// metadata, contents and declared dependencies, the tarball's contents, both unpacked into scratch
// folders and started through their launcher from another folder, and the checksums. Nothing is
// installed on the machine. tests/CMakeLists.txt runs these under a virtual display of their own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "assets/file_bytes.h"
#include "child_process.h"
#include "release_support.h"

namespace {

const std::string version = MARROWICK_VERSION;
const std::string source_dir = MARROWICK_SOURCE_DIR;
const std::string deb = dist_path("marrowick_" + version + "_amd64.deb");
const std::string tarball = dist_path("marrowick-" + version + "-linux-x86_64.tar.gz");
const std::string tar_top = "marrowick-" + version + "-linux-x86_64";

std::set<std::string> files_in(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

// What the install tree must hold, relative to its prefix: the launcher, the program, every file of
// shaders/ and data/ in this tree, the licence, the release notes, the manual page, the desktop entry,
// its icons and the AppStream metadata, and the package's notes to lintian.
const std::string app_id = "org.example.marrowick";
const int icon_sizes[] = {48, 64, 128, 256};

std::string icon_path(int size) {
  return "share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + app_id + ".png";
}

std::set<std::string> expected_tree() {
  std::set<std::string> files = {
      "bin/marrowick",
      "libexec/marrowick/marrowick",
      "share/applications/" + app_id + ".desktop",
      "share/metainfo/" + app_id + ".metainfo.xml",
      "share/doc/marrowick/copyright",
      "share/doc/marrowick/changelog.gz",
      "share/man/man6/marrowick.6.gz",
      "share/lintian/overrides/marrowick",
  };
  for (int size : icon_sizes) files.insert(icon_path(size));
  for (const char* folder : {"shaders", "data"})
    for (const std::string& name : files_in(source_dir + "/" + folder))
      files.insert("share/marrowick/" + std::string(folder) + "/" + name);
  return files;
}

// Regular files of a `tar tv`-style listing (dpkg-deb -c, tar tzvf), with the path prefix removed;
// modes of the files, by the same names.
struct Listing {
  std::set<std::string> files;
  std::vector<std::pair<std::string, std::string>> modes;  // (path, "-rwxr-xr-x root/root")
  std::vector<std::string> outside_prefix;
};

Listing read_listing(const std::string& text, const std::string& prefix) {
  Listing listing;
  for (const std::string& line : split_lines(text)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    if (path.compare(0, 2, "./") == 0) path = path.substr(2);
    if (path.empty()) continue;
    if (path.compare(0, prefix.size(), prefix) != 0) {
      listing.outside_prefix.push_back(path);
      continue;
    }
    if (mode.empty() || mode[0] != '-') continue;
    path = path.substr(prefix.size());
    listing.files.insert(path);
    listing.modes.push_back({path, mode + " " + owner});
  }
  return listing;
}

std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "  " + name + "\n";
  return text;
}

// Names in a / not in b.
std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.end()));
  return rest;
}

// Owners are checked for the package only: a tarball made by another user records that user, and
// whoever unpacks it owns the files anyway.
void expect_same_tree(const Listing& listing, bool owned_by_root) {
  const std::set<std::string> expected = expected_tree();
  EXPECT_EQ(listing.files, expected) << "missing:\n"
                                     << joined(minus(expected, listing.files)) << "not expected:\n"
                                     << joined(minus(listing.files, expected));
  EXPECT_TRUE(listing.outside_prefix.empty()) << "outside the tree: " << listing.outside_prefix[0];
  for (const auto& [path, mode] : listing.modes) {
    const bool runs = path == "bin/marrowick" || path == "libexec/marrowick/marrowick";
    const std::string expected = runs ? "-rwxr-xr-x" : "-rw-r--r--";
    EXPECT_EQ(mode.substr(0, mode.find(' ')), expected) << path;
    if (owned_by_root) {
      EXPECT_EQ(mode.substr(mode.find(' ') + 1), "root/root") << path;
    }
  }
}

class DebPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(deb)) GTEST_SKIP() << "no " << deb << ": scripts/release.sh makes it";
  }
};

class Tarball : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(tarball)) GTEST_SKIP() << "no " << tarball << ": scripts/release.sh makes it";
  }
};

}  // namespace

TEST_F(DebPackage, NamesTheShowItsVersionAndWhatItIs) {
  const struct {
    const char* field;
    std::string value;
  } cases[] = {
      {"Package", "marrowick"},  {"Version", version},
      {"Architecture", "amd64"}, {"Section", "video"},
      {"Priority", "optional"},  {"Maintainer", "The Marrowick authors <marrowick@example.org>"},
  };
  for (const auto& c : cases) {
    const ChildResult field = run_command({"dpkg-deb", "-f", deb, c.field});
    ASSERT_EQ(field.status, 0) << field.err;
    EXPECT_EQ(field.out, c.value + "\n") << c.field;
  }
  const ChildResult description = run_command({"dpkg-deb", "-f", deb, "Description"});
  EXPECT_EQ(split_lines(description.out).at(0), "real-time audiovisual show");
  EXPECT_GE(split_lines(description.out).size(), 2u) << "a long description as well";
}

TEST_F(DebPackage, HoldsTheLauncherTheProgramItsFilesTheLicenceAndTheDesktopEntry) {
  const ChildResult contents = run_command({"dpkg-deb", "-c", deb});
  ASSERT_EQ(contents.status, 0) << contents.err;
  expect_same_tree(read_listing(contents.out, "usr/"), true);

  const ScratchDir scratch;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", deb, scratch.path}).status, 0);
  std::string licence, copyright, desktop, error;
  ASSERT_TRUE(read_file_bytes((source_dir + "/LICENSE").c_str(), &licence, &error)) << error;
  ASSERT_TRUE(read_file_bytes((scratch.path + "/usr/share/doc/marrowick/copyright").c_str(), &copyright, &error));
  EXPECT_EQ(copyright, licence);
  ASSERT_TRUE(
      read_file_bytes((scratch.path + "/usr/share/applications/" + app_id + ".desktop").c_str(), &desktop, &error));
  const std::vector<std::string> entry = split_lines(desktop);
  const std::vector<std::string> lines = {"[Desktop Entry]", "Type=Application", "Name=Marrowick", "Exec=marrowick",
                                          "Icon=" + app_id};
  for (const std::string& line : lines)
    EXPECT_NE(std::find(entry.begin(), entry.end(), line), entry.end())
        << "no line \"" << line << "\" in the desktop entry:\n"
        << desktop;
}

TEST_F(DebPackage, ReleaseNotesAndManualPageCarryThisVersion) {
  const ScratchDir scratch;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", deb, scratch.path}).status, 0);
  const std::string doc = scratch.path + "/usr/share/doc/marrowick/changelog.gz";
  const ChildResult notes =
      run_command({"sh", "-c", "gzip -dc \"$0\" > \"$0.txt\" && dpkg-parsechangelog -l \"$0.txt\" -S Version", doc});
  ASSERT_EQ(notes.status, 0) << notes.err;
  EXPECT_EQ(notes.out, version + "\n") << "the newest entry of packaging/changelog names another version";
  const ChildResult manual =
      run_command({"sh", "-c", "gzip -dc \"$0\" | head -1", scratch.path + "/usr/share/man/man6/marrowick.6.gz"});
  EXPECT_NE(manual.out.find("\"marrowick " + version + "\""), std::string::npos) << manual.out;
  // Dated by the release notes' newest entry, not by the day of the build.
  const ChildResult date =
      run_command({"sh", "-c", "date -u -d \"$(dpkg-parsechangelog -l \"$0.txt\" -S Date)\" +%F", doc});
  ASSERT_EQ(date.status, 0) << date.err;
  EXPECT_NE(manual.out.find(" 6 " + date.out.substr(0, 10) + " "), std::string::npos) << manual.out;
}

// Every library the program asks for by name comes from a package that the package depends on; every
// package it depends on provides a library that the program loads, but for Mesa's driver, which the
// GL dispatch library loads at run time; and no development package is among them.
TEST_F(DebPackage, DependsOnThePackagesOfTheLibrariesTheProgramLinks) {
  const ScratchDir scratch;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", deb, scratch.path}).status, 0);
  const std::string program = scratch.path + "/usr/libexec/marrowick/marrowick";

  const ChildResult depends_field = run_command({"dpkg-deb", "-f", deb, "Depends"});
  const std::set<std::string> depends = package_names(depends_field.out);
  ASSERT_FALSE(depends.empty());
  for (const std::string& name : depends)
    EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, "-dev") == 0)
        << "depends on a development package: " << name;
  EXPECT_EQ(depends.count("libgl1-mesa-dri"), 1u) << depends_field.out;

  const ChildResult dynamic = run_command({"readelf", "-d", program});
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  const std::vector<std::string> needed = needed_libraries(dynamic.out);
  ASSERT_FALSE(needed.empty());
  const ChildResult ldd = run_command({"ldd", program});
  ASSERT_EQ(ldd.status, 0) << ldd.err;
  const std::vector<std::pair<std::string, std::string>> loaded = resolved_libraries(ldd.out);
  EXPECT_EQ(ldd.out.find("not found"), std::string::npos) << ldd.out;

  std::vector<std::string> paths;
  for (const auto& library : loaded) paths.push_back(library.second);
  const std::map<std::string, std::string> owners = packages_of_files(paths);
  std::set<std::string> providers;  // the packages of every library the program loads
  for (const auto& [name, path] : loaded) {
    const auto owner = owners.find(path);
    if (owner == owners.end()) {
      ADD_FAILURE() << name << " (" << path << ") belongs to no package";
      continue;
    }
    const std::string& package = owner->second;
    providers.insert(package);
    if (std::find(needed.begin(), needed.end(), name) != needed.end()) {
      EXPECT_EQ(depends.count(package), 1u)
          << "the program links " << name << " from " << package << ", which the package does not depend on:\n"
          << depends_field.out;
    }
  }
  for (const std::string& name : needed)
    EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [&](const auto& l) { return l.first == name; }))
        << name << " not found by ldd";
  for (const std::string& package : depends)
    if (package != "libgl1-mesa-dri") {
      EXPECT_EQ(providers.count(package), 1u) << "depends on " << package << ", which gives the program nothing";
    }
}

// Every tag lintian has, informational, pedantic and experimental ones too; the two that the package
// answers in its overrides (packaging/lintian-overrides) say why there.
TEST_F(DebPackage, LintianHasNothingToSay) {
  const ChildResult lintian =
      run_command({"lintian", "--tag-display-limit", "0", "-E", "-I", "-L", "+pedantic", deb}, 180);
  ASSERT_TRUE(lintian.exited) << "lintian did not finish";
  ASSERT_NE(lintian.status, 127) << "lintian is not installed: scripts/release.sh installs it";
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  for (const std::string& line : split_lines(lintian.out)) ADD_FAILURE() << line;
}

// The files that desktops, software centres and man read, each through its own checker, which must
// find nothing to say, not even a style note: the manual page (mandoc), the desktop entry
// (desktop-file-validate), the AppStream metadata alone and with the tree it names (appstreamcli,
// pedantic, without the network); and the metadata lists this release first.
TEST_F(DebPackage, ManualPageDesktopEntryAndMetadataPassTheirCheckers) {
  const ScratchDir scratch;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", deb, scratch.path}).status, 0);
  const std::string usr = scratch.path + "/usr";
  const std::string manual = scratch.path + "/marrowick.6";
  ASSERT_EQ(
      run_command({"sh", "-c", "gzip -dc \"$0\" > \"$1\"", usr + "/share/man/man6/marrowick.6.gz", manual}).status, 0);
  const std::string metainfo = usr + "/share/metainfo/" + app_id + ".metainfo.xml";
  const struct {
    const char* name;
    std::vector<std::string> command;
  } checkers[] = {
      {"mandoc", {"mandoc", "-T", "lint", "-W", "all", manual}},
      {"desktop-file-validate", {"desktop-file-validate", usr + "/share/applications/" + app_id + ".desktop"}},
      {"appstreamcli validate", {"appstreamcli", "validate", "--no-net", "--pedantic", "--no-color", metainfo}},
      {"appstreamcli validate-tree", {"appstreamcli", "validate-tree", "--no-net", "--pedantic", "--no-color", usr}},
  };
  for (const auto& checker : checkers) {
    SCOPED_TRACE(checker.name);
    const ChildResult result = run_command(checker.command, 120);
    ASSERT_NE(result.status, 127) << checker.name << " is not installed: scripts/release.sh installs it";
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    for (const std::string& line : split_lines(result.out + result.err))
      EXPECT_TRUE(line.empty() || line.find("Validation was successful") != std::string::npos) << line;
  }

  std::string text, error;
  ASSERT_TRUE(read_file_bytes(metainfo.c_str(), &text, &error)) << error;
  const size_t release = text.find("<release ");
  ASSERT_NE(release, std::string::npos) << text;
  const std::string newest = "<release version=\"" + version + "\" date=\"";
  EXPECT_EQ(text.compare(release, newest.size(), newest), 0) << text.substr(release, 60);
  for (int size : icon_sizes) {
    const ChildResult icon = run_command({"file", "-b", usr + "/" + icon_path(size)});
    const std::string dimensions = std::to_string(size) + " x " + std::to_string(size);
    EXPECT_EQ(icon.out.compare(0, 14, "PNG image data"), 0) << icon.out;
    EXPECT_NE(icon.out.find(dimensions + ","), std::string::npos) << icon_path(size) << ": " << icon.out;
  }
}

TEST_F(Tarball, HoldsThePackagesFilesUnderOneTopFolder) {
  const ChildResult contents = run_command({"tar", "tzvf", tarball});
  ASSERT_EQ(contents.status, 0) << contents.err;
  expect_same_tree(read_listing(contents.out, tar_top + "/"), false);
}

TEST(Checksums, CoverEveryReleaseFileAndMatch) {
  const std::string sums = dist_path("SHA256SUMS");
  if (!file_exists(sums)) GTEST_SKIP() << "no " << sums << ": scripts/release.sh makes it";
  std::string text, error;
  ASSERT_TRUE(read_file_bytes(sums.c_str(), &text, &error)) << error;
  std::set<std::string> listed;
  for (const std::string& line : split_lines(text)) listed.insert(line.substr(line.find("  ") + 2));
  std::set<std::string> released;
  for (const std::string& name : files_in(dist_path("")))
    if (name != "SHA256SUMS") released.insert(name);
  EXPECT_EQ(listed, released);
  EXPECT_EQ(released.count("marrowick_" + version + "_amd64.deb"), 1u);
  EXPECT_EQ(released.count("marrowick-" + version + "-linux-x86_64.tar.gz"), 1u);
  const ChildResult check = run_command({"sh", "-c", "cd \"$0\" && sha256sum --strict -c SHA256SUMS", dist_path("")});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// The package and the tarball, unpacked into a scratch folder and started as `marrowick` on the PATH
// from an empty folder elsewhere: the window opens, the program runs from its share folder, Escape
// ends it with status 0, and it prints nothing (a missing shader or data file would be reported).
struct LauncherCase {
  const char* name;
  bool from_package;
  bool through_link;  // the command on the PATH is a symbolic link to the launcher
};

class Launcher : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(Launcher, RunsTheShowFromAnotherFolderAndEndsOnEscape) {
  const LauncherCase& c = GetParam();
  const std::string archive = c.from_package ? deb : tarball;
  if (!file_exists(archive)) GTEST_SKIP() << "no " << archive << ": scripts/release.sh makes it";
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";

  const ScratchDir scratch;
  const std::string unpacked = scratch.path + "/unpacked";
  const std::string elsewhere = scratch.path + "/elsewhere";
  ASSERT_EQ(mkdir(unpacked.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  const ChildResult unpack = c.from_package ? run_command({"dpkg-deb", "-x", archive, unpacked})
                                            : run_command({"tar", "xzf", archive, "-C", unpacked});
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  const std::string prefix = unpacked + (c.from_package ? "/usr" : "/" + tar_top);
  std::string bin = prefix + "/bin";
  if (c.through_link) {
    bin = scratch.path + "/links";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(symlink((prefix + "/bin/marrowick").c_str(), (bin + "/marrowick").c_str()), 0);
  }

  RunningCommand show({"marrowick"}, elsewhere, bin + ":" + std::getenv("PATH"));
  ASSERT_GT(show.pid, 0);
  const std::string window = show.wait_for_window("^Marrowick$", 60);
  ASSERT_FALSE(window.empty()) << "no window titled Marrowick; the program wrote:\n" << show.output();

  EXPECT_EQ(link_target("/proc/" + std::to_string(show.pid) + "/cwd"), prefix + "/share/marrowick");
  EXPECT_EQ(link_target("/proc/" + std::to_string(show.pid) + "/exe"), prefix + "/libexec/marrowick/marrowick");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(show.running()) << show.output();

  run_command({"xdotool", "windowfocus", window}, 10);
  ASSERT_EQ(run_command({"xdotool", "key", "Escape"}, 10).status, 0);
  EXPECT_EQ(show.wait_exit(10), 0) << "Escape must end it with status 0; it wrote:\n" << show.output();
  EXPECT_EQ(show.output(), "");
}

INSTANTIATE_TEST_SUITE_P(Releases, Launcher,
                         ::testing::Values(LauncherCase{"Package", true, false}, LauncherCase{"Tarball", false, false},
                                           LauncherCase{"TarballThroughALink", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// `--needs=FILE` (a name in dist/): when that release file is missing, says so and ends with status 77,
// which tests/CMakeLists.txt tells CTest to count as skipped. Tests that run fail as usual.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, 8, "--needs=") == 0 && !file_exists(dist_path(arg.substr(8)))) {
      std::printf("no %s: scripts/release.sh makes it\n", dist_path(arg.substr(8)).c_str());
      return 77;
    }
  }
  return RUN_ALL_TESTS();
}
