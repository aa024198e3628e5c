// Output into a file instead of a device: MARROWICK_AUDIO=file writes the sound to the file that
// MARROWICK_AUDIO_FILE names, as raw 32-bit floats in the machine's byte order, stereo at 44.1 kHz,
// a block at a time at the pace a device would take it. It is for checking what the show plays (the
// audio tests record through it); the file takes the place of the device, so this output's thread
// writes to it. Nobody hears it: the clock runs with the monotonic clock from the moment it opens,
// which is also when the first block is written.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/desktop/output.h"

namespace {

constexpr int file_rate = 44100;
constexpr int file_channels = 2;
constexpr int file_block = 1024;  // frames a write: 23 ms

struct FileOutput {
  std::FILE* file = nullptr;
  std::thread writer;
  std::atomic<bool> stopping{false};
  std::vector<float> block;
};

void write_blocks(AudioSystem* system, FileOutput* output) {
  using clock = std::chrono::steady_clock;
  const clock::time_point start = clock::now();
  for (int64_t written = 0; !output->stopping; written += file_block) {
    output_pull(system, output->block.data(), file_block, {});
    if (std::fwrite(output->block.data(), sizeof(float) * file_channels, file_block, output->file) !=
        static_cast<size_t>(file_block)) {
      output_lost(system, std::string("writing the file failed: ") + std::strerror(errno));
      return;
    }
    const int64_t next = written + file_block;
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(next * 1000000000 / file_rate));
  }
}

bool open_file(AudioSystem* system, std::string* reason) {
  const char* path = std::getenv("MARROWICK_AUDIO_FILE");
  if (!path || !*path) return output_fails(reason, "MARROWICK_AUDIO_FILE names no file to write the sound to");
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return output_fails(reason, std::string("cannot write \"") + path + "\": " + std::strerror(errno));
  FileOutput* output = new FileOutput;
  output->file = file;
  output->block.resize(static_cast<size_t>(file_block) * file_channels);
  output_keep(system, output);
  output_opened_unheard(system, file_rate, file_channels, file_block);
  output->writer = std::thread(write_blocks, system, output);
  return true;
}

void close_file(AudioSystem* system) {
  FileOutput* output = output_record_of<FileOutput>(system);
  if (!output) return;
  output->stopping = true;
  if (output->writer.joinable()) output->writer.join();
  std::fclose(output->file);
  delete output;
}

}  // namespace

const AudioOutput output_file = {"file", open_file, close_file};
