// The call the program starts with is only an example: nothing goes on air under it. The simulated band
// stays free to practise on.

#include <fmt/format.h>

#include "app/kyb_app.hpp"
#include "app/ui/palette.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

void KybApp::refuse_placeholder_tx() {
    if (screenshot || audio_source == 0 || !(tx_enabled || tune)) return;
    if (example_call.empty() || util::to_upper(util::trim(my_call)) != example_call) return;
    stop_transmission();
    remote_tune = false;
    toast(fmt::format("Non trasmetto come {}: scrivi il tuo nominativo in Impostazioni › Stazione", example_call),
          RED());
}

}  // namespace kyb_wom::app
