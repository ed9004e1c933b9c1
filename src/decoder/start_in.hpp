#pragma once
// decoder::start with the run's temporary folder chosen by the caller, for tests and benchmarks that run
// several decodes side by side (the program itself uses one folder per instance, one run at a time).

#include <filesystem>

#include "decoder/decoder.hpp"

namespace kyb_wom::decoder {

void start_in(std::filesystem::path folder, std::filesystem::path jt9, int mode, std::uint64_t period,
              std::string label, std::vector<float> samples, std::uint8_t depth, Context context, ResultSender sender);

}  // namespace kyb_wom::decoder
