#include "cat/worker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "cat/hamlib.hpp"
#include "cat/keyed.hpp"
#include "platform/process.hpp"

namespace kyb_wom::cat {

Clock::duration retry_delay(Backend backend) {
    const bool hamlib = backend == Backend::Hamlib || backend == Backend::HamlibNet;
    return hamlib ? std::chrono::milliseconds(800) : std::chrono::milliseconds(2000);
}

std::uint32_t tolerated_failures(Backend backend) {
    return backend == Backend::Hamlib || backend == Backend::HamlibNet ? 12 : 2;
}

std::chrono::milliseconds poll_interval(std::uint32_t cat_poll) {
    const std::uint32_t s = std::clamp<std::uint32_t>(cat_poll, 1, 99);
    return std::chrono::milliseconds(s * 1000 - 300);
}

namespace {

constexpr auto IDLE_PAUSE = std::chrono::milliseconds(40);
constexpr const char* LOST = "Collegamento perso, riprovo…";
constexpr auto UNKEY_RETRY = std::chrono::milliseconds(500);

class Worker {
public:
    Worker(CatConfig config, util::Receiver<CatCmd> commands, std::shared_ptr<SharedStatus> status,
           std::shared_ptr<StopFlag> flag, WorkerEnv env)
        : config_(std::move(config)),
          rx_(std::move(commands)),
          shared_(std::move(status)),
          waiter_(std::move(flag), false),
          env_(std::move(env)),
          retry_(env_.retry_delay.value_or(retry_delay(config_.cat_backend))),
          poll_every_(poll_interval(config_.cat_poll)) {}

    void run() {
        may_be_keyed_ = keyed_carry().exchange(false);
        try {
            if (config_.cat_backend == Backend::Hamlib && !start_rigctld()) return fail_wait();
            loop();
        } catch (const std::exception& e) {
            update(
                [&](CatStatus& s) { fail_status(s, fmt::format("Errore interno del controllo radio: {}", e.what())); });
            fail_wait();
        } catch (...) {
            update([&](CatStatus& s) { fail_status(s, "Errore interno del controllo radio"); });
            fail_wait();
        }
    }

private:
    template <typename F>
    void update(F&& change) {
        std::lock_guard lock(shared_->mutex);
        change(shared_->status);
    }
    static void fail_status(CatStatus& s, std::string message) {
        s.connected = false;
        s.error = true;
        s.message = std::move(message);
    }

    bool start_rigctld() {
        const auto dir = env_.find_hamlib();
        if (!dir) {
            update([](CatStatus& s) { fail_status(s, "Hamlib (rigctld) non trovato: reinstalla KYB-WOM"); });
            return false;
        }
        platform::ProcessSpec rigctld;
        rigctld.program = *dir / exe_name("rigctld");
        rigctld.args = rigctld_args(config_);
        rigctld.workdir = *dir;
        rigctld.stdout_mode = platform::Stream::Null;
        rigctld.stderr_mode = platform::Stream::Null;
        auto started = platform::Process::start(rigctld);
        if (!started) {
            update(
                [&](CatStatus& s) { fail_status(s, fmt::format("Impossibile avviare rigctld: {}", started.error())); });
            return false;
        }
        rigctld_.emplace(std::move(started.value()));
        return true;
    }

    void loop() {
        for (;;) {
            if (waiter_.flag().requested()) return stop();
            if (auto cmd = rx_.try_recv()) {
                if (std::holds_alternative<cmd::Stop>(*cmd)) return stop();
                handle(*cmd);
                continue;
            }
            if (rx_.disconnected()) return stop();
            if (rigctld_ended()) return fail_wait();
            const auto now = Clock::now();
            if (!link_ && (!last_attempt_ || now - *last_attempt_ > retry_)) attempt();
            if (link_ && unkey_at_ && !want_keyed_ && Clock::now() >= *unkey_at_) (void)unkey();
            if (link_ && (!last_poll_ || Clock::now() - *last_poll_ > poll_every_)) poll();
            // The pause waits on the queue, so a command is carried out as soon as it comes.
            if (auto cmd = rx_.recv_for(IDLE_PAUSE)) {
                if (std::holds_alternative<cmd::Stop>(*cmd)) return stop();
                handle(*cmd);
            }
        }
    }

    util::Result<Opened> open_link() {
        return env_.open ? env_.open(config_, waiter_) : open_rig(config_, waiter_, env_.own_dir);
    }

