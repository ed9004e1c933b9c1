#pragma once
// Decisions of the Radio (CAT) tab that need no window: the status row, the model search, the port choices.

#include <string>
#include <string_view>
#include <vector>

#include "app/cards/bars_logic.hpp"
#include "cat/cat.hpp"

namespace kyb_wom::app {

inline constexpr std::size_t MODEL_ROWS = 200;

// Shown while a radio that was asked to unkey has not confirmed it.
inline constexpr const char* KEYED_UNWANTED = "La radio è ancora in trasmissione: il PTT non si spegne, riprovo…";

// The status row: text and colour by handle, status and the text of a PTT that the radio did not take.
Shown cat_status_row(bool handle, const cat::CatStatus& status, std::string_view ptt_refusal = {});
// The models kept by the search text, in list order, at most MODEL_ROWS.
std::vector<const cat::RigModel*> filter_models(const std::vector<cat::RigModel>& models, std::string_view search);
// "{:>6}   {}".
std::string model_row(const cat::RigModel& model);
// The serial ports offered: those the system lists, then the stored value when it is not among them.
std::vector<std::string> port_choices(const std::vector<std::string>& listed, const std::string& stored);

}  // namespace kyb_wom::app
