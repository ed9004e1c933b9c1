#pragma once
// One logged QSO of the station log. The record lives with the station log file, which reads and writes it.

#include "logbook/log_entry.hpp"

namespace kyb_wom::app {

using LogEntry = logbook::LogEntry;

}  // namespace kyb_wom::app
