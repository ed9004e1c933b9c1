#pragma once
// The 12 kHz receive ring that the decode passes read: the last 40 s of captured audio, each sample at a known
// time because the newest one was received at the ring's end time.

#include <cstddef>
#include <deque>
#include <span>
#include <vector>

namespace kyb_wom::app {

inline constexpr std::size_t RING_MAX = 480000;  // 40 s at 12000 samples per second
// A shortfall of samples beyond this since the last append means the capture buffer overflowed (the frame
// stalled for longer than it holds): the missing stretch is filled with silence so that the time of every
// sample stays true. Below it, the difference is the ordinary jitter of capture blocks against frames.
inline constexpr double RING_GAP_TOLERANCE = 0.25;  // s

// Appends `samples`, received by `now`, to the ring whose newest sample lies at `ring_end`; fills a gap of
// lost samples with zeros, keeps at most RING_MAX samples and sets `ring_end` to `now`.
void append_to_ring(std::deque<float>& ring, double& ring_end, std::span<const float> samples, double now);

// The `n` samples of a period starting at `period_start`, taken from the ring; zeros where the ring holds
// nothing for that time.
std::vector<float> pass_samples(const std::deque<float>& ring, double ring_end, double period_start, std::size_t n);

}  // namespace kyb_wom::app
