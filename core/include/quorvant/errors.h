// Errors raised by the list generation and the text the user sees for them.
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// A text that is not a whole number: "'%s' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const std::string& text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A file that cannot be created, written or closed. `code()` is the program's
// own code (2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied"), or the system's errno for anything else.
class InOutError : public std::runtime_error {
public:
    explicit InOutError(int code, int sysErrno = 0);
    InOutError(int code, const std::string& message, int sysErrno);
    int code() const { return code_; }
    // The system's errno behind the error, or 0.
    int sysErrno() const { return errno_; }

    // Maps a system errno onto the program's code.
    static InOutError fromErrno(int err);

private:
    int code_;
    int errno_;
};

// The output file is being written by another program (a second writer is
// refused at once, not made to wait), or, when `writing` is false, another
// program holds it so that it must not change (a reader's shared lock): code
// 32, the sharing violation of the program's code table, and a message of
// its own that names the file.
class FileInUseError : public InOutError {
public:
    FileInUseError(const std::string& path, int sysErrno, bool writing = true);
    const std::string& path() const { return path_; }
    bool writing() const { return writing_; }
    static constexpr int kCode = 32;

private:
    std::string path_;
    bool writing_;
};

// A run stopped by a signal while it waited on a descriptor.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// The message of an input/output error code: the four named codes, or
// "I/O error %d".
std::string InOutMessage(int code);

// The text of the default error display: the message, with "." added when the
// message is not empty and its last character's code is above that of ".".
std::string ErrorDisplayText(const std::string& message);

}  // namespace qv
