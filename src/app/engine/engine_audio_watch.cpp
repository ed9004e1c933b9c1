// Sound streams that stop by themselves (the sound server restarted, the USB card unplugged): the operator is
// told at once, a transmission under way ends, and the same device is opened again every few seconds until
// it answers.

#include <fmt/format.h>

#include <optional>
#include <string>

#include "app/kyb_app.hpp"
#include "audio/audio.hpp"

namespace kyb_wom::app {

namespace {
constexpr double RETRY_S = 3.0;

// Whether the lost device is to be tried in this frame; the next try is then due RETRY_S later.
bool try_now(LostStream& lost, double now) {
    if (now < lost.retry_at) return false;
    lost.retry_at = now + RETRY_S;
    return true;
}
}  // namespace

void KybApp::watch_audio(double now) {
    // A server restart takes both streams in the same moment: one toast tells both, the loss first.
    auto rx = watch_capture(now);
    auto tx = watch_output(now);
    if (rx && tx) {
        const bool rx_first = rx->color == RED() || tx->color != RED();
        toast(rx_first ? rx->text + "\n" + tx->text : tx->text + "\n" + rx->text,
              rx->color == RED() || tx->color == RED() ? RED() : GREEN());
    } else if (rx || tx) {
        News& one = rx ? *rx : *tx;
        toast(std::move(one.text), one.color);
    }
}

std::optional<KybApp::News> KybApp::watch_capture(double now) {
    if (!capture_lost) {
        if (!capture || !capture->keep.running || !capture->keep.running->failed()) return std::nullopt;
        News lost{
            fmt::format("Audio RX \"{}\": {}; riprovo ogni {:.0f} s", capture->label, audio::STREAM_STOPPED, RETRY_S),
            RED()};
        capture_lost = LostStream{capture->label, now + RETRY_S};
        capture.reset();
        return lost;
    }
    if (!try_now(*capture_lost, now)) return std::nullopt;
    auto started = audio::start(audio_device);
    if (!started) return std::nullopt;
    News back{fmt::format("Audio RX di nuovo attivo: {}", started->label), GREEN()};
    adopt_capture(std::move(*started));
    capture_lost.reset();
    return back;
}

std::optional<KybApp::News> KybApp::watch_output(double now) {
    if (!output_lost) {
        if (!audio_out || !audio_out->failed()) return std::nullopt;
        const bool sending = tune || (tx_slot && *tx_slot == slot);
        News lost{fmt::format("Uscita TX \"{}\": {}{}; riprovo ogni {:.0f} s", audio_out->label, audio::STREAM_STOPPED,
                              sending ? ", trasmissione interrotta" : "", RETRY_S),
                  RED()};
        if (sending) stop_transmission();
        output_lost = LostStream{audio_out->label, now + RETRY_S};
        audio_out.reset();
        return lost;
    }
    if (!try_now(*output_lost, now)) return std::nullopt;
    auto started = audio::start_output(tx_device);
    if (!started) return std::nullopt;
    News back{fmt::format("Uscita TX di nuovo attiva: {} ({} Hz)", started->label, started->rate), GREEN()};
    audio_out.emplace(std::move(*started));
    output_lost.reset();
    return back;
}

}  // namespace kyb_wom::app
