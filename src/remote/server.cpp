// The server's threads: one accept loop, one short-lived thread per connection, all joined when the handle
// is dropped. The GUI thread only swaps the state text and drains the command queue.

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/clock.hpp"
#include "remote/page.hpp"
#include "remote/remote.hpp"
#include "remote/tcp.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::remote {

namespace {

using Clock = std::chrono::steady_clock;
// Longest wait for a new connection. It also bounds how late the accept loop sees the stop flag
// and joins finished threads when nobody connects.
constexpr int ACCEPT_PAUSE_MS = 40;
// After the answer the rest of what the client sent is read away for this long, so that closing with unread
// bytes does not reset the connection before the client has read the answer.
constexpr int DRAIN_MS = 200;
// Bounds the strikes table, so that a flood of addresses cannot grow it without end; strikes_of
// evicts an entry once it is full.
constexpr std::size_t LOCK_TABLE = 256;
constexpr std::size_t TRUSTED_TABLE = 16;

// One accepted connection and its thread. The thread keeps a pointer to its entry, so entries live
// in a std::list, where neither growth nor a splice into another list moves them. Once the thread
// runs, handle, answering and done change only under conn_mutex.
struct Connection {
    tcp::Handle handle = tcp::NONE;
    std::thread thread;
    std::string peer;
    Clock::time_point accepted;
    bool answering = false;  // the request is complete; the connection is no longer idle
    bool done = false;
    // Atomic because serve reads it between receives without holding conn_mutex.
    std::atomic<bool> cut{false};  // closed to make room for a newer connection
};

// Wrong PINs of one address.
struct Strikes {
    int count = 0;
    std::string last_wrong;
    // 0 means never locked. A time that has passed marks a lock that ran out: check_pin then
    // resets the whole entry, and strikes_of treats it as weightless.
    double locked_until = 0.0;
    double touched = 0.0;
};

// Locked also covers an unknown address that comes while the shared wrong-PIN budget is spent,
// even if it has no strikes of its own.
enum class Verdict { Pass, WrongPin, Locked };

}  // namespace

// What the accept thread, the connection threads and the handle share. Each mutex guards its own
// group of fields, and no code holds two of them at once. Connection threads use a plain pointer
// to this object, so stop must join them before it lets go of it.
struct Remote::Shared {
    // Readers take a share of the document under the lock and answer from it afterwards, so that the GUI
    // thread's swap never waits for a copy of the text.
    std::mutex state_mutex;
    std::shared_ptr<const std::string> state = std::make_shared<const std::string>("{}");
    std::atomic<bool> stop{false};
    std::atomic<double> last_authorised{0.0};
    // Written before the accept thread starts and only read afterwards, so it needs no lock.
    std::string pin;
    util::Sender<RemoteCmd> tx;
    tcp::Handle listener = tcp::NONE;

    std::mutex conn_mutex;
    std::list<Connection> connections;

    // Guards the PIN bookkeeping below: strikes, trusted, wrong_budget and budget_at.
    std::mutex lock_mutex;
    std::unordered_map<std::string, Strikes> strikes;
    // Addresses whose last PIN was right, with when; they are served while the wrong-PIN budget is spent.
    std::vector<std::pair<std::string, double>> trusted;
    double wrong_budget = WRONG_PIN_BURST;
    // Starting at 0 makes the first refill very large, but the refill is capped at
    // WRONG_PIN_BURST.
    double budget_at = 0.0;

    Verdict check_pin(const std::string& peer, const std::optional<std::string>& given);
    Strikes& strikes_of(const std::string& peer, double now);
    bool spend_wrong_pin(double now);
    void trust(const std::string& peer, double now);
    bool untrust(const std::string& peer);
    void serve(Connection& self);
    std::string answer(const Request& req, const std::string& peer);
    void accept_loop();
    void reap_finished();
    bool admit(const std::string& peer);
};

// Finds or creates the entry of an address; the caller holds lock_mutex. Creating one may evict
// another or rehash the table, so iterators obtained earlier must not be used afterwards.
Strikes& Remote::Shared::strikes_of(const std::string& peer, double now) {
    if (auto found = strikes.find(peer); found != strikes.end()) return found->second;
    if (strikes.size() >= LOCK_TABLE) {
        // One entry makes room: the one with the fewest strikes that count, the oldest among those, so that
        // addresses taking turns can never wipe the strikes of one another.
        const auto weight = [now](const Strikes& s) {
            // A lock that ran out no longer counts: with 5 strikes, locked until 100 and now 130,
            // the weight is 0, so this entry goes before one with a single live strike.
            return s.locked_until != 0.0 && s.locked_until <= now ? 0 : s.count;
        };
        auto victim = std::min_element(strikes.begin(), strikes.end(), [&](const auto& a, const auto& b) {
            const int wa = weight(a.second);
            const int wb = weight(b.second);
            return wa != wb ? wa < wb : a.second.touched < b.second.touched;
        });
        strikes.erase(victim);
    }
    return strikes.emplace(peer, Strikes{}).first->second;
}

