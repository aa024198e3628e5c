// The audio layer: plays the music track and reports the playback position that clocks the show.
// Ten calls, made in a fixed order by the entry routine: create, init, create sound, create group,
// play, then update + position once per frame, and release sound, close, release at the end.
// Every call returns an AudioResult; the show examines none of them.
#pragma once

#include <cstdint>

struct AudioSystem;
struct AudioSound;
struct AudioChannelGroup;
struct AudioChannel;

enum AudioResult { AUDIO_OK = 0, AUDIO_ERR_INVALID_HANDLE, AUDIO_ERR_FILE, AUDIO_ERR_OUTPUT, AUDIO_ERR_MEMORY };

constexpr unsigned AUDIO_INIT_NORMAL = 0;
constexpr unsigned AUDIO_MODE_DEFAULT = 0;
constexpr unsigned AUDIO_TIMEUNIT_MS = 1;

AudioResult audio_system_create(AudioSystem** system);
AudioResult audio_system_init(AudioSystem* system, int max_channels, unsigned flags, void* extra_driver_data);
AudioResult audio_system_create_sound(AudioSystem* system, const char* path, unsigned mode, void* extra_info,
                                      AudioSound** sound);
AudioResult audio_system_create_channel_group(AudioSystem* system, const char* name, AudioChannelGroup** group);
AudioResult audio_system_play_sound(AudioSystem* system, AudioSound* sound, AudioChannelGroup* group, int paused,
                                    AudioChannel** channel);
AudioResult audio_system_update(AudioSystem* system);
AudioResult audio_channel_get_position(AudioChannel* channel, uint32_t* position, unsigned time_unit);
AudioResult audio_sound_release(AudioSound* sound);
AudioResult audio_system_close(AudioSystem* system);
AudioResult audio_system_release(AudioSystem* system);
