// The composition: each section of the show writes its notes against the tempo map. Key: A minor,
// with a second part in D minor.
#include "score.h"

namespace music {
namespace score {
namespace {

const Chord kAm{{45, 57, 60, 64, 71}, 33};
const Chord kF{{41, 53, 57, 60, 64}, 29};
const Chord kC{{48, 55, 62, 64, 67}, 36};
const Chord kG{{43, 55, 59, 62, 67}, 31};
const Chord kDm{{50, 57, 62, 65, 69}, 38};
const Chord kE{{40, 52, 56, 59, 64}, 28};
const Chord kEsus{{40, 52, 57, 59, 64}, 28};
const Chord kBb{{46, 53, 58, 62, 65}, 34};
const Chord kGm{{43, 55, 58, 62, 67}, 31};
const Chord kA{{45, 57, 61, 64, 69}, 33};
const Chord kAm9{{45, 52, 59, 60, 64}, 33};
const Chord kFmaj7{{41, 52, 57, 60, 64}, 29};
const Chord kDm9{{38, 50, 53, 57, 60, 64}, 26};
const Chord kFlogo{{41, 48, 55, 57, 60, 67}, 29};
const Chord kGlogo{{43, 50, 55, 59, 62, 67}, 31};

}  // namespace

// 0 - 19.806 s: the opening text over a quiet pad and bells, the rise, and the logo.
void opening(Song& s) {
  // Opening text: the tonic, then the sixth, soft and dark, well below the grooves to come.
  Out quiet_pad = s.pad_out;
  quiet_pad.gain *= 0.55;
  pad(quiet_pad, 0.0, at(-23), kAm9.pad, 0.12, 2.5, 2.5, 0.22);
  pad(quiet_pad, at(-23) - 0.6, at(-15) - at(-23) + 0.6, kFmaj7.pad, 0.2, 1.8, 1.5, 0.3);
  bells(s, -31, {{1, 76, 0}, {2, 72, 0}, {2.5, 71, 0}, {4, 69, 0}, {6, 64, 0}, {7, 67, 0}}, 0.25, 1.2);
  bells(s, -23, {{1, 72, 0}, {2, 69, 0}, {2.5, 67, 0}, {4, 64, 0}, {5.5, 65, 0}, {6, 64, 0}}, 0.28, 1.2);
  // The rise: minor ninth, suspended dominant, dominant; filters open, the arpeggio speeds up.
  Out rising_pad = s.pad_out;
  rising_pad.gain *= 0.8;
  pad(rising_pad, at(-15), beats(-15, 4), kDm9.pad, 0.3, 0.8, 0.6, 0.45);
  pad_chord(s, -11, 2, kEsus, 0.45, 0.6, 0.3, 0.5);
  pad_chord(s, -9, 2, kE, 0.6, 0.85, 0.1, 0.25);
  for (int k = 0; k < 8; ++k) {
    bass(s.bass_out, at(-15 + k * 0.5), beats(-15 + k * 0.5, 0.4), kDm9.root + (k % 2 ? 12 : 0), 0.4 + 0.05 * k, 400.0);
  }
  for (int k = 0; k < 16; ++k) {
    bass(s.bass_out, at(-11 + k * 0.25), beats(-11 + k * 0.25, 0.2), kE.root + (k % 2 ? 12 : 0), 0.6 + 0.02 * k,
         500.0 + 60.0 * k);
  }
  const int rise_tones[6] = {62, 65, 69, 72, 74, 77};
  for (int k = 0; k < 8; ++k) pluck(s.arp_out, at(-15 + k * 0.5), rise_tones[k % 6], 0.35 + 0.05 * k, 2500.0, 0.15);
  const int e_tones[5] = {64, 68, 71, 76, 80};
  for (int k = 0; k < 16; ++k)
    pluck(s.arp_out, at(-11 + k * 0.25), e_tones[k % 5] + (k >= 8 ? 12 : 0), 0.5 + 0.03 * k, 3500.0, 0.12);
  for (int k = 0; k < 4; ++k) kick(s.kick_out, at(-11 + k), 0.45 + 0.12 * k);
  for (int k = 0; k < 4; ++k) kick(s.kick_out, at(-8 + k * 0.25), 0.45 + 0.08 * k);
  riser(s.fx_out, 10.0, at(-7), 0.3, s.next_seed());
  swell(s.fx_out, at(-10), at(-7), 0.5, s.next_seed());
  // Logo: a wide major chord on a deep hit; the seventh degree lifts into the groove.
  impact(s.fx_out, at(-7), 0.75, s.next_seed());
  crash(s.cymbal_out, at(-7), 1.0, s.next_seed());
  Out logo_pad = s.pad_out;
  logo_pad.gain *= 1.9;
  pad(logo_pad, at(-7), beats(-7, 4), kFlogo.pad, 0.85, 0.01, 0.6, 0.55);
  pad(logo_pad, at(-3), beats(-3, 3), kGlogo.pad, 0.55, 0.3, 0.2, 0.9);
  bass(s.bass_out, at(-7), beats(-7, 3.9), kFlogo.root, 0.9, 300.0);
  bass(s.bass_out, at(-3), beats(-3, 2.9), kGlogo.root, 0.9, 300.0);
  melody(s.lead_out, -7, {{0, 72, 1.5}, {1.5, 74, 0.5}, {2, 76, 2}, {4, 79, 1.5}, {5.5, 74, 0.5}, {6, 71, 1}}, 0.6,
         2500.0);
  for (int k = 0; k < 8; ++k) snare(s.snare_out, at(-2 + k * 0.25), 0.2 + 0.07 * k, s.next_seed());
  riser(s.fx_out, at(-3), at(0), 0.35, s.next_seed());
}

// The main theme, over Am F C G | Am F G, and its cadence into the first accents.
const std::vector<Note> kTheme[7] = {
    {{0, 76, 1.5}, {1.5, 74, 0.5}, {2, 72, 1}, {3, 71, 0.5}, {3.5, 72, 0.5}},
    {{0, 69, 2.5}, {3, 72, 0.5}, {3.5, 74, 0.5}},
    {{0, 76, 1.5}, {1.5, 79, 0.5}, {2, 76, 1}, {3, 74, 1}},
    {{0, 74, 2}, {2, 71, 1}, {3, 67, 1}},
    {{0, 76, 1}, {1, 81, 1.5}, {2.5, 79, 0.5}, {3, 76, 1}},
    {{0, 77, 1.5}, {1.5, 76, 0.5}, {2, 72, 1}, {3, 69, 1}},
    {{0, 74, 1}, {1, 71, 1}, {2, 74, 1}, {3, 79, 1}, {4, 80, 1.8}},
};

// 19.806 - 49.192 s: the first groove, then the fuller middle with the theme.
void first_groove(Song& s) {
  const Chord* chords[4] = {&kAm, &kF, &kC, &kG};
  crash(s.cymbal_out, at(0), 0.9, s.next_seed());
  for (int bar = 0; bar < 4; ++bar) {
    const double b = bar * 4.0;
    drum_bar(s, b, Groove::light, 0.9, bar == 3 ? Fill::toms : Fill::none);
    pad_chord(s, b, 4, *chords[bar], 0.35, 0.45);
    bass_bar(s, b, *chords[bar], 500.0, false);
  }
  // A bell line answers the first change.
  bells(s, 0, {{0.5, 76, 0}, {1, 72, 0}, {2.5, 71, 0}, {3, 69, 0}}, 0.35, 0.8);
  bells(s, 8, {{0.5, 79, 0}, {1, 76, 0}, {2.5, 74, 0}, {3, 71, 0}}, 0.35, 0.8);

  const Chord* middle[7] = {&kAm, &kF, &kC, &kG, &kAm, &kF, &kG};
  crash(s.cymbal_out, at(16), 1.0, s.next_seed());
  for (int bar = 0; bar < 7; ++bar) {
    const double b = 16 + bar * 4.0;
    drum_bar(s, b, Groove::full, 1.0, bar == 3 ? Fill::snare : Fill::none);
    pad_chord(s, b, 4, *middle[bar], 0.5, 0.6);
    bass_bar(s, b, *middle[bar], 900.0, true);
    arp_bar(s, b, *middle[bar], 0.7, 2200.0 + 250.0 * bar);
    melody(s.lead_out, b, kTheme[bar], 0.8, 3200.0);
  }
  // Two beats of held breath on the dominant before the first accent.
  pad_chord(s, 44, 2, kE, 0.6, 0.8, 0.05, 0.3);
  bass(s.bass_out, at(44), beats(44, 1.8), kE.root, 0.9, 400.0);
  swell(s.fx_out, at(44), accent_times()[0], 0.9, s.next_seed());
}

// Five accents to a group: four over the group's first chord, the fifth on the next bar's chord.
struct Group {
  const Chord* chords[4];
  int tops[5];
  bool lead;  // the lead answers in the accents' gap
  std::vector<Note> answer[2];
};

// 49.192 - 96.744 s: six groups of accents on the groove, then the turn towards the second flight.
void accent_section(Song& s) {
  const Group groups[6] = {
      {{&kF, &kG, &kAm, nullptr},
       {76, 77, 79, 81, 79},
       true,
       {{{1, 74, 0.5}, {1.5, 76, 0.5}, {2, 79, 1}, {3, 76, 0.5}, {3.5, 74, 0.5}},
        {{0, 76, 2}, {2, 72, 1}, {3, 71, 1}}}},
      {{&kF, &kG, &kC, nullptr},
       {81, 79, 77, 76, 74},
       true,
       {{{1, 74, 0.5}, {1.5, 76, 0.5}, {2, 79, 1}, {3, 81, 1}}, {{0, 79, 1.5}, {1.5, 76, 0.5}, {2, 72, 2}}}},
      {{&kDm, &kE, &kAm, nullptr},
       {76, 77, 79, 81, 80},
       true,
       {{{1, 71, 0.5}, {1.5, 72, 0.5}, {2, 76, 1}, {3, 80, 1}}, {{0, 81, 2}, {2, 76, 1}, {3, 72, 1}}}},
      {{&kF, &kG, &kAm, nullptr}, {76, 77, 79, 81, 83}, false, {{}, {}}},
      {{&kDm, &kE, &kAm, nullptr}, {81, 79, 77, 76, 80}, false, {{}, {}}},
      {{&kF, &kG, &kEsus, &kE}, {76, 77, 79, 81, 86}, false, {{}, {}}},
  };
  const std::vector<double>& a = accent_times();
  for (int g = 0; g < 6; ++g) {
    const Group& group = groups[g];
    const double first = 46 + 12.0 * g;
    const bool last = g == 5;
    const int bars = last ? 4 : 3;
    // The fuller arrangement holds through the first three groups; later groups are lighter.
    const bool full = g < 3;
    for (int k = 0; k < 5; ++k) {
      const Chord& c = *group.chords[k < 4 ? 0 : 1];
      const std::vector<int> stab = {c.pad[2] + 12, c.pad[3] + 12, group.tops[k]};
      accent_hit(s.accent_out, s.stab_out, a[g * 5 + k], stab, k == 0 ? 1.0 : 0.9, s.next_seed());
      // The bass lands with each accent, held to the next.
      const double hold = k < 4 ? a[g * 5 + k + 1] - a[g * 5 + k] - 0.05 : 0.5;
      bass(s.bass_out, a[g * 5 + k], hold, c.root + (k % 2 ? 12 : 0), 1.0, 700.0);
    }
    for (int bar = 0; bar < bars; ++bar) {
      const double b = first + bar * 4.0;
      const Chord& c = *group.chords[bar];
      const bool breakdown = last && bar >= 2;
      if (!breakdown) {
        drum_bar(s, b, full ? Groove::full : Groove::light, full ? 1.0 : 0.9,
                 bar == bars - 1 && !last ? Fill::snare : Fill::none);
      }
      pad_chord(s, b, 4, c, full ? 0.55 : 0.45, full ? 0.65 : 0.5);
      if (bar > 0 && !breakdown) bass_bar(s, b, c, 800.0, full);
      if (bar > 0 && !breakdown) arp_bar(s, b, c, full ? 0.7 : 0.55, full ? 2600.0 : 1800.0);
      if (group.lead && bar > 0) melody(s.lead_out, b, group.answer[bar - 1], 0.8, 3400.0);
    }
    if (!group.lead && !last) {
      // Bells answer where the lead has fallen silent.
      bells(s, first + 4, {{1, 76, 0}, {1.5, 77, 0}, {2, 79, 0}, {3, 76, 0}}, 0.45, 0.7);
      bells(s, first + 8, {{0, 81, 0}, {1, 76, 0}, {2, 72, 0}, {2.5, 71, 0}, {3, 69, 0}}, 0.45, 0.9);
    }
  }
  // The turn: a suspended then major dominant, a riser and a roll into the second flight.
  bass(s.bass_out, at(114), beats(114, 3.8), kEsus.root, 0.8, 300.0);
  bass(s.bass_out, at(118), beats(118, 3.8), kE.root, 0.9, 350.0);
  arp_bar(s, 114, kEsus, 0.4, 1500.0);
  arp_bar(s, 118, kE, 0.55, 3000.0);
  riser(s.fx_out, at(114), at(122), 0.6, s.next_seed());
  for (int k = 0; k < 16; ++k) snare(s.snare_out, at(118 + k * 0.25), 0.15 + 0.045 * k, s.next_seed());
}

// The second theme, in D minor, over Dm Bb Gm A.
const std::vector<Note> kTheme2[8] = {
    {{0, 74, 1}, {1, 77, 1}, {2, 81, 1.5}, {3.5, 79, 0.5}}, {{0, 77, 1.5}, {1.5, 74, 0.5}, {2, 70, 2}},
    {{0, 70, 1}, {1, 74, 1}, {2, 79, 1}, {3, 77, 1}},       {{0, 76, 2}, {2, 73, 1}, {3, 76, 1}},
    {{0, 74, 1}, {1, 77, 1}, {2, 81, 1}, {3, 86, 1}},       {{0, 84, 1.5}, {1.5, 82, 0.5}, {2, 81, 1}, {3, 77, 1}},
    {{0, 79, 1}, {1, 82, 1}, {2, 81, 1}, {3, 79, 1}},       {{0, 81, 3.8}},
};

// 96.744 - 144 s: the second flight. A deep hit, a half-time opening, then a driving groove in
// D minor with its own theme, a peak, and a fill into the credits.
void second_flight(Song& s) {
  const Chord* cycle[4] = {&kDm, &kBb, &kGm, &kA};
  impact(s.fx_out, at(122), 0.6, s.next_seed());
  // The new key announced at once: a bright D minor chord struck with the hit.
  for (int note : {62, 65, 69, 74, 77}) pluck(s.arp_out, at(122), note, 0.7, 5000.0, 0.35);
  snare(s.snare_out, at(122), 1.0, s.next_seed());
  clap(s.snare_out, at(122), 0.8, s.next_seed());
  crash(s.cymbal_out, at(122), 1.0, s.next_seed());
  Out lead2 = s.lead_out;
  lead2.pan = -0.1;
  lead2.gain *= 0.55;  // the square voice carries more than the saws at the same level
  lead2.delay_send = 0.35;
  for (int bar = 0; bar < 19; ++bar) {
    const double b = 122 + bar * 4.0;
    const Chord& c = bar < 16 ? *cycle[bar % 4] : (bar == 16 ? kF : (bar == 17 ? kC : kE));
    const bool intro = bar < 4;
    const bool peak = bar >= 12;
    const Fill fill = bar == 3 || bar == 18 ? Fill::toms : (bar == 11 || bar == 15 ? Fill::snare : Fill::none);
    drum_bar(s, b, intro ? Groove::half : Groove::drive, intro ? 0.9 : 1.0, fill);
    if (bar == 4 || bar == 12) crash(s.cymbal_out, at(b), 0.9, s.next_seed());
    pad_chord(s, b, 4, c, intro ? 0.35 : 0.5, intro ? 0.5 : 0.65);
    // The driving bass: eighths, octave on the off-beats.
    for (int k = 0; k < 8; ++k) {
      if (intro && k % 2) continue;
      bass(s.bass_out, at(b + k * 0.5), beats(b + k * 0.5, 0.42), c.root + (k % 2 ? 12 : 0), 0.95,
           intro ? 500.0 : 1100.0);
    }
    arp_bar(s, b, c, intro ? 0.45 : 0.65, intro ? 1400.0 : 2400.0 + (peak ? 1200.0 : 0.0), intro ? 0 : 12);
    if (bar >= 4 && bar < 12) melody(lead2, b, kTheme2[bar - 4], 0.8, 3000.0, Wave::square);
    if (peak && bar < 16) melody(lead2, b, kTheme2[bar - 12 + 4], 0.85, 4200.0, Wave::square);
    if (bar == 16) melody(lead2, b, {{0, 81, 1.5}, {1.5, 79, 0.5}, {2, 77, 2}}, 0.85, 4200.0, Wave::square);
    if (bar == 17) melody(lead2, b, {{0, 76, 2}, {2, 79, 2}}, 0.85, 4200.0, Wave::square);
    if (bar == 18) melody(lead2, b, {{0, 80, 3.5}}, 0.8, 3600.0, Wave::square);
    if (intro) bells(s, b, {{0, 74 + (bar % 2 ? 3 : 0), 0}, {1.5, 81, 0}, {3, 77, 0}}, 0.4, 1.0);
  }
  riser(s.fx_out, at(194), at(198), 0.45, s.next_seed());
}

// 144 - 155.244 s: the credits. The opening's bells return over a soft groove that falls away; the
// last chord, A major, rings out before the show closes.
void credits(Song& s) {
  crash(s.cymbal_out, at(198), 0.8, s.next_seed());
  drum_bar(s, 198, Groove::soft, 0.8);
  drum_bar(s, 202, Groove::soft, 0.55);
  pad_chord(s, 198, 4, kAm, 0.45, 0.35);
  pad_chord(s, 202, 4, kF, 0.35, 0.3);
  pad_chord(s, 206, 2, kG, 0.3, 0.3, 0.2, 0.4);
  pad(s.pad_out, at(208), 1.6, kA.pad, 0.35, 0.05, 3.0, 0.15);
  bass(s.bass_out, at(198), beats(198, 3.8), kAm.root, 0.8, 300.0);
  bass(s.bass_out, at(202), beats(202, 3.8), kF.root, 0.7, 300.0);
  bass(s.bass_out, at(206), beats(206, 1.9), kG.root, 0.6, 300.0);
  bass(s.bass_out, at(208), 1.5, kA.root, 0.6, 250.0);
  bells(s, 198, {{0, 76, 0}, {1, 72, 0}, {1.5, 71, 0}, {3, 69, 0}}, 0.55, 1.1);
  bells(s, 202, {{0, 72, 0}, {1, 69, 0}, {1.5, 67, 0}, {3, 65, 0}}, 0.5, 1.1);
  bells(s, 206, {{0, 67, 0}, {1, 71, 0}, {2, 73, 0}, {2.5, 76, 0}, {3, 81, 0}}, 0.45, 1.0);
}

// The picture cross-fades from one camera to the next over three seconds at these times; a soft
// whoosh passes with each.
void crossfades(Song& s) {
  for (double t : {32.0, 45.0, 58.0, 71.0, 84.0}) whoosh(s.fx_out, t, 3.0, 1.0, s.next_seed());
}

}  // namespace score
}  // namespace music
