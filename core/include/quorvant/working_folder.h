// The folder the program works in: where list.txt is written and read.
#pragma once

#include <string>

namespace qv {

// Whether the system lets this user create a file in `folder`: asked by
// creating one, which is gone again before the answer. False only when the
// system refuses it (no right to, a read-only folder); any other failure (a
// full disk, a folder gone) answers true and is met by the write itself.
bool MayCreateFileIn(const std::string& folder);

// The user's own documents folder, created when it is missing; empty when the
// system names none. On Windows the known folder Documents; elsewhere the
// XDG documents folder, or else the home folder.
std::string DocumentsFolder();

// Where the program works when started in `start`: that folder, when the user
// may create a file in it; else (the program's install folder, a folder of
// another user, "/") the user's documents folder, when a file may be created
// there; else `start` all the same, whose writes then fail as they would.
std::string WorkingFolder(const std::string& start);

}  // namespace qv
