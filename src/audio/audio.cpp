// Placeholder until the audio layer lands.
#include "audio/audio.h"
// The result is AUDIO_OK even though the handle comes back null; the calls below never read the
// handles they are given, so that null can be passed on to them.
AudioResult audio_system_create(AudioSystem** s) { *s = nullptr; return AUDIO_OK; }
AudioResult audio_system_init(AudioSystem*, int, unsigned, void*) { return AUDIO_OK; }
AudioResult audio_system_create_sound(AudioSystem*, const char*, unsigned, void*, AudioSound** s) { *s = nullptr; return AUDIO_OK; }
AudioResult audio_system_create_channel_group(AudioSystem*, const char*, AudioChannelGroup** g) { *g = nullptr; return AUDIO_OK; }
AudioResult audio_system_play_sound(AudioSystem*, AudioSound*, AudioChannelGroup*, int, AudioChannel** c) { *c = nullptr; return AUDIO_OK; }
AudioResult audio_system_update(AudioSystem*) { return AUDIO_OK; }
// The position is not written despite AUDIO_OK: the caller reads back whatever its variable held,
// so it must be set beforehand.
AudioResult audio_channel_get_position(AudioChannel*, uint32_t*, unsigned) { return AUDIO_OK; }
AudioResult audio_sound_release(AudioSound*) { return AUDIO_OK; }
AudioResult audio_system_close(AudioSystem*) { return AUDIO_OK; }
AudioResult audio_system_release(AudioSystem*) { return AUDIO_OK; }
#include "audio/mp3_decoder.h"
// The reason is stored without a null check, so error must point to a string.
Mp3Decoder* mp3_decoder_open(const char*, std::string* error) { *error = "not built yet"; return nullptr; }
int mp3_decoder_rate(const Mp3Decoder*) { return 0; }
int mp3_decoder_channels(const Mp3Decoder*) { return 0; }
// The buffer stays untouched.
size_t mp3_decoder_read(Mp3Decoder*, float*, size_t) { return 0; }
void mp3_decoder_close(Mp3Decoder*) {}
