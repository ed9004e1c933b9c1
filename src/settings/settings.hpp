#pragma once
// Settings of one instance: the settings.ini store and its keys.

#include "settings/store.hpp"
