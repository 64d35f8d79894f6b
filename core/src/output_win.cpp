// The output rule on Windows, with the system's own calls and codes:
// - a new name, or an existing file with one link, no reparse point and
//   neither the hidden nor the system attribute, is replaced: the list goes to
//   a hidden temporary file beside it, which is flushed and put in its place
//   only on commit; meanwhile the old file is held open so that others may
//   read it but not write it. An existing file is replaced with ReplaceFileW,
//   which keeps its ACL, attributes, creation time, short name and named
//   streams; a new name is moved to (MoveFileExW). Either way the file ends
//   up with the attributes it should have: the old file's, or a new file's,
//   never the temporary file's hidden one;
// - any other existing file (more than one link, a link of the file system, a
//   hidden or system file, a folder the user may not create files in) is
//   opened, emptied and written in place, so it keeps what it has;
// - a device (NUL, CON, a pipe) is written where it stands.
// Every file is opened for writing with read sharing only. Names are UTF-8
// and go to the system as UTF-16.
#include <windows.h>
#include <aclapi.h>

#include <random>
#include <vector>

#include "quorvant/errors.h"
#include "quorvant/output.h"
#include "quorvant/platform_win.h"

namespace qv {

namespace {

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

// The full name: ReplaceFileW does not take every relative form.
std::wstring FullName(const std::wstring& name) {
    const DWORD n = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0) return name;
    std::wstring full(n, L'\0');
    const DWORD m = ::GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
    if (m == 0 || m >= n) return name;
    full.resize(m);
    return full;
}

bool Exists(const std::wstring& name) {
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ||
           ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

// ReplaceFileW's own code for "the old file could not be removed" says
// nothing of why; the reason is what an attempt to open it for deleting gets
// (another program holds it open, or the user may not delete it), the code a
// move over it would have given.
DWORD WhyNotRemovable(const std::wstring& name) {
    const HANDLE h =
        ::CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::CloseHandle(h);
    return ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Writes the content of `from` over `to` where it stands, for a system that
// cannot replace a file; 0 or the system's error.
DWORD CopyInPlace(const std::wstring& from, const std::wstring& to) {
    const HANDLE in = ::CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return ::GetLastError();
    const HANDLE out = ::CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD err = out == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (err == 0 && !::SetEndOfFile(out)) err = ::GetLastError();
    static char buf[1 << 16];
    DWORD n = 0;
    while (err == 0) {
        if (!::ReadFile(in, buf, sizeof buf, &n, nullptr)) err = ::GetLastError();
        if (err != 0 || n == 0) break;
        DWORD written = 0;
        if (!::WriteFile(out, buf, n, &written, nullptr))
            err = ::GetLastError();
        else if (written != n)
            err = ERROR_WRITE_FAULT;
    }
    if (err == 0 && !::FlushFileBuffers(out)) err = ::GetLastError();
    if (out != INVALID_HANDLE_VALUE && !::CloseHandle(out) && err == 0) err = ::GetLastError();
    ::CloseHandle(in);
    return err;
}

// Puts the complete temporary file `temp` in the place of `target`; 0 or the
// system's error, with `temp` still there.
DWORD PutInPlace(const std::wstring& temp, const std::wstring& target, bool replacing) {
    constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (!replacing)
        return ::MoveFileExW(temp.c_str(), target.c_str(), kMoveFlags) ? 0 : ::GetLastError();
    if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr)) return 0;
    const DWORD err = ::GetLastError();
    switch (err) {
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        // The old file is gone already and the list is still under its
        // temporary name: it takes the name, as it would a new one.
        if (Exists(target)) return err;
        return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : ::GetLastError();
    case ERROR_UNABLE_TO_REMOVE_REPLACED: return WhyNotRemovable(target);
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
        // No replacing here: the old file is written in place, keeping all
        // it has.
        if (const DWORD copied = CopyInPlace(temp, target); copied != 0) return copied;
        ::DeleteFileW(temp.c_str());
        return 0;
    default:
        // Gone since it was looked at: now a new name.
        if (!Exists(target)) {
            return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)
                       ? 0
                       : ::GetLastError();
        }
        return err;
    }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Which file a handle is open on.
struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    bool valid = false;
};
FileId IdOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)) return {};
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
}

// A handle for reading the file `name`, at its start, that keeps no one from
// writing, renaming or deleting it, if it is still the file `id`; else
// kNoFile.
HANDLE OpenForReading(const std::wstring& name, const FileId& id) {
    if (!id.valid) return kNoFile;
    const HANDLE r = ::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (r == INVALID_HANDLE_VALUE) return kNoFile;
    const FileId got = IdOf(r);
    if (!got.valid || got.volume != id.volume || got.high != id.high || got.low != id.low) {
        ::CloseHandle(r);
        return kNoFile;
    }
    return r;
}

// Whether the file `h` is open on is the user's own: its owner is the
// process's user, or the owner the process gives the files it makes (an
// elevated administrator's files are the Administrators group's). False when
// it cannot be told.
bool OwnFile(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &sd) != ERROR_SUCCESS)
        return false;
    bool own = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
            DWORD size = 0;
            ::GetTokenInformation(token, which, nullptr, 0, &size);
            std::vector<unsigned char> info(size);
            if (size == 0 || !::GetTokenInformation(token, which, info.data(), size, &size)) continue;
            const PSID sid = which == TokenUser
                                 ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
            if (::EqualSid(sid, owner)) own = true;
        }
        ::CloseHandle(token);
    }
    ::LocalFree(sd);
    return own;
}

