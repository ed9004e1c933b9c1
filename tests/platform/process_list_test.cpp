// Listing the system's processes by name: a process's own name, its image's file name when that name was cut
// short, and only the processes asked for.
#include "platform/process_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/datadir.hpp"
#include "platform/process.hpp"
#include "support/shell_script.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::platform {
namespace {

namespace fs = std::filesystem;

const ProcessEntry* find_pid(const std::vector<ProcessEntry>& list, long pid) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ProcessEntry& e) { return e.pid == static_cast<std::uint32_t>(pid); });
    return it == list.end() ? nullptr : &*it;
}

TEST(ProcessList, FindsAProcessByItsOwnNameOrByItsImageWhenTheNameWasCut) {
    testing::TempHome home;
    // A script keeps its interpreter as its image and its own file name as its name.
    const fs::path script = testing::shell_script(home.root() / "Stand-In.exe", "while :; do sleep 0.05; done");
    // A program file name longer than the system keeps for a process name.
    const fs::path long_name = home.root() / "a-program-with-a-long-name";
    fs::copy_file("/bin/sleep", long_name);
    std::vector<Process> running;
    for (const fs::path& program : {script, long_name}) {
        ProcessSpec launch;
        launch.program = program;
        launch.args = {"30"};
        auto p = Process::start(launch);
        ASSERT_TRUE(p) << p.error();
        running.push_back(std::move(*p));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));

    const auto by_name = processes_where([](std::string_view n) { return n == "Stand-In.exe"; });
    const ProcessEntry* script_entry = find_pid(by_name, running[0].id());
    ASSERT_NE(script_entry, nullptr);
    EXPECT_NE(std::find(script_entry->names.begin(), script_entry->names.end(), "Stand-In.exe"),
              script_entry->names.end());
    ASSERT_TRUE(script_entry->image);
    EXPECT_NE(*script_entry->image, script);  // the interpreter
    const auto image_name = processes_where([](std::string_view n) { return n == "a-program-with-a-long-name"; });
    const ProcessEntry* long_entry = find_pid(image_name, running[1].id());
    ASSERT_NE(long_entry, nullptr);
    ASSERT_TRUE(long_entry->image);
    EXPECT_EQ(*long_entry->image, long_name);
    EXPECT_EQ(long_entry->names.front(), "a-program-with-a-long-name");
    // Only the processes asked for come back.
    EXPECT_EQ(image_name.size(), 1u);
    EXPECT_TRUE(processes_where([](std::string_view) { return false; }).empty());

    // The whole list holds this process with its image.
    const auto all = list_processes();
    const ProcessEntry* self = find_pid(all, static_cast<long>(own_pid()));
    ASSERT_NE(self, nullptr);
    ASSERT_TRUE(self->image);
    EXPECT_EQ(*self->image, *executable_path());
    for (Process& p : running) p.kill();
}

}  // namespace
}  // namespace kyb_wom::platform
