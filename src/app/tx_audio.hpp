#pragma once
// The transmit audio of one period as numbers: the split shift, the level factor, the mix of the streams and
// the part of a mix that is still ahead when a transmission starts late.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::app {

// A transmission's audio starts this long after its period start.
inline constexpr double TX_START_AFTER = 0.5;
// No stream is synthesised below this audio frequency.
inline constexpr double TX_LOWEST_HZ = 100.0;

// How far a split transmission lowers the audio (Hz): the audio lands in 1500…2000 Hz and the radio's transmit
// frequency goes up by as much. 0 when no split is in force.
float split_offset_hz(float tx_freq, bool split_active);

// The output level as a factor: 10^(dB / 20).
float level_factor(float db);

// One transmit stream: message text and audio frequency in Hz.
using TxStream = std::pair<std::string, float>;

// The streams synthesised at `rate` for `mode`, each lowered by `offset_hz` (never below TX_LOWEST_HZ), summed
// sample by sample and scaled by 1 / number of streams; the encoder's error text for the first stream it
// refuses. Several streams are synthesised side by side, so that a multi-stream period costs about as much
// time as a single one.
util::Result<std::vector<float>> mix_streams(std::span<const TxStream> streams, std::uint8_t mode, float offset_hz,
                                             double rate);

// What a mix that should have started `late_s` seconds ago still has to play: the samples from
// floor(late_s × rate) on, faded in over 5 ms (or what is left, when less); empty when nothing is left.
std::vector<float> late_part(std::vector<float> mix, double late_s, double rate);

}  // namespace kyb_wom::app
