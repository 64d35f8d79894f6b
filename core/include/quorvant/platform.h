// The little the core needs of the operating system, behind one interface:
// an open file is a POSIX file descriptor or a Windows file handle, and the
// calls below are written once for each system (platform_posix.cpp,
// platform_win.cpp), as is the output rule (output_posix.cpp, output_win.cpp).
#pragma once

#include <cstddef>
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

}  // namespace qv
