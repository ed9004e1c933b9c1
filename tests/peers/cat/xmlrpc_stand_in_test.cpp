// The flrig link and the worker against an XML-RPC radio program made with Python's xmlrpc.server: typed,
// escaped and empty values, arrays, fault answers to commands and to readings.

#include <gtest/gtest.h>

#include <fstream>

#include "cat/cat.hpp"
#include "cat/flrig_link.hpp"
#include "peers/cat/flrig_support.hpp"
#include "support/eventually.hpp"

namespace kyb_wom::cat {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Runs a Python XML-RPC server as a child process and uses it to feed the flrig link and the
// worker answers of chosen types, as well as faults. The script receives a file path and writes
// its port there, which the constructor polls for. Tests change the server's state through its
// test.* methods, then check what the link read or which calls the server recorded. The destructor
// stops the script before the folder with the port file is removed.
class PythonRig {
public:
    // Failures are reported with ADD_FAILURE because gtest's fatal assertions cannot be used in a
    // constructor. The test body therefore still runs, with port_ at 0.
    PythonRig() {
        platform::ProcessSpec launch;
        launch.program = "python3";
        launch.args = {std::string(KYB_SOURCE_DIR) + "/tests/peers/cat/xmlrpc_stand_in.py", (dir_ / "port").string()};
        launch.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(launch);
        if (!started) {
            ADD_FAILURE() << "python3 is needed: " << started.error();
            return;
        }
        process_.emplace(std::move(started.value()));
        // Port 0 means not known yet: a missing or empty file leaves it at 0 and the loop goes on,
        // for at most 200 waits of 20 ms, about 4 s.
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            std::this_thread::sleep_for(20ms);
            std::ifstream(dir_ / "port") >> port_;
        }
        if (port_ == 0) ADD_FAILURE() << "the Python XML-RPC stand-in did not start";
    }
    ~PythonRig() {
        // There is no process to end when python3 could not be started.
        if (!process_) return;
        process_->kill();
        process_->wait();
    }
    std::uint16_t port() const { return port_; }
    std::string ask(const std::string& method, const std::string& params = "") const {
        return testing::xmlrpc_ask(port_, method, params);
    }
    // The recorded calls, as the stand-in's text of its list.
    std::string calls() const {
        const std::string answer = testing::xmlrpc_post(port_, "test.calls");
        std::string out;
        // Each recorded call is one string element, and the 8 skips the opening tag. Two calls
        // come out as "first;second;", so a test can search for a call by its text.
        for (auto at = answer.find("<string>"); at != std::string::npos; at = answer.find("<string>", at + 1)) {
            const auto end = answer.find("</string>", at);
            out += answer.substr(at + 8, end - at - 8) + ";";
        }
        return out;
    }

private:
    testing::ScratchDir dir_{"kyb-xmlrpc"};
    std::uint16_t port_ = 0;
    std::optional<platform::Process> process_;
};

TEST(XmlRpcStandIn, ValuesFaultsAndModes) {
    PythonRig rig;
    auto flag = std::make_shared<StopFlag>();
    Waiter waiter(flag);
    auto opened = FlrigLink::open("127.0.0.1", rig.port(), waiter);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->label, "FLRig · IC-7300 & <co>") << "an escaped string";
    auto& link = static_cast<FlrigLink&>(*opened->rig);
    EXPECT_EQ(link.modes(), (std::vector<std::string>{"USB", "LSB", "PKTUSB"})) << "an array";
    EXPECT_EQ(*link.get_freq(), std::optional<std::uint64_t>(14074000)) << "a double";
    EXPECT_EQ(*link.get_mode(), "") << "an empty string";
    // Replaces the stored frequency with a value of another XML-RPC type, so the same get_freq()
    // has to read a double, an integer and then a string.
    rig.ask("test.vfo", "<param><value><i4>7074000</i4></value></param>");
    EXPECT_EQ(*link.get_freq(), std::optional<std::uint64_t>(7074000)) << "an integer";
    // The blanks around the digits are deliberate: the link has to accept them and still return
    // 3573000.
    rig.ask("test.vfo", "<param><value><string> 3573000 </string></value></param>");
    EXPECT_EQ(*link.get_freq(), std::optional<std::uint64_t>(3573000)) << "a string";

    EXPECT_EQ(*link.command(cmd::Mode{"PKTUSB"}), 0);
    EXPECT_EQ(*link.get_mode(), "PKTUSB");
    // The transmit frequency goes to VFO B before split is switched on. When that first call is
    // refused the command stops with 1, so the radio is not left in split on an old frequency.
    EXPECT_EQ(*link.command(cmd::Split{true, 14075500}), 1) << "rig.set_vfoB refused";
    const std::string calls = rig.calls();
    // The frequency travels as a double, which Python prints with its decimal: 14075500 is
    // recorded as 14075500.0.
    EXPECT_NE(calls.find("rig.set_vfoB(14075500.0)"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("rig.set_split"), std::string::npos) << "no split after the refusal: " << calls;
    EXPECT_EQ(*link.command(cmd::Split{false}), 0);
    // The list is fetched again, since the earlier copy was taken before this command ran.
    EXPECT_NE(rig.calls().find("rig.set_split(0)"), std::string::npos);
}

TEST(XmlRpcStandIn, FaultsToTheReadingsMakeTheWorkerReconnect) {
    PythonRig rig;
    CatConfig c;
    c.cat_enabled = true;
    c.cat_backend = Backend::Flrig;
    c.cat_flrig_port = rig.port();
    WorkerEnv env;
    env.retry_delay = 50ms;
    auto cat = Cat::start(c, env);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_EQ(cat.snapshot().message, "Collegato a FLRig · IC-7300 & <co>");
    // The server stays up and answers each reading with a fault, so this checks that a refused
    // reading alone makes the worker drop the link, without any loss of connection.
    rig.ask("test.fail_reads", "<param><value><boolean>1</boolean></value></param>");
    ASSERT_TRUE(eventually([&] { return cat.snapshot().message == "Collegamento perso, riprovo…"; }));
    // The readings must work again before the wait, because the worker reports a connection only
    // once it can use the link.
    rig.ask("test.fail_reads", "<param><value><boolean>0</boolean></value></param>");
    EXPECT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.stop(2s);
}

}  // namespace
}  // namespace kyb_wom::cat