bool Remote::Shared::spend_wrong_pin(double now) {
    // A clock set back refills nothing.
    if (now > budget_at) {
        wrong_budget = std::min(WRONG_PIN_BURST, wrong_budget + (now - budget_at) * WRONG_PINS_PER_SECOND);
    }
    // Moved on even when the call is refused, because the time up to now has already been credited
    // above.
    budget_at = now;
    if (wrong_budget < 1.0) return false;
    wrong_budget -= 1.0;
    return true;
}

// Notes or renews the time of a right PIN. When the table is full, the address whose last right
// PIN is the oldest makes room.
void Remote::Shared::trust(const std::string& peer, double now) {
    auto found = std::find_if(trusted.begin(), trusted.end(), [&](const auto& t) { return t.first == peer; });
    if (found == trusted.end()) {
        if (trusted.size() >= TRUSTED_TABLE) {
            trusted.erase(std::min_element(trusted.begin(), trusted.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; }));
        }
        trusted.emplace_back(peer, now);
    } else {
        found->second = now;
    }
}

bool Remote::Shared::untrust(const std::string& peer) {
    return std::erase_if(trusted, [&](const auto& t) { return t.first == peer; }) > 0;
}

// Judges one API request. The order matters: a running lock is answered first, then the cases that
// are no new guess, then the budget is charged, and only then is the PIN compared.
Verdict Remote::Shared::check_pin(const std::string& peer, const std::optional<std::string>& given) {
    const double now = platform::system_time();
    std::lock_guard lock(lock_mutex);
    auto found = strikes.find(peer);
    if (found != strikes.end()) {
        Strikes& s = found->second;
        if (s.locked_until > now) return Verdict::Locked;
        // The lock has run out: the address starts again with no strikes and no remembered wrong
        // PIN.
        if (s.locked_until != 0.0) s = Strikes{};
    }
    // No PIN at all, or the same wrong one again (a page still polling with a stale PIN), is no new guess.
    if (!given) return Verdict::WrongPin;
    // Only the latest wrong PIN is remembered, so a client that alternates between two wrong ones
    // earns a strike each time.
    if (found != strikes.end() && found->second.count > 0 && same_secret(found->second.last_wrong, *given)) {
        return Verdict::WrongPin;
    }
    const bool known = std::any_of(trusted.begin(), trusted.end(), [&](const auto& t) { return t.first == peer; });
    // Every comparison may be a guess: once the budget of wrong ones is spent, only known phones get one.
    const bool budget_left = spend_wrong_pin(now);
    // Returns before the comparison, so even the right PIN from an unknown address is refused
    // until the budget refills. No strike is added.
    if (!budget_left && !known) return Verdict::Locked;
    if (same_secret(*given, pin)) {
        if (budget_left) wrong_budget += 1.0;  // a right PIN spends nothing
        // The iterator is still good here, since nothing has been inserted into the table since
        // the lookup.
        if (found != strikes.end()) strikes.erase(found);
        trust(peer, now);
        last_authorised.store(now);
        return Verdict::Pass;
    }
    // One wrong PIN ends the privilege, so with the budget spent a known address gets a single
    // wrong comparison before it is refused like the others.
    untrust(peer);
    Strikes& s = strikes_of(peer, now);
    s.touched = now;
    s.last_wrong = *given;
    // The fifth strike locks at once and is itself answered as Locked: at time 1000 the address
    // stays locked until 1060.
    if (++s.count >= LOCK_AFTER) {
        s.locked_until = now + LOCK_SECONDS;
        return Verdict::Locked;
    }
    return Verdict::WrongPin;
}

