#pragma once
// The playback callback's own state: what it plays sample by sample (a queued wave after its leading
// silence, or else the tune tone gliding on and off).

#include <memory>
#include <span>
#include <vector>

#include "audio/audio.hpp"

namespace kyb_wom::audio {

struct Synth {
    std::shared_ptr<OutState> state;
    std::shared_ptr<WaveSlot> wave;
    double rate = 48000.0;
    double phase = 0.0;  // radians, of the tune sine
    float gain = 0.0f;   // current tune-tone amplitude

    // Fills one block of mono samples.
    void fill(std::span<float> out) noexcept;
};

// Fills interleaved output blocks of any length: the same value in every channel of a frame.
class OutputRenderer {
public:
    OutputRenderer(Synth synth, unsigned channels);
    void render(float* interleaved, std::size_t frames) noexcept;

private:
    Synth synth_;
    unsigned channels_;
    std::vector<float> scratch_;  // sized once; long blocks are filled in several passes
};

}  // namespace kyb_wom::audio
