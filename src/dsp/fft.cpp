#include "dsp/fft.hpp"

#include <fftw3.h>

namespace kyb_wom::dsp {
namespace {

// FFTW's planner is not thread-safe: the one plan is made inside a function-local static, whose
// initialisation runs exactly once even when several threads get here together. Every buffer comes
// from fftwf_malloc and so shares the planning buffer's alignment, which lets the plan run on any of them.
fftwf_plan shared_plan() {
    static const fftwf_plan plan = [] {
        auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * FFT_SIZE));
        fftwf_plan p = nullptr;
        if (scratch) {
            p = fftwf_plan_dft_1d(static_cast<int>(FFT_SIZE), scratch, scratch, FFTW_FORWARD, FFTW_MEASURE);
            fftwf_free(scratch);
        }
        return p;
    }();
    return plan;
}

}  // namespace

void FftBuffer::Free::operator()(std::complex<float>* p) const { fftwf_free(p); }

// The plan is made here, with the waterfall, rather than at the first row: measuring the fastest transform takes
// about a fifth of a second, which must not stall the frame that makes the first row.
FftBuffer::FftBuffer() : data_(static_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * FFT_SIZE))) {
    shared_plan();
    if (data_) {
        for (std::size_t i = 0; i < FFT_SIZE; ++i) data_[i] = {0.0f, 0.0f};
    }
}

bool FftBuffer::forward() {
    fftwf_plan plan = shared_plan();
    if (!plan || !data_) return false;
    auto* buf = reinterpret_cast<fftwf_complex*>(data_.get());
    fftwf_execute_dft(plan, buf, buf);
    return true;
}

}  // namespace kyb_wom::dsp
