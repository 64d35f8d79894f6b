// The little the core needs of the operating system, behind one interface:
// an open file is a POSIX file descriptor or a Windows file handle, and the
// calls below are written once for each system (platform_posix.cpp,
// platform_win.cpp), as is the output rule (output_posix.cpp, output_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class InOutError;

#ifdef _WIN32
using FileHandle = void*;  // a HANDLE
inline FileHandle const kNoFile = reinterpret_cast<void*>(-1);
#else
using FileHandle = int;  // a file descriptor
constexpr FileHandle kNoFile = -1;
#endif

// Writes all `n` bytes. Throws InOutError with the system's error code, or
// Interrupted when a signal interrupted a blocked write and `stop` answers
// true (without `stop` the write is retried).
void WriteAll(FileHandle file, const char* data, std::size_t n, const std::function<bool()>& stop);

// The process's standard output.
FileHandle StandardOutput();

// The error for a code of the system's (errno on POSIX, GetLastError on
// Windows): its message by the program's table.
InOutError SystemError(int code);

// Closes an open file; kNoFile is let be.
void CloseFile(FileHandle file);

// Removes a file; a failure is not reported (the file is left).
void RemoveFile(const std::string& path);

// Whether a system error code says that the reader of a pipe has gone.
bool IsBrokenPipe(int code);

// Reading a file at any place without moving a shared position, for the
// list window's document (a worker thread and the window read the same file).

// Opens an existing file for reading; on Windows others may still read,
// write, rename or delete it while it is open. Throws InOutError.
FileHandle OpenForReading(const std::string& path);

// Reads up to `n` bytes at `offset`, retrying interrupted and partial reads:
// fewer only at the end of the file. -1 on a failure (its code then from
// LastSystemError).
int64_t ReadAt(FileHandle file, uint64_t offset, char* buf, std::size_t n);

// Copies up to `n` bytes of `from` at `offset` to `to`, at its own position
// (which moves on past them), within the system: the bytes never pass
// through the program. The bytes copied, 0 at the end of `from`; -1 when the
// system cannot copy between these two (no such call, two file systems, an
// output opened for appending, a pipe), and then the caller reads and writes
// them itself. Interrupted calls are retried as WriteAll does.
int64_t CopyRange(FileHandle from, uint64_t offset, FileHandle to, std::size_t n,
                  const std::function<bool()>& stop);

// What shows that an open file's bytes may have changed: its size, the time of
// its last write, and which file it is.
struct FileStamp {
    uint64_t size = 0;
    int64_t modified = 0;
    uint64_t volume = 0;
    uint64_t id = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// False when the system cannot tell.
bool GetFileStamp(FileHandle file, FileStamp& stamp);

// The system's code of the last failed call (errno, GetLastError).
int LastSystemError();

// The error of a read whose file changed under it.
InOutError FileChangedError();

}  // namespace qv
