// The sound outputs' side of the audio layer: what an output is, and the few calls it makes. An output
// holds only its device code; the timing contract, the deadline, the failure and the real-time rule are
// here, once. The layer answers these calls in output.cpp, and chooses the output in output_choice.cpp.
//
// The contract: an output's sound thread takes every frame it plays from output_pull, and with each
// pull says how long it is until the first of the frames it asks for is heard. The layer counts the
// frames pulled and turns that delay into the frame heard, so no output does that sum. An output whose
// device speaks between pulls (a server's timing reply) pulls no frames with its news.
//
// An output never pauses or flushes: a paused or moved voice changes what the pulled frames hold.
// The sound thread never waits: output_pull takes no lock, allocates nothing, reads no file and
// prints nothing.
#pragma once

#include <cstdio>
#include <string>

#include "audio/heard_clock.h"  // monotonic_seconds

struct AudioSystem;  // the layer's (mixer.h); an output only hands it back

// One way of getting the sound to the listener. open starts a thread of the output's own that takes
// its frames from output_pull, after output_opened; false, with a reason, when this output cannot play
// here. close stops that thread and frees what open made (the layer calls it after a failed open too,
// so it must take whatever open left, from the record of output_keep on).
struct AudioOutput {
  const char* name;  // as MARROWICK_AUDIO names it
  bool (*open)(AudioSystem* system, std::string* reason);
  void (*close)(AudioSystem* system);
};

extern const AudioOutput output_pipewire;  // linux/output_pipewire.cpp
extern const AudioOutput output_pulse;     // linux/output_pulse.cpp
extern const AudioOutput output_alsa;      // linux/output_alsa.cpp
extern const AudioOutput output_file;      // linux/output_file.cpp
extern const AudioOutput output_wasapi;    // windows/output_wasapi.cpp
extern const AudioOutput output_silent;    // output_silent.cpp

// The outputs of one platform (linux/output_table.cpp, windows/output_table.cpp): those tried in
// order when MARROWICK_AUDIO names none, and every one it may name; both lists end with null.
struct OutputTable {
  const AudioOutput* const* search_order;
  const AudioOutput* const* all;
  const char* names;          // for the message about a name that is not an output
  bool tell_when_none_opens;  // one line when no output opens (a platform where that is unusual)
  // An output that drops sound on a loaded machine when its thread cannot be real-time (it opened
  // with a deep buffer), and the one tried instead then, kept when it opens; null: none.
  const AudioOutput* fragile_without_realtime;
  const AudioOutput* instead_without_realtime;
};
extern const OutputTable output_table;

// How long an output waits for its server or device to answer while it opens, in seconds; then it
// gives up (output_gave_up) and the next output is tried.
constexpr double output_deadline_seconds = 2.0;
// "2 s", for the reasons that name the deadline.
inline std::string output_deadline_text() {
  char text[16];
  std::snprintf(text, sizeof text, "%g s", output_deadline_seconds);
  return text;
}

// The output's own record, kept by the layer for its calls and threads (null: none yet).
void output_keep(AudioSystem* system, void* record);
void* output_record(AudioSystem* system);
template <typename Record>
Record* output_record_of(AudioSystem* system) {
  return static_cast<Record*>(output_record(system));
}

// The output plays frames at rate, of channels speaker channels, asking about block frames at a time;
// its word on what is heard starts now. Called by every output that opens, before its first pull.
// A real device: the clock runs on for two blocks past the latest news, and no further.
void output_opened(AudioSystem* system, int rate, int channels, int block);
// Nobody hears this output (the file, the silent clock): the clock follows the monotonic clock from now.
void output_opened_unheard(AudioSystem* system, int rate, int channels, int block);
// The output's news may come up to frames apart (longer than its block): the clock runs on for two of those.
void output_news_every(AudioSystem* system, int frames);

// The rule for every output's sound thread: real-time where the system allows (its limits, or RTKit),
// and where it is refused, a deeper buffer, so that a thread held off the processor does not starve the
// device. The output calls this when it plays with the deeper buffer; deep_block: its new block in
// frames (0: the block stays). The layer may then try another output first (OutputTable).
void output_plays_deep(AudioSystem* system, int deep_block = 0);

// An output that cannot open says why and returns false; the layer then closes it (AudioOutput::close)
// and prints the reason where it matters.
inline bool output_fails(std::string* reason, const std::string& why) {
  *reason = why;
  return false;
}
// The same when the server or device is there but did not answer within the deadline.
bool output_gave_up(AudioSystem* system, std::string* reason, const std::string& why);

// How long until a frame is heard, as the output's device says at a moment: at monotonic time now
// (seconds, monotonic_seconds()), frames more output frames are to play first.
struct OutputDelay {
  bool known = false;  // false: the device said nothing this time
  double now = 0;
  double frames = 0;
};
inline OutputDelay output_delay(double now, double frames) { return {true, now, frames}; }

// The next frames of sound into out (interleaved float at the output's rate and channels), and when the
// first of them is heard: delay after delay.now. frames may be 0: the output's news alone, of the
// next frame it will pull. Sound thread only; never waits.
void output_pull(AudioSystem* system, float* out, int frames, OutputDelay delay);

// The server or device went away: the layer goes on with the silent clock. Any thread, once (later
// calls are ignored).
void output_lost(AudioSystem* system, const std::string& reason);
