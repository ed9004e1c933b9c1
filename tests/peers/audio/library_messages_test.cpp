// The sound libraries' own messages: ALSA's and JACK's complaints reach the program's store, not stderr. The
// real libraries are driven through their own entry points, looked up as the program looks up its hooks.
// (Not a unit test: the libraries' plug-ins keep allocations that the leak checker of the sanitizer build
// reports as theirs.)

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/audio.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::audio {
namespace {

// This process's stderr goes into a file while the object lives.
class StderrToFile {
public:
    explicit StderrToFile(std::filesystem::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrToFile() { restore(); }
    std::string restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path file_;
    int saved_ = -1;
};

bool any_contains(const LibraryMessages& m, std::string_view part) {
    return std::any_of(m.latest.begin(), m.latest.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST(LibraryMessages, AlsaAndJackComplaintsAreKeptAndNeverReachStderr) {
    testing::ScratchDir dir("kyb-audio-messages");
    StderrToFile err(dir / "stderr.txt");
    (void)input_devices();  // the device layer starts the sound system and takes the libraries' messages over

    using PcmOpen = int (*)(void**, const char*, int, int);
    const auto pcm_open = reinterpret_cast<PcmOpen>(::dlsym(RTLD_DEFAULT, "snd_pcm_open"));
    ASSERT_NE(pcm_open, nullptr) << "libasound is not loaded with PortAudio";
    void* pcm = nullptr;
    EXPECT_LT(pcm_open(&pcm, "kyb_no_such_pcm", 0, 0), 0);

    using ClientOpen = void* (*)(const char*, int, int*, ...);
    const auto client_open = reinterpret_cast<ClientOpen>(::dlsym(RTLD_DEFAULT, "jack_client_open"));
    ASSERT_NE(client_open, nullptr) << "libjack is not loaded with PortAudio";
    const std::size_t before_jack = library_messages().total;
    int status = 0;
    // No server runs here, and none is started: JackNoStartServer.
    EXPECT_EQ(client_open("kyb-test", 0x01, &status), nullptr);

    const std::string printed = err.restore();
    const LibraryMessages kept = library_messages();
    EXPECT_TRUE(any_contains(kept, "kyb_no_such_pcm")) << kept.latest.size();
    EXPECT_GT(kept.total, before_jack) << "JACK said nothing";
    EXPECT_TRUE(any_contains(kept, "JACK: "));
    EXPECT_EQ(printed.find("kyb_no_such_pcm"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("jack"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("JACK"), std::string::npos) << printed;
    EXPECT_LE(kept.latest.size(), 64u);
}

}  // namespace
}  // namespace kyb_wom::audio
