// Output straight to ALSA's default device, for machines where no sound server runs. A thread of
// our own writes a block at a time; before each, snd_pcm_delay says how much of what was written
// is still to be heard, which is how long until the block's first frame is. The thread is real-time
// where the limits or RTKit allow; elsewhere the device keeps a deeper buffer. Opening the device may
// reach a sound server (ALSA's default device is often a plugin of one): it is done on a thread of its
// own, and given up after the outputs' deadline.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <alsa/asoundlib.h>

#include "audio/desktop/linux/realtime.h"
#include "audio/desktop/output.h"

namespace {

constexpr int alsa_rate = 48000;
constexpr int alsa_channels = 2;
constexpr int alsa_block = 1024;                   // frames a write: 21 ms
constexpr unsigned alsa_latency_us = 43000;        // the device's buffer: two blocks
constexpr unsigned alsa_deep_latency_us = 200000;  // without real-time priority
constexpr int alsa_priority = 20;

struct AlsaOutput {
  snd_pcm_t* pcm = nullptr;
  std::thread writer;
  std::atomic<bool> stopping{false};
  std::vector<float> block;
};

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void write_blocks(AudioSystem* system, AlsaOutput* output, bool realtime) {
  if (realtime) audio_thread_make_realtime(audio_thread_id(), alsa_priority);
  float* block = output->block.data();
  while (!output->stopping) {
    snd_pcm_sframes_t delay = 0;
    output_pull(system, block, alsa_block,
                snd_pcm_delay(output->pcm, &delay) == 0 ? output_delay(monotonic_seconds(), static_cast<double>(delay))
                                                        : OutputDelay{});
    const float* at = block;
    snd_pcm_sframes_t left = alsa_block;
    while (left > 0 && !output->stopping) {
      const snd_pcm_sframes_t written = snd_pcm_writei(output->pcm, at, static_cast<snd_pcm_uframes_t>(left));
      if (written >= 0) {
        at += written * alsa_channels;
        left -= written;
        continue;
      }
      // An underrun (we were held off the processor) or a suspend: the device starts again.
      if (snd_pcm_recover(output->pcm, static_cast<int>(written), 1) == 0) continue;
      output_lost(system, std::string("writing failed: ") + snd_strerror(static_cast<int>(written)));
      return;
    }
  }
}

void close_alsa(AudioSystem* system) {
  AlsaOutput* output = output_record_of<AlsaOutput>(system);
  if (!output) return;
  output->stopping = true;
  if (output->writer.joinable()) output->writer.join();
  if (output->pcm) snd_pcm_close(output->pcm);
  delete output;
}

// An opening of the device, shared by the thread that opens it and the one that waits: whichever
// lets go last frees it, and a device opened after the waiter gave up is closed again.
struct Opening {
  std::mutex lock;
  std::condition_variable done_signal;
  bool done = false, abandoned = false;
  bool realtime = false;  // asked for by the caller; kept only for a device that is not a plugin
  unsigned latency_us = alsa_latency_us;
  snd_pcm_t* pcm = nullptr;
  int error = 0;
};

void open_device(std::shared_ptr<Opening> opening) {
  snd_pcm_t* pcm = nullptr;
  int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (error == 0) {
    // A device that is a plugin of a sound server (ALSA's pulse plugin) is timed by the plugin's own
    // thread, which is not real-time: a real-time writer would take the processor from it, and the
    // sound would stall. There the writer stays an ordinary thread with the deeper buffer.
    const snd_pcm_type_t type = snd_pcm_type(pcm);
    if (type == SND_PCM_TYPE_IOPLUG || type == SND_PCM_TYPE_EXTPLUG) opening->realtime = false;
    opening->latency_us = opening->realtime ? alsa_latency_us : alsa_deep_latency_us;
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, alsa_channels, alsa_rate, 1,
                               opening->latency_us);
  }
  if (error != 0 && pcm) {
    snd_pcm_close(pcm);
    pcm = nullptr;
  }
  std::lock_guard<std::mutex> hold(opening->lock);
  if (opening->abandoned) {
    if (pcm) snd_pcm_close(pcm);
    return;
  }
  opening->pcm = pcm;
  opening->error = error;
  opening->done = true;
  opening->done_signal.notify_all();
}

bool open_alsa(AudioSystem* system, std::string* reason) {
  // ALSA prints its own errors on standard error, many lines of them on a machine without a sound
  // card; the show reports what matters itself.
  snd_lib_error_set_handler(ignore_alsa_message);
  auto opening = std::make_shared<Opening>();
  opening->realtime = audio_realtime_allowed();
  std::thread(open_device, opening).detach();
  {
    std::unique_lock<std::mutex> hold(opening->lock);
    if (!opening->done_signal.wait_for(hold, std::chrono::duration<double>(output_deadline_seconds),
                                       [&] { return opening->done; })) {
      opening->abandoned = true;
      return output_gave_up(system, reason, "the ALSA device did not open within " + output_deadline_text());
    }
  }
  const bool realtime = opening->realtime;
  if (opening->error != 0) return output_fails(reason, std::string("no ALSA device: ") + snd_strerror(opening->error));
  AlsaOutput* output = new AlsaOutput;
  output->pcm = opening->pcm;
  output->block.resize(static_cast<size_t>(alsa_block * alsa_channels));
  output_keep(system, output);
  output_opened(system, alsa_rate, alsa_channels, alsa_block);
  if (!realtime) output_plays_deep(system);
  // News comes with each block's pull, and a write waits for a period of the device to play out: the
  // clock runs on without news for two of whichever is longer.
  snd_pcm_uframes_t buffer_frames = 0, period_frames = 0;
  snd_pcm_get_params(output->pcm, &buffer_frames, &period_frames);
  output_news_every(system, std::max(alsa_block, static_cast<int>(period_frames)));
  output->writer = std::thread(write_blocks, system, output, realtime);
  return true;
}

}  // namespace

const AudioOutput output_alsa = {"alsa", open_alsa, close_alsa};
