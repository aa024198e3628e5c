// The feeder: a thread of ours that decodes every playing track ahead into its voice's ring, so
// that the sound thread only copies. It reads files and may wait for them; nobody waits for it: the
// sound thread plays silence on the voice until it catches up, and the main thread's asking (a
// new track, a seek) is left under feed_lock, which the feeder takes only to pick it up, never
// across a read.
#include <chrono>

#include "audio/desktop/mixer.h"

namespace {

// Takes in what the main thread asked for. Caller holds feed_lock.
void take_request(VoiceFeed* feed, Mp3Decoder** to_close, size_t* seek_frame, bool* seek) {
  FeedRequest& request = feed->request;
  if (request.track) {
    *to_close = feed->decoder;
    feed->decoder = request.decoder;
    feed->generation = request.generation;
    feed->ended = false;
  }
  if (request.seek) {
    *seek = true;
    *seek_frame = request.seek_frame;
    feed->generation = request.generation;
  }
  request = FeedRequest{};
}

// What the main thread asked for, done, and one packet decoded when there is room and sound;
// false when there was nothing to do. Caller holds feed_lock, which is let go for the file's work.
bool feed_one(std::unique_lock<std::mutex>& hold, VoiceFeed* feed) {
  Mp3Decoder* to_close = nullptr;
  size_t seek_frame = 0;
  bool seek = false;
  take_request(feed, &to_close, &seek_frame, &seek);
  Mp3Decoder* decoder = feed->decoder;
  const uint64_t generation = feed->generation;
  if (!to_close && !seek && (!decoder || feed->ended || !feed->ring.back())) return false;
  hold.unlock();
  mp3_decoder_close(to_close);
  if (seek && decoder) mp3_decoder_seek(decoder, seek_frame);
  bool ended = seek ? false : feed->ended;
  bool pushed = false;
  SoundPacket* packet = decoder && !ended ? feed->ring.back() : nullptr;
  if (packet) {
    packet->generation = generation;
    packet->frames = static_cast<int>(mp3_decoder_read(decoder, packet->samples, packet_frames));
    packet->end = packet->frames == 0;
    ended = packet->end;
    feed->ring.push();
    pushed = true;
  }
  hold.lock();
  feed->ended = ended;
  return pushed || to_close || seek;
}

void feed_loop(AudioSystem* system) {
  std::unique_lock<std::mutex> hold(system->feed_lock);
  while (!system->feeder_stopping) {
    bool worked = false;
    for (const auto& slot : system->voices) {
      if (!slot->feed) continue;
      // One packet a voice at a time: a seek or a new sound does not wait for a whole ring.
      if (feed_one(hold, slot->feed.get())) worked = true;
      if (system->feeder_stopping) return;
    }
    // Full rings: look again when the sound thread has played some of them, or when told.
    if (!worked) system->feed_wake.wait_for(hold, std::chrono::milliseconds(5));
  }
}

// With the feeder stopped, the main thread does what it asked itself. Caller holds feed_lock.
void settle(VoiceFeed* feed) {
  Mp3Decoder* to_close = nullptr;
  size_t seek_frame = 0;
  bool seek = false;
  take_request(feed, &to_close, &seek_frame, &seek);
  mp3_decoder_close(to_close);
  if (seek && feed->decoder) mp3_decoder_seek(feed->decoder, seek_frame);
  if (seek) feed->ended = false;
}

// Leaves the asking for the feeder, or does it now when no feeder runs.
void ask(AudioSystem* system, VoiceFeed* feed) {
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    if (!system->feeder_running) settle(feed);
  }
  system->feed_wake.notify_all();
}

}  // namespace

void start_feeder(AudioSystem* system) {
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    system->feeder_stopping = false;
    system->feeder_running = true;
  }
  system->feeder = std::thread(feed_loop, system);
}

void stop_feeder(AudioSystem* system) {
  if (!system->feeder.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    system->feeder_stopping = true;
  }
  system->feed_wake.notify_all();
  system->feeder.join();
  std::lock_guard<std::mutex> hold(system->feed_lock);
  system->feeder_running = false;
  for (const auto& slot : system->voices)
    if (slot->feed) settle(slot->feed.get());
}

void feed_voice(AudioVoice* voice, Mp3Decoder* decoder, uint64_t generation) {
  AudioSystem* system = voice->system;
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    if (!voice->feed) voice->feed = std::make_unique<VoiceFeed>();
    FeedRequest& request = voice->feed->request;
    // A track asked for earlier and never taken up is not wanted any more.
    if (request.track) mp3_decoder_close(request.decoder);
    request = FeedRequest{};
    request.track = true;
    request.decoder = decoder;
    request.generation = generation;
    voice->feed->has_track = decoder != nullptr;
  }
  ask(system, voice->feed.get());
}

void feed_seek(AudioVoice* voice, size_t frame, uint64_t generation) {
  AudioSystem* system = voice->system;
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    VoiceFeed* feed = voice->feed.get();
    if (!feed || !feed->has_track) return;
    feed->request.seek = true;
    feed->request.seek_frame = frame;
    feed->request.generation = generation;
  }
  ask(system, voice->feed.get());
}
