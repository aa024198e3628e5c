// Live reload for the preview: watches shaders/ and data/ and rebuilds what a saved file feeds. A
// file that fails keeps the last good program or asset in use and leaves an error to show.
#pragma once

#include <string>
#include <vector>

#include "gpu/asset_manifest.h"

// A file the show loads at start-up and what it becomes: an entry of the asset manifest.
using WatchedFile = AssetFile;

// The entry for a path relative to the asset root ("shaders/post.fs"), or null for files the show
// does not load (the music among them).
const WatchedFile* watched_file(const std::string& path);

// The inotify watch of shaders/ and data/ in the working directory. Editors that write a new file
// and rename it over the old one are seen as well as those that write in place.
struct AssetWatch {
  int fd = -1;
  int shaders_watch = -1;
  int data_watch = -1;
};
// False, with error set, when the watch cannot be made.
bool asset_watch_start(AssetWatch* watch, std::string* error);
// The files written since the last call, each once, as "shaders/post.fs"; never waits.
std::vector<std::string> asset_watch_changes(AssetWatch* watch);
void asset_watch_stop(AssetWatch* watch);

// Reads the file again and puts the result in place of the old program or asset. Returns an empty
// text on success, else the error to show: the file, the reason and, for shaders, the driver's log.
// A shader change rebuilds the program from both of its files.
std::string reload_file(const WatchedFile& file);
// The key under which a file's error is kept: the program for both of its shaders, else the path.
std::string reload_error_key(const WatchedFile& file);