// Routes one complete request on its connection's thread. The page is served without a PIN; both
// API routes need one in the query, for POST as well.
std::string Remote::Shared::answer(const Request& req, const std::string& peer) {
    const std::size_t q = req.target.find('?');
    // "/api/cmd?pin=1234" splits into "/api/cmd" and "pin=1234". Without a "?", the whole target
    // is the route and the query is empty.
    const std::string route = req.target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : req.target.substr(q + 1);
    if (req.method == "GET" && (route == "/" || route == "/index.html")) {
        return response("200 OK", "text/html; charset=utf-8", assets::as_text(assets::remote_page()));
    }
    const bool state_request = req.method == "GET" && route == "/api/state";
    const bool command = req.method == "POST" && route == "/api/cmd";
    if (!state_request && !command) return response("404 Not Found", "text/plain", "not found");
    // A page from elsewhere must not steer the station through the operator's own browser.
    if (command && req.origin && (!req.host || *req.origin != "http://" + *req.host)) {
        return response("403 Forbidden", "text/plain", "origin");
    }
    // Comes after the origin check, so a request refused for its origin costs the address neither
    // a strike nor budget.
    switch (check_pin(peer, query_value(query, "pin"))) {
        case Verdict::Locked:
            return response("403 Forbidden", "text/plain", "bloccato");
        case Verdict::WrongPin:
            return response("403 Forbidden", "text/plain", "pin");
        case Verdict::Pass:
            break;
    }
    if (state_request) {
        std::shared_ptr<const std::string> document;
        {
            std::lock_guard lock(state_mutex);
            document = state;
        }
        return response("200 OK", "application/json; charset=utf-8", *document);
    }
    auto cmd = parse_cmd(util::sanitize_utf8(req.body));
    if (!cmd) return response("400 Bad Request", "text/plain", "?");
    // The "ok" below means that the command was queued, not that it has been carried out.
    tx.send(std::move(*cmd));
    return response("200 OK", "text/plain", "ok");
}

// Runs one connection: read the request, answer it, then drain. It returns on every failure
// without closing the handle, which is left to the thread's closing steps in accept_loop.
void Remote::Shared::serve(Connection& self) {
    const tcp::Handle handle = self.handle;
    const auto ms_until = [](Clock::time_point end) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    };
    const auto after = [&](double seconds) {
        return self.accepted + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    // Both limits count from accept, not from the latest byte, so a client that sends one byte at
    // a time gains no time.
    const Clock::time_point request_due = after(REQUEST_DEADLINE);
    const Clock::time_point end_of_life = after(CONNECTION_LIFE);
    const auto left_ms = [&] { return ms_until(end_of_life); };
    std::string bytes;
    char buffer[4096];
    bool at_end = false;
    Request req;
    while (true) {
        const ReadEnd end = read_request(bytes, at_end, req);
        if (end == ReadEnd::Refused) return;
        if (end == ReadEnd::Complete) break;
        const int budget = ms_until(request_due);
        if (budget <= 0 || stop.load() || self.cut.load()) return;
        std::size_t got = 0;
        switch (tcp::receive(handle, buffer, sizeof buffer, budget, got)) {
            case tcp::Got::Data:
                bytes.append(buffer, got);
                break;
            case tcp::Got::End:
                at_end = true;
                break;
            case tcp::Got::Timeout:
            case tcp::Got::Error:
                return;
        }
    }
    {
        // Under the same lock as admit: either admit sees answering and spares this connection, or
        // its cut came first and no answer is made.
        std::lock_guard lock(conn_mutex);
        if (self.cut.load()) return;
        self.answering = true;
    }
    const std::string out = answer(req, self.peer);
    if (!tcp::send_all(handle, out, left_ms())) return;
    tcp::end_writing(handle);
    const auto drain_end = Clock::now() + std::chrono::milliseconds(DRAIN_MS);
    while (!stop.load()) {
        const auto drain_left = std::chrono::duration_cast<std::chrono::milliseconds>(drain_end - Clock::now());
        // The drain never outlasts the connection's life: an answer finished 9.9 s after accept
        // leaves about 100 ms instead of 200.
        const int ms = std::min(static_cast<int>(drain_left.count()), left_ms());
        std::size_t got = 0;
        if (ms <= 0 || tcp::receive(handle, buffer, sizeof buffer, ms, got) != tcp::Got::Data) break;
    }
}

// Moves finished connections out under the lock and joins them after releasing it, so that other
// threads are not held up by the joins.
void Remote::Shared::reap_finished() {
    std::list<Connection> finished;
    {
        std::lock_guard lock(conn_mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if (it->done) finished.splice(finished.end(), connections, it);
            it = next;
        }
    }
    for (auto& c : finished) {
        if (c.thread.joinable()) c.thread.join();
    }
}

// Decides whether a new connection from this address may stay; the caller holds conn_mutex, and
// the newcomer is not yet in the list. A full address is refused before any other connection is
// cut for it.
bool Remote::Shared::admit(const std::string& peer) {
    std::size_t open = 0;
    std::size_t mine = 0;
    std::unordered_map<std::string_view, std::size_t> per_address;
    for (const auto& c : connections) {
        // A cut connection is already on its way out, so its place counts as free although its
        // entry is still in the list.
        if (c.done || c.cut.load()) continue;
        ++open;
        ++per_address[c.peer];
        if (c.peer == peer) ++mine;
    }
    if (mine >= MAX_PER_ADDRESS) return false;
    if (open < MAX_CONNECTIONS) return true;
    Connection* victim = nullptr;
    for (auto& c : connections) {
        if (c.done || c.cut.load() || c.answering) continue;
        if (!victim || per_address[c.peer] > per_address[victim->peer] ||
            (per_address[c.peer] == per_address[victim->peer] && c.accepted < victim->accepted)) {
            victim = &c;
        }
    }
    // Every open connection is being answered, and those are never cut, so the newcomer is
    // refused.
    if (!victim) return false;
    // Set before the shutdown, so that the woken thread finds it and leaves without answering.
    victim->cut.store(true);
    tcp::shut(victim->handle);  // wakes its thread, which closes it
    return true;
}

