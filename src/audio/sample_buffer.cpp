/*
 * Passes samples from a writer to a reader under one mutex, keeping only the newest
 * kMaxBufferedSamples in storage reserved up front, so that append never has to reallocate.
 */
#include "audio/audio.hpp"

namespace kyb_wom::audio {

SampleBuffer::SampleBuffer() { data_.reserve(kMaxBufferedSamples); }

void SampleBuffer::append(std::span<const float> batch) noexcept {
    std::lock_guard lock(mutex_);
    if (batch.size() >= kMaxBufferedSamples) {
        data_.assign(batch.end() - static_cast<std::ptrdiff_t>(kMaxBufferedSamples), batch.end());
        return;
    }
    // With a cap of 10, 8 samples held and 5 arriving make 13, so the 3 oldest are dropped before
    // the insert could outgrow the reserve.
    const std::size_t total = data_.size() + batch.size();
    if (total > kMaxBufferedSamples) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(total - kMaxBufferedSamples));
    }
    data_.insert(data_.end(), batch.begin(), batch.end());
}

std::vector<float> SampleBuffer::take() {
    // The replacement is allocated before the lock, so the writer never waits for an allocation.
    std::vector<float> out;
    out.reserve(kMaxBufferedSamples);
    std::lock_guard lock(mutex_);
    data_.swap(out);
    return out;
}

std::size_t SampleBuffer::size() const {
    std::lock_guard lock(mutex_);
    return data_.size();
}

}  // namespace kyb_wom::audio
