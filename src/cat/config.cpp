/*
 * Derives from the stored settings which serial port keys the radio and which network address the
 * selected back end is reached at.
 */
#include "cat/config.hpp"

#include "util/utf8.hpp"

namespace kyb_wom::cat {

std::string CatConfig::ptt_serial() const {
    std::string trimmed = util::trim(cat_ptt_port);
    return trimmed.empty() ? cat_serial : trimmed;
}

std::string CatConfig::address() const {
    auto join = [](std::string_view host, std::uint16_t port) { return util::trim(host) + ":" + std::to_string(port); };
    switch (cat_backend) {
        // Plain Hamlib is reached on this machine, so `cat_host` is ignored here and counts only
        // for HamlibNet.
        case Backend::Hamlib:
            return join("127.0.0.1", cat_port);
        case Backend::HamlibNet:
            return join(cat_host, cat_port);
        case Backend::Hrd:
            return join(cat_hrd_host, cat_hrd_port);
        case Backend::Dxlab:
            return join(cat_dx_host, cat_dx_port);
        case Backend::Flrig:
            return join(cat_flrig_host, cat_flrig_port);
        // OmniRig has no network address; both values leave the switch for the empty string below.
        case Backend::Omnirig1:
        case Backend::Omnirig2:
            break;
    }
    return {};
}

}  // namespace kyb_wom::cat
