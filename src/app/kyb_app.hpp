#pragma once
// The application state: one object on the GUI thread that holds everything the running station knows.
// Its methods are split by role over the files of this folder: startup.cpp, frame_loop.cpp, the engine_*.cpp
// steps, the ui_*.cpp parts of the main window, the settings model.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/band_set.hpp"
#include "app/cards/decode_rows_logic.hpp"
#include "app/cards/waterfall_image.hpp"
#include "app/contest_ui/contest_state.hpp"
#include "app/device_lister.hpp"
#include "app/log_entry.hpp"
#include "app/shell/shell.hpp"
#include "app/types.hpp"
#include "app/ui/palette.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/file_jobs.hpp"
#include "audio/audio.hpp"
#include "cat/cat.hpp"
#include "cloudlog/cloudlog.hpp"
#include "contest/contest.hpp"
#include "decoder/decoder.hpp"
#include "dsp/dsp.hpp"
#include "jtalert/jtalert.hpp"
#include "logbook/log_writer.hpp"
#include "ntp/ntp.hpp"
#include "pskreporter/pskreporter.hpp"
#include "remote/remote.hpp"
#include "sim/sim.hpp"
#include "udp/udp.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace kyb_wom::app {

// Hash of a (call, band key) pair for the look-up tables.
struct PairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const {
        const std::size_t h = std::hash<std::string>{}(p.first);
        return h ^ (std::hash<std::string>{}(p.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

using CallBand = std::pair<std::string, std::string>;
using BandSets = std::unordered_map<std::string, BandSet>;
using Rgb3 = std::array<std::uint8_t, 3>;

// Running contest value meaning "none".
inline constexpr std::uint8_t NO_CONTEST = 255;
// The own call of a first start, an example until the operator gives theirs.
inline constexpr std::string_view PLACEHOLDER_CALL = "Q1KMN";

// A sound stream that stopped by itself: the device as the operator knows it, and when to try it again.
struct LostStream {
    std::string label;
    double retry_at = 0.0;
};

// Updates a multi-stream queue from one message addressed to the station; true when the queue gained an
// entry or an entry became acknowledged.
bool queue_update(std::vector<Hound>& queue, const sim::Decode& decode, double now);
// The stream list of a re-plan: slot i's pinned text, else the next text of the pool (empty when none is
// left), at base + 60 × i Hz.
std::vector<std::pair<std::string, float>> pin_running(const std::vector<std::optional<std::string>>& slots,
                                                       const std::vector<std::string>& pool, float base);

// The longest the exit may take: 3 s plus 0.3 s for each QSO still to be announced.
std::chrono::milliseconds exit_bound(std::size_t pending_announcements);
// Ends the process with exit code 1 after `limit` unless it has ended by then; a later call replaces the limit.
void end_process_after(std::chrono::milliseconds limit);
// Lifts the limit of end_process_after (until it is called again).
void lift_exit_bound();

class KybApp : public shell::App {
public:
    // Ends the process with an exit code; screenshot mode ends this way from inside the frame.
    using ExitHook = std::function<void(int)>;

    // Builds the state inside the shell's creation callback (an ImGui context is current).
    // `screenshot` is the picture path of --screenshot (screenshot mode when present).
    static std::unique_ptr<KybApp> create(std::optional<std::filesystem::path> screenshot, ExitHook exit_with);

    // shell::App
    void update(shell::Frame& frame) override;
    void on_exit() override;
    std::array<float, 4> clear_color() const override;
    void raw_input_hook() override;
    bool draw_every_frame() const override { return screenshot.has_value(); }

    // ---- exit (shutdown.cpp) ----
    // Closes the window when a termination request (a signal, the console closing) has arrived.
    void close_on_termination_request(shell::Frame& frame);
    // How many logged QSOs companion programs have not been told about yet.
    std::size_t pending_announcements() const;
    // Ends a playing message or tune tone at once.
    void silence_tx_audio();
    // Transmission and Tune switched off, and the planned transmission of this period dropped.
    void stop_transmission();
    // The end of the exit: what went wrong is shown, with the time limit lifted while a box waits for the
    // operator, and the process then ends with exit code 1.
    void tell_exit_problems();
    // Radio control at exit: PTT off and the held dial frequency restored (radio control).
    void cat_exit_commands();

    // Posts the one visible notification, replacing any earlier one.
    void toast(std::string text, Color color);

    // Settings model (settings_model.cpp).
    void load_settings();
    std::vector<std::pair<std::string, std::string>> settings_values() const;
    // Writes the settings file; a failure shows one red notice naming it and the file. False when it failed.
    bool save_settings(const std::vector<std::pair<std::string, std::string>>& list);
    // Reads the station log file at start (not in screenshot mode); a log file that cannot be read is kept as
    // it is and saves go beside it. Returns the red notice that says so, empty when the log was read
    // (station_log.cpp).
    std::string read_log();
    // Indices of the entries of `log` that the log file does not hold as they are now, in log order.
    std::vector<std::size_t> log_unsaved() const;
    // Once at start, after load_settings: clears what cut-short settings writes left and sets an unreadable
    // settings file aside. Returns the red notice naming the set-aside file, empty when there was none.
    std::string settings_start_notice();
    // Stops a running web remote server and starts one when remote_enabled is on (not in screenshot mode).
    void remote_apply();
    // The web remote's commands (engine_remote.cpp) and the state document the phone reads (remote_state.cpp).
    void remote_command(remote::TxOn&, double now);
    void remote_command(remote::TxOff&, double now);
    void remote_command(remote::Halt&, double now);
    void remote_command(remote::Cq&, double now);
    void remote_command(remote::Sel& c, double now);
    void remote_command(remote::Tune&, double now);
    void remote_command(remote::Reply& c, double now);
    void remote_command(remote::LogOpen&, double now);
    void remote_command(remote::LogSave& c, double now);
    void remote_command(remote::LogCancel& c, double now);
    void remote_command(remote::RxGain& c, double now);
    void remote_command(remote::TxLevel& c, double now);
    // A waiting entry exists and, when the page named one, it is that entry.
    bool remote_draft_matches(const std::optional<std::string>& id) const;
    std::string remote_row(const sim::Decode& d, const std::string& me) const;
    std::string remote_state_text(double now) const;
    // Publishes the document when commands came in this frame or 0.4 s have passed.
    void remote_state_json(double now, bool commands);
    // Makes remote_qr the QR code of the address when it shows another one (tab_remote.cpp).
    void remote_qr_texture(const std::string& address);

    // ---- steps of the frame, in their order (frame_loop.cpp calls them) ----
    void apply_theme();                               // 2
    void repaint_or_screenshot(shell::Frame& frame);  // 3
    void period_clock(double now);                    // 4
    void late_tx_start(double now);                   // 5
    void hound_tx_floor();                            // 6
    void radio_step(double now);                      // 7
    void lookups_and_watch(double now);               // 8
    void jtalert_step(double now);                    // 8b: the JTAlert check and notice
    void clock_step(double now);                      // 9
    void tx_watchdog(double now);                     // 10
    void remote_tick(double now);                     // 11
    void psk_step(double now);                        // 12
    void decoder_results(double now);                 // 13
    void decode_passes(double now);                   // 14
    void watch_audio(double now);                     // 14b: streams that stopped, reopened every few seconds
    void tx_audio(double now);                        // 15
    void settings_autosave(double now);               // 16
    void tx_history_step(double now);                 // 17
    void pump_audio(double now);                      // 18
    void waterfall_picture();                         // 19
    void expire_tags(double now);                     // 20
    void panels(double now);                          // 21
    void toast_area(double now);                      // 22
    void windows(double system_now);                  // 23
    void udp_step(double now);                        // 24
    void cloud_events();                              // 25
    void answer_pending_click();                      // 26
    // The two halves of step 8: online-logbook look-ups, and the watch of the worked-before import file.
    void start_lookups(double now);
    void watch_import(double now);

    // The two halves of step 14b (engine_audio_watch.cpp), each with what the operator is to be told.
    struct News {
        std::string text;
        Color color;
    };
    std::optional<News> watch_capture(double now);
    std::optional<News> watch_output(double now);
    // Takes a newly opened capture as the receive source; the waterfall and the receive ring start afresh.
    void adopt_capture(audio::AudioIn in);

    // ---- engine work called by the steps ----
    // Switches TX and Tune off while the own call is still the example one (not on the simulated band).
    void refuse_placeholder_tx();
    // Everything that happens when period p has ended.
    void period_work(std::uint64_t p);
    // Decides the transmission of the own period that has just begun; true when one was planned.
    bool plan_tx();
    // The band simulator's schedule for period p.
    void build_schedule(std::uint64_t p);

    // Period work (engine_clock.cpp): the Fox log of the ended period and the QSO step of the message sent.
    void fox_log(std::uint64_t p);
    void qso_step_rule();

    // Decode passes (engine_passes.cpp): the hashed-call candidates of a run, partner and own call first.
    std::vector<std::string> candidate_calls() const;
    // The decoder program for the current mode; none while there is none (or the FT2 search still runs).
    std::optional<std::filesystem::path> pass_decoder();
    // Whether the program takes decoder threads, as far as its background probe has answered.
    bool decoder_multithread(const std::filesystem::path& program);

    // Decode intake (engine_intake.cpp): one group of decodes of one period into the lists; `replay` (the
    // start-up replay) fills the lists only, without reports, look-ups or answers.
    void add_decodes(std::vector<sim::Decode> decodes, std::uint64_t period, bool replay);
    // A message addressed to the station: to the multi-stream queue or to the QSO state machine.
    void route_to_me(const sim::Decode& decode, const std::string& from, double now);
    void hand_over(const sim::Decode& decode);
    void queue_caller(const sim::Decode& decode, double now);
    // Plans the current own period again after a new caller, keeping every stream already on air.
    void replan();
    // Counts the decodes taken in for a period, for last_period_decodes.
    void count_decodes(const std::vector<sim::Decode>& decodes, std::uint64_t period);
    // Notes the calls of a decode group in heard_calls and ages the list.
    void note_heard_calls(const std::vector<sim::Decode>& decodes, double now);
    // The entry for this call that waits in the confirmation window or behind it, if any.
    LogEntry* waiting_draft(std::string_view call);
    // Index in `log` of the newest of the ten newest entries with this call (and band text, when given)
    // whose end time lies less than `within` seconds before `now`.
    std::optional<std::size_t> recent_entry(std::string_view call, std::optional<std::string_view> band, double within,
                                            double now) const;

    // Station switching (engine_switching.cpp).
    // Receive source: 0 simulated band, 1 capture from `device` (none: the default input), other: no input.
    void set_source(std::uint8_t kind, std::optional<std::string> device);
    // Opens the transmit output on `device` (none: the default output).
    void set_output(std::optional<std::string> device);
    void cat_connect();
    void cat_tune_band(double now);
    // Releases the radio as the exit does (PTT off, the pending dial restore, stop), waiting at most `limit`.
    // Unkeys and releases the radio; true when it did not confirm the unkeying and may still be on the air.
    bool cat_release(std::chrono::milliseconds limit);
    // Tries again to clear a serial PTT line that could not be cleared; true once it is.
    bool serial_unkey_retry(double now);
    // "Scollega": releases the radio and switches radio control off.
    void cat_disconnect();
    void change_band_or_mode(std::uint64_t new_band, std::uint8_t new_mode);
    // Dial frequency in MHz: the radio's while it reports one, else the band table's.
    double dial_mhz() const;
    // "20 m".
    std::string band_name() const;

    // UDP link (engine_udp.cpp).
    // Closes the link and opens it again from the settings; a host name is looked up off the GUI thread.
    void udp_apply();
    void udp_open(util::Result<platform::UdpEndpoint> target);
    // What the Status message reports now.
    udp::StatusInfo status_info(double now) const;
    udp::QsoLogged qso_logged_of(const LogEntry& entry) const;
    // QSO Logged, then Logged ADIF, when the link is open.
    void udp_send_logged(const LogEntry& entry);
    // One Decode per decode that is not the station's own: new ones, or a replay of the list.
    void udp_send_decodes(const std::vector<sim::Decode>& decodes, bool is_new = true);
    // Carries out one request of a companion program.
    void udp_request(const udp::Request& request);
    // At exit: the QSOs not yet announced, each followed by `pause`, then the link's Close.
    void udp_announce_at_exit(const std::function<void()>& pause);
    // Worked-before import (engine_import.cpp): reads the file of b4_adif_path into b4_worked (the watch,
    // watch_import, reads it again every 30 s when its modification time changed).
    void load_import();
    // Takes the answer of a big import file read on a worker (called by watch_import each frame).
    void take_import();
    // The companion process and the file JTAlert reads; `force` skips the 5 s spacing.
    void jtalert_check(bool force);
    // The UDP link is on, open and presents itself to JTAlert (not in screenshot mode).
    bool jtalert_can_serve() const;

    // QSO engine, called by the intake and the period work.
    // Takes a message addressed to the station into the QSO state machine.
    void handle_to_me(const sim::Decode& decode, bool by_operator);
    // The message of `from` at QSO step `step` is taken: the sender becomes (or stays) the partner.
    void accept_message(const sim::Decode& decode, const std::string& from, std::uint8_t step, bool by_operator,
                        double now);
    // The texts of multi_plan in order.
    std::vector<std::string> multi_replan() const;
    // Logs the current QSO (partner dx_call).
    void log_qso();
    // Adds an entry to the log with all hand-offs.
    void commit_log(LogEntry entry);
    // Ends the current QSO with a completion text and turns to the next caller or to CQ.
    void finish_qso(std::string text);
    // Asks the log writer to rewrite the station log file from `log` after any change; the GUI thread only
    // copies the log for it. The writer's report (log_saves) says whether the file holds it: until a save
    // succeeds (log_save_error empty) the log exists only in memory. True once the save is asked for.
    bool save_log();
    // The same for the usual changes, cheap with any size of log: entries appended at the end, one entry
    // changed in place (station_log.cpp).
    void save_log_appended();
    void save_log_changed(std::size_t index);
    // Frame step: takes in the writer's reports, tells the operator whether the QSOs just logged are saved.
    void log_saves();
    // Waits at most `timeout` for every asked-for save to be written, then takes in the reports; false when
    // the writer was not done by then.
    bool wait_log_saved(std::chrono::milliseconds timeout);
    // Builds the six transmit messages.
    void gen_msgs();

    // ---- QSO engine: answering, queues, transmit plan, operator actions, logging, worked-before ----
    // Stations served by the stream plan (or the queue entries being worked): call, locator, report sent,
    // report received. Empty outside Fox operation and the double reply.
    std::vector<std::array<std::string, 4>> multi_focus() const;
    // 0 nothing new (or no country), 1 country worked but not on this band, 2 country never worked.
    std::uint8_t country_news(std::string_view call) const;
    // The current DX as the outside world sees it: call, locator, sent report.
    std::array<std::string, 3> shown_dx() const;
    // DT of the newest decode from the call among the newest 400 band-activity rows.
    std::optional<float> last_dt_of(std::string_view call) const;
    // The operator double-clicked a decode: start or continue a QSO with its station.
    void on_double_click(sim::Decode decode);
    // Puts the selected message on the air at once while the own period's start window is open.
    void refresh_tx_now(double now);
    // The same after an automatic step, never switching a transmission in flight to another station.
    void refresh_tx_auto(double now);
    // The two kinds of transmit plan.
    bool plan_multi(std::size_t streams);
    bool plan_single();
    // A new log entry for the current QSO; changes nothing.
    LogEntry draft_entry() const;
    // A QSO start belongs to its partner: set with the call, forgotten once the partner changes or is cleared.
    void start_qso(std::string_view call, double now);
    void forget_stale_qso_start();
    // The confirm window is done with the entry it showed: commits the confirmed entry (none: discarded) and
    // shows the next waiting one.
    void close_log_draft(std::optional<LogEntry> confirmed);
    // At exit: every entry still waiting for confirmation is logged, and a log that could not be saved is
    // saved again.
    void log_at_exit();
    // At exit, after the last save of the log failed: writes the entries the file lacks to a recovery file
    // and adds the message box that says so. Returns `notice` with where they went.
    std::string recover_log_at_exit(std::string notice);
    // Gives every log entry without one its in-memory id.
    void number_log();
    // Position in `log` of the entry with this in-memory id.
    std::optional<std::size_t> log_index_of(std::uint64_t id) const;
    // The ADIF record of an entry with the station's call, locator and contest name.
    std::string adif_record(const LogEntry& entry) const;
    // Hand-offs of a committed QSO to the network services.
    // Sends the record as one datagram to the forwarding address while forwarding is on; the outcome is for
    // the Log tab's test QSO, the logging itself ignores it.
    util::Status forward_adif(const std::string& record);
    bool jtalert_open(bool force);
    // Uploads the log entry with this in-memory id to the online logbook.
    void cloudlog_send(std::uint64_t entry_id);
    // Uploads every entry not marked uploaded, in log order.
    void cloudlog_send_pending();
    // The number of log entries not marked uploaded.
    std::size_t cloudlog_unsent() const;
    // Applies one online-logbook event (cloud_events takes them off the queue); an upload's answer saves the
    // entry it concerns.
    void apply_cloud_event(cloudlog::CloudEvent event);
    // Reception reports of a live group from real receive audio, with the locators they carry.
    void report_spots(const std::vector<sim::Decode>& decodes, std::uint64_t period);
    // Rebuilds the worked-before index of calls and countries, then the contest tables.
    void rebuild_worked();
    // The index after one entry was appended to the log, without going through the whole log again.
    void worked_add(const LogEntry& entry);
    // 0 not worked, 1 worked on another band, 2 worked on this band, 255 not known while a look-up may answer.
    std::uint8_t worked_status(std::string_view call) const;

    // ---- Contest operation (contest_ui/) ----
    void set_contest(std::optional<contest::Contest> next);
    // (report, exchange) to send to a call.
    std::pair<std::string, std::string> contest_sent(contest::Contest c, std::string_view call) const;
    // Normalises the contest fields of an entry about to be logged and advances the serial number.
    void contest_check(LogEntry& entry);
    // (new multiplier, points) that a caller brings.
    std::pair<bool, std::uint32_t> contest_value(contest::Contest c, std::string_view call) const;
    // Fills the partner's received report, exchange and locator from the contest tables.
    void contest_recall();
    // Rebuilds the worked bands, multipliers and score of the current session.
    void contest_refresh();
    // Takes the best waiting contest caller out of the queue (stale ones are dropped).
    std::optional<sim::Decode> contest_next_caller();
    std::vector<contest_ui::Session> contest_sessions() const;
    // The QSOs of the running contest's current session, oldest first.
    std::vector<contest::Qso> contest_log() const;
    static contest::Qso contest_qso(const LogEntry& entry);
    std::vector<contest::Qso> session_qsos(const contest_ui::Session& session) const;
    // The session the Contest tab shows and saves.
    std::optional<contest_ui::Session> picked_session() const;
    // The own locator trimmed and upper-cased.
    std::string own_grid() const;

    // ---- Log exports and contest files (windows/adif_export.cpp, contest_ui/contest_files.cpp) ----
    using FilePurpose = decltype(FileJob::purpose);
    // Writes the log entries ending in [from, to) to an ADIF file that the operator chooses.
    void export_adif(std::optional<double> from, std::optional<double> to);
    // Saves the picked contest session: 0 the contest files and the ADIF file, 1 the contest files, 2 the ADIF.
    void save_contest(std::uint8_t what);
    // The files of a save of the session; none (with the toast that says why) when there is nothing to write.
    std::optional<std::vector<NamedText>> contest_files(const contest_ui::Session& session, std::uint8_t what);
    // Opens a file dialog for `purpose` unless one is open already; false when none was opened.
    bool open_file_dialog(const platform::DialogRequest& request, FilePurpose purpose);
    // Takes the answer of the open file dialog once it has one (every frame).
    void file_dialog_step();
    void finish_export(const ExportJob& job, const std::filesystem::path& file);
    void finish_contest_save(const ContestSaveJob& job, const std::filesystem::path& file);
    // The worked-before file chosen in the Log tab.
    void pick_import(const std::filesystem::path& file);
    // The Log tab's test QSO, sent to the forwarding address whether forwarding is on or not.
    void send_test_qso();
    // Parts of the Contest tab, top to bottom, and the restart button's click.
    void contest_choice();
    void contest_exchange(contest::Contest running);
    void restart_click(double now);
    void contest_save_section();
    void contest_header_grid();

    // Start-up (engine_startup.cpp): the receive path, the station log and the demonstration scenes.
    void start_station(double now);
    // The screenshot scene of a running contest with seven logged QSOs.
    void demo_contest(contest::Contest c, double now);
    // Replays the simulated band's periods of the 36 s before `now` into the lists and the waterfall.
    void backfill(double now);
    // Simulated audio from `from` to `to` into the waterfall.
    void generate_range(double from, double to);

    // ---- parts of the main window ----
    void header(ui::Row& row, double now);
    void period_bar(double now);
    void central_area();
    void status_bar(ui::Row& row);
    void side_panel();
    // The operating-mode part of the side panel's transmit card.
    void fh_controls();
    // The contest card at the top of the side panel while a contest runs.
    void contest_card(contest::Contest running, double now);
    // The transmit sound card and level, in the transmit card and in the settings' Audio tab.
    void tx_audio_controls();
    // The QSO log tab of the activity card.
    void log_table();
    void waterfall_card(float height);
    void activity_card(float width, float height);
    void rx_card(float width, float height);
    // The decode list of the two list cards: title strip and rows, drawn into a region of `size`.
    void decode_rows(std::string_view id, std::span<const RowRef> rows, bool show_country, ImVec2 size);
    // The waterfall view below the card's toolbar: spectrum, ruler, picture, markers, clicks.
    void waterfall_view(float height);
    // The receive source drop-down, `width` points wide.
    void rx_source_combo(float width);
    // The logo texture of the header, 128 pixels, made on the first call.
    const shell::Texture& logo_texture();
    // The header's radio pill, placed in the row.
    void cat_pill(ui::Row& row, std::size_t label_chars);
    // Starts a clock check on a worker unless one runs (or in screenshot mode); the resynchronisation likewise.
    void start_clock_check();
    void start_clock_sync();
    // app::CLOCK_SHIFT_US from the last result, clock_auto and the manual shift.
    void clock_shift_apply();
    // The clock verdict under the header's UTC time: text and colour.
    std::pair<std::string, Color> clock_badge() const;
    // Opens the ADIF export window.
    void open_adif_export();
    // Shows the settings window on a tab (the Audio tab asks for the device lists again first).
    void open_settings(std::uint8_t tab);
    // Takes the sound-device lists of a finished listing into in_devices and out_devices.
    void take_device_lists();
    // Opens the user manual in the browser.
    void open_manual();
    void settings_window();
    void log_window();
    void about_window();
    void clock_window(double system_now);
    void adif_window();
    // Bodies of the settings window's tabs; each service brings its own.
    void station_controls();
    // The Audio tab and its sections.
    void audio_controls();
    void network_audio_controls();
    void decoder_controls();
    void instance_controls();
    // Starts the program for an instance and says so.
    void open_instance(const std::string& name);
    // Writes an instance's desktop launcher on a worker; shortcut_result toasts its outcome once it is done.
    void start_shortcut(const std::string& name);
    void shortcut_result();
    // The network tab: the UDP link, PSK Reporter and the web remote, one under the other.
    void network_controls();
    void cat_controls();
    void udp_controls();
    // The host and port fields of the UDP section; they reach the settings when left, on Enter or after a
    // second without an edit.
    void udp_address_fields(double now);
    // The JTAlert checklist: rows rebuilt at most every 3 s, drawn with the copy button.
    void jtalert_checklist(double now);
    const std::vector<std::pair<std::uint8_t, std::string>>& jtalert_diagnostics(double now);
    void psk_controls();
    void remote_controls();
    void cloudlog_controls();
    void log_controls();
    void worked_controls();
    void contest_controls();

    // Period length of the current mode, seconds.
    double period_len() const;
    // Screenshot mode is over: the process ends with `code` after this frame.
    void end_screenshot_mode(shell::Frame& frame, int code);

    // ==== A. Settings values (named after their settings.ini keys) ====
    std::string my_call{PLACEHOLDER_CALL};
    // Nothing goes on air under this call off the simulated band (tests whose station is Q1KMN blank it).
    std::string example_call{PLACEHOLDER_CALL};
    std::string my_grid = "JN35";
    std::uint64_t band = 5;  // row of the band table: 20 m
    std::uint8_t mode = 0;   // 0 FT8, 1 FT4, 2 FT2
    float rx_freq = 1500.0f;
    float tx_freq = 1500.0f;
    std::uint8_t palette = 0;
    std::uint8_t audio_source = 2;  // 0 simulated band, 1 sound card or network audio, 2 none chosen yet
    std::optional<std::string> audio_device;
    // The saved capture device that could not open at start: kept for the settings file (the next start
    // tries it again) until the operator chooses a source, while the default input may capture meanwhile.
    std::optional<std::string> audio_device_kept;
    // The capture or the transmit output while its stream is lost; none while it works or was never opened.
    std::optional<LostStream> capture_lost;
    std::optional<LostStream> output_lost;
    std::optional<std::string> tx_device;
    float tx_level_db = -10.0f;
    float rx_gain_db = 0.0f;
    std::uint32_t tx_power_w = 50;
    std::uint32_t tx_watchdog_min = 6;
    bool prompt_log = true;
    double adif_last_export = 0.0;
    std::uint16_t vban_port = 6980;
    std::string vban_stream;
    bool psk_enabled = false;
    std::string psk_antenna;
    std::uint8_t fh_mode = 0;  // 0 normal, 1 Fox, 2 Hound
    std::uint64_t fox_streams = 3;
    bool double_reply = false;
    bool fwd_enabled = false;
    bool fwd_skip_jtalert = true;
    std::string fwd_host = "127.0.0.1";
    std::uint16_t fwd_port = 2333;
    bool clock_auto = true;
    bool theme = false;  // true = light look
    bool skip_tx1 = false;
    std::uint8_t contest = NO_CONTEST;
    contest::Config contest_config;
    bool remote_enabled = false;
    std::uint16_t remote_port = 8073;
    std::string remote_pin;
    std::string b4_adif_path;
    bool b4_cloudlog = true;
    std::string b4_slug;
    bool b4_hide = false;
    std::string jt9_path;
    std::uint8_t decode_depth = 3;
    udp::UdpConfig udp_config;
    cloudlog::CloudlogConfig cloudlog_config;
    cat::CatConfig cat_config = cat::CatConfig::defaults();

    // ==== B. Period clock and QSO engine ====
    std::uint64_t slot = 0;
    std::optional<std::uint64_t> tx_slot;
    std::uint64_t tx_parity = 0;
    std::uint64_t tx_sel = 5;  // Tx6, the CQ
    std::array<std::string, 6> tx_msgs;
    std::string tx_text;
    bool tx_enabled = false;
    bool tune = false;
    bool tx_hold = true;
    bool auto_seq = true;
    bool qso_active = false;
    std::optional<double> qso_start;
    std::string qso_start_call;  // upper case, trimmed
    std::string dx_call;
    std::string dx_grid;
    std::string dx_report;
    std::string dx_exchange2;
    bool plain_report = false;
    std::int32_t report_snr = -10;
    std::uint32_t repeat_count = 0;
    double watchdog_start = 0.0;
    bool watchdog_armed = false;
    bool watchdog_tripped = false;
    std::optional<std::pair<std::string, double>> worked_warning;
    std::optional<std::uint64_t> audio_slot;
    // The period of the last synthesised transmission and the output's underflow count when it was handed over.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> tx_underflow_mark;
    std::vector<std::pair<double, std::string>> tx_history;
    sim::Sim sim;
    double sim_time = 0.0;
    std::optional<std::uint64_t> pass_slot;
    std::uint64_t pass_index = 0;
    std::unordered_set<std::string> period_texts;
    bool decoding = false;
    bool decode_error_shown = false;

    // ==== C. Decode lists and queues ====
    std::vector<ActRow> activity;
    std::vector<sim::Decode> rx_list;
    std::optional<std::uint64_t> separator_period;
    std::vector<Tag> tags;
    std::vector<std::pair<std::string, double>> heard_calls;
    std::unordered_map<std::string, std::string> spot_grids;
    std::vector<Caller> callers;
    std::vector<Hound> hounds;
    std::vector<Hound> hounds_done;
    std::pair<std::int64_t, std::optional<std::vector<Hound>>> hound_snapshot{0, std::nullopt};
    std::vector<std::pair<std::string, float>> multi_plan;
    std::optional<sim::Decode> pending_click;
    std::unordered_map<std::string, ListScroll> list_scroll;
    std::unordered_map<std::string, std::pair<std::optional<Rgb3>, std::optional<Rgb3>>> highlights;

    // ==== D. Log, look-ups and worked-before ====
    std::vector<LogEntry> log;  // newest last
    std::optional<LogEntry> log_draft;
    std::deque<LogEntry> log_drafts;            // waiting behind log_draft for the confirm window, oldest first
    std::optional<std::string> log_save_error;  // why the last save of the log file failed
    std::unique_ptr<logbook::LogWriter> log_writer;
    std::size_t log_writer_size = 0;  // entries in the writer's copy of the log
    std::uint64_t log_request = 0;    // number of the newest save asked for
    // A QSO committed but not yet reported saved: the request that holds it, its call, and the notice on show
    // when it was committed (the confirmation does not cover a newer notice).
    struct UnconfirmedQso {
        std::uint64_t request = 0;
        std::string call;
        std::optional<std::pair<std::string, double>> notice;
    };
    std::deque<UnconfirmedQso> log_unconfirmed;
    std::optional<std::pair<std::string, double>> log_saved_notice;  // the last "registrato nel log" posted
    // Entries of `log` changed by a save request that no successful write has covered yet, oldest first.
    struct UnsavedRange {
        std::uint64_t request = 0;
        std::size_t from = 0, to = 0;
    };
    std::deque<UnsavedRange> log_not_on_disk;
    std::uint64_t next_log_id = 1;  // in-memory id of the next entry numbered
    std::size_t log_numbered = 0;   // entries of log before this index have their id
    std::deque<LogEntry> udp_log_queue;
    std::optional<HeldLog> udp_log_held;
    std::optional<AdifExport> adif_export;
    std::optional<FileJob> file_job;                    // the one open file dialog and what it is for
    std::optional<double> contest_restart_armed_until;  // "Ricomincia da zero" waits for its second click
    contest_ui::ContestState contest_state;
    mutable std::optional<contest_ui::SessionCache> session_cache;  // contest_sessions' last grouping
    std::uint64_t log_generation = 0;                               // counts the rebuilds of the contest tables
    std::deque<CallBand> lookup_queue;
    std::unordered_set<CallBand, PairHash> lookup_pending;
    std::unordered_map<CallBand, cloudlog::Worked, PairHash> lookup_results;
    std::uint64_t lookups_in_flight = 0;
    double lookup_next_at = 0.0;
    std::optional<std::uint8_t> lookup_method;  // 1..3: the method that answered last
    std::optional<std::pair<bool, std::string>> lookup_status;
    BandSets worked_calls;
    BandSets worked_countries;
    BandSets b4_worked;
    std::string b4_status = "Nessun file";
    std::optional<util::Receiver<std::pair<std::string, BandSets>>> import_job;  // a big file being read
    double import_checked_at = 0.0;
    std::optional<std::filesystem::file_time_type> import_mtime;

    // ==== E. Workers, services and their channels ====
    cat::CatStatus cat_status;
    std::optional<std::uint64_t> dial_restore;
    double cat_hold_until = 0.0;
    bool ptt_test = false;
    std::optional<double> ptt_test_since;  // when the PTT test was first seen on
    bool ptt_applied = false;
    bool cat_ptt_sent = false;
    std::uint32_t cat_refusals_seen = 0;  // the worker's PTT refusals already told
    std::string ptt_refusal;              // why the radio did not key, shown until it keys or is reconnected
    bool serial_ptt_state = false;
    // A serial PTT line that could not be cleared: its port and kind, and when it is tried again.
    struct SerialUnkey {
        std::string port;
        bool rts = false;
        double at = 0.0;
    };
    std::optional<SerialUnkey> serial_unkey;
    std::deque<float> rx_ring;
    double rx_ring_end = 0.0;
    std::vector<std::string> in_devices;
    std::vector<std::string> out_devices;
    DeviceLister device_lister;
    std::string new_instance_text;
    std::optional<std::future<util::Result<std::filesystem::path>>> shortcut_job;
    std::optional<std::string> jt9_found;
    // How the Audio tab's decoder search looks for jt9 from a hint (tests hand it a search of their own).
    std::function<std::optional<std::filesystem::path>(std::string_view)> jt9_search = decoder::find_jt9;
    std::optional<std::optional<std::string>> ft2_decoder;     // absent: not looked up; inner absent: none found
    std::optional<std::pair<std::string, bool>> decoder_caps;  // (decoder path, supports multithreading)
    // The probes behind ft2_decoder and decoder_caps run off the GUI thread; the frame only polls them.
    std::optional<decoder::Ft2Search> ft2_search;
    std::uint64_t ft2_searched_in = 0;  // the period of the last FT2 decoder search
    bool ft2_missing_told = false;      // the missing FT2 decoder has been told (once per run)
    double band_changed_at = 0.0;       // when the band or mode last changed
    bool run_old_audio = false;         // the decoder run in progress hears audio from before that change
    decoder::ProbeCache decoder_probes;
    std::string psk_key;
    std::optional<pskreporter::Status> psk_status;
    double psk_retry_at = 0.0;            // a reporter that could not start is tried again from then
    pskreporter::Endpoint psk_collector;  // the PSK Reporter collector; tests point it at a loopback one
    std::string remote_error;
    std::optional<std::pair<std::string, shell::Texture>> remote_qr;
    double remote_published_at = 0.0;
    bool remote_tune = false;       // the running tune was started from the phone
    bool remote_pin_shown = false;  // the network tab shows the PIN in clear
    // A host name of the UDP link being looked up, and why the last open failed.
    std::optional<util::Receiver<util::Result<platform::UdpEndpoint>>> udp_lookup;
    std::string udp_open_error;
    // Host and port being edited in the network tab, and when they were last edited.
    std::optional<std::string> udp_host_draft;
    std::optional<std::uint16_t> udp_port_draft;
    double udp_edit_at = 0.0;
    double heartbeat_at = 0.0;
    double status_sent_at = 0.0;
    std::string udp_status_last;
    std::string status_dx_call;
    double companion_check_at = 0.0;
    std::optional<double> companion_failed_at;  // when the last companion start failed
    double jtalert_checked_at = -std::numeric_limits<double>::infinity();
    bool jtalert_running = false;
    std::string jtalert_status;
    bool jtalert_warned = false;
    std::pair<double, std::optional<std::vector<std::pair<std::uint8_t, std::string>>>> udp_checklist{0.0,
                                                                                                      std::nullopt};
    util::Sender<cloudlog::CloudEvent> cloud_tx;
    util::Receiver<cloudlog::CloudEvent> cloud_rx;
    std::vector<cloudlog::StationProfile> cloud_profiles;
    std::unordered_set<std::uint64_t> uploads_in_flight;  // log entry ids with an upload under way
    std::optional<std::pair<bool, std::string>> cloud_status;
    std::optional<util::Receiver<util::Result<ntp::Measure>>> clock_rx;
    std::optional<util::Receiver<util::Status>> clock_sync_rx;
    std::optional<std::pair<double, util::Result<ntp::Measure>>> clock_result;  // uncorrected arrival time
    // The time servers asked and the resynchronisation run; tests put their own in.
    std::vector<ntp::Server> clock_servers{ntp::PUBLIC_SERVERS.begin(), ntp::PUBLIC_SERVERS.end()};
    std::function<util::Status()> clock_sync = ntp::sync_windows_clock;
    bool clock_warned = false;
    float clock_manual = 0.0f;
    std::optional<util::Result<std::vector<cat::RigModel>>> rig_models;
    std::string rig_filter;
    // The model list being read off the GUI thread.
    std::optional<util::Receiver<util::Result<std::vector<cat::RigModel>>>> rig_models_rx;
    // Serial ports for the port choices, read again each time one of them opens.
    std::vector<std::string> serial_port_list;

    // ==== F. Windows, pictures and frame bookkeeping ====
    bool show_settings = false;
    std::uint8_t settings_tab = 0;
    bool show_about = false;
    bool show_clock = false;
    LeftTab left_tab = LeftTab::BandActivity;
    bool cq_only = false;                   // the band activity shows CQ calls only
    std::uint64_t last_period_decodes = 0;  // decodes of the last finished period
    double decode_secs = 0.0;               // length of the last finished decoder run; 0 before the first
    // The period whose decodes are being counted for last_period_decodes, and the count so far.
    std::optional<std::uint64_t> counted_period;
    std::uint64_t counted_decodes = 0;
    std::optional<Toast> current_toast;
    dsp::Waterfall waterfall = dsp::Waterfall::create();
    dsp::Lut palette_lut = dsp::Palette(dsp::Palette::Soft).lut();
    std::optional<shell::Texture> waterfall_texture;
    shell::Image waterfall_pixels;     // what the texture holds, kept to write new rows into
    PictureWritten waterfall_written;  // the waterfall as the picture last showed it
    bool waterfall_dirty = true;
    float wf_brightness = 0.0f;
    float wf_contrast = 1.0f;
    std::optional<shell::Texture> logo_image;
    std::optional<shell::Texture> about_image;
    ThemeApplied theme_applied = ThemeApplied::Never;
    std::optional<std::filesystem::path> screenshot;  // present: screenshot mode
    std::uint64_t frame_count = 0;
    double autosave_at = 0.0;
    std::string saved_settings;
    double level_samples_at = 0.0;    // corrected time receive samples last reached the waterfall
    std::string settings_save_error;  // the notice of the last failed settings save; empty after a good one
    // How an exit that went wrong (settings or QSOs not saved) says so: stderr and a message box unless replaced.
    std::function<void(const std::string&)> exit_notice;
    // What went wrong during the exit, for the operator to read once the exit's bounded work is over.
    std::vector<std::string> exit_problems;

    // ==== Workers and devices, owned ====
    // Members are destroyed last-declared first, so these are declared in the reverse of their release order:
    // capture, PSK Reporter, web remote, UDP link (its Close message), companion, audio output, decoder
    // channel, radio worker, serial PTT line.
    std::optional<cat::SerialPtt> serial_ptt;
    std::optional<cat::Cat> cat;
    util::Sender<decoder::DecodeResult> decode_tx;
    util::Receiver<decoder::DecodeResult> decode_rx;
    std::optional<audio::AudioOut> audio_out;
    std::optional<jtalert::Companion> companion;
    std::optional<udp::UdpLink> udp;
    std::optional<remote::Remote> remote;
    std::optional<pskreporter::Reporter> reporter;
    std::optional<audio::AudioIn> capture;

    // How screenshot mode ends the process; set once the end has been asked for.
    ExitHook exit_with;
    bool exit_requested = false;
    // Set by the program (not by tests): called at the start of the exit with its time limit, it makes sure
    // the process ends by then.
    std::function<void(std::chrono::milliseconds)> bound_exit;

private:
    KybApp() = default;
};

}  // namespace kyb_wom::app
