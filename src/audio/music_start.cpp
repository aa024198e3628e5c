// Start and end of the music, call for call as the show makes them.
#include "audio/music_start.h"

MusicPlayback audio_start_music(const char* path, bool paused) {
  MusicPlayback p;
  audio_system_create(&p.system);
  p.init_result = audio_system_init(p.system, 32, AUDIO_INIT_NORMAL, nullptr);
  p.sound_result = audio_system_create_sound(p.system, path, AUDIO_MODE_DEFAULT, nullptr, &p.sound);
  audio_system_create_voice_group(p.system, "channel1", &p.group);
  audio_system_play_sound(p.system, p.sound, p.group, paused ? 1 : 0, &p.voice);
  return p;
}

void audio_stop_music(MusicPlayback* p) {
  audio_sound_release(p->sound);
  audio_system_close(p->system);
  audio_system_release(p->system);
  *p = MusicPlayback{};
}
