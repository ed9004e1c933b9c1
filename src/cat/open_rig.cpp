#include "cat/rig.hpp"
#include "cat/rigctld_link.hpp"

namespace kyb_wom::cat {

util::Result<Opened> open_rig(const CatConfig& config, Waiter& waiter) {
    switch (config.cat_backend) {
        case Backend::Hamlib:
        case Backend::HamlibNet:
            return Link::open(config, waiter);
        default:
            return util::Err{"collegamento non disponibile in questa versione"};
    }
}

}  // namespace kyb_wom::cat
