// PortAudio behind the module's device interface. PortAudio reads the device list once per initialisation
// and closes every open stream when it is terminated, so a session (Pa_Initialize .. Pa_Terminate) lives as
// long as any stream or listing uses it, and a listing made while no stream is open starts a fresh one.

#include "audio/device_layer.hpp"

#include <fmt/format.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace kyb_wom::audio::device {

namespace {

constexpr double MIN_LATENCY_S = 0.1;
constexpr double PLAYBACK_BLOCKS_PER_S = 10.0;

// Every PortAudio call outside the stream callbacks happens under this lock. Recursive, because a stream
// that fails half-way through opening is closed while the lock is held.
std::recursive_mutex& layer_mutex() {
    static std::recursive_mutex m;
    return m;
}

std::string pa_error(PaError err) {
    if (err == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host != nullptr && host->errorText != nullptr && *host->errorText != '\0') return host->errorText;
    }
    return Pa_GetErrorText(err);
}

class Session {
public:
    Session() : status_((quiet_host_libraries(), Pa_Initialize())) {}
    ~Session() {
        if (status_ == paNoError) Pa_Terminate();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return status_ == paNoError; }
    std::string error() const { return pa_error(status_); }

    // Index of the host this program uses: the platform's preferred one, else PortAudio's default.
    PaHostApiIndex host() const {
        const PaHostApiIndex preferred =
            Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(preferred_host_type()));
        return preferred >= 0 ? preferred : Pa_GetDefaultHostApi();
    }

private:
    PaError status_;
};

std::weak_ptr<Session>& current_session() {
    static std::weak_ptr<Session> s;
    return s;
}

// Caller holds layer_mutex(), also while the returned pointer is released.
std::shared_ptr<Session> acquire_session() {
    if (auto running = current_session().lock()) return running;
    auto fresh = std::make_shared<Session>();
    current_session() = fresh;
    return fresh;
}

int max_channels(const PaDeviceInfo& info, Direction dir) {
    return dir == Direction::Capture ? info.maxInputChannels : info.maxOutputChannels;
}

std::optional<std::string> name_of(const PaDeviceInfo& info) {
    if (info.name == nullptr || *info.name == '\0') return std::nullopt;
    return std::string(info.name);
}

// Calls `visit(index, info, name)` for every named device of the host that supports `dir`, in order,
// until it returns true.
template <typename Visit>
void for_each_device(const Session& session, Direction dir, Visit visit) {
    const PaHostApiIndex host = session.host();
    const PaHostApiInfo* host_info = host >= 0 ? Pa_GetHostApiInfo(host) : nullptr;
    if (host_info == nullptr) return;
    for (int i = 0; i < host_info->deviceCount; ++i) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
        if (info == nullptr || max_channels(*info, dir) <= 0) continue;
        auto name = name_of(*info);
        if (name && visit(index, *info, *name)) return;
    }
}

util::Result<PaDeviceIndex> find_device(const Session& session, const std::optional<std::string>& name, Direction dir,
                                        std::string_view no_default) {
    if (name) {
        PaDeviceIndex found = paNoDevice;
        for_each_device(session, dir, [&](PaDeviceIndex index, const PaDeviceInfo&, const std::string& n) {
            if (n != *name) return false;
            found = index;
            return true;
        });
        if (found == paNoDevice) return util::Err{fmt::format("dispositivo \"{}\" non trovato", *name)};
        return found;
    }
    const PaHostApiIndex host = session.host();
    const PaHostApiInfo* host_info = host >= 0 ? Pa_GetHostApiInfo(host) : nullptr;
    const PaDeviceIndex index = host_info == nullptr        ? paNoDevice
                                : dir == Direction::Capture ? host_info->defaultInputDevice
                                                            : host_info->defaultOutputDevice;
    if (index == paNoDevice || Pa_GetDeviceInfo(index) == nullptr) return util::Err{std::string(no_default)};
    return index;
}

// The callback and its state, handed to PortAudio as user data.
struct StreamBox {
    Callback callback = nullptr;
    std::unique_ptr<CallbackState> state;
    std::string error_prefix;
    std::atomic<bool> closing{false};
    std::atomic<bool> stopped{false};  // the stream ended by itself
    std::atomic<std::uint64_t> underflows{0};
};

int on_block(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags flags, void* user) noexcept {
    auto* box = static_cast<StreamBox*>(user);
    if ((flags & paOutputUnderflow) != 0) box->underflows.fetch_add(1, std::memory_order_relaxed);
    box->callback(static_cast<const float*>(input), static_cast<float*>(output), frames, *box->state);
    return paContinue;
}

void on_finished(void* user) noexcept {
    auto* box = static_cast<StreamBox*>(user);
    if (box->closing.load()) return;
    box->stopped = true;
    std::fprintf(stderr, "%s%.*s\n", box->error_prefix.c_str(), static_cast<int>(STREAM_STOPPED.size()),
                 STREAM_STOPPED.data());
}

