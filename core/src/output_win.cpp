// The output rule on Windows, with the system's own calls and codes:
// - a new name, or an existing file with one link, no reparse point and
//   neither the hidden nor the system attribute, is replaced: the list goes to
//   a temporary file beside it, which is flushed and moved over the name only
//   on commit (MoveFileExW, replacing and writing through); meanwhile the old
//   file is held open so that others may read it but not write it;
// - any other existing file (more than one link, a link of the file system, a
//   hidden or system file, a folder the user may not create files in) is
//   opened, emptied and written in place, so it keeps what it has;
// - a device (NUL, CON, a pipe) is written where it stands.
// Every file is opened for writing with read sharing only. Names are UTF-8
// and go to the system as UTF-16.
#include <windows.h>

#include <random>

#include "quorvant/errors.h"
#include "quorvant/output.h"
#include "quorvant/platform_win.h"

namespace qv {

namespace {

[[noreturn]] void ThrowLastError() {
    throw SystemError(static_cast<int>(::GetLastError()));
}

// `path` up to and with its last separator (or drive colon): where a file
// beside it goes.
std::string FolderPrefixOf(const std::string& path) {
    const std::size_t end = path.find_last_of("/\\:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string RandomLetters(std::size_t n) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 engine{std::random_device{}() ^
                                  (uint64_t(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64()};
    std::string s(n, 'x');
    for (char& c : s) c = kLetters[engine() % (sizeof kLetters - 1)];
    return s;
}

// Closes `h`, then throws the system's error `err`.
[[noreturn]] void CloseAndThrow(HANDLE h, DWORD err) {
    ::CloseHandle(h);
    throw SystemError(static_cast<int>(err));
}

[[noreturn]] void NotRegular(const std::string& path, DWORD type) {
    const char* kind = type == FILE_TYPE_PIPE ? "именованный канал" : "устройство";
    throw InOutError(
        5, "Файл «" + path + "» — " + kind + ", а не обычный файл. Список в него не записан", 0);
}

void Close(FileHandle& h) {
    if (h != kNoFile) ::CloseHandle(h);
    h = kNoFile;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const OutputOptions& options)
    : target_(path), removeInBackground_(options.removeInBackground) {
    if (path.empty()) throw SystemError(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = Widen(path);
    // Opening for writing, not yet emptying, is the test that the user may
    // write the file.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) ThrowLastError();
        createTemporary(nullptr);  // a new name
        return;
    }
    const DWORD type = ::GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        if (options.regularOnly) {
            ::CloseHandle(h);
            NotRegular(path, type);
        }
        fd_ = h;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) CloseAndThrow(h, ::GetLastError());
    // A read-only file stays as it is for every user, the administrator too
    // (whom a system may let write it).
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) CloseAndThrow(h, ERROR_ACCESS_DENIED);
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (info.nNumberOfLinks == 1 && (info.dwFileAttributes & kKept) == 0) {
        try {
            createTemporary(nullptr);
            ::CloseHandle(h);
            // Held for reading only, so readers are let in and writers kept out.
            guard_ = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            return;
        } catch (const InOutError& e) {
            if (e.code() != ERROR_ACCESS_DENIED) {
                ::CloseHandle(h);
                throw;
            }
            // No new file may be made in the folder: written in place instead.
        }
    }
    if (!::SetEndOfFile(h)) CloseAndThrow(h, ::GetLastError());
    fd_ = h;
    syncOnCommit_ = true;
}

void OutputFile::createTemporary(const struct stat*) {
    // A short name beside the target: it fits wherever the target does.
    const std::string prefix = FolderPrefixOf(target_);
    for (int attempt = 0;; ++attempt) {
        const std::string temp = prefix + ".qv" + RandomLetters(6) + ".tmp";
        HANDLE h = ::CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            fd_ = h;
            temp_ = temp;
            syncOnCommit_ = true;
            return;
        }
        const DWORD err = ::GetLastError();
        if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100)
            throw SystemError(static_cast<int>(err));
    }
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    Close(fd_);
    Close(guard_);
    if (!temp_.empty()) {
        RemoveTemporary(std::move(temp_), removeInBackground_);
        temp_.clear();
    }
}

void OutputFile::commit() {
    if (fd_ == kNoFile) return;
    DWORD err = 0;
    if (syncOnCommit_ && !::FlushFileBuffers(fd_)) err = ::GetLastError();
    if (!::CloseHandle(fd_) && err == 0) err = ::GetLastError();
    fd_ = kNoFile;
    Close(guard_);
    if (err == 0 && !temp_.empty()) {
        if (!::MoveFileExW(Widen(temp_).c_str(), Widen(target_).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            err = ::GetLastError();
        } else {
            temp_.clear();
        }
    }
    if (err != 0) {
        discard();
        throw SystemError(static_cast<int>(err));
    }
}

}  // namespace qv
