#include <windows.h>
// These need <windows.h> before them.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/datadir.hpp"
#include "platform/tempdir.hpp"
// clang-format off
#include "platform/win_text.hpp"  // windows.h first: the two below need it
// clang-format on

namespace kyb_wom::platform {

namespace {

struct LocalFreeDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

// The SID of the user this process runs as, in a buffer that keeps it alive.
std::vector<unsigned char> current_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    bool ok = size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size);
    CloseHandle(token);
    if (!ok) return {};
    auto* user = reinterpret_cast<TOKEN_USER*>(info.data());
    DWORD len = GetLengthSid(user->User.Sid);
    std::vector<unsigned char> sid(len);
    CopySid(len, sid.data(), user->User.Sid);
    return sid;
}

// Folders made by an elevated administrator belong to the Administrators group rather than to the user.
bool owner_is_us(PSID owner, PSID user) {
    if (EqualSid(owner, user)) return true;
    if (!IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) return false;
    BOOL member = FALSE;
    return CheckTokenMembership(nullptr, owner, &member) && member;
}

}  // namespace

std::filesystem::path temp_dir() {
    wchar_t buf[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    if (n > 0 && n <= MAX_PATH + 1) return std::filesystem::path(std::wstring(buf, n));
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
}

util::Status make_private_dir(const std::filesystem::path& dir) {
    const std::string shown = path_text(dir);
    std::error_code ec;
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return util::Err{ec.message()};

    auto user = current_user_sid();
    if (user.empty()) return util::Err{win_error_text()};
    LPWSTR sid_text = nullptr;
    if (!ConvertSidToStringSidW(user.data(), &sid_text)) return util::Err{win_error_text()};
    // Protected list: full access for the user alone, inherited by everything inside.
    std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid_text + L")";
    LocalFree(sid_text);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return util::Err{win_error_text()};
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    std::unique_ptr<void, LocalFreeDeleter> sd_owner(sd);
    BOOL created = CreateDirectoryW(dir.c_str(), &sa);
    DWORD create_error = GetLastError();
    if (!created && create_error != ERROR_ALREADY_EXISTS) return util::Err{win_error_text(create_error)};

    DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return util::Err{win_error_text()};
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return util::Err{"la cartella " + shown + " è un collegamento simbolico"};
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return util::Err{shown + " non è una cartella"};

    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR owner_sd = nullptr;
    DWORD rc = GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                     nullptr, &owner_sd);
    if (rc != ERROR_SUCCESS) return util::Err{win_error_text(rc)};
    bool ours = owner_is_us(owner, user.data());
    LocalFree(owner_sd);
    if (!ours) return util::Err{"la cartella " + shown + " appartiene a un altro utente"};
    if (!created) {
        // A folder that was already there may let others in: it gets the same owner-only list as a new one.
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)) return util::Err{win_error_text()};
        std::wstring name = dir.native();
        rc = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   dacl, nullptr);
        if (rc != ERROR_SUCCESS) return util::Err{win_error_text(rc)};
    }
    return util::ok_status();
}

}  // namespace kyb_wom::platform
