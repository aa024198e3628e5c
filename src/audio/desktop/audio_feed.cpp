// The feeder: a thread of ours that decodes every playing track ahead into its channel's ring, so
// that the sound thread only copies. It reads files and may wait for them; the sound thread never
// waits for it: when the feeder is behind, the channel is silent until it catches up.
#include <chrono>

#include "audio/desktop/audio_internal.h"

namespace {

// Decodes one packet for the channel's feed, when there is room and sound; false when there was
// nothing to do. Caller holds feed_lock.
bool feed_one(AudioSystem* system, ChannelFeed* feed) {
  if (!feed->decoder) return false;
  if (feed->seek) {
    mp3_decoder_seek(feed->decoder, feed->seek_frame);
    feed->seek = false;
    feed->ended = false;
  }
  if (feed->ended) return false;
  SoundPacket* packet = feed->ring.back();
  if (!packet) return false;
  packet->generation = feed->generation;
  packet->frames = static_cast<int>(mp3_decoder_read(feed->decoder, packet->samples, packet_frames));
  packet->end = packet->frames == 0;
  feed->ended = packet->end;
  (void)system;
  feed->ring.push();
  return true;
}

void feed_loop(AudioSystem* system) {
  std::unique_lock<std::mutex> hold(system->feed_lock);
  while (!system->feeder_stopping) {
    bool worked = false;
    for (const auto& slot : system->channel_slots) {
      if (!slot->feed) continue;
      if (feed_one(system, slot->feed.get())) worked = true;
      // Let the main thread in between packets: a seek or a new sound does not wait for a whole ring.
      hold.unlock();
      hold.lock();
      if (system->feeder_stopping) return;
    }
    // Full rings: look again when the sound thread has played some of them, or when told.
    if (!worked) system->feed_wake.wait_for(hold, std::chrono::milliseconds(5));
  }
}

}  // namespace

void start_feeder(AudioSystem* system) {
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    system->feeder_stopping = false;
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
}

void feed_channel(AudioChannel* channel, Mp3Decoder* decoder, uint64_t generation) {
  AudioSystem* system = channel->system;
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    if (!channel->feed) channel->feed = std::make_unique<ChannelFeed>();
    ChannelFeed* feed = channel->feed.get();
    mp3_decoder_close(feed->decoder);
    feed->decoder = decoder;
    feed->generation = generation;
    feed->seek = false;
    feed->ended = false;
  }
  system->feed_wake.notify_all();
}

void feed_seek(AudioChannel* channel, size_t frame, uint64_t generation) {
  AudioSystem* system = channel->system;
  {
    std::lock_guard<std::mutex> hold(system->feed_lock);
    ChannelFeed* feed = channel->feed.get();
    if (!feed || !feed->decoder) return;
    feed->generation = generation;
    feed->seek = true;
    feed->seek_frame = frame;
  }
  system->feed_wake.notify_all();
}