    void lose_link() {
        link_.reset();
        update([](CatStatus& s) {
            s.connected = false;
            s.message = LOST;
        });
    }

    void handle(const CatCmd& cmd) {
        // Commands that were queued before the stop still go out, within the stop sequence's time.
        if (waiter_.flag().requested()) waiter_.begin_stop();
        const auto* ptt = std::get_if<cmd::Ptt>(&cmd);
        if (ptt) want_keyed_ = ptt->on;
        if (!link_) {
            if (auto* f = std::get_if<cmd::Freq>(&cmd)) kept_freq_ = f->hz;
            if (ptt && ptt->on) not_keyed(std::nullopt);
            return;
        }
        if (ptt && !ptt->on) {
            (void)unkey();
            return;
        }
        auto result = link_->command(cmd);
        if (!result) {
            if (auto* f = std::get_if<cmd::Freq>(&cmd)) kept_freq_ = f->hz;
            // The link broke under a PTT on: whether the radio went on the air is not known.
            if (ptt) may_be_keyed_ = true;
            lose_link();
            if (ptt) not_keyed(std::nullopt);
            return;
        }
        const std::int32_t code = *result;
        if (code == DONE) {
            if (ptt) confirmed(true);
            last_poll_.reset();
        } else if (ptt) {
            not_keyed(code);
        } else {
            update([&](CatStatus& s) { s.message = refusal_text(code); });
        }
    }

    // The radio accepted a PTT command: it is keyed as asked.
    void confirmed(bool on) {
        may_be_keyed_ = on;
        unkey_at_.reset();
        update([on](CatStatus& s) {
            s.transmitting = on;
            s.keyed_unwanted = false;
        });
    }

    static std::string refusal_text(std::int32_t code) {
        if (code == NO_TX_BUTTON) return "HRD: nessun pulsante TX trovato per il PTT";
        return fmt::format("La radio ha rifiutato il comando (errore {})", code);
    }

    // A PTT on that the radio refused (with its code) or that never reached it: counted, so that the
    // station can tell it once and stop the transmission.
    void not_keyed(std::optional<std::int32_t> code) {
        update([&](CatStatus& s) {
            if (code) s.message = refusal_text(*code);
            ++s.ptt_refusals;
        });
    }

    // Asks the radio to unkey. Until it confirms, a radio that may be on the air is asked again every
    // UNKEY_RETRY, and the status says it may still be transmitting. False when the link failed on the way.
    bool unkey() {
        auto off = link_->command(cmd::Ptt{false});
        if (!off) {
            update([&](CatStatus& s) { s.keyed_unwanted = may_be_keyed_; });
            lose_link();
            return false;
        }
        if (*off == DONE) {
            confirmed(false);
            last_poll_.reset();
            return true;
        }
        if (may_be_keyed_) unkey_at_ = Clock::now() + UNKEY_RETRY;
        update([&](CatStatus& s) {
            s.message = refusal_text(*off);
            s.keyed_unwanted = may_be_keyed_;
        });
        return true;
    }

    // After a new connection while the radio may still be keyed: unkey it, then put back the newest frequency
    // asked for meanwhile. False when the link failed on the way.
    bool settle() {
        if (!may_be_keyed_) {
            kept_freq_.reset();
            return true;
        }
        if (!unkey()) return false;
        if (kept_freq_) {
            auto f = link_->command(cmd::Freq{*kept_freq_});
            if (!f) return false;
            kept_freq_.reset();
        }
        return true;
    }

    void attempt() {
        last_attempt_ = Clock::now();
        // A stop gives up a connection attempt, unless the radio may be keyed: then it is the way to unkey it.
        waiter_.set_abortable(!may_be_keyed_);
        auto opened = open_link();
        const bool interrupted = waiter_.interrupted();
        waiter_.set_abortable(false);
        if (!opened) {
            if (interrupted) return;
            ++failures_;
            if (failures_ > tolerated_failures(config_.cat_backend)) {
                const std::string address = config_.address();
                const std::string where = address.empty() ? "" : fmt::format(" su {}", address);
                update([&](CatStatus& s) {
                    fail_status(s, fmt::format("Nessuna risposta da {}{} ({})", config_.cat_backend.name(), where,
                                               opened.error()));
                });
            }
            return;
        }
        failures_ = 0;
        link_ = std::move(opened->rig);
        if (!settle()) return lose_link();
        update([&](CatStatus& s) {
            s.connected = true;
            s.error = false;
            s.message = fmt::format("Collegato a {}", opened->label);
            s.rig_label = opened->label;
        });
        last_poll_.reset();
    }

