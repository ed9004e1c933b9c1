#pragma once
// Settings of one instance: the settings.ini store and its keys.

#include "settings/keys.hpp"
#include "settings/records.hpp"
#include "settings/store.hpp"
