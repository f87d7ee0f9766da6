/*
 * Spreads each command position over a few weighted, delayed impulses read from a ring of past
 * commands. Configure lays out the impulses and sizes the ring, and Shape runs once per cycle.
 * Restart has to come between them: it replaces the ring's zeros by a real position and puts the
 * newest index back inside the ring.
 */
#include "motion/InputShaper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim::motion {

void InputShaper::Configure(const VibrationSuppression& settings, double period) {
  count_ = 0;
  length_ = 0;
  settings_ = settings;
  period_ = period;
  history_.clear();
  const double frequency = settings.first;
  const double damping = settings.second;
  if (settings.enable == 0 || !std::isfinite(frequency) || !(frequency > 0.0) || !(damping >= 0.0) ||
      !(damping < 1.0) || settings.third > kMaxOrder || !(period > 0.0)) {
    return;
  }
  const double root = std::sqrt(1.0 - damping * damping);
  const double k = std::exp(-damping * std::numbers::pi / root);
  const double halfPeriod = 1.0 / (2.0 * frequency * root);
  const double delayCycles = halfPeriod / period;
  const unsigned impulses = settings.third + 2u;
  // Negated so that an infinite delay is refused too; count_ is still 0 here, so the shaper stays
  // off.
  if (!(delayCycles * (impulses - 1) < static_cast<double>(kMaxCycles))) return;
  // The binomial coefficients of (1 + K)^(order + 1), normalised.
  const double total = std::pow(1.0 + k, impulses - 1);
  double binomial = 1.0;
  // At 50 Hz, no damping and a 1 ms cycle, order 0 gives two impulses of 0.5, at 0 and 10 cycles.
  for (unsigned j = 0; j < impulses; ++j) {
    const double delay = delayCycles * j;
    impulses_[j] = {binomial * std::pow(k, j) / total, static_cast<std::size_t>(delay),
                    delay - std::floor(delay)};
    binomial = binomial * (impulses - 1 - j) / (j + 1);
  }
  count_ = impulses;
  length_ = static_cast<std::size_t>(std::ceil(delayCycles * (impulses - 1)));
  // Interpolation reads one sample beyond the last impulse's whole cycles, and the newest sample
  // takes a place as well.
  history_.assign(length_ + 2, 0.0);
}

void InputShaper::Restart(double position) {
  std::fill(history_.begin(), history_.end(), position);
  newest_ = 0;
  steady_ = length_;
}

double InputShaper::Sample(std::size_t back) const {
  const std::size_t size = history_.size();
  return history_[(newest_ + size - std::min(back, size - 1)) % size];
}

double InputShaper::Shape(double position) {
  if (count_ == 0) return position;
  steady_ = position == history_[newest_] ? steady_ + 1 : 0;
  newest_ = (newest_ + 1) % history_.size();
  history_[newest_] = position;
  if (steady_ >= length_) return position;  // every sample the impulses reach is the same
  double shaped = 0.0;
  for (std::size_t j = 0; j < count_; ++j) {
    const Impulse& impulse = impulses_[j];
    // Between the samples the delay falls on, linearly.
    const double at = Sample(impulse.cycles);
    const double before = Sample(impulse.cycles + 1);
    shaped += impulse.amplitude * (at + (before - at) * impulse.fraction);
  }
  return shaped;
}

}  // namespace sim::motion
