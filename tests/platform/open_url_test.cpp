/*
 * Compares file_url() with the expected text for POSIX paths, a Windows drive path and a network
 * share.
 */
#include "platform/open_url.hpp"

#include <gtest/gtest.h>

namespace kyb_wom::platform {
namespace {

TEST(FileUrl, PercentEncodesThePathAndKeepsSlashesAndTheDrive) {
    // Encoding works on UTF-8 bytes, so "à" becomes %C3%A0. A colon stays only after the drive
    // letter: "/a:b" gives "a%3Ab". A share's server takes the host's place, and extra leading
    // slashes shrink to one.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/op/.config/KYB-WOM/Manuale-KYB-WOM.html", "file:///home/op/.config/KYB-WOM/Manuale-KYB-WOM.html"},
        {"/data/Radio #2/Città/m.html", "file:///data/Radio%20%232/Citt%C3%A0/m.html"},
        {"C:\\Users\\Op\\AppData\\Roaming\\KYB-WOM\\Manuale-KYB-WOM.html",
         "file:///C:/Users/Op/AppData/Roaming/KYB-WOM/Manuale-KYB-WOM.html"},
        {"\\\\server\\share\\KYB WOM\\m.html", "file://server/share/KYB%20WOM/m.html"},
        {"/a:b/100%~_.-", "file:///a%3Ab/100%25~_.-"},
        {"///x", "file:///x"},
    };
    // The paths are UTF-8 text, which a plain char string is not on Windows.
    for (auto [path, url] : cases)
        EXPECT_EQ(file_url(std::filesystem::path(reinterpret_cast<const char8_t*>(path))), url) << path;
}

}  // namespace
}  // namespace kyb_wom::platform
