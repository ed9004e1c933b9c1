#pragma once
// A test suite base that runs every test in one throw-away HOME with its own private PulseAudio server
// (the kyb_tx / kyb_rx loopback of pulse_fixture.hpp), started once for the suite.

#include <gtest/gtest.h>

#include <memory>

#include "support/pulse_fixture.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::testing {

class PulseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempHome>();
        auto s = PulseServer::start(home_->root());
        ASSERT_TRUE(s) << s.error();
        server_ = std::move(*s);
    }
    static void TearDownTestSuite() {
        server_.reset();
        home_.reset();
    }
    void SetUp() override { ASSERT_NE(server_, nullptr) << "no PulseAudio server for this suite"; }

    static TempHome& home() { return *home_; }
    static PulseServer& server() { return *server_; }

private:
    static inline std::unique_ptr<TempHome> home_;
    static inline std::unique_ptr<PulseServer> server_;
};

}  // namespace kyb_wom::testing
