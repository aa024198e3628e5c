// The mix: the sections written into their buses, ducked, clipped and softened, summed with their
// echoes, and faded out before the show closes.
#include <algorithm>
#include <cmath>

#include "effects.h"
#include "score.h"

namespace music {
namespace {

// The music and its echoes duck a little under each kick, so the low end stays clear.
void duck(Bus* bus, const std::vector<double>& times, double depth, double recover) {
  std::vector<float> gain(bus->size(), 1.0f);
  for (double t : times) {
    const long first = to_sample(t);
    const long count = to_sample(recover * 5.0);
    for (long i = 0; i < count; ++i) {
      const long f = first + i;
      if (f < 0 || static_cast<size_t>(f) >= gain.size()) continue;
      const double u = static_cast<double>(i) / kRate;
      const double dip = depth * std::min(1.0, u / 0.004) * std::exp(-u / recover);
      gain[f] *= static_cast<float>(1.0 - dip);
    }
  }
  for (size_t i = 0; i < gain.size(); ++i) {
    bus->l[i] *= gain[i];
    bus->r[i] *= gain[i];
  }
}

void soft_clip(Bus* bus, double limit) {
  for (size_t i = 0; i < bus->size(); ++i) {
    bus->l[i] = static_cast<float>(limit * std::tanh(bus->l[i] / limit));
    bus->r[i] = static_cast<float>(limit * std::tanh(bus->r[i] / limit));
  }
}

void soften_top(Bus* bus, double hz) {
  Svf l, r;
  l.set(hz, 0.6);
  r.set(hz, 0.6);
  for (size_t i = 0; i < bus->size(); ++i) {
    l.run(bus->l[i]);
    r.run(bus->r[i]);
    bus->l[i] = static_cast<float>(l.low);
    bus->r[i] = static_cast<float>(r.low);
  }
}

}  // namespace

Bus render_mix(unsigned parts) {
  const size_t frames = static_cast<size_t>(kTrackSeconds * kRate);
  score::Song s(frames, parts);
  score::opening(s);
  score::first_groove(s);
  score::accent_section(s);
  score::second_flight(s);
  score::credits(s);
  score::crossfades(s);

  std::vector<double> duckers = s.kicks;
  duck(&s.music, duckers, 0.35, 0.12);
  duck(&s.music, accent_times(), 0.5, 0.2);
  duck(&s.dly, accent_times(), 0.6, 0.2);

  // The accents' noise bursts spike far above their body; rounding the spikes here spares the
  // limiter from pulling the whole mix down after every accent.
  soft_clip(&s.accents, 0.7);
  // The kit's noise is softened at the top, where it would only fizz.
  soften_top(&s.drums, 12000.0);
  soften_top(&s.accents, 14000.0);

  Bus mix(frames);
  for (const Bus* b : {&s.music, &s.drums, &s.accents}) {
    for (size_t i = 0; i < frames; ++i) {
      mix.l[i] += b->l[i];
      mix.r[i] += b->r[i];
    }
  }
  ping_pong_delay(s.dly, &mix, &s.rev, 0.75 * 60.0 / 96.0, 0.38, 0.5, 0.4);
  reverb(s.rev, &mix, 0.8, 0.45, 1.0);

  // Whatever still rings is faded out so that the track is silent when the show closes.
  const double fade_from = 153.6, fade_to = 155.1;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (t < fade_from) continue;
    const double g = t >= fade_to ? 0.0 : 0.5 + 0.5 * std::cos(kPi * (t - fade_from) / (fade_to - fade_from));
    mix.l[i] *= static_cast<float>(g);
    mix.r[i] *= static_cast<float>(g);
  }
  return mix;
}

Bus render_track(MasterResult* result, double ceiling_db) {
  Bus mix = render_mix();
  const MasterResult r = master(&mix, -14.0, ceiling_db);
  if (result) *result = r;
  return mix;
}

}  // namespace music