    void poll() {
        last_poll_ = Clock::now();
        // Nothing waits on a reading, so a stop gives it up, unless the radio may be keyed: then the link is
        // kept whole for the last PTT off.
        waiter_.set_abortable(!may_be_keyed_);
        auto freq = link_->get_freq();
        auto mode = link_->get_mode();
        const bool interrupted = waiter_.interrupted();
        waiter_.set_abortable(false);
        if (!freq || !mode) {
            if (interrupted) return link_.reset();  // the stop follows at once
            return lose_link();
        }
        auto problem = link_->problem();
        update([&](CatStatus& s) {
            if (problem) {
                fail_status(s, *problem);
            } else {
                s.connected = true;
                s.error = false;
            }
            if (*freq) s.dial_hz = **freq;
            if (!mode->empty()) s.rig_mode = *mode;
        });
    }

    bool rigctld_ended() {
        if (!rigctld_) return false;
        const auto code = rigctld_->wait_for(std::chrono::milliseconds(0));
        if (!code) return false;
        update([&](CatStatus& s) {
            fail_status(s, fmt::format("rigctld si è chiuso (codice {}): controlla modello, porta {} e velocità", *code,
                                       config_.cat_serial));
        });
        return true;
    }

    // The failed state: nothing more is tried; commands are dropped until the stop.
    void fail_wait() {
        link_.reset();
        while (!waiter_.flag().requested()) {
            auto cmd = rx_.recv_for(Waiter::SLICE);
            if (cmd && std::holds_alternative<cmd::Stop>(*cmd)) break;
            if (!cmd && rx_.disconnected()) break;
        }
        end_rigctld();
    }

    void stop() {
        waiter_.begin_stop();
        while (auto cmd = rx_.try_recv()) {
            if (std::holds_alternative<cmd::Stop>(*cmd)) break;
            handle(*cmd);
        }
        // Until the radio confirms it is off, it counts as possibly keyed, also for whoever waits on this stop.
        keyed_carry() = may_be_keyed_;
        if (may_be_keyed_ && !link_) {
            // One last chance to unkey a radio whose link broke while it may have been transmitting.
            auto opened = open_link();
            if (opened) {
                link_ = std::move(opened->rig);
                if (!settle()) link_.reset();
            }
        }
        if (link_ && may_be_keyed_ && want_keyed_) (void)unkey();
        // A radio that refuses to unkey is asked again for as long as the stop may last.
        while (link_ && may_be_keyed_ && waiter_.rest(UNKEY_RETRY) && unkey()) {
        }
        if (link_) {
            (void)link_->close();
            link_.reset();
        }
        keyed_carry() = may_be_keyed_;
        end_rigctld();
        update([](CatStatus& s) { s = CatStatus{{}, {}, "Radio scollegata", {}, false, false, false, 0, false}; });
    }

    void end_rigctld() {
        if (!rigctld_) return;
        rigctld_->interrupt();
        if (!rigctld_->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(RIGCTLD_END))) {
            rigctld_->kill();
            rigctld_->wait();
        }
        rigctld_.reset();
    }

    CatConfig config_;
    util::Receiver<CatCmd> rx_;
    std::shared_ptr<SharedStatus> shared_;
    Waiter waiter_;
    WorkerEnv env_;
    Clock::duration retry_;
    std::chrono::milliseconds poll_every_;
    std::optional<platform::Process> rigctld_;
    std::unique_ptr<Rig> link_;
    std::optional<Clock::time_point> last_attempt_;
    std::optional<Clock::time_point> last_poll_;
    std::uint32_t failures_ = 0;
    bool may_be_keyed_ = false;
    bool want_keyed_ = false;                    // the last PTT asked for
    std::optional<Clock::time_point> unkey_at_;  // when a refused PTT off is asked again
    std::optional<std::uint64_t> kept_freq_;
};

}  // namespace

void worker(CatConfig config, util::Receiver<CatCmd> commands, std::shared_ptr<SharedStatus> status,
            std::shared_ptr<StopFlag> flag, WorkerEnv env) {
    Worker(std::move(config), std::move(commands), std::move(status), std::move(flag), std::move(env)).run();
}

}  // namespace kyb_wom::cat