void Remote::Shared::accept_loop() {
    while (!stop.load()) {
        auto conn = tcp::accept_wait(listener, ACCEPT_PAUSE_MS);
        reap_finished();
        if (!conn) continue;
        std::lock_guard lock(conn_mutex);
        // The stop flag may have been set during the wait. The lock is held from here until the
        // entry has its thread, so the others never see a half-filled one.
        if (stop.load() || !admit(conn->peer)) {
            tcp::close(conn->handle);
            continue;
        }
        auto& slot = connections.emplace_back();
        slot.handle = conn->handle;
        slot.peer = std::move(conn->peer);
        slot.accepted = Clock::now();
        Connection* self = &slot;
        slot.thread = std::thread([this, self] {
            serve(*self);
            std::lock_guard done_lock(conn_mutex);
            // Closed and cleared under the lock, so that admit and stop never shut down a handle
            // number the system has since given to another socket.
            tcp::close(self->handle);
            self->handle = tcp::NONE;
            self->done = true;
        });
    }
    tcp::close(listener);
    listener = tcp::NONE;
}

// Opens the listener and reads its port back before any thread exists, so failures up to there
// return an error with nothing to join. The accept thread starts last, once everything it reads is
// in place.
util::Result<Remote> Remote::start(std::uint16_t port, std::string_view pin) {
    std::string trimmed = util::trim(pin);
    if (util::char_count(trimmed) < MIN_PIN) return util::Err{std::string(SHORT_PIN)};
    auto listener = tcp::listen_any(port);
    if (!listener) return util::Err{listener.error()};
    auto bound = tcp::local_port(*listener);
    if (!bound) {
        tcp::close(*listener);
        return util::Err{bound.error()};
    }
    Remote remote;
    remote.shared_ = std::make_shared<Shared>();
    auto [tx, rx] = util::channel<RemoteCmd>();
    remote.shared_->tx = std::move(tx);
    remote.rx_ = std::move(rx);
    remote.shared_->pin = std::move(trimmed);
    remote.shared_->listener = *listener;
    remote.port_ = *bound;
    remote.thread_ = std::thread([shared = remote.shared_] { shared->accept_loop(); });
    return remote;
}

Remote::Remote(Remote&& other) noexcept
    : shared_(std::move(other.shared_)),
      rx_(std::move(other.rx_)),
      thread_(std::move(other.thread_)),
      port_(other.port_) {}

Remote& Remote::operator=(Remote&& other) noexcept {
    if (this != &other) {
        // The old server must be fully stopped first: assigning to a std::thread that is still
        // joinable ends the program.
        stop();
        shared_ = std::move(other.shared_);
        rx_ = std::move(other.rx_);
        thread_ = std::move(other.thread_);
        port_ = other.port_;
    }
    return *this;
}

Remote::~Remote() { stop(); }

// Joins the accept thread first, so that no connection can be added after the list is taken. Does
// nothing on a moved-from or already stopped handle.
void Remote::stop() {
    if (!shared_) return;
    shared_->stop.store(true);
    if (thread_.joinable()) thread_.join();
    std::list<Connection> all;
    {
        std::lock_guard lock(shared_->conn_mutex);
        for (auto& c : shared_->connections) {
            // Wakes threads waiting to receive or send, so that the joins below need not wait out
            // their time limits.
            if (c.handle != tcp::NONE) tcp::shut(c.handle);
        }
        all.splice(all.end(), shared_->connections);
    }
    // Joined without the lock, because each thread takes conn_mutex to finish; holding it here
    // would block both sides for good.
    for (auto& c : all) {
        if (c.thread.joinable()) c.thread.join();
    }
    shared_.reset();
}

std::vector<RemoteCmd> Remote::poll() {
    std::vector<RemoteCmd> out;
    while (auto cmd = rx_.try_recv()) out.push_back(std::move(*cmd));
    return out;
}

// Builds the new text before taking the lock, so that readers wait only for a pointer swap.
void Remote::set_state(std::string document) {
    if (!shared_) return;
    auto next = std::make_shared<const std::string>(std::move(document));
    std::lock_guard lock(shared_->state_mutex);
    shared_->state.swap(next);  // the old document goes after the lock, with its last reader
}

double Remote::last_authorised() const { return shared_ ? shared_->last_authorised.load() : 0.0; }

}  // namespace kyb_wom::remote
