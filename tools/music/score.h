// The score's own vocabulary, shared by its files: the tempo map (tempo.cpp), the song being written
// with its outputs (this file), the bar writers (bars.cpp), the sections (sections.cpp) and the mix
// that renders them (mixdown.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "instruments.h"
#include "music.h"

namespace music {
namespace score {

// The time in seconds of a beat (beats count from the first groove; the opening has negative beats).
double at(double beat);
// Seconds from beat `from` to `from + length`.
double beats(double from, double length);
// Off-beat sixteenths come a little late: a light swing.
double swung(double beat);

struct Chord {
  std::vector<int> pad;
  int root;
};

// A melody note: beat within its bar, MIDI note, length in beats.
struct Note {
  double beat;
  int note;
  double length;
};

struct Song {
  Bus music, drums, accents, rev, dly;
  Out pad_out, bass_out, lead_out, arp_out, bell_out;
  Out kick_out, snare_out, hat_out, cymbal_out, fx_out, accent_out, stab_out;
  std::vector<double> kicks;  // the music ducks under these
  uint32_t seed = 1;
  Song(size_t n, unsigned parts) : music(n), drums(n), accents(n), rev(n), dly(n) {
    auto make = [&](Bus* bus, double gain, double pan, double rv, double dl, Part part) {
      Out o;
      o.dry = bus;
      o.reverb = &rev;
      o.delay = &dly;
      o.gain = (parts & part) ? gain : 0.0;
      o.pan = pan;
      o.reverb_send = rv;
      o.delay_send = dl;
      return o;
    };
    pad_out = make(&music, 0.65, 0.0, 0.35, 0.0, part_pad);
    bass_out = make(&music, 1.0, 0.0, 0.0, 0.0, part_bass);
    lead_out = make(&music, 0.9, 0.1, 0.3, 0.28, part_lead);
    arp_out = make(&music, 0.75, -0.25, 0.2, 0.35, part_arp);
    bell_out = make(&music, 0.8, 0.2, 0.5, 0.35, part_bell);
    kick_out = make(&drums, 0.65, 0.0, 0.0, 0.0, part_kick);
    snare_out = make(&drums, 0.85, 0.05, 0.18, 0.0, part_snare);
    hat_out = make(&drums, 0.7, 0.3, 0.05, 0.0, part_hat);
    cymbal_out = make(&drums, 1.1, -0.15, 0.25, 0.0, part_hat);
    fx_out = make(&drums, 0.7, 0.0, 0.45, 0.0, part_fx);
    accent_out = make(&accents, 0.75, 0.0, 0.22, 0.0, part_accent);
    stab_out = make(&accents, 0.9, 0.0, 0.3, 0.12, part_accent);
  }
  uint32_t next_seed() { return seed = seed * 1664525u + 1013904223u; }
};

// The groove's drums keep clear of each group of accents, from just before its first hit to the
// end of its last, so that the accents are never doubled.
bool clear_of_accents(double t);

enum class Groove { light, full, half, drive, soft };
enum class Fill { none, snare, toms };

// One bar of drums starting at `bar` (in beats). A fill takes over the bar's last beat.
void drum_bar(Song& s, double bar, Groove style, double level, Fill fill = Fill::none);
void pad_chord(Song& s, double from, double length, const Chord& c, double bright, double bright_end = -1.0,
               double attack = 0.4, double release = 0.9);
// The bass riff of the grooves: root with octave jumps and a fifth, syncopated.
void bass_bar(Song& s, double bar, const Chord& c, double cutoff, bool busy);
// Sixteenth-note arpeggio over the chord's upper tones.
void arp_bar(Song& s, double bar, const Chord& c, double level, double cutoff, int octave = 12);
void melody(const Out& out, double bar, const std::vector<Note>& notes, double velocity, double cutoff,
            Wave wave = Wave::saw);
void bells(Song& s, double bar, const std::vector<Note>& notes, double velocity, double ring);

// The sections, in the order of the show (sections.cpp).
void opening(Song& s);
void first_groove(Song& s);
void accent_section(Song& s);
void second_flight(Song& s);
void credits(Song& s);
void crossfades(Song& s);

}  // namespace score
}  // namespace music
