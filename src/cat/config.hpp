#pragma once
// Radio-control settings: one field per settings key, and the choice enumerations stored as one byte.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_names.hpp"

namespace kyb_wom::cat {

// Shared shape of the choice enumerations: a byte value with its exact, case-sensitive settings key.
template <typename Derived, typename E, std::size_t N>
class KeyedChoice {
public:
    using Value = E;
    constexpr KeyedChoice(E value) : value_(value) {}
    constexpr operator E() const { return value_; }
    constexpr std::uint8_t index() const { return static_cast<std::uint8_t>(value_); }
    constexpr std::string_view key() const { return Derived::KEYS[index()]; }
    static constexpr std::optional<Derived> from_key(std::string_view key) {
        for (std::size_t i = 0; i < N; ++i)
            if (Derived::KEYS[i] == key) return Derived(static_cast<E>(i));
        return std::nullopt;
    }

private:
    E value_;
};

enum class BackendValue : std::uint8_t { Hamlib, HamlibNet, Hrd, Dxlab, Flrig, Omnirig1, Omnirig2 };
class Backend : public KeyedChoice<Backend, BackendValue, 7> {
public:
    using KeyedChoice::KeyedChoice;
    static constexpr auto Hamlib = BackendValue::Hamlib, HamlibNet = BackendValue::HamlibNet, Hrd = BackendValue::Hrd,
                          Dxlab = BackendValue::Dxlab, Flrig = BackendValue::Flrig, Omnirig1 = BackendValue::Omnirig1,
                          Omnirig2 = BackendValue::Omnirig2;
    static constexpr std::array<std::string_view, 7> KEYS = {"hamlib", "hamlib_net", "hrd",     "dxlab",
                                                             "flrig",  "omnirig1",   "omnirig2"};
    static constexpr std::array<std::string_view, 7> NAMES = {"Hamlib", "rigctld",   "HRD",      "Commander",
                                                              "FLRig",  "OmniRig 1", "OmniRig 2"};
    // Name of the back end in status texts.
    constexpr std::string_view name() const { return NAMES[index()]; }
};

enum class PttMethodValue : std::uint8_t { Vox, Cat, Dtr, Rts };
class PttMethod : public KeyedChoice<PttMethod, PttMethodValue, 4> {
public:
    using KeyedChoice::KeyedChoice;
    static constexpr auto Vox = PttMethodValue::Vox, Cat = PttMethodValue::Cat, Dtr = PttMethodValue::Dtr,
                          Rts = PttMethodValue::Rts;
    static constexpr std::array<std::string_view, 4> KEYS = {"vox", "cat", "dtr", "rts"};
};

enum class ModeCtlValue : std::uint8_t { None, Usb, Data };
class ModeCtl : public KeyedChoice<ModeCtl, ModeCtlValue, 3> {
public:
    using KeyedChoice::KeyedChoice;
    static constexpr auto None = ModeCtlValue::None, Usb = ModeCtlValue::Usb, Data = ModeCtlValue::Data;
    static constexpr std::array<std::string_view, 3> KEYS = {"none", "usb", "data"};
    // Mode text that band tuning sends; empty for None.
    constexpr std::string_view mode_text() const {
        constexpr std::array<std::string_view, 3> texts = {"", "USB", "PKTUSB"};
        return texts[index()];
    }
};

enum class SplitValue : std::uint8_t { None, Rig, Fake };
class Split : public KeyedChoice<Split, SplitValue, 3> {
public:
    using KeyedChoice::KeyedChoice;
    static constexpr auto None = SplitValue::None, Rig = SplitValue::Rig, Fake = SplitValue::Fake;
    static constexpr std::array<std::string_view, 3> KEYS = {"none", "rig", "fake"};
};

// The radio settings; field names are the settings keys, in file order.
struct CatConfig {
    bool cat_enabled = false;
    Backend cat_backend = Backend::Hamlib;
    std::int32_t cat_model = 1;
    std::string cat_model_name = "Hamlib Dummy";
    std::string cat_serial{platform::DEFAULT_SERIAL_PORT};
    std::uint32_t cat_baud = 38400;
    std::uint8_t cat_data_bits = 0;
    std::uint8_t cat_stop_bits = 0;
    std::uint8_t cat_handshake = 0;
    std::uint8_t cat_dtr = 0;
    std::uint8_t cat_rts = 0;
    std::string cat_host = "127.0.0.1";
    std::uint16_t cat_port = 4532;
    std::string cat_hrd_host = "127.0.0.1";
    std::uint16_t cat_hrd_port = 7809;
    std::string cat_dx_host = "127.0.0.1";
    std::uint16_t cat_dx_port = 52002;
    std::string cat_flrig_host = "127.0.0.1";
    std::uint16_t cat_flrig_port = 12345;
    PttMethod cat_ptt_method = PttMethod::Vox;
    std::string cat_ptt_port;
    std::uint8_t cat_tx_source = 0;
    ModeCtl cat_mode_ctl = ModeCtl::Usb;
    Split cat_split = Split::None;
    std::uint32_t cat_poll = 1;

    static CatConfig defaults() { return CatConfig{}; }
    // The serial port whose DTR or RTS line keys the radio: `cat_ptt_port` trimmed, else `cat_serial` as stored.
    std::string ptt_serial() const;
    // "host:port" of the selected back end; empty for OmniRig.
    std::string address() const;

    bool operator==(const CatConfig&) const = default;
};

}  // namespace kyb_wom::cat
