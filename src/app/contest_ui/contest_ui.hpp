#pragma once
// Contest operation of the application: sessions derived from the log and the contest state of the engine.

#include "app/contest_ui/contest_state.hpp"
