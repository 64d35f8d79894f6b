// The program asked to end from outside: SIGTERM, SIGINT or SIGHUP on Linux
// (a logout, a shutdown, `kill`), the end of the session on Windows.
#pragma once

class QApplication;

namespace qv::ui {

// From now on such a request makes the program end: a running generation is
// cancelled at its next report (its temporary file removed, the old list.txt
// kept), every dialog's loop and then the program's own loop return. A signal
// ignored when the program started stays ignored, as `nohup` expects.
void CatchEndRequests(QApplication& app);

// Whether the program has been asked to end.
bool EndRequested();

// What a request does, for the tests: the program ends as above.
void RequestEnd();

}  // namespace qv::ui
