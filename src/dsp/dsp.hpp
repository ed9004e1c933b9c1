#pragma once
// Receive-side spectrum: the waterfall rows, the averaged spectrum, the input level, and the colour maps.

#include "dsp/palette.hpp"
#include "dsp/waterfall.hpp"
