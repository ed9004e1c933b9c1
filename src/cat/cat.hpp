#pragma once
// Radio control (CAT): settings, commands, status, the worker handle, the rig links, the serial PTT line and
// hamlib's programs.

#include "cat/config.hpp"
#include "cat/hamlib.hpp"
#include "cat/handle.hpp"
#include "cat/rig.hpp"
#include "cat/serial_ptt.hpp"
#include "cat/types.hpp"
