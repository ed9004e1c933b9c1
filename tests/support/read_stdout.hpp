#pragma once
// Everything a started child prints on its standard output, read to its end.

#include <string>

#include "platform/process.hpp"

namespace kyb_wom::testing {

inline std::string read_all_stdout(platform::Process& p) {
    std::string out;
    char buf[256];
    for (;;) {
        auto n = p.read_stdout(buf, sizeof buf);
        if (!n || *n == 0) return out;
        out.append(buf, *n);
    }
}

}  // namespace kyb_wom::testing
