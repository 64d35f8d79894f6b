// Helpers shared by the core's tests.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant/generator.h"
#include "quorvant/output.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <random>

#include "quorvant/platform_win.h"
#endif

namespace qvtest {

// A random plan of the kind that catches a fault: templates of symbols,
// digits and letters of several bytes; counters that start just below a
// power of ten, so that lengths change, with up to `mostValues` + 1 values,
// steps small and large, digit counts from -1 to 10; either line end.
inline qv::Plan RandomPlan(std::mt19937& rng, int mostValues) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const std::vector<std::string> symbols = {"@", "#",  "@@", "1", "0",
                                                     "№", "ab", "a",  "/", "{n}"};
    static const std::vector<std::string> pieces = {"http://", "h",   "/",    "@", "#", "@@",
                                                    "1",       "9",   "0",    "№", "Ж", "ab",
                                                    "a",       "{n}", ".jpg", "-"};
    qv::Plan plan;
    plan.url = "http://";
    for (int k = pick(0, 8); k > 0; --k)
        plan.url += pieces[pick(0, static_cast<int>(pieces.size()) - 1)];
    auto counter = [&](qv::Counter& c) {
        static const int starts[] = {0, 1, 7, 95, 998, 9999, 99990, 2147483600};
        c.start = starts[pick(0, 7)];
        c.step = pick(1, 3) == 1 ? pick(1, 3) : pick(1, 1200);
        c.end = static_cast<int32_t>(
            std::min<int64_t>(int64_t{c.start} + pick(0, mostValues) * int64_t{c.step}, INT32_MAX));
        c.digits = pick(-1, 10);
        c.symbol = symbols[pick(0, static_cast<int>(symbols.size()) - 1)];
    };
    counter(plan.c1);
    plan.second_on = pick(0, 1) == 1;
    if (plan.second_on) counter(plan.c2);
    plan.eol = pick(0, 1) ? "\r\n" : "\n";
    return plan;
}

// The lines of some bytes by the rule the document follows, written the plain
// way: CR, LF and CR LF each end a line.
inline std::vector<std::string> Split(std::string_view s) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out.emplace_back();
        } else {
            out.back() += s[i];
        }
    }
    return out;
}

// A name in the program's UTF-8, as the file system's path.
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(PathOf(path), std::ios::binary) << text;
}

// The three ways an output file is written, for tables of cases: a new name,
// a file replaced, and a file with a second name, written in place.
struct OutputCase {
    const char* name;
    bool exists, secondLink;
};
inline constexpr OutputCase kOutputCases[] = {
    {"a new name", false, false},
    {"a file replaced", true, false},
    {"a file written in place", true, true},
};

// Makes `path` as the case has it: holding `old` when it exists, and with
// `other` as its second name. False when the link cannot be made.
inline bool MakeOutputCase(const OutputCase& c, const std::string& path, const std::string& other,
                           const std::string& old) {
    if (c.exists) WriteText(path, old);
    if (!c.secondLink) return true;
#ifdef _WIN32
    return ::CreateHardLinkW(qv::Widen(other).c_str(), qv::Widen(path).c_str(), nullptr) != 0;
#else
    return ::link(path.c_str(), other.c_str()) == 0;
#endif
}

// A new folder for scratch files; its name in UTF-8.
inline std::string MakeTempDir() {
#ifdef _WIN32
    wchar_t base[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    std::random_device random;
    for (;;) {
        const std::wstring dir =
            std::wstring(base, n) + L"qvtest." + std::to_wstring(random() % 1000000);
        if (::CreateDirectoryW(dir.c_str(), nullptr)) return qv::Narrow(dir);
    }
#else
    char tmpl[] = "/tmp/qvtest.XXXXXX";
    return ::mkdtemp(tmpl);
#endif
}

// A fresh folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() : path_(MakeTempDir()) {}
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(PathOf(path_), ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(PathOf(path_), ignored)) {
            const std::u8string n = e.path().filename().u8string();
            out.emplace_back(reinterpret_cast<const char*>(n.data()), n.size());
        }
        return out;
    }

private:
    std::string path_;
};

// Everything a function writes through a Writer with the given buffer size.
inline std::string Capture(const std::function<void(qv::Writer&)>& body,
                           std::size_t bufferSize = qv::Writer::kBufferSize) {
    FILE* f = std::tmpfile();
    {
#ifdef _WIN32
        qv::Writer w(reinterpret_cast<qv::FileHandle>(_get_osfhandle(fileno(f))), bufferSize);
#else
        qv::Writer w(fileno(f), bufferSize);
#endif
        body(w);
        w.flush();
    }
    std::string out;
    std::rewind(f);
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace qvtest
