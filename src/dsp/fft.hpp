#pragma once
// A forward 2048-point complex FFT shared by every waterfall: planned once per process.

#include <complex>
#include <cstddef>
#include <memory>

namespace kyb_wom::dsp {

inline constexpr std::size_t FFT_SIZE = 2048;

// An aligned complex buffer of FFT_SIZE points, transformed in place.
class FftBuffer {
public:
    FftBuffer();
    std::complex<float>* data() { return data_.get(); }
    const std::complex<float>* data() const { return data_.get(); }
    // Forward transform in place; false only when no plan could be made.
    bool forward();

private:
    struct Free {
        void operator()(std::complex<float>* p) const;
    };
    std::unique_ptr<std::complex<float>[], Free> data_;
};

}  // namespace kyb_wom::dsp
