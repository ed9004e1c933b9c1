// The web remote section of the network tab: the address and its QR picture, and the section driven by clicks
// and typing in headless frames.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/windows/remote_tab_logic.hpp"
#include "panel_support.hpp"
#include "remote/remote.hpp"

namespace kyb_wom::app {
namespace {

TEST(RemoteTab, AddressKeepsThePinForTheCodeAndMasksItOnScreen) {
    EXPECT_EQ(remote_address(std::string("192.168.1.20"), 8073, " 482913 "), "http://192.168.1.20:8073/?pin=482913");
    EXPECT_EQ(remote_address(std::nullopt, 8074, ""), "http://indirizzo-del-pc:8074");
    // Characters with a meaning in an address reach the server as typed.
    const std::string odd = remote_address(std::string("10.0.0.2"), 8073, "a&b #+%");
    EXPECT_EQ(odd, "http://10.0.0.2:8073/?pin=a%26b%20%23%2B%25");
    EXPECT_EQ(remote::query_value(odd.substr(odd.find('?') + 1), "pin"), "a&b #+%");
    EXPECT_EQ(remote_address_masked(std::string("10.0.0.2"), 8073, "4829"), "http://10.0.0.2:8073/?pin=••••");
    EXPECT_EQ(remote_address_masked(std::string("10.0.0.2"), 8073, "  "), "http://10.0.0.2:8073");
}

TEST(RemoteTab, QrPictureHasAQuietZone) {
    const auto img = qr_picture("http://192.168.1.20:8073/?pin=482913");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, img->height);
    EXPECT_EQ(img->rgba.size(), static_cast<std::size_t>(img->width * img->height * 4));
    // Two white modules all round, then the finder pattern's dark corner.
    for (int i = 0; i < img->width; ++i) {
        for (int border : {0, 1}) {
            EXPECT_EQ(img->rgba[(static_cast<std::size_t>(border) * img->width + i) * 4], 255);
            EXPECT_EQ(img->rgba[(static_cast<std::size_t>(i) * img->width + border) * 4], 255);
        }
    }
    EXPECT_EQ(img->rgba[(2 * static_cast<std::size_t>(img->width) + 2) * 4], 0);
    EXPECT_EQ(img->width - 4, 29);  // version 3 at level M for this address
}

struct RemoteSection : PanelTest {
    void SetUp() override {
        PanelTest::SetUp();
        auto probe = remote::Remote::start(0, "1234");  // a free port within the field's range
        ASSERT_TRUE(probe.ok());
        app->remote_port = probe->port();
        app->open_settings(3);
        frame_once();
        frame_once();
    }
    // The section is the last of the tab: the body is scrolled to its end, where its widgets are drawn.
    ImGuiWindow* body() const { return window_named("Impostazioni/"); }
    ImGuiID widget(std::string_view label) {
        ImGuiWindow* w = body();
        EXPECT_NE(w, nullptr);
        if (w == nullptr) return 0;
        ImGui::SetScrollY(w, w->ScrollMax.y);
        frame_once();
        return widget_id(w, {label});
    }
    void type_pin(std::string_view text) {
        type(widget("##remote_pin"), text);
        leave_field();
    }
};

TEST_F(RemoteSection, SwitchPinAndAddress) {
    click(widget("Mostra KYB-WOM su tablet e telefono"));
    ASSERT_TRUE(app->remote_enabled);
    ASSERT_TRUE(app->remote) << app->remote_error;
    EXPECT_EQ(app->remote_pin.size(), 6u) << "an empty PIN is replaced by a random one";
    EXPECT_EQ(app->remote_pin.find_first_not_of("0123456789"), std::string::npos);

    type_pin("12");
    EXPECT_FALSE(app->remote);
    EXPECT_EQ(app->remote_error, "serve un PIN di almeno 4 caratteri");

    type_pin("123456789");
    EXPECT_EQ(app->remote_pin, "12345678") << "at most 8 characters";
    ASSERT_TRUE(app->remote) << app->remote_error;
    EXPECT_EQ(app->remote_error, "");

    click(widget("Mostra"));
    EXPECT_TRUE(app->remote_pin_shown);
    click(widget("Copia l'indirizzo"));
    const std::string copied = ImGui::GetClipboardText() ? ImGui::GetClipboardText() : "";
    EXPECT_EQ(copied, remote_address(remote::local_ip(), app->remote->port(), "12345678"));
    EXPECT_NE(copied.find("/?pin=12345678"), std::string::npos);
    type_pin("àèìòùàèìò");
    EXPECT_EQ(app->remote_pin, "àèìòùàèì") << "characters are counted, not bytes";

    click(widget("Mostra KYB-WOM su tablet e telefono"));
    EXPECT_FALSE(app->remote_enabled);
    EXPECT_FALSE(app->remote);
}

}  // namespace
}  // namespace kyb_wom::app
