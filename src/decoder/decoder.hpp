#pragma once
// Decode runs of the external decoder.

#include "decoder/records.hpp"
