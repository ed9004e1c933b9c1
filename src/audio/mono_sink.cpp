/*
 * Averages each frame's channels to mono, resamples the result and hands it to the shared buffer
 * in batches, leaving nothing pending when a block ends.
 */
#include "audio/mono_sink.hpp"

namespace kyb_wom::audio {

namespace {
constexpr std::size_t kOutRoom = 4096;
}

MonoSink::MonoSink(std::shared_ptr<SampleBuffer> buffer, Resampler resampler)
    : buffer_(std::move(buffer)), resampler_(std::move(resampler)) {
    const std::size_t burst = resampler_.max_outputs_per_push();
    // A push starts with at most 4095 samples pending, so the extra burst room keeps it from
    // allocating.
    out_.reserve(kOutRoom + burst);
    flush_at_ = kOutRoom;
}

void MonoSink::feed(std::span<const float> interleaved, unsigned channels) noexcept {
    if (channels == 0) channels = 1;
    // An incomplete last frame is dropped: 7 floats in stereo give 3 frames.
    const std::size_t frames = interleaved.size() / channels;
    const float* p = interleaved.data();
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (unsigned c = 0; c < channels; ++c) sum += *p++;
        resampler_.push(sum / static_cast<float>(channels), out_);
        if (out_.size() >= flush_at_) flush();
    }
    flush();
}

void MonoSink::flush() noexcept {
    if (out_.empty()) return;
    buffer_->append(out_);
    out_.clear();
}

}  // namespace kyb_wom::audio
