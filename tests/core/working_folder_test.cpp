// The working folder: the start folder when the user may create a file in
// it, else the user's documents folder, made when it is missing.
#include "quorvant/working_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_util.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using qvtest::TempDir;

// Sets an environment variable for the length of a test.
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        Set(value.c_str());
    }
    ~Env() { had_ ? Set(old_.c_str()) : Unset(); }

private:
    void Set(const char* value) {
#ifdef _WIN32
        _putenv_s(name_, value);
#else
        ::setenv(name_, value, 1);
#endif
    }
    void Unset() {
#ifdef _WIN32
        _putenv_s(name_, "");
#else
        ::unsetenv(name_);
#endif
    }
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(WorkingFolder, AWritableStartFolderIsKeptAndLeftAsItWas) {
    TempDir dir;
    EXPECT_TRUE(qv::MayCreateFileIn(dir.path()));
    EXPECT_EQ(qv::WorkingFolder(dir.path()), dir.path());
    EXPECT_TRUE(dir.names().empty()) << "the folder holds " << dir.names().front();
}

#ifndef _WIN32
// Folders the system refuses a new file in, whoever asks: sysfs; and, for a
// user who is not the superuser, a folder without the right to write.
TEST(WorkingFolder, TheSystemsRefusalIsTold) {
    EXPECT_FALSE(qv::MayCreateFileIn("/sys"));
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any folder of its own";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_FALSE(qv::MayCreateFileIn(dir.path()));
    ::chmod(dir.path().c_str(), 0755);
}

// A failure that is no refusal is the write's to report.
TEST(WorkingFolder, AMissingFolderIsNoRefusal) {
    TempDir dir;
    EXPECT_TRUE(qv::MayCreateFileIn(dir / "gone"));
    EXPECT_EQ(qv::WorkingFolder(dir / "gone"), dir / "gone");
}

// The documents folder, as the user's folder settings name it, or the home
// folder; a start folder the user may not write gives way to it.
TEST(WorkingFolder, DocumentsFolderOfTheUsersSettings) {
    struct Case {
        const char* name;
        const char* settings;  // user-dirs.dirs, nullptr: none
        const char* expected;  // under the home folder
    } cases[] = {
        {"named under home", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n",
         "/Документы"},
        {"an absolute path", "XDG_DOCUMENTS_DIR=\"@/elsewhere/docs/\"\n", "/elsewhere/docs"},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
        {"not named", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"no settings", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        Env homeEnv("HOME", home.path());
        Env configEnv("XDG_CONFIG_HOME", home / "config");
        std::filesystem::create_directory(home / "config");
        if (c.settings != nullptr) {
            std::string text = c.settings;
            if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, home.path());
            qvtest::WriteText(home / "config/user-dirs.dirs", text);
        }
        const std::string expected = home.path() + c.expected;
        EXPECT_EQ(qv::DocumentsFolder(), expected);
        EXPECT_TRUE(std::filesystem::is_directory(qvtest::PathOf(expected))) << "not made";
        EXPECT_EQ(qv::WorkingFolder("/sys"), expected);
        EXPECT_EQ(qv::WorkingFolder(home.path()), home.path());
    }
}
#else
TEST(WorkingFolder, DocumentsFolderIsTheUsers) {
    const std::string documents = qv::DocumentsFolder();
    ASSERT_FALSE(documents.empty());
    EXPECT_TRUE(std::filesystem::is_directory(qvtest::PathOf(documents)));
    EXPECT_TRUE(qv::MayCreateFileIn(documents));
}
#endif

}  // namespace
