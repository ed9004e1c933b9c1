#pragma once
// The settings window's seven tabs in the order of its tab bar: label, the word of KYB_SETTINGS_TAB that opens
// the window on it, and its body. A service fills in the body of its own tab.

#include <array>
#include <cstdint>
#include <string_view>

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

struct SettingsTab {
    std::string_view label;
    std::string_view word;  // empty: the tab of every word not listed
    void (*body)(KybApp&);
};

inline constexpr std::uint8_t AUDIO_TAB = 1;

inline constexpr std::array<SettingsTab, 7> SETTINGS_TABS = {{
    {"Stazione", "", [](KybApp& a) { a.station_controls(); }},
    {"Audio", "audio", [](KybApp& a) { a.audio_controls(); }},
    {"Radio (CAT)", "radio", [](KybApp& a) { a.cat_controls(); }},
    {"Rete UDP", "udp", [](KybApp& a) { a.network_controls(); }},
    {"Cloudlog", "cloudlog", [](KybApp& a) { a.cloudlog_controls(); }},
    {"Registro", "log",
     [](KybApp& a) {
         a.log_controls();
         a.worked_controls();
     }},
    {"Contest", "contest", [](KybApp& a) { a.contest_controls(); }},
}};

// The tab KYB_SETTINGS_TAB names, compared exactly; the station tab for any other word, the empty one too.
constexpr std::uint8_t settings_tab_of(std::string_view word) {
    for (std::size_t i = 1; i < SETTINGS_TABS.size(); ++i)
        if (word == SETTINGS_TABS[i].word) return static_cast<std::uint8_t>(i);
    return 0;
}

}  // namespace kyb_wom::app
