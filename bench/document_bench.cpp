// The list window's document over a long list, without the window. The list
// is the default link's with both counters on, the first to END1, the second
// to END2, as `quorvant-gen --end1 END1 --end2 END2 --crlf` writes it:
//   document_bench view END1 END2       time to the first line and to the
//                                        last line; reads at any place; the
//                                        anonymous memory after the list was
//                                        scrolled to its end and edited in 10
//                                        places
//   document_bench save END1 END2 OUT   the list with 3 lines replaced
//                                        ("EDIT1" at line 1001, "EDIT2" at the
//                                        middle line, "EDIT3" at the last)
//                                        saved to OUT; prints the seconds of
//                                        the save alone
// bench/document_bench.sh runs both against quorvant-gen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "quorvant/document.h"
#include "quorvant/generator.h"
#include "quorvant/output.h"
#include "quorvant/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

long RssAnonKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    return -1;
}

qv::ListModel ListOf(const char* end1, const char* end2) {
    qv::SettingsValues s;
    s.end1_ = end1;
    s.end2_ = end2;
    s.second_on_ = true;
    const auto plan =
        qv::Prepare(s, [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
    if (!plan) std::exit(2);
    return qv::ListModel(*plan);
}

int View(const qv::ListModel& list) {
    const long idle = RssAnonKb();
    qv::Document d;
    auto t0 = Clock::now();
    d.open(list);
    const std::string first = d.lineBytes(0, 0, 60);
    const double firstLine = Since(t0);
    const uint64_t lines = d.listLines();
    // Ctrl+End: the end of the last line.
    t0 = Clock::now();
    const uint64_t lastLength = d.lineLength(lines - 1);
    const std::string last =
        d.lineBytes(lines - 1, lastLength - std::min<uint64_t>(lastLength, 60));
    const double lastLine = Since(t0);
    const uint64_t screen = std::min<uint64_t>(lines, 60);
    // A screen of 60 lines at 1,000 places anywhere (a thumb dragged about).
    std::mt19937_64 rng(1);
    t0 = Clock::now();
    uint64_t bytes = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t top = rng() % (lines - screen + 1);
        for (uint64_t l = top; l < top + screen; ++l) bytes += d.lineBytes(l, 0, 4096).size();
    }
    const double screens = Since(t0) / 1000;
    // Scrolled to the end, then 10 edits spread over the list.
    for (uint64_t l = lines - screen; l < lines; ++l) bytes += d.lineBytes(l, 0, 4096).size();
    t0 = Clock::now();
    for (uint64_t k = 0; k < 10; ++k) {
        const uint64_t l = (lines - 1) / 10 * k + 5;
        if (k % 3 == 2) {
            d.replace({l, 0}, {l + 1, 0}, "");
        } else {
            d.replace({l, 3}, {l, 3}, k % 3 == 0 ? "typed" : "pasted\r\nline\r\n");
        }
    }
    const double edits = Since(t0) / 10;
    const long after = RssAnonKb();
    std::printf("lines %llu (first line \"%s\", the end of the last \"%s\")\n",
                static_cast<unsigned long long>(lines), first.c_str(), last.c_str());
    std::printf("  open to first line        %9.3f ms\n", firstLine * 1e3);
    std::printf("  the end of the last line  %9.3f ms\n", lastLine * 1e3);
    std::printf("  a screen of %2llu lines      %9.3f ms (mean of 1,000 places)\n",
                static_cast<unsigned long long>(screen), screens * 1e3);
    std::printf("  an edit                   %9.3f ms (mean of 10)\n", edits * 1e3);
    std::printf(
        "  RssAnon idle %ld kB, scrolled to the end and edited in 10 places %ld kB: +%ld kB\n",
        idle, after, after - idle);
    return bytes > 0 ? 0 : 1;
}

int Save(const qv::ListModel& list, const std::string& out) {
    qv::Document d;
    d.open(list);
    const uint64_t lines = d.listLines();
    for (const auto& [line, text] : {std::pair<uint64_t, const char*>{1000, "EDIT1"},
                                     {lines / 2, "EDIT2"},
                                     {lines - 1, "EDIT3"}})
        d.replace({line, 0}, {line, d.lineLength(line)}, text);
    const auto t0 = Clock::now();
    const bool ok = qv::WriteOutput(out, [&](qv::Writer& w) { return d.save(w); });
    std::printf("%.4f\n", Since(t0));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "view") == 0) return View(ListOf(argv[2], argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "save") == 0)
        return Save(ListOf(argv[2], argv[3]), argv[4]);
    std::fprintf(stderr, "usage: document_bench view END1 END2 | save END1 END2 OUT\n");
    return 2;
}
