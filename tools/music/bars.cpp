// The bar writers: one bar of drums, bass or arpeggio, a pad chord, a melody or a bell line, placed
// on the tempo map.
#include <algorithm>
#include <cmath>

#include "score.h"

namespace music {
namespace score {

// Accent times are read in groups of five, assumed to run from earliest to latest, and each group
// blocks the span from 0.2 s before its first to 0.4 s after its fifth. A group from 10.0 s to
// 11.0 s silences hits strictly between 9.8 s and 11.4 s. A trailing group of fewer than five is
// ignored.
bool clear_of_accents(double t) {
  const std::vector<double>& a = accent_times();
  for (size_t g = 0; g + 4 < a.size(); g += 5) {
    if (t > a[g] - 0.2 && t < a[g + 4] + 0.4) return false;
  }
  return true;
}

// The bar argument is the beat on which the bar starts, not a bar number: each hit adds its own
// beat offset before at() turns the sum into a time. The groove is laid first, then the fill, and
// every hit is tested on its own against the accents.
void drum_bar(Song& s, double bar, Groove style, double level, Fill fill) {
  // A fill owns the last beat, so groove hits at beat 3.0 or later are dropped: the snare on 3.0
  // gives way, while a ghost snare at 2.75 still sounds.
  const double groove_end = fill == Fill::none ? 4.0 : 3.0;
  auto kick_at = [&](double b, double v) {
    const double t = at(bar + b);
    if (b >= groove_end || !clear_of_accents(t)) return;
    kick(s.kick_out, t, v * level);
    // Only kicks that really sound are recorded, so this list matches what is heard in kick_out.
    s.kicks.push_back(t);
  };
  auto snare_at = [&](double b, double v) {
    const double t = at(bar + b);
    if (b < groove_end && clear_of_accents(t)) snare(s.snare_out, t, v * level, s.next_seed());
  };
  auto clap_at = [&](double b, double v) {
    const double t = at(bar + b);
    if (b < groove_end && clear_of_accents(t)) clap(s.snare_out, t, v * level, s.next_seed());
  };
  // The limit is tested on the written beat b, while the time uses the swung one, so swing cannot
  // push a hat out of the groove or into the fill.
  auto hat_at = [&](double b, double v, double decay) {
    const double t = at(bar + swung(b));
    // No two hats are struck quite alike.
    const double human = 0.88 + 0.12 * Noise(s.next_seed()).next();
    // The human factor lies between 0.76 and 1.0, and its seed is requested even for a hat that is
    // then dropped.
    if (b < groove_end && clear_of_accents(t)) hat(s.hat_out, t, v * level * human, decay, s.next_seed());
  };
  switch (style) {
    case Groove::light:
      for (double b : {0.0, 1.75, 2.5}) kick_at(b, 1.0);
      for (double b : {1.0, 3.0}) snare_at(b, 0.9);
      // Odd k falls between the beats and is the louder stroke.
      for (int k = 0; k < 8; ++k) hat_at(k * 0.5, k % 2 ? 0.8 : 0.45, 0.035);
      break;
    case Groove::full:
      for (double b : {0.0, 1.75, 2.5}) kick_at(b, 1.0);
      for (double b : {1.0, 3.0}) {
        snare_at(b, 1.0);
        clap_at(b, 0.5);
      }
      snare_at(2.75, 0.25);
      for (int k = 0; k < 16; ++k) {
        const double v[4] = {0.85, 0.3, 0.6, 0.35};
        // The stroke on beat 3.5 rings about seven times longer than the others, like an opened
        // hat.
        if (k == 14) {
          hat_at(3.5, 0.7, 0.22);
        } else {
          hat_at(k * 0.25, v[k % 4], 0.03);
        }
      }
      break;
    case Groove::half:
      kick_at(0.0, 1.0);
      kick_at(2.5, 0.8);
      snare_at(2.0, 1.0);
      clap_at(2.0, 0.6);
      for (int k = 0; k < 8; ++k) hat_at(k * 0.5, k % 2 ? 0.55 : 0.35, 0.05);
      break;
    case Groove::drive:
      for (int k = 0; k < 4; ++k) kick_at(k, 1.0);
      for (double b : {1.0, 3.0}) {
        clap_at(b, 0.9);
        snare_at(b, 0.6);
      }
      for (int k = 0; k < 4; ++k) hat_at(k + 0.5, 0.75, 0.16);
      for (int k = 0; k < 16; ++k) {
        // Only even k plays, giving eighth notes; those off the beat land together with the longer
        // hats above.
        if (k % 2 == 0) hat_at(k * 0.25, k % 4 == 0 ? 0.4 : 0.25, 0.025);
      }
      break;
    case Groove::soft:
      kick_at(0.0, 0.7);
      kick_at(2.0, 0.6);
      for (int k = 0; k < 8; ++k) hat_at(k * 0.5, k % 2 ? 0.4 : 0.25, 0.04);
      break;
  }
  const double last = bar + 3.0;
  if (fill == Fill::snare) {
    // Four unswung sixteenths grow louder: 0.45, 0.6, 0.75 and 0.9 of the level.
    for (int k = 0; k < 4; ++k) {
      const double t = at(last + k * 0.25);
      if (clear_of_accents(t)) snare(s.snare_out, t, (0.45 + 0.15 * k) * level, s.next_seed());
    }
  } else if (fill == Fill::toms) {
    // Frequencies in hertz, falling from stroke to stroke while the velocity rises from 0.7 to 1.0
    // of the level.
    const double pitch[4] = {196.0, 165.0, 131.0, 98.0};
    for (int k = 0; k < 4; ++k) {
      const double t = at(last + k * 0.25);
      if (clear_of_accents(t)) tom(s.snare_out, t, pitch[k], (0.7 + 0.1 * k) * level, s.next_seed());
    }
    const double t = at(last);
    if (clear_of_accents(t)) snare(s.snare_out, t, 0.8 * level, s.next_seed());
  }
}

// Here from and length are in beats; attack and release go straight to pad, which takes them in
// seconds.
void pad_chord(Song& s, double from, double length, const Chord& c, double bright, double bright_end, double attack,
               double release) {
  pad(s.pad_out, at(from), beats(from, length), c.pad, bright, attack, release, bright_end);
}

// The bass riff of the grooves: root with octave jumps and a fifth, syncopated.
void bass_bar(Song& s, double bar, const Chord& c, double cutoff, bool busy) {
  // Each entry is a beat, semitones above the chord root, and a length in beats: 12 is the octave
  // and 7 the fifth.
  const Note riff[] = {{0, 0, 0.7}, {0.75, 0, 0.2}, {1.5, 12, 0.45}, {2, 0, 0.7}, {2.75, 7, 0.2}, {3.5, 12, 0.45}};
  const Note plain[] = {{0, 0, 1.4}, {1.5, 0, 0.45}, {2, 0, 1.4}, {3.5, 12, 0.45}};
  // The busy riff is swung and has a fixed filter setting of 900, so cutoff shapes only the plain
  // line, which stays unswung.
  if (busy) {
    for (const Note& n : riff)
      bass(s.bass_out, at(bar + swung(n.beat)), beats(bar + n.beat, n.length), c.root + n.note, 1.0, 900.0);
  } else {
    for (const Note& n : plain)
      bass(s.bass_out, at(bar + n.beat), beats(bar + n.beat, n.length), c.root + n.note, 0.9, cutoff);
  }
}

// Sixteenth-note arpeggio over the chord's upper tones.
void arp_bar(Song& s, double bar, const Chord& c, double level, double cutoff, int octave) {
  // Pad notes below 52 are left to the bass register. At least one note must remain, because the
  // step index below is a remainder by the number of tones.
  std::vector<int> tones;
  for (int n : c.pad) {
    if (n >= 52) tones.push_back(n + octave);
  }
  std::sort(tones.begin(), tones.end());
  // Up and back down over five tones. A shorter chord wraps round: three tones give 0, 1, 2, 0, 1,
  // 0, 2, 1.
  const int order[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  for (int k = 0; k < 16; ++k) {
    const int idx = order[k % 8] % static_cast<int>(tones.size());
    const double v = (k % 4 == 0 ? 1.0 : 0.7) * level;
    pluck(s.arp_out, at(bar + swung(k * 0.25)), tones[idx], v, cutoff, 0.12);
  }
}

void melody(const Out& out, double bar, const std::vector<Note>& notes, double velocity, double cutoff, Wave wave) {
  for (const Note& n : notes)
    lead(out, at(bar + n.beat), beats(bar + n.beat, n.length), n.note, velocity, cutoff, wave);
}

// A bell has no held length, so the length in each Note is not used; ring alone sets how long it
// sounds.
void bells(Song& s, double bar, const std::vector<Note>& notes, double velocity, double ring) {
  for (const Note& n : notes) bell(s.bell_out, at(bar + n.beat), n.note, velocity, ring);
}

}  // namespace score
}  // namespace music
