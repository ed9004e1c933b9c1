// The UDP section of the network tab driven headless (host and port reach the link once an edit is done, the
// presets, the switch, the checklist's cache and copy button) and the JTAlert checklist's rows over a plain
// snapshot of what they look at.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/windows/jtalert_checklist.hpp"
#include "panel_support.hpp"
#include "support/udp_listener.hpp"

namespace kyb_wom::app {
namespace {

// ---- The checklist's rows ----

const std::string INI = "C:/Users/op/AppData/Local/WSJT-X - KYB-WOM/WSJT-X - KYB-WOM.ini";
// This path serves both as exe_path and as the path of process 4100. The cases below expect a
// process with this path to count as a copy of KYB-WOM, while a wsjtx.exe at another path counts
// as a different program.
const std::string OWN_COPY = "C:/Users/op/AppData/Local/KYB-WOM/jtalert/wsjtx.exe";
// The copy's name as this system writes it: the checklist names it so.
#ifdef _WIN32
const std::string COPY = "wsjtx.exe";
#else
const std::string COPY = "wsjtx";
#endif

// Everything in place: the link has sent and heard from JTAlert, which runs.
ChecklistInput all_well() {
    ChecklistInput in;
    in.my_call = "IU2ABC";
    in.udp_host = "127.0.0.1";
    in.as_wsjtx = true;
    in.exe_path = OWN_COPY;
    in.jtalert_status = "JTAlert può trovare KYB-WOM";
    in.ini_path = INI;
    // The port line ends in a carriage return and a line feed and must still read as 2237. The
    // cases below cover a plain line feed and no line end at all.
    in.ini_text = "[Configuration]\r\nUDPServer=127.0.0.1\r\nUDPServerPort=2237\r\n";
    in.link = true;
    in.stats.sent = 42;
    in.stats.received = 7;
    // The second value is a time on the same scale as age and the third the message type. With age
    // at 12.4 the message is 2.4 s old, which the row shows as "2 s fa".
    in.stats.last_peer = udp::Peer{"JTAlert", 10.0, 0};
    in.local_port = 50123;
    in.age = 12.4;
    in.accepted_senders = "127.0.0.1";
    in.processes = {{4100, "wsjtx.exe", OWN_COPY}, {4200, "JTAlertV2.exe", "C:/HamApps/JTAlertV2.exe"}};
    // It equals the pid of the first process in the list, so that entry is this program itself and
    // brings no row about further copies.
    in.own_pid = 4100;
    return in;
}

// Only the failure messages use this; the levels are left out there, while the comparisons
// themselves look at whole rows.
std::vector<std::string> texts(const std::vector<DiagRow>& rows) {
    std::vector<std::string> out;
    for (const DiagRow& r : rows) out.push_back(r.text);
    return out;
}

TEST(JtalertChecklist, AllWellGivesOnlyGoodRows) {
    const std::vector<DiagRow> rows = checklist_rows(all_well());
    const std::vector<DiagRow> expected = {
        {DIAG_OK, "KYB-WOM è avviato come " + COPY + ", come lo cerca JTAlert (" + OWN_COPY + ")."},
        {DIAG_OK, "File letto da JTAlert presente, porta 2237: " + INI},
        {DIAG_OK, "Messaggi inviati a 127.0.0.1:2237: 42 (dalla porta 50123)"},
        {DIAG_OK, "Ultimo messaggio ricevuto da \"JTAlert\" (tipo 0) 2 s fa; in tutto 7."},
        {DIAG_OK, "JTAlert è in esecuzione."},
    };
    // The whole vector is compared, so an additional row, another order or another level fails as
    // much as a wrong text does.
    EXPECT_EQ(rows, expected) << ::testing::PrintToString(texts(rows));
}

TEST(JtalertChecklist, TheErrorsOfTheSettingsComeFirstInTheirOrder) {
    ChecklistInput in = all_well();
    in.udp_enabled = false;
    in.udp_jtalert = false;
    // A call sign made of blanks has to count as missing, just like an empty one.
    in.my_call = "  ";
    const std::vector<DiagRow> rows = checklist_rows(in);
    // Stops the test before the indexing below if there are fewer rows. Rows after the third are
    // not looked at, as the rest of the snapshot still brings its own.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], (DiagRow{DIAG_ERROR, "Il server UDP è spento: attivalo qui sopra."}));
    EXPECT_EQ(rows[1], (DiagRow{DIAG_ERROR, "La \"Compatibilità JTAlert\" è spenta: attivala e riavvia KYB-WOM."}));
    EXPECT_EQ(rows[2], (DiagRow{DIAG_ERROR, "Manca il tuo nominativo (Impostazioni › Stazione)."}));
}

// One change to the good snapshot, and the row it must bring (level and text) or a text that must be gone.
struct Case {
    // Names the case in the failure message, since all cases share the same expectations in one
    // loop.
    const char* what;
    std::function<void(ChecklistInput&)> change;
    // Looked for anywhere in the result, level and text together, so the place of the row is not
    // tested here. Without a value this check is skipped.
    std::optional<DiagRow> present;
    // A piece of text that no row may contain, whatever its level. The empty string turns the
    // check off, because it would be found in every row.
    std::string absent;
};

TEST(JtalertChecklist, EachThingOutOfPlaceGivesItsRow) {
    const Case cases[] = {
        {"not the copy, no companion",
         [](ChecklistInput& in) {
             in.as_wsjtx = false;
             in.exe_path = "/opt/kyb-wom/kyb-wom";
         },
         DiagRow{DIAG_ERROR, "KYB-WOM non è avviato come " + COPY +
                                 " (/opt/kyb-wom/kyb-wom): JTAlert non lo trova. Chiudilo e riaprilo."},
         ""},
        {"not the copy, with a companion",
         [](ChecklistInput& in) {
             in.as_wsjtx = false;
             // The companion process lowers the level from error to warning and changes the text,
             // compared with the case before.
             in.companion = true;
             // An empty path goes into the text as it is, hence nothing between "come" and the
             // semicolon in the expected row.
             in.exe_path = "";
         },
         DiagRow{DIAG_WARN,
                 "KYB-WOM è avviato come ; c'è il processo di appoggio " + COPY + ". Chiudi e riapri KYB-WOM."},
         ""},
        {"start-up error", [](ChecklistInput& in) { in.jt_err = "copia non riuscita"; },
         DiagRow{DIAG_ERROR, "All'avvio: copia non riuscita"}, ""},
        {"failed check", [](ChecklistInput& in) { in.jtalert_status = "Impossibile scrivere il file"; },
         DiagRow{DIAG_ERROR, "Impossibile scrivere il file"}, ""},
        {"no LOCALAPPDATA", [](ChecklistInput& in) { in.ini_path.reset(); },
         DiagRow{DIAG_ERROR, "Cartella LOCALAPPDATA non trovata."}, "File letto da JTAlert"},
        {"unreadable file",
         [](ChecklistInput& in) {
             // ini_path stays set, unlike in the case before: the row can then name the file, and
             // ini_error gives the reason in brackets.
             in.ini_text.reset();
             in.ini_error = "file non trovato";
         },
         DiagRow{DIAG_ERROR, "Il file letto da JTAlert non c'è (file non trovato): " + INI}, ""},
        {"blanks around the equals sign", [](ChecklistInput& in) { in.ini_text = "UDPServerPort = 2237\n"; },
         DiagRow{DIAG_ERROR, "Il file letto da JTAlert ha un'altra porta UDP: " + INI}, ""},
        {"another port", [](ChecklistInput& in) { in.ini_text = "UDPServerPort=2238"; },
         DiagRow{DIAG_ERROR, "Il file letto da JTAlert ha un'altra porta UDP: " + INI}, ""},
        {"the line is the last one, without a line feed",
         [](ChecklistInput& in) { in.ini_text = "A=1\nUDPServerPort=2237"; },
         DiagRow{DIAG_OK, "File letto da JTAlert presente, porta 2237: " + INI}, ""},
        {"no link", [](ChecklistInput& in) { in.link = false; },
         DiagRow{DIAG_ERROR, "Collegamento UDP non attivo: controlla indirizzo e porta."}, "Nessun messaggio"},
        {"send error", [](ChecklistInput& in) { in.stats.last_error = "Rete non raggiungibile"; },
         DiagRow{DIAG_ERROR, "Invio a 127.0.0.1:2237 non riuscito: Rete non raggiungibile"}, "Messaggi inviati"},
        {"nothing received", [](ChecklistInput& in) { in.stats.last_peer.reset(); },
         DiagRow{DIAG_INFO,
                 "Nessun messaggio ricevuto da JTAlert finora (normale finché non ci sono decodifiche da "
                 "colorare)."},
         ""},
        {"a peer without an id, its time ahead of the link's age",
         [](ChecklistInput& in) {
             // The time 20.0 lies after the age of 12.4, a difference of -7.6 s, which must show
             // as 0 and not as a negative number. The empty id is shown as a question mark.
             in.stats.last_peer = udp::Peer{"", 20.0, 5};
         },
         DiagRow{DIAG_OK, "Ultimo messaggio ricevuto da \"?\" (tipo 5) 0 s fa; in tutto 7."}, ""},
        {"a refused sender", [](ChecklistInput& in) { in.stats.refused_from = "127.0.0.2"; },
         DiagRow{DIAG_WARN, "Comandi UDP ignorati da 127.0.0.2: KYB-WOM accetta comandi solo da 127.0.0.1."}, ""},
        {"no JTAlert, forwarding on",
         [](ChecklistInput& in) {
             // Takes out JTAlertV2.exe, the last entry of the good snapshot. A change in the order
             // of that list would remove the wrong process here.
             in.processes.pop_back();
             in.fwd_enabled = true;
             // With JTAlert running, these two forwarding settings bring the warning about QSOs
             // arriving twice. Without it no row may speak of forwarding, which the fragment
             // "inoltr" checks.
             in.fwd_skip_jtalert = false;
         },
         DiagRow{DIAG_INFO, "JTAlert non è aperto: avvialo dopo KYB-WOM."}, "inoltr"},
        {"JTAlert and forwarding both",
         [](ChecklistInput& in) {
             in.fwd_enabled = true;
             // Has to be switched off by hand: the next case sets only fwd_enabled and expects the
             // row about paused forwarding, so the default is on.
             in.fwd_skip_jtalert = false;
             in.fwd_host = "192.168.1.5";
             in.fwd_port = 2333;
         },
         DiagRow{DIAG_WARN,
                 "L'inoltro diretto dei QSO al logbook (192.168.1.5:2333) è attivo insieme a JTAlert: i QSO "
                 "arrivano due volte. In Impostazioni › Registro spunta \"Non inoltrare quando JTAlert è "
                 "aperto\"."},
         ""},
        {"forwarding paused for JTAlert", [](ChecklistInput& in) { in.fwd_enabled = true; },
         DiagRow{DIAG_INFO, "Inoltro diretto al logbook sospeso finché JTAlert è aperto (registra lui i QSO)."}, ""},
        {"the real WSJT-X and JTDX",
         [](ChecklistInput& in) {
             // Same file name as the copy but another path, so it must be reported as a foreign
             // program and not be counted among the copies of KYB-WOM. The row shows the full path
             // because it is known.
             in.processes.insert(in.processes.begin(), {{77, "wsjtx.exe", "C:/WSJT/wsjtx/bin/wsjtx.exe"}});
             in.processes.push_back({88, "jtdx.exe", std::nullopt});
         },
         DiagRow{DIAG_WARN,
                 "È aperto anche C:/WSJT/wsjtx/bin/wsjtx.exe (pid 77): JTAlert può agganciarsi a quello. "
                 "Chiudilo, oppure dai a KYB-WOM una porta UDP diversa."},
         "copie di KYB-WOM"},
        {"a program without its path is named",
         [](ChecklistInput& in) {
             // With no path to show, the row falls back on the bare process name.
             in.processes.push_back({88, "jtdx.exe", std::nullopt});
         },
         DiagRow{DIAG_WARN,
                 "È aperto anche jtdx.exe (pid 88): JTAlert può agganciarsi a quello. Chiudilo, oppure dai "
                 "a KYB-WOM una porta UDP diversa."},
         ""},
        {"two own copies, one of them this process (the Linux name without .exe)",
         [](ChecklistInput& in) {
             // Together with pid 4100 this makes 2 copies. The total includes this process, but
             // the list of the others leaves out own_pid and so names 4300 alone. The same path
             // also keeps the entry from being reported as a foreign program.
             in.processes.push_back({4300, "wsjtx", OWN_COPY});
         },
         DiagRow{DIAG_WARN, "Ci sono 2 copie di KYB-WOM aperte (altre: pid 4300): chiudile tutte e riapri KYB-WOM."},
         "È aperto anche"},
    };
    for (const Case& c : cases) {
        // A fresh snapshot for each case, so that no change carries over into the next one.
        ChecklistInput in = all_well();
        c.change(in);
        const std::vector<DiagRow> rows = checklist_rows(in);
        const std::string shown = ::testing::PrintToString(texts(rows));
        if (c.present) {
            EXPECT_NE(std::find(rows.begin(), rows.end(), *c.present), rows.end()) << c.what << ": " << shown;
        }
        if (!c.absent.empty()) {
            for (const DiagRow& r : rows)
                EXPECT_EQ(r.text.find(c.absent), std::string::npos) << c.what << ": " << r.text;
        }
    }
}

TEST(JtalertChecklist, TheCopyHasTheTitleAndOneTaggedLinePerRow) {
    // One row of each level, to pin the four tags. The expected text also ends in a line feed
    // after the last row.
    const std::vector<DiagRow> rows = {{DIAG_OK, "a"}, {DIAG_INFO, "b"}, {DIAG_WARN, "c"}, {DIAG_ERROR, "d"}};
    EXPECT_EQ(checklist_text(rows), "KYB-WOM 1.0.19 - diagnostica JTAlert\nOK a\n-- b\nATTENZIONE c\nERRORE d\n");
}

TEST(UdpStatusLine, TextAndLevelOfEachState) {
    struct Row {
        // The table also fixes which state wins: a switched-off server reads "Spento" even with
        // open or screenshot set, screenshot comes before the error, and a running lookup turns
        // that error into a warning.
        bool open, enabled, screenshot, looking_up;
        DiagRow expected;
    } rows[] = {
        {true, true, false, false, {DIAG_OK, "Attivo: invio a 10.0.0.1:2237"}},
        {true, false, false, false, {DIAG_INFO, "Spento"}},
        {false, false, true, false, {DIAG_INFO, "Spento"}},
        {false, true, true, false, {DIAG_INFO, "Non avviato (immagine di prova)"}},
        {false, true, false, false, {DIAG_ERROR, "Non avviato: controlla indirizzo e porta"}},
        {false, true, false, true, {DIAG_WARN, "Cerco l'indirizzo di 10.0.0.1…"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(udp_status_line(r.open, r.enabled, r.screenshot, r.looking_up, "10.0.0.1", 2237), r.expected)
            << r.expected.text;
}

// ---- The section in the window ----

struct UdpTab : PanelTest {
    // As a member it exists before SetUp runs, which needs its port to point the link at it.
    testing::UdpListener peer;

    void SetUp() override {
        PanelTest::SetUp();
        app->udp_config.port = peer.port();
        app->udp_apply();
        // The tests go on to use the link, so a failed opening ends the set-up here.
        ASSERT_TRUE(app->udp.has_value());
        app->open_settings(3);
        // Both frames come before the drain, so what the peer has received by then is thrown away
        // and does not count in the test.
        frame_once();
        frame_once();
        (void)peer.drain();
    }
    ImGuiID body(std::initializer_list<IdPart> parts) const { return in_window("Impostazioni/", parts); }
    // Close messages the peer got since the last call.
    int closes() {
        // Draining takes the messages out of the listener, so each call counts only what is new. A
        // test that needs the number twice has to keep it.
        const auto heard = peer.drain();
        return static_cast<int>(
            std::count_if(heard.begin(), heard.end(), [](const testing::Datagram& d) { return d.header.type == 6; }));
    }
};

TEST_F(UdpTab, TheHostReachesTheLinkWhenTheFieldIsLeftNotPerKeystroke) {
    type(body({"##udp_host"}), "127.0.0.");
    frame_once();
    EXPECT_EQ(app->udp_config.host, "127.0.0.1") << "half an address does not reach the settings";
    EXPECT_EQ(closes(), 0) << "nor reopens the link";
    ImGui::GetIO().AddInputCharactersUTF8("1");
    frame_once();
    leave_field();
    EXPECT_EQ(app->udp_config.host, "127.0.0.1");
    EXPECT_FALSE(app->udp_host_draft);

    type(body({"##udp_host"}), "localhost");
    EXPECT_EQ(app->udp_config.host, "127.0.0.1");
    // Moves the test clock just past the one second without typing, while the field is never left.
    frames_until(clock.now() + 1.1);
    EXPECT_EQ(app->udp_config.host, "localhost") << "a second without typing applies it, the field still active";
    EXPECT_EQ(closes(), 1) << "the old link said goodbye once";
    // The lookup runs outside the frame and takes real time, which the test clock cannot advance.
    // The loop therefore sleeps, at least 500 times 2 ms or about one second in all, and draws a
    // frame after each pause so that the result can be picked up.
    for (int i = 0; i < 500 && !app->udp; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        frame_once();
    }
    ASSERT_TRUE(app->udp) << "the name was looked up off the frame and the link opened: " << app->udp_open_error;
    EXPECT_EQ(app->udp->target().ip, 0x7f000001u);
}

TEST_F(UdpTab, APortIsTakenWhenTheDragEndsAndAPresetOnlyWhenItChangesSomething) {
    type(body({"##udp_port"}), "2240");
    // The typed 2240 is still only in the field; the settings keep the listener's port until the
    // field is left.
    EXPECT_EQ(app->udp_config.port, peer.port());
    leave_field();
    EXPECT_EQ(app->udp_config.port, 2240);
    EXPECT_EQ(closes(), 1);
    app->udp_config.host = "239.255.0.0";
    app->udp_config.port = 2237;
    app->udp_apply();
    frame_once();
    // The link's own port stands for its socket: if the preset reopened the link, a new socket
    // would normally get another one.
    const std::uint16_t bound = app->udp->local_port();
    click(body({"JTAlert multicast 239.255.0.0"}));
    ASSERT_TRUE(app->udp);
    EXPECT_EQ(app->udp->local_port(), bound) << "the same host and port keep the link and its socket";
    // The port is already 2237 here, so only the host differs, and that alone must be enough to
    // reopen the link.
    click(body({"Locale 2237"}));
    EXPECT_EQ(app->udp_config.host, "127.0.0.1");
    EXPECT_EQ(app->udp_config.port, 2237);
    ASSERT_TRUE(app->udp);
    EXPECT_EQ(app->udp->target().ip, 0x7f000001u) << "a changed host reopens the link";
}

TEST_F(UdpTab, TheSwitchClosesTheLink) {
    click(body({"Attiva il server UDP"}));
    EXPECT_FALSE(app->udp_config.enabled);
    EXPECT_FALSE(app->udp);
    EXPECT_EQ(closes(), 1);
}

TEST_F(UdpTab, TheChecklistIsBuiltWhileOpenAtMostEveryThreeSecondsAndCopied) {
    app->my_call = "IU2ABC";
    frame_once();
    // The pair holds the time of the last build and the rows, which stay without a value until the
    // section is opened.
    EXPECT_FALSE(app->udp_checklist.second) << "closed: nothing built";
    click(body({"Diagnostica JTAlert"}));
    frame_once();
    ASSERT_TRUE(app->udp_checklist.second);
    const double built = app->udp_checklist.first;
    // Changes the input right after the build, so that the later rows differ from the cached ones
    // and a rebuild can be recognised by its content too.
    app->my_call.clear();
    frames_until(clock.now() + 2.0);
    EXPECT_EQ(app->udp_checklist.first, built) << "the cache stands for 3 s";
    // 2.0 s and 1.5 s make about 3.5 s since the build, past the 3 s limit.
    frames_until(clock.now() + 1.5);
    EXPECT_GT(app->udp_checklist.first, built);
    const auto& rows = *app->udp_checklist.second;
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        std::pair<std::uint8_t, std::string>(DIAG_ERROR,
                                                             "Manca il tuo nominativo (Impostazioni › Stazione).")),
              rows.end());
    click(body({"Copia la diagnostica"}));
    const char* copied = ImGui::GetClipboardText();
    // Building a std::string from a null pointer is undefined, so this has to stop the test before
    // the next lines.
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(std::string(copied).starts_with("KYB-WOM 1.0.19 - diagnostica JTAlert\n")) << copied;
    EXPECT_NE(std::string(copied).find("ERRORE Manca il tuo nominativo"), std::string::npos) << copied;
    EXPECT_EQ(toast_text(), "Diagnostica copiata: incollala dove vuoi");
}

}  // namespace
}  // namespace kyb_wom::app