// Removes a killed run's file, if no one has it open and it is the user's
// own: opened with no sharing at all, which fails while any handle is open (a
// writer's, a reader's), and deleted through that handle. Opening it for
// deleting needs no permission to read or write it.
void RemoveIfUnused(const std::string& path) {
    const HANDLE h = ::CreateFileW(Widen(path).c_str(), DELETE | READ_CONTROL, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    if (!OwnFile(h)) {
        ::CloseHandle(h);
        return;
    }
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    ::CloseHandle(h);
}

bool IsTemporaryName(const std::wstring& name) {
    return name.size() >= 7 && name.compare(0, 3, L".qv") == 0 &&
           name.compare(name.size() - 4, 4, L".tmp") == 0;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder, bool inBackground) {
    std::string prefix = folder;
    if (!prefix.empty() && prefix.find_last_of("/\\:") != prefix.size() - 1) prefix += '\\';
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileExW(Widen(prefix + ".qv*.tmp").c_str(), FindExInfoBasic,
                                           &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // A writer's temporary file is hidden until it is complete and held
        // open without delete sharing while it is written, so a file in use
        // cannot be removed; a complete one, about to take its name, is no
        // longer hidden. Folders and links are let be.
        const DWORD a = found.dwFileAttributes;
        if ((a & FILE_ATTRIBUTE_HIDDEN) == 0 ||
            (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !IsTemporaryName(found.cFileName))
            continue;
        const std::string stale = prefix + Narrow(found.cFileName);
        if (inBackground)
            RunInBackground([stale] { RemoveIfUnused(stale); });
        else
            RemoveIfUnused(stale);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

OutputFile::OutputFile(const std::string& path, const OutputOptions& options)
    : target_(path), removeInBackground_(options.removeInBackground), stop_(options.stop) {
    if (path.empty()) throw SystemError(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = Widen(path);
    // Opening for writing, not yet emptying, is the test that the user may
    // write the file.
    // Read sharing only: while another program writes the file, this open
    // fails, and while this program writes it, others may only read it.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // Another program has it open so that it may not be written: a
        // writer, or a reader that keeps writers out, which the system does
        // not tell apart from a writer about to replace it.
        if (err == ERROR_SHARING_VIOLATION) throw FileInUseError(path, static_cast<int>(err));
        if (err != ERROR_FILE_NOT_FOUND) throw SystemError(static_cast<int>(err));
        RemoveStaleTemporaries(FolderPrefixOf(path), removeInBackground_);
        createTemporary(false);  // a new name
        return;
    }
    const DWORD type = ::GetFileType(h);
    if (type == FILE_TYPE_DISK) RemoveStaleTemporaries(FolderPrefixOf(path), removeInBackground_);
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
            createTemporary(true);
            keepAttributes_ = info.dwFileAttributes;
            keepCreated_ = (uint64_t(info.ftCreationTime.dwHighDateTime) << 32) |
                           info.ftCreationTime.dwLowDateTime;
            ::CloseHandle(h);
            // Held for reading only, so readers are let in and writers kept
            // out. A writer that opened it in the moment between has it now:
            // refused, so that its list stays under the name.
            guard_ = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (guard_ == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION) {
                discard();
                throw FileInUseError(path, ERROR_SHARING_VIOLATION);
            }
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

void OutputFile::createTemporary(bool replacing) {
    // A short hidden name beside the target: it fits wherever the target does.
    const std::string prefix = FolderPrefixOf(target_);
    for (int attempt = 0;; ++attempt) {
        const std::string temp = prefix + ".qv" + RandomLetters(6) + ".tmp";
        HANDLE h = ::CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            fd_ = h;
            temp_ = temp;
            syncOnCommit_ = true;
            replacing_ = replacing;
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

void OutputFile::commit(FileHandle* readBack) {
    if (fd_ == kNoFile) return;
    DWORD err = 0;
    if (!temp_.empty()) {
        // The attributes the file is to have: the old file's and its creation
        // time, or a new file's; not hidden. ReplaceFileW keeps the old
        // file's itself, but not on every system that offers it.
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandleEx(fd_, FileBasicInfo, &basic, sizeof basic)) {
            err = ::GetLastError();
        } else {
            DWORD attributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN};
            if (replacing_) {
                attributes = keepAttributes_;
                basic.CreationTime.QuadPart = static_cast<LONGLONG>(keepCreated_);
            }
            basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
            // Zero: left as they are.
            basic.LastAccessTime.QuadPart = 0;
            basic.LastWriteTime.QuadPart = 0;
            basic.ChangeTime.QuadPart = 0;
            if (!::SetFileInformationByHandle(fd_, FileBasicInfo, &basic, sizeof basic))
                err = ::GetLastError();
        }
    }
    if (err == 0 && syncOnCommit_ && !::FlushFileBuffers(fd_)) err = ::GetLastError();
    // A stop asked while the list was flushed is still in time: until the
    // list takes its name the old file stays as it was.
    if (err == 0 && stop_ && stop_()) {
        discard();
        throw Interrupted();
    }
    // The read-back handle: the file written in place is opened while this
    // one still holds it; a temporary file once it has its name (a handle
    // open on it would keep it from being renamed), checked to be the same.
    HANDLE reader = kNoFile;
    const FileId written = readBack ? IdOf(fd_) : FileId{};
    if (err == 0 && readBack && temp_.empty()) reader = OpenForReading(Widen(target_), written);
    if (!::CloseHandle(fd_) && err == 0) err = ::GetLastError();
    fd_ = kNoFile;
    Close(guard_);
    if (err == 0 && !temp_.empty()) {
        err = PutInPlace(FullName(Widen(temp_)), FullName(Widen(target_)), replacing_);
        if (err == 0) {
            temp_.clear();
            if (readBack) reader = OpenForReading(Widen(target_), written);
        }
    }
    if (err != 0) {
        Close(reader);
        discard();
        throw SystemError(static_cast<int>(err));
    }
    if (readBack) *readBack = reader;
}

}  // namespace qv
