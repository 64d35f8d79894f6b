// The platform layer on Windows: the system's own file calls and error codes.
#include "quorvant/platform_win.h"

#include <windows.h>

#include <climits>

#include "quorvant/errors.h"
#include "quorvant/platform.h"

namespace qv {

void WriteAll(FileHandle file, const char* data, std::size_t n, const std::function<bool()>& stop) {
    while (n > 0) {
        // Asked before every write that may wait (a full pipe), and after
        // each cancelled one.
        if (stop && stop()) throw Interrupted();
        const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr)) {
            const DWORD err = ::GetLastError();
            // A write that waits (a full pipe) is cancelled by the console's
            // stop handler: the system's counterpart of an interrupted call.
            if (err == ERROR_OPERATION_ABORTED && stop) continue;
            throw SystemError(static_cast<int>(err));
        }
        if (written == 0) throw SystemError(ERROR_WRITE_FAULT);
        data += written;
        n -= written;
    }
}

FileHandle StandardOutput() {
    return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

InOutError SystemError(int code) {
    // The system's codes 2, 3, 4 and 5 are the four named ones; any other
    // keeps its number.
    return InOutError(code, code);
}

void CloseFile(FileHandle file) {
    if (file != kNoFile && file != nullptr) ::CloseHandle(file);
}

void RemoveFile(const std::string& path) {
    const std::wstring wide = Widen(path);
    // Emptied first, by this thread: freeing the space is the slow part, and
    // Wine removes a name in its server, which holds every other call of the
    // program (the windows' too) until it is done.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::SetEndOfFile(h);
        ::CloseHandle(h);
    }
    ::DeleteFileW(wide.c_str());
}

bool IsBrokenPipe(int code) {
    return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA;
}

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        throw SystemError(ERROR_FILENAME_EXCED_RANGE);
    const int len = static_cast<int>(utf8.size());
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), len, nullptr, 0);
    if (n <= 0) throw SystemError(static_cast<int>(::GetLastError()));
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), len, out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int len = static_cast<int>(utf16.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

// Reading at any place (the list window's document).

FileHandle OpenForReading(const std::string& path) {
    const std::wstring wide = Widen(path);
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw SystemError(static_cast<int>(::GetLastError()));
    return h;
}

int64_t ReadAt(FileHandle file, uint64_t offset, char* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t left = n - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        const uint64_t at = offset + done;
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(file, buf + done, chunk, &got, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t CopyRange(FileHandle, uint64_t, FileHandle, std::size_t, const std::function<bool()>&) {
    return -1;  // the caller reads and writes
}

bool GetFileStamp(FileHandle file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) return false;
    stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = static_cast<int64_t>(
        (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

int LastSystemError() {
    return static_cast<int>(::GetLastError());
}

InOutError FileChangedError() {
    return SystemError(ERROR_READ_FAULT);
}

}  // namespace qv
