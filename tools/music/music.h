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

// The whole track before mastering: every instrument and effect mixed.
Bus render_mix();
// The whole track as released: mixed, then mastered to about -14 LUFS with true peaks at or below
// `ceiling_db`.
Bus render_track(MasterResult* result, double ceiling_db = -1.5);

}  // namespace music
