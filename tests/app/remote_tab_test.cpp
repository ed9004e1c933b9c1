#include <gtest/gtest.h>

#include "app/windows/remote_tab_logic.hpp"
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

}  // namespace
}  // namespace kyb_wom::app
