// The soundtrack "data/whathappened.mp3": its composition, rendered to float and mastered.
#pragma once

#include <vector>

#include "master.h"

namespace music {

// Length of the rendered track; the music itself has died away by 155.244 s, where the show ends.
constexpr double kTrackSeconds = 156.0;

// Start times in seconds of the accented hits: the starts of the show's beat intervals, where the
// picture flashes.
const std::vector<double>& accent_times();

// The parts of the arrangement, which can be rendered alone to check the balance of the mix.
enum Part : unsigned {
  part_pad = 1u << 0,
  part_bass = 1u << 1,
  part_lead = 1u << 2,
  part_arp = 1u << 3,
  part_bell = 1u << 4,
  part_kick = 1u << 5,
  part_snare = 1u << 6,  // snares and claps
  part_hat = 1u << 7,    // hats and cymbals
  part_fx = 1u << 8,     // risers, swells, impacts
  part_accent = 1u << 9,
  all_parts = (1u << 10) - 1,
};
struct PartName {
  Part part;
  const char* name;
};
constexpr PartName kPartNames[] = {
    {part_pad, "pad"},   {part_bass, "bass"},   {part_lead, "lead"}, {part_arp, "arp"}, {part_bell, "bell"},
    {part_kick, "kick"}, {part_snare, "snare"}, {part_hat, "hat"},   {part_fx, "fx"},   {part_accent, "accent"},
};

// The track before mastering: the chosen parts with their effects, mixed.
Bus render_mix(unsigned parts = all_parts);
// The whole track as released: mixed, then mastered to about -14 LUFS with true peaks at or below
// `ceiling_db`.
Bus render_track(MasterResult* result, double ceiling_db = -1.5);

}  // namespace music
