// The working folder's system calls on POSIX systems.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "quorvant/working_folder.h"

namespace qv {

namespace {

bool Refused(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;
    return {};
}

// XDG_DOCUMENTS_DIR from the user's folder settings (user-dirs.dirs): a line
// XDG_DOCUMENTS_DIR="$HOME/Documents" or ="/absolute/path". Empty when it
// is not there, or names the home folder itself (the folder switched off).
std::string XdgDocuments(const std::string& home) {
    std::string config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c != nullptr && *c == '/')
        config = c;
    else if (!home.empty())
        config = home + "/.config";
    else
        return {};
    std::ifstream in(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::string found;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const std::size_t end = line.find('"', key.size());
        if (end == std::string::npos) continue;
        std::string value = line.substr(key.size(), end - key.size());
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        found = value;  // the last line of the key holds
    }
    while (found.size() > 1 && found.back() == '/') found.pop_back();
    std::string plainHome = home;
    while (plainHome.size() > 1 && plainHome.back() == '/') plainHome.pop_back();
    return found == plainHome ? std::string() : found;
}

}  // namespace

bool MayCreateFileIn(const std::string& folder) {
#ifdef O_TMPFILE
    // A file with no name: nothing shows in the folder, nothing is left.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return !Refused(errno);
#endif
    // A file system without such files: a named one, removed at once (a
    // name a later write into the folder would remove, were it left).
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/.qv-probe-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(serial++) + ".tmp";
        const int probe = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (probe >= 0) {
            ::close(probe);
            ::unlink(name.c_str());
            return true;
        }
        if (errno != EEXIST) return !Refused(errno);
    }
    return true;
}

std::string DocumentsFolder() {
    const std::string home = HomeFolder();
    const std::string documents = XdgDocuments(home);
    if (documents.empty()) return home;
    std::error_code error;
    std::filesystem::create_directories(documents, error);
    return std::filesystem::is_directory(documents, error) ? documents : home;
}

}  // namespace qv
