#pragma once
// The page for the phone, compiled into the program (assets/remote/index.html) and served as stored.

#include "assets/embed.hpp"

namespace kyb_wom::assets {
Bytes remote_page();
}  // namespace kyb_wom::assets