class DeviceStream final : public Running {
public:
    DeviceStream(std::shared_ptr<Session> session, std::unique_ptr<StreamBox> box)
        : session_(std::move(session)), box_(std::move(box)) {}
    ~DeviceStream() override {
        std::lock_guard lock(layer_mutex());
        box_->closing = true;
        if (stream_ != nullptr) Pa_CloseStream(stream_);
        session_.reset();
    }
    DeviceStream(const DeviceStream&) = delete;
    DeviceStream& operator=(const DeviceStream&) = delete;

    PaStream*& handle() { return stream_; }
    std::uint64_t underflows() const override { return box_->underflows.load(std::memory_order_relaxed); }
    bool failed() const override { return box_->stopped.load(); }
    StreamBox* box() { return box_.get(); }

private:
    std::shared_ptr<Session> session_;
    std::unique_ptr<StreamBox> box_;
    PaStream* stream_ = nullptr;
};

util::Result<Chosen> describe(PaDeviceIndex index, Direction dir, std::string_view unnamed) {
    const PaDeviceInfo& info = *Pa_GetDeviceInfo(index);
    Chosen dev;
    dev.index = index;
    dev.label = name_of(info).value_or(std::string(unnamed));
    dev.channels = default_channels(max_channels(info, dir));
    dev.rate = info.defaultSampleRate;
    if (auto ok = check_rate(dev.rate); !ok)
        return util::Err{fmt::format("dispositivo \"{}\": {}", dev.label, ok.error())};
    return dev;
}

}  // namespace

std::vector<std::string> device_names(Direction dir) {
    std::lock_guard lock(layer_mutex());
    const auto session = acquire_session();
    std::vector<std::string> names;
    if (!session->ok()) return names;
    for_each_device(*session, dir, [&](PaDeviceIndex, const PaDeviceInfo&, const std::string& name) {
        names.push_back(name);
        return false;
    });
    return names;
}

util::Result<Opened> open(const std::optional<std::string>& name, Direction dir, const Texts& texts,
                          const StateFactory& make_state, Callback callback) {
    std::lock_guard lock(layer_mutex());
    auto session = acquire_session();
    if (!session->ok()) return util::Err{session->error()};
    const auto index = find_device(*session, name, dir, texts.no_default);
    if (!index) return util::Err{index.error()};
    auto dev = describe(*index, dir, texts.unnamed);
    if (!dev) return util::Err{dev.error()};
    auto state = make_state(*dev);
    if (!state) return util::Err{state.error()};

    auto box = std::make_unique<StreamBox>();
    box->callback = callback;
    box->state = std::move(*state);
    box->error_prefix = std::string(texts.error_prefix);
    auto stream = std::make_unique<DeviceStream>(session, std::move(box));

    const PaDeviceInfo& info = *Pa_GetDeviceInfo(*index);
    PaStreamParameters params{};
    params.device = *index;
    params.channelCount = static_cast<int>(dev->channels);
    params.sampleFormat = paFloat32;
    // A sound server that shares the device with other programs (a virtual cable another program records,
    // a second station) needs a margin: with the few tens of milliseconds that its plug-in reports, playback
    // starves and whole stretches of a transmission are lost. The transmit start takes the latency off.
    const double device_latency =
        dir == Direction::Capture ? info.defaultHighInputLatency : info.defaultHighOutputLatency;
    params.suggestedLatency = std::max(MIN_LATENCY_S, device_latency);
    const bool capture = dir == Direction::Capture;
    // Playback through ALSA's pulse plug-in gets, left to itself, a period of a few tens of milliseconds, which
    // is also where the plug-in starts playing. When the sound server renders that sink in blocks as long or
    // longer (its monitor captured, by us or another program), the first period falls short, the underflow
    // makes PortAudio prepare the device again, and the plug-in re-creates the server's stream each time: the
    // transmission becomes thousands of streams and nothing decodable. Fixed 100 ms blocks start it well fed.
    const unsigned long frames_per_block =
        capture ? paFramesPerBufferUnspecified : static_cast<unsigned long>(dev->rate / PLAYBACK_BLOCKS_PER_S);
    // Dithering off: integer devices get the plain truncation of x * 32767.
    PaError err = Pa_OpenStream(&stream->handle(), capture ? &params : nullptr, capture ? nullptr : &params, dev->rate,
                                frames_per_block, paDitherOff, on_block, stream->box());
    if (err != paNoError) {
        stream->handle() = nullptr;
        return util::Err{pa_error(err)};
    }
    Pa_SetStreamFinishedCallback(stream->handle(), on_finished);
    if (err = Pa_StartStream(stream->handle()); err != paNoError) return util::Err{pa_error(err)};

    Opened opened;
    const PaStreamInfo* stream_info = Pa_GetStreamInfo(stream->handle());
    if (stream_info != nullptr) opened.latency = capture ? stream_info->inputLatency : stream_info->outputLatency;
    opened.device = std::move(*dev);
    opened.stream = std::move(stream);
    return opened;
}

}  // namespace kyb_wom::audio::device
