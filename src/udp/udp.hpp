#pragma once
// The WSJT-X-format UDP link.

#include "udp/config.hpp"
