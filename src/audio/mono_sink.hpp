#pragma once
// The receive path shared by sound-card capture and VBAN: interleaved frames mixed to mono, resampled to
// 12 kHz and appended to the receive sample buffer, without allocating once built.

#include <memory>
#include <span>
#include <vector>

#include "audio/audio.hpp"

namespace kyb_wom::audio {

class MonoSink {
public:
    MonoSink(std::shared_ptr<SampleBuffer> buffer, Resampler resampler);

    // Mixes whole frames of `channels` samples (a trailing incomplete frame is dropped) and appends the
    // resampled result to the buffer, in one append unless the block is very long.
    void feed(std::span<const float> interleaved, unsigned channels) noexcept;

    double input_rate() const { return resampler_.input_rate(); }

private:
    void flush() noexcept;

    std::shared_ptr<SampleBuffer> buffer_;
    Resampler resampler_;
    std::vector<float> out_;  // reserved once; flushed before it could grow
    std::size_t flush_at_;
};

}  // namespace kyb_wom::audio
