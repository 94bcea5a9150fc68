#include "store/platform/Installation.h"

#include <QDir>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

namespace store::os {

namespace {

// Owned by the administrators; SYSTEM and the administrators may do everything, every
// account (Users) may read and enter; protected, so none of ProgramData's rights are
// inherited (there Users may create files and folders, and CREATOR OWNER gets full control
// of what it made). What is made in the folder inherits the same.
constexpr wchar_t FolderRights[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

QString systemText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD size = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out = size ? QString::fromWCharArray(text, int(size)).trimmed() : QStringLiteral("error %1").arg(error);
    ::LocalFree(text);
    return out;
}

// Takes a folder another account made there over: an administrator may make the
// administrators its owner whatever its rights say.
void enablePrivileges()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    for (const wchar_t* name : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
            ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    ::CloseHandle(token);
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return ::IsWellKnownSid(sid, type) != 0;
}

// Whether this process runs with the administrators' rights (elevated).
bool runsAsAdministrator()
{
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    BOOL member = FALSE;
    return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, buffer, &size) &&
           ::CheckTokenMembership(nullptr, buffer, &member) && member;
}

bool isThisAccount(PSID sid)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const bool same = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                      ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
    ::CloseHandle(token);
    return same;
}

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

QString installationFolder()
{
    PWSTR known = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known)))
        folder = QString::fromWCharArray(known);
    ::CoTaskMemFree(known);
    if (folder.isEmpty())
        folder = qEnvironmentVariable("ProgramData", QStringLiteral("C:\\ProgramData"));
    return QDir::toNativeSeparators(folder) + QStringLiteral("\\Razeve-Chat");
}

QString protectInstallationFolder(const QString& folder)
{
    PSECURITY_DESCRIPTOR rights = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(FolderRights, SDDL_REVISION_1, &rights, nullptr))
        return systemText(::GetLastError());
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ::GetSecurityDescriptorOwner(rights, &owner, &defaulted);
    ::GetSecurityDescriptorDacl(rights, &present, &dacl, &defaulted);
    enablePrivileges();
    std::wstring path = wide(folder);
    const DWORD error = ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                    PROTECTED_DACL_SECURITY_INFORMATION,
                                                owner, nullptr, dacl, nullptr);
    ::LocalFree(rights);
    return error == ERROR_SUCCESS ? QString() : systemText(error);
}

bool writtenByAdministrator(const QString& file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring path = wide(file);
    if (::GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // The administrators (an elevated administrator's files are theirs), the system, or this
    // account where it is an administrator itself and could have written the setting anyway.
    const bool trusted = owner &&
                         (isWellKnown(owner, WinBuiltinAdministratorsSid) || isWellKnown(owner, WinLocalSystemSid) ||
                          (isThisAccount(owner) && runsAsAdministrator()));
    ::LocalFree(descriptor);
    return trusted;
}

} // namespace store::os
