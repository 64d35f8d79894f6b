// What the command-line program needs of its system: stop requests (signals
// on POSIX, the console's Ctrl+C and Ctrl+Break on Windows), its arguments
// as UTF-8, whether standard error is a terminal, and its texts written so
// that a Windows console shows them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qv::cli {

// From here on a stop request sets the flag that StopRequested reads, and
// makes a write that waits return, so the run can end with the output file as
// it was.
void CatchStopRequests();
bool StopRequested();

#ifndef _WIN32
// Once the run has stopped and cleaned up: ends the program by the signal
// that asked it to stop, with the signal's default action, so that a shell
// sees the program was interrupted (and a script around it stops too).
// Returns when no signal came.
void EndByStopSignal();
// When a write found that the reader of a pipe has gone: ends the program by
// SIGPIPE, unless SIGPIPE was ignored when it started; then it returns, and
// the program reports the error.
void EndByBrokenPipe();
#endif

// The arguments as UTF-8; on POSIX `argv` itself. The texts live until exit.
char** Utf8Arguments(int argc, char** argv);

bool StderrIsTerminal();

// The system's text for one of its error codes (errno on POSIX, GetLastError
// on Windows), in the user's language, as UTF-8, without a final period.
std::string SystemErrorText(int code);

enum class Stream { kOutput, kError };

// Writes UTF-8 text (messages, help, progress) to standard output or error,
// failures ignored. A Windows console is handed it as UTF-16, so it reads
// right whatever the console's code page; a pipe or a file of a Windows
// program that has a console gets it in the console's output code page;
// anywhere else the bytes go as they are, through the C library's stream.
// (The list does not pass here: it stays UTF-8.)
void Print(Stream to, std::string_view text);

// Writes all of a piece of the list to standard output when that is a
// Windows console (as Print does, a character cut between two pieces
// whole); empty when it is not, and the list goes to the handle as bytes.
// Throws as qv::WriteAll does.
std::function<void(const char* data, std::size_t n)> ConsoleListOutput();

}  // namespace qv::cli
