// Buffered output to a file descriptor, and the rule by which an output file
// is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "quorvant/platform.h"

namespace qv {

// Asked when a blocking call was interrupted by a signal: true ends the run
// (the call throws Interrupted), false goes on waiting.
using StopRequested = std::function<bool()>;

// Collects bytes in one fixed buffer and writes it whenever it is full.
// Memory stays constant whatever is written. Throws InOutError on failure, and
// Interrupted when a signal asked it to stop while the descriptor blocked.
class Writer {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    explicit Writer(FileHandle fd, std::size_t bufferSize = kBufferSize, StopRequested stop = {});
    // Hands each full buffer to `sink` instead, which writes all of it or
    // throws.
    using Sink = std::function<void(const char* data, std::size_t n)>;
    explicit Writer(Sink sink, std::size_t bufferSize = kBufferSize);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write(const char* data, std::size_t n) {
        if (n <= static_cast<std::size_t>(cap_ - pos_)) {
            std::memcpy(pos_, data, n);
            pos_ += n;
        } else {
            writeSlow(data, n);
        }
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    // Like write, but a piece of at least kThrough bytes (or the buffer's
    // size) goes to the file at once after what is buffered, without a copy.
    static constexpr std::size_t kThrough = std::size_t{1} << 16;
    void writeThrough(const char* data, std::size_t n) {
        if (n < kThrough && n < capacity()) {
            write(data, n);
            return;
        }
        flush();
        writeAll(data, n);
    }
    // Room for at least `n` bytes at the returned place; call commit(n) after.
    char* reserve(std::size_t n) {
        if (n > static_cast<std::size_t>(cap_ - pos_)) flush();
        return n <= static_cast<std::size_t>(cap_ - pos_) ? pos_ : nullptr;
    }
    void commit(std::size_t n) { pos_ += n; }
    // Bytes free in the buffer: reserve(n) of no more than that does not write.
    std::size_t room() const { return static_cast<std::size_t>(cap_ - pos_); }
    void flush();
    // Writes `n` bytes of the file `from` at `offset` after what was written
    // before. The system copies them file to file where it can; otherwise
    // (another file system, a pipe, a sink, Windows) they are read into the
    // buffer. Returns the bytes written: fewer than `n` only when `from` ends
    // or cannot be read there. Throws as write() does.
    uint64_t copyFrom(FileHandle from, uint64_t offset, uint64_t n);
    std::size_t capacity() const { return static_cast<std::size_t>(cap_ - buf_); }

private:
    void writeSlow(const char* data, std::size_t n);
    void writeAll(const char* data, std::size_t n);

    FileHandle fd_;
    char* buf_;
    char* pos_;
    char* cap_;
    StopRequested stop_;
    Sink sink_;
    bool systemCopies_ = true;  // until the system once could not copy here
};

struct OutputOptions {
    // Refuse anything but a regular file or a new name (a named pipe, a socket,
    // a device), before anything is written: a window must never wait on a
    // reader that may never come.
    bool regularOnly = false;
    // See StopRequested; without it an interrupted call is simply retried.
    StopRequested stop;
    // A discarded temporary file is removed on a thread of its own: freeing
    // some gigabytes takes the system most of a second, which a window that
    // was just cancelled should not wait for. See WaitForRemovals.
    bool removeInBackground = false;
    // When set, a list written to the end gets here a handle opened for
    // reading on the very file just written, at its start, whatever has
    // happened to its name since (another program may have put another file
    // there): the temporary file's own, taken before it was renamed, or the
    // file written in place. The caller owns it and closes it with CloseFile.
    // It stays kNoFile when no list was written (refused, cancelled, failed)
    // and when the file cannot be read back (a descriptor, a device, a file
    // the user may write but not read). On Windows it shares reading, writing
    // and deleting, so it keeps no other program from anything.
    FileHandle* readBack = nullptr;
};

// Waits until every temporary file handed to a background removal is gone.
// A program that asks for them calls it before it ends.
void WaitForRemovals();

// Removes a discarded temporary file, now or on the one thread that removes
// them in the background (started at the first such removal, it serves every
// later one and ends with the program).
void RemoveTemporary(std::string path, bool inBackground);
// Runs `job` on that thread, after the removals asked before it.
void RunInBackground(std::function<void()> job);

// Removes the temporary files (".qv*.tmp") in `folder` that no writer holds:
// left by a run that was killed or lost its power, one the user may only
// write too. A writer holds a lock on its temporary file (on Windows, its open
// handle) from the moment it makes it, so the files of runs still going are
// never touched; nor are other users' files (on POSIX), folders or links.
// Every OutputFile calls it for its folder.
void RemoveStaleTemporaries(const std::string& folder, bool inBackground);

// The output file of one run, written by one rule (on Windows its counterpart
// with the system's own calls, described in output_win.cpp):
// - a new name, or a regular file with one link whose owner and group the new
//   file can keep, in a folder the user may write, is replaced: the list goes
//   to a temporary file beside it, which is synced and renamed over the name
//   only on commit, and the folder is synced after;
// - any other existing file (more than one link, another owner, a folder the
//   user may not write, a pipe, a device) is opened, emptied if it is a
//   regular file, and written in place, so it keeps its links, owner,
//   permissions and place;
// - a name that stands for an open descriptor (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N) is written through that descriptor where it
//   stands, in append mode if it has it;
// - a symbolic link is followed, and a link whose target does not exist yet
//   creates the target; the link stays.
// In a sticky folder that others may write (as /tmp) the system's own rules
// for such folders hold, for root too, as the program follows links itself:
// another user's link is followed only if it is the folder owner's, and
// another user's file or named pipe is written only if it is the folder
// owner's; else EACCES.
// One program writes a file in place at a time: the writer locks it (on
// Windows, opens it with read sharing only) before it empties it and keeps
// it locked to the end; a second writer is refused at once with
// FileInUseError and the file stays as the first one leaves it. A writer
// that would replace a file so held is refused too, at its start or before
// its rename, and a writer in place whose file lost its name meanwhile (to a
// program that takes no lock) throws FileInUseError at commit. A reader's
// shared lock keeps a writer in place out (FileInUseError, not writing()),
// not a replacing one. Two writers that each replace a file do not wait for
// each other: each renames a whole file of its own in.
// A read-only file (no write permission for anyone) is refused for every user.
// Whatever cannot be written is refused before anything is touched; a stop
// asked at any time before the rename (OutputOptions::stop, also after the
// sync) leaves the old file.
class OutputFile {
public:
    explicit OutputFile(const std::string& path, const OutputOptions& options = {});
    ~OutputFile();  // discards unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FileHandle fd() const { return fd_; }
    bool inPlace() const { return temp_.empty(); }
    // The name written in the end: `path` with its symbolic links followed.
    const std::string& target() const { return target_; }
    // Throws InOutError; the temporary file is gone either way. With
    // `readBack`, see OutputOptions::readBack.
    void commit(FileHandle* readBack = nullptr);
    void discard();  // removes the temporary file

private:
    void openExisting(const std::string& path, const OutputOptions& options);
    // A new hidden file beside the target; private when it is to replace one.
    void createTemporary(bool replacing);

    std::string target_;
    std::string temp_;
    FileHandle fd_ = kNoFile;
    bool syncOnCommit_ = false;
    bool removeInBackground_ = false;
    // Asked once more after the list is synced, before it takes its name.
    StopRequested stop_;
#ifdef _WIN32
    // The file being replaced, held open while the list is written so that
    // others may read it but not write it.
    FileHandle guard_ = kNoFile;
    // Whether the temporary file replaces one, and what of it is kept: its
    // attributes and creation time.
    bool replacing_ = false;
    unsigned long keepAttributes_ = 0;
    unsigned long long keepCreated_ = 0;
#else
    // The file being replaced, open from the start: before the rename its
    // lock is taken through it, so that a writer in place keeps its file.
    int replaced_ = -1;
    // Written in place: the list counts only if the file still has the name.
    bool keepsName_ = false;
#endif
};

// Writes `path` by the rule above with what `fill` writes. Returns false when
// `fill` answered false or the run was interrupted: the previous file is then
// left as it was (when it was replaced), as it is when InOutError is thrown.
bool WriteOutput(const std::string& path, const std::function<bool(Writer&)>& fill,
                 const OutputOptions& options = {});

}  // namespace qv
