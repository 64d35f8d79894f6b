// The working folder's system calls on Windows.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <string>

#include "quorvant/platform_win.h"
#include "quorvant/working_folder.h"

namespace qv {

bool MayCreateFileIn(const std::string& folder) {
    // A hidden temporary file the system removes as it is closed.
    static std::atomic<unsigned> serial{0};
    // An empty folder leaves the base empty, so the probe's name is relative to the current
    // directory.
    std::wstring base = Widen(folder);
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = base + L".qv-probe-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(serial++) + L".tmp";
        // CREATE_NEW fails on a name already there, so an existing file is never opened or
        // deleted; the loop then tries the next serial.
        const HANDLE probe = ::CreateFileW(
            name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            ::CloseHandle(probe);
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // Just these two errors count as a refusal; another one, such as a path not found, still
        // gives true.
        return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT;
    }
    return true;
}

std::string DocumentsFolder() {
    // Starts null because it is freed on success and failure alike, and CoTaskMemFree accepts
    // null. A failed lookup returns an empty string, which WorkingFolder skips.
    wchar_t* path = nullptr;
    std::string documents;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path)) &&
        path != nullptr)
        documents = Narrow(path);
    ::CoTaskMemFree(path);
    return documents;
}

}  // namespace qv
