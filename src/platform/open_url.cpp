/*
 * Turns a path into a file URL by normalising slashes, choosing a network or local prefix, and
 * percent-encoding the remaining bytes one by one.
 */
#include "platform/open_url.hpp"

#include "platform/datadir.hpp"

namespace kyb_wom::platform {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool drive_letter_at(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The colon counts only when the text ends or a slash follows, so C:/x has a drive, but a:b
    // does not and its colon becomes %3A.
    return i + 1 < text.size() && text[i + 1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) &&
           (i + 2 == text.size() || text[i + 2] == '/');
}

}  // namespace

std::string file_url(const std::filesystem::path& path) {
    std::string text = path_text(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    // Two leading slashes name a server (a Windows network path); otherwise the path is local.
    const bool network = text.size() > 2 && text[0] == '/' && text[1] == '/' && text[2] != '/';
    std::size_t start = text.find_first_not_of('/');
    if (start == std::string::npos) start = text.size();
    const std::string_view rest = std::string_view(text).substr(start);

    std::string url = network ? "file://" : "file:///";
    static constexpr char HEX[] = "0123456789ABCDEF";
    const bool drive = !network && !rest.empty() && drive_letter_at(rest, 0);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Unsigned, so that the shift below yields an index from 0 to 15 for bytes above 127 too:
        // 0xC3 gives %C3.
        const auto c = static_cast<unsigned char>(rest[i]);
        if (unreserved(c) || c == '/' || (drive && i == 1)) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(HEX[c >> 4]);
            url.push_back(HEX[c & 15]);
        }
    }
    return url;
}

}  // namespace kyb_wom::platform
