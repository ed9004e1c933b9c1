/*
 * Each stand pairs a fake radio program with the CatConfig and WorkerEnv that lead a worker to it.
 * A test gets one from make_stand, starts the worker from config() and env(), provokes trouble
 * through the virtual methods, and asks keyed() and got_split() what reached the radio. The HRD
 * and DX Lab stands steer their peer's callback through the flags in the base, while the OmniRig
 * stand hands the same requests to its fake PowerShell. For the two socket stands break_it()
 * changes the port that config() returns, so it must come before the config() call whose result is
 * to fail.
 */
#pragma once
// The stand-ins of the HRD, DX Lab Commander and OmniRig programs behind one face, for the tests that drive
// them through the radio worker or the whole station.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cat/config.hpp"
#include "cat/dx_link.hpp"
#include "cat/dx_support.hpp"
#include "cat/hrd_support.hpp"
#include "cat/omni_support.hpp"
#include "cat/worker.hpp"

namespace kyb_wom::testing {

using cat::Backend;
using cat::CatConfig;
using cat::WorkerEnv;

// The port number is read into the return value before the peer is destroyed, so the caller gets a
// port that has just been released.
inline std::uint16_t closed_port() {
    testing::BytePeer gone([](std::string&) { return std::vector<std::string>{}; });
    return gone.port();  // nothing listens there once the peer is gone
}

// One back end's stand-in as the worker tests see it.
struct Stand {
    // Whether the transmit frequency `tx_hz` reached the radio the back end's way.
    virtual bool got_split(std::uint64_t tx_hz) const = 0;
    // make_stand hands out owners of the base type, so deletion goes through this destructor.
    virtual ~Stand() = default;
    virtual CatConfig config() const = 0;
    virtual WorkerEnv env(WorkerEnv base) const { return base; }
    virtual std::string label() const = 0;
    virtual bool keyed() const { return keyed_; }
    // Makes the stand-in unreachable; the give-up text the worker shows then.
    virtual std::string break_it() = 0;
    virtual void drop_at_poll() { drop_at_poll_ = true; }
    // Nothing is answered any more.
    virtual void fall_silent() { silent_ = true; }

protected:
    std::atomic<bool> keyed_{false};
    std::atomic<bool> drop_at_poll_{false};
    std::atomic<bool> silent_{false};
    // Empty until break_it() fills it; from then on config() prefers it to the peer's port.
    std::optional<std::uint16_t> broken_port_;
};

struct HrdStand : Stand {
    // The callback uses the base's flags, which are built before the peer and destroyed after it.
    testing::HrdPeer peer{[this](const std::string& text) -> std::vector<std::string> {
        // Silence is checked first, so a keying command that arrives afterwards does not change
        // keyed_.
        if (silent_) return {};
        // The flag is consumed only by a frequency request and only once: other commands leave it
        // set, and the poll after a reconnection is answered again.
        if (text.ends_with("get frequency") && drop_at_poll_.exchange(false)) {
            peer.bytes().drop();
            return {};
        }
        if (text.ends_with("set button-select TX 1")) keyed_ = true;
        if (text.ends_with("set button-select TX 0")) keyed_ = false;
        return testing::plain_hrd(text);
    }};
    CatConfig config() const override {
        CatConfig c;
        c.cat_backend = Backend::Hrd;
        c.cat_hrd_port = broken_port_.value_or(peer.port());
        return c;
    }
    std::string label() const override { return "HRD · IC-7300"; }
    // HRD gets no split: the dial is retuned to the transmit frequency.
    bool got_split(std::uint64_t tx_hz) const override {
        const auto t = peer.texts();
        return std::find(t.begin(), t.end(), "[1] set frequency-hz " + std::to_string(tx_hz)) != t.end();
    }
    std::string break_it() override {
        broken_port_ = closed_port();
        return "Nessuna risposta da HRD su 127.0.0.1:" + std::to_string(*broken_port_) + " (connessione rifiutata)";
    }
};

struct DxStand : Stand {
    testing::DxPeer peer{[this](const std::string& name) -> std::vector<std::string> {
        if (silent_) return {};
        if (name == "CmdGetFreq" && drop_at_poll_.exchange(false)) {
            peer.bytes().drop();
            return {};
        }
        if (name == "CmdTX") keyed_ = true;
        if (name == "CmdRX") keyed_ = false;
        return testing::plain_dx(name);
    }};
    CatConfig config() const override {
        CatConfig c;
        c.cat_backend = Backend::Dxlab;
        c.cat_dx_port = broken_port_.value_or(peer.port());
        return c;
    }
    std::string label() const override { return "DX Lab Commander"; }
    bool got_split(std::uint64_t tx_hz) const override {
        const auto c = peer.commands();
        // The callback sees only the command's name, so the full command text is compared here. It
        // is built with the cat functions, which keeps the wire format out of this header.
        const std::string want = cat::dx_command(
            "CmdQSXSplit", cat::dx_field("xcvrfreq", cat::dx_khz(tx_hz)) + cat::dx_field("SuppressDual", "Y"));
        return std::find(c.begin(), c.end(), want) != c.end();
    }
    std::string break_it() override {
        broken_port_ = closed_port();
        return "Nessuna risposta da Commander su 127.0.0.1:" + std::to_string(*broken_port_) +
               " (connessione rifiutata)";
    }
};

struct OmniStand : Stand {
    testing::FakePowerShell ps;
    CatConfig config() const override {
        CatConfig c;
        c.cat_backend = Backend::Omnirig1;
        return c;
    }
    WorkerEnv env(WorkerEnv base) const override {
        base.own_dir = ps.own_dir();
        return base;
    }
    std::string label() const override { return "OmniRig · IC-7300"; }
    // The base's keyed_ stays false in this stand; the fake PowerShell holds the state.
    bool keyed() const override { return ps.keyed(); }
    bool got_split(std::uint64_t tx_hz) const override {
        const auto l = ps.log();
        return std::find(l.begin(), l.end(), "s " + std::to_string(tx_hz)) != l.end();
    }
    // This changes the environment of the whole process, so it reaches beyond this stand and lasts
    // until the variable is set again.
    std::string break_it() override {
        ::unsetenv("SystemRoot");
        return "Nessuna risposta da OmniRig 1 (PowerShell non trovato)";
    }
    void drop_at_poll() override { ps.write("drop", ""); }
    void fall_silent() override { ps.write("silent", ""); }
};

// Any back end other than Hrd and Dxlab gets the OmniRig stand, whose config() names Omnirig1
// whatever was asked for.
inline std::unique_ptr<Stand> make_stand(Backend b) {
    if (b == Backend::Hrd) return std::make_unique<HrdStand>();
    if (b == Backend::Dxlab) return std::make_unique<DxStand>();
    return std::make_unique<OmniStand>();
}

}  // namespace kyb_wom::testing
