// VBAN receive thread: one UDP port, the packets of one stream (or of any), mixed to mono and resampled to
// 12 kHz into a fresh receive buffer. Dropping the handle stops and joins the thread, so the port is free
// again as soon as the handle is gone.

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/mono_sink.hpp"
#include "platform/udp_socket.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::audio {

namespace {

constexpr std::size_t kDatagramRoom = 2048;
constexpr auto kReceiveTimeout = std::chrono::milliseconds(250);
constexpr std::uint32_t kVbanHandleRate = 48000;

struct ReceiveLoop {
    ReceiveLoop(platform::UdpSocket s, std::shared_ptr<SampleBuffer> b, std::string f)
        : socket(std::move(s)), buffer(std::move(b)), filter(std::move(f)) {}

    platform::UdpSocket socket;
    std::shared_ptr<SampleBuffer> buffer;
    std::string filter;  // lower-case stream name; empty takes every stream
    const std::atomic<bool>* stop = nullptr;

    void run();
    void take(const VbanPacket& packet);

    std::optional<MonoSink> sink;  // made for the rate of the packets arriving now
    std::uint32_t refused_rate = 0;
};

void ReceiveLoop::run() {
    std::array<std::byte, kDatagramRoom> datagram{};
    while (!stop->load()) {
        auto got = socket.receive(datagram);
        if (!got || !got->has_value() || (*got)->truncated) continue;
        auto packet = vban_parse(std::span<const std::byte>(datagram.data(), (*got)->size));
        if (!packet) continue;
        if (!filter.empty() && util::to_lower(packet->name) != filter) continue;
        take(*packet);
    }
}

void ReceiveLoop::take(const VbanPacket& packet) {
    if (!sink || sink->input_rate() != packet.rate) {
        auto resampler = Resampler::create(packet.rate);
        if (!resampler) {
            if (refused_rate != packet.rate) std::fprintf(stderr, "VBAN: %s\n", resampler.error().c_str());
            refused_rate = packet.rate;
            sink.reset();
            return;
        }
        sink.emplace(buffer, std::move(*resampler));
    }
    sink->feed(packet.samples, packet.channels);
}

class VbanReceiver final : public Running {
public:
    explicit VbanReceiver(ReceiveLoop loop) : loop_(std::move(loop)) {
        loop_.stop = &stop_;
        thread_ = std::thread([this] { loop_.run(); });
    }
    ~VbanReceiver() override {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    VbanReceiver(const VbanReceiver&) = delete;
    VbanReceiver& operator=(const VbanReceiver&) = delete;

private:
    std::atomic<bool> stop_{false};
    ReceiveLoop loop_;
    std::thread thread_;
};

}  // namespace

util::Result<AudioIn> start_vban(std::uint16_t port, std::string_view stream) {
    auto socket = platform::UdpSocket::bind("0.0.0.0", port);
    if (!socket) return util::Err{fmt::format("porta {} occupata: {}", port, socket.error())};
    (void)socket->set_recv_timeout(kReceiveTimeout);

    auto buffer = std::make_shared<SampleBuffer>();
    ReceiveLoop loop(std::move(*socket), buffer, util::to_lower(stream));
    AudioIn in;
    in.label = device_label(vban_device(port, stream));
    in.samples = std::move(buffer);
    in.rate = kVbanHandleRate;
    in.keep = Keep{KeepKind::Vban, std::make_unique<VbanReceiver>(std::move(loop))};
    return in;
}

}  // namespace kyb_wom::audio
