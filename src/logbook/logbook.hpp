#pragma once
// The station log: its entries, their ADIF form and the log file.

#include "logbook/adif.hpp"
#include "logbook/log_entry.hpp"
#include "logbook/log_file.hpp"
#include "logbook/log_writer.hpp"
