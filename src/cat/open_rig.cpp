/*
 * Picks the link class for the configured back end and hands it the waiter and its own connection
 * settings. Both Hamlib choices share `Link::open`, which tells them apart itself; the two OmniRig
 * choices differ only in the rig number.
 */
#include "cat/dx_link.hpp"
#include "cat/flrig_link.hpp"
#include "cat/hrd_link.hpp"
#include "cat/omni_link.hpp"
#include "cat/rig.hpp"
#include "cat/rigctld_link.hpp"

namespace kyb_wom::cat {

util::Result<Opened> open_rig(const CatConfig& config, Waiter& waiter, const std::filesystem::path& own_dir) {
    switch (config.cat_backend) {
        case Backend::Hamlib:
        case Backend::HamlibNet:
            return Link::open(config, waiter);
        case Backend::Hrd:
            return HrdLink::connect(config.cat_hrd_host, config.cat_hrd_port, waiter);
        case Backend::Dxlab:
            return DxLink::open(config.cat_dx_host, config.cat_dx_port, waiter);
        case Backend::Flrig:
            return FlrigLink::open(config.cat_flrig_host, config.cat_flrig_port, waiter);
        case Backend::Omnirig1:
            return OmniLink::start(1, own_dir, waiter);
        case Backend::Omnirig2:
            return OmniLink::start(2, own_dir, waiter);
    }
    // Reached only when `cat_backend` holds a value that no case above names.
    return util::Err{"collegamento non disponibile in questa versione"};
}

}  // namespace kyb_wom::cat
