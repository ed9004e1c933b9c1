#pragma once
// The band simulator and the decode record.

#include "sim/decode.hpp"
