// The player of the web heard-latency benchmark (bench/web/heard_latency.js), the browser's twin of the
// desktop benchmark's player: started by the page's Play button, it plays data/whathappened.mp3 (the
// benchmark's click track) through the web audio layer and reads the position as the show does (an
// update, then the position in milliseconds) every 2 ms, with no frames to draw; every read goes to the
// page with the page's clock (Module.onRead).
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include "audio/audio.h"

EM_JS(void, page_read, (double position_ms), { Module.onRead(performance.now(), position_ms); });

namespace {

AudioSystem* audio_system = nullptr;
AudioVoice* voice = nullptr;

void read_position(void*) {
  uint32_t position = 0;
  audio_system_update(audio_system);
  audio_voice_get_position(voice, &position, AUDIO_TIMEUNIT_MS);
  page_read(position);
}

}  // namespace

int main() {
  AudioSound* sound = nullptr;
  AudioVoiceGroup* group = nullptr;
  audio_system_create(&audio_system);
  audio_system_init(audio_system, 32, AUDIO_INIT_NORMAL, nullptr);
  audio_system_create_sound(audio_system, "data/whathappened.mp3", AUDIO_MODE_DEFAULT, nullptr, &sound);
  audio_system_create_voice_group(audio_system, "channel1", &group);
  audio_system_play_sound(audio_system, sound, group, 0, &voice);
  emscripten_set_interval(read_position, 2.0, nullptr);
  return 0;
}
