// What the command-line program needs of its system: stop requests (signals
// on POSIX, the console's Ctrl+C and Ctrl+Break on Windows), its arguments
// as UTF-8, and whether standard error is a terminal.
#pragma once

namespace qv::cli {

// From here on a stop request sets the flag that StopRequested reads, and
// makes a write that waits return, so the run can end with the output file as
// it was.
void CatchStopRequests();
bool StopRequested();

// The arguments as UTF-8; on POSIX `argv` itself. The texts live until exit.
char** Utf8Arguments(int argc, char** argv);

bool StderrIsTerminal();

}  // namespace qv::cli
