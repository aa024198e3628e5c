// The tempo map, which ties beats to the show's moments (the opening text, the logo, the first groove,
// the stylised middle, the groups of accents, the second flight, the credits): beats that fall on a
// picture event, and the time of each; beats between anchors are spread evenly, which keeps every
// stretch within a few percent of 96 beats per minute.
#include <cmath>

#include "score.h"
#include "show/first_timeline.h"

namespace music {

const std::vector<double>& accent_times() {
  static const std::vector<double> times = [] {
    std::vector<double> t;
    for (const BeatInterval& beat : beat_intervals) t.push_back(beat.start);
    return t;
  }();
  return times;
}

namespace score {
namespace {

struct Anchor {
  double beat, time;
};

const std::vector<Anchor>& anchors() {
  static const std::vector<Anchor> list = [] {
    std::vector<Anchor> a = {
        {-31, 0.0},    // opening text
        {-15, 10.0},   // the rise towards the logo
        {-7, 15.311},  // logo
        {0, 19.806},   // first groove
        {16, 30.1},    // the fuller middle
    };
    // Each group of five accents starts a stretch of twelve beats (the last one sixteen).
    for (size_t g = 0; g < 6; ++g) a.push_back({46.0 + 12.0 * g, accent_times()[5 * g]});
    a.push_back({122, 96.744});  // second flight
    a.push_back({198, 144.0});   // credits
    return a;
  }();
  return list;
}

}  // namespace

double at(double beat) {
  const std::vector<Anchor>& a = anchors();
  size_t i = 0;
  while (i + 2 < a.size() && beat > a[i + 1].beat) ++i;
  return a[i].time + (beat - a[i].beat) * (a[i + 1].time - a[i].time) / (a[i + 1].beat - a[i].beat);
}

double beats(double from, double length) { return at(from + length) - at(from); }

double swung(double beat) {
  const double sixteenths = beat * 4.0;
  const bool off =
      std::fabs(sixteenths - std::round(sixteenths)) < 1e-6 && static_cast<long>(std::round(sixteenths)) % 2;
  return off ? beat + 0.035 : beat;
}

}  // namespace score
}  // namespace music
