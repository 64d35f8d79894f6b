// What the command-line program needs of its system: stop requests (signals
// on POSIX, the console's Ctrl+C and Ctrl+Break on Windows), its arguments
// as UTF-8, whether standard error is a terminal, and its texts written so
// that a Windows console shows them.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace qv::cli {

// From here on a stop request sets the flag that StopRequested reads, and
// makes a write that waits return, so the run can end with the output file as
// it was.
void CatchStopRequests();
bool StopRequested();

// The arguments as UTF-8; on POSIX `argv` itself. The texts live until exit.
char** Utf8Arguments(int argc, char** argv);

bool StderrIsTerminal();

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
