#pragma once
// Radio control (CAT): settings, commands, status and the worker handle.

#include "cat/config.hpp"
