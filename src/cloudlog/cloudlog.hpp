#pragma once
// The online-logbook client.

#include "cloudlog/config.hpp"
