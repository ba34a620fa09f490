// Who owns a file and who may write in a folder, from its security
// descriptor: the Windows form of the owner and mode checks on POSIX.

#include "platform/win32/Native.h"

#include <aclapi.h>
#include <memory>
#include <sddl.h>
#include <vector>

namespace velmoria::platform::win32 {
namespace {

struct LocalFreer {
    void operator()(void* block) const { ::LocalFree(block); }
};
using Descriptor = std::unique_ptr<void, LocalFreer>;

// The token's user, and the owner it gives what the process makes.
struct Users {
    std::vector<unsigned char> user;
    std::vector<unsigned char> owner;
};

std::vector<unsigned char> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part) {
    DWORD size = 0;
    ::GetTokenInformation(token, part, nullptr, 0, &size);
    std::vector<unsigned char> bytes(size);
    if (size == 0 || ::GetTokenInformation(token, part, bytes.data(), size, &size) == 0) {
        throw LastSystemError();
    }
    return bytes;
}

const Users& ThisUser() {
    static const Users users = [] {
        HANDLE token = nullptr;
        Check(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) != 0);
        Users found;
        try {
            found.user = TokenPart(token, TokenUser);
            found.owner = TokenPart(token, TokenOwner);
        } catch (...) {
            ::CloseHandle(token);
            throw;
        }
        ::CloseHandle(token);
        return found;
    }();
    return users;
}

bool IsUser(PSID sid) {
    const Users& users = ThisUser();
    const auto* user = reinterpret_cast<const TOKEN_USER*>(users.user.data());
    const auto* owner = reinterpret_cast<const TOKEN_OWNER*>(users.owner.data());
    return ::EqualSid(sid, user->User.Sid) != 0 || ::EqualSid(sid, owner->Owner) != 0;
}

bool IsTrustedInstaller(PSID sid) {
    static const Descriptor installer = [] {
        PSID found = nullptr;
        ::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                 &found);
        return Descriptor(found);
    }();
    return installer != nullptr && ::EqualSid(sid, installer.get()) != 0;
}

// LocalSystem, the Administrators group and TrustedInstaller own the
// system's folders; they are trusted as root is on POSIX.
bool IsSystem(PSID sid) {
    return ::IsWellKnownSid(sid, WinLocalSystemSid) != 0 ||
           ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) != 0 ||
           ::IsWellKnownSid(sid, WinCreatorOwnerSid) != 0 || IsTrustedInstaller(sid);
}

// What a folder's owner and access list say, or the error that hid them.
struct Security {
    Descriptor descriptor;
    PSID owner = nullptr;
    PACL dacl = nullptr;
};

Security SecurityOf(HANDLE handle, SECURITY_INFORMATION what) {
    Security security;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(handle, SE_FILE_OBJECT, what, &security.owner, nullptr,
                                          &security.dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        throw SystemError(static_cast<std::int64_t>(error));
    }
    security.descriptor.reset(descriptor);
    return security;
}

// Rights that let their holder put, replace or remove names in a folder,
// or take it over.
constexpr ACCESS_MASK kChangesFolder = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                       DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL;

} // namespace

bool OwnedByUser(HANDLE handle) {
    try {
        const Security security = SecurityOf(handle, OWNER_SECURITY_INFORMATION);
        return security.owner != nullptr && IsUser(security.owner);
    } catch (const SystemError&) {
        return false; // a handle without READ_CONTROL shows no owner
    }
}

namespace {

// Whether an entry of the access list lets another account change names.
bool OthersMayChange(const Security& security) {
    // No access list at all lets everyone do everything.
    if (security.dacl == nullptr) {
        return true;
    }
    for (DWORD i = 0; i < security.dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(security.dacl, i, &ace) == 0) {
            throw LastSystemError();
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Inherit-only entries are for what is made inside, not this folder;
        // denying entries take rights away.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        if ((allowed->Mask & kChangesFolder) != 0 && !IsUser(sid) && !IsSystem(sid)) {
            return true;
        }
    }
    return false;
}

std::string NameOf(PSID sid) {
    if (sid == nullptr) {
        return "no one";
    }
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use) != 0) {
        const std::wstring shown =
            domainSize > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
        return Utf8(shown);
    }
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(sid, &text) != 0) {
        std::string shown = Utf8(text);
        ::LocalFree(text);
        return shown;
    }
    return "another user";
}

} // namespace

bool OwnedBySystem(HANDLE handle) {
    try {
        const Security security = SecurityOf(handle, OWNER_SECURITY_INFORMATION);
        return security.owner != nullptr && IsSystem(security.owner);
    } catch (const SystemError&) {
        return false;
    }
}

bool OthersMayChange(HANDLE folder) {
    return OthersMayChange(SecurityOf(folder, DACL_SECURITY_INFORMATION));
}

std::string OwnerName(HANDLE handle) {
    return NameOf(SecurityOf(handle, OWNER_SECURITY_INFORMATION).owner);
}

std::string UserName() {
    return NameOf(reinterpret_cast<const TOKEN_USER*>(ThisUser().user.data())->User.Sid);
}

std::string UnsafeReason(HANDLE folder) {
    const Security security =
        SecurityOf(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    if (security.owner == nullptr || !(IsUser(security.owner) || IsSystem(security.owner))) {
        return "belongs to another user";
    }
    if (OthersMayChange(security)) {
        return "may be written by other users";
    }
    return {};
}

} // namespace velmoria::platform::win32
