// zenity refuses a text with accented letters when no locale is set ("This option is not available", exit
// 255), so a message box or a file dialog would never appear: it gets a UTF-8 locale unless the user has one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/file_dialog.hpp"
#include "platform/file_lock.hpp"
#include "support/fake_zenity.hpp"
#include "support/temp_home.hpp"

using namespace kyb_wom;

namespace {

struct Locale {
    const char* lc_all;
    const char* lang;
    const char* zenity_sees;  // LC_ALL as zenity gets it
};

void set_or_unset(const char* name, const char* value) {
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

TEST(ZenityLocale, AMessageBoxAndAFileDialogGetAUtf8Locale) {
    const Locale cases[] = {
        {nullptr, nullptr, "C.UTF-8"},        // a session without any locale
        {nullptr, "C", "C.UTF-8"},            // the plain C locale
        {nullptr, "it_IT.UTF-8", "(unset)"},  // the user's own: buttons in the user's language
        {"en_US.utf8", nullptr, "en_US.utf8"},
    };
    ::unsetenv("LC_CTYPE");
    for (const Locale& c : cases) {
        SCOPED_TRACE(std::string("LANG=") + (c.lang ? c.lang : "(unset)"));
        set_or_unset("LC_ALL", c.lc_all);
        set_or_unset("LANG", c.lang);
        kyb_wom::testing::FakeZenity zenity("printf '%s' \"${LC_ALL-(unset)}\" > \"$(dirname \"$0\")/../lc\"\nexit 1");
        platform::message_box("KYB-WOM", "L'istanza principale è già aperta");
        EXPECT_EQ(kyb_wom::testing::read_text(zenity.folder() / "lc"), c.zenity_sees);

        std::filesystem::remove(zenity.folder() / "lc");
        auto dialog = platform::FileDialog::open({false, "Scegli il file del log già esistente", {}, "", {}});
        ASSERT_TRUE(dialog) << dialog.error();
        std::optional<platform::DialogAnswer> answer;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(answer = dialog->poll()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(answer);
        EXPECT_EQ(kyb_wom::testing::read_text(zenity.folder() / "lc"), c.zenity_sees);
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LANG");
}

}  // namespace
