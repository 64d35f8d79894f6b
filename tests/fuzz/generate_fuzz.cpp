// libFuzzer target, in two modes. Counters: the fast generator must write
// exactly what the line-by-line reference writes, for any template, symbols
// and counters, and the list model must answer what that list holds. Range patterns (an input
// starting with "G"): the streaming expansion must write exactly what the plain recursive one
// writes, and both must refuse the same patterns.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "glob_reference.h"
#include "quorvant/generator.h"
#include "quorvant/glob.h"
#include "glob_odometer.h"
#include "quorvant/list_model.h"
#include "reference.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return static_cast<int32_t>(v);
    }
    // A text of up to `max` bytes.
    std::string text(size_t max) {
        const size_t n = byte() % (max + 1);
        std::string s;
        while (s.size() < n && p_ < end_) s += static_cast<char>(*p_++);
        return s;
    }
    std::string rest() { return std::string(p_, end_); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

void ReadCounter(Input& in, qv::Counter& c) {
    c.start = in.int32() & 0x7FFFFFFF;
    c.step = (in.int32() & 0x7FFFFFFF) % 5000 + 1;
    // At most 30 values, never past the 32-bit range.
    const int64_t end = int64_t{c.start} + int64_t{c.step} * (in.byte() % 30) + in.byte() % 3;
    c.end = static_cast<int32_t>(end > INT32_MAX ? INT32_MAX : end);
    c.digits = static_cast<int8_t>(in.byte()) % 12;
    c.symbol = in.text(4);
}

// What `write` writes through a writer with a buffer of `buffer` bytes.
template <class Write>
std::string Run(size_t buffer, Write write) {
    const int fd = memfd_create("out", 0);
    {
        qv::Writer w(fd, buffer);
        write(w);
        w.flush();
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0 && pread(fd, out.data(), out.size(), 0) != size) abort();
    close(fd);
    return out;
}

void PrintPlan(const qv::Plan& plan, size_t buffer) {
    auto counter = [](const char* name, const qv::Counter& c) {
        std::fprintf(stderr, "%s: %d..%d step %d digits %d symbol [%s]\n", name, c.start, c.end,
                     c.step, c.digits, c.symbol.c_str());
    };
    std::fprintf(stderr, "url [%s] second %d buffer %zu\n", plan.url.c_str(), plan.second_on,
                 buffer);
    counter("first", plan.c1);
    if (plan.second_on) counter("second", plan.c2);
}

// The list model must answer what the list holds: every line's start, bytes
// and the line at each of its bytes, and a stretch between two places picked
// from the list's own bytes, streamed through a writer of `buffer` bytes.
// Lines are told apart by their line ends when `split` (no CR or LF in one).
// Null when it does, else what differs.
const char* ModelDiffers(const qv::ListModel& model, const std::string& list, const std::string& eol,
                         bool split, size_t buffer) {
    if (model.size() != list.size()) return "size";
    uint64_t at = 0, i = 0;
    for (; split && at < list.size(); ++i) {
        const size_t end = list.find(eol, at) + eol.size();
        if (model.lineStart(i) != at) return "a line's start";
        if (model.lineAt(at) != i || model.lineAt(end - 1) != i) return "the line at a byte";
        if (model.line(i) + eol != list.substr(at, end - at)) return "a line's bytes";
        at = end;
    }
    if (split && (model.lines() != i || model.lineAt(list.size()) != i)) return "the line count";
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : list) h = (h ^ c) * 1099511628211ULL;
    uint64_t x = h % (list.size() + 1), y = (h >> 32) % (list.size() + 1);
    if (x > y) std::swap(x, y);
    if (Run(buffer, [&](qv::Writer& w) { model.write(x, y, w); }) != list.substr(x, y - x))
        return "a stretch streamed";
    return nullptr;
}

void CheckModel(const qv::Plan& plan, const std::string& list, size_t buffer) {
    const char* wrong = ModelDiffers(qv::ListModel(plan), list, plan.eol,
                                     plan.url.find_first_of("\r\n") == std::string::npos, buffer);
    if (wrong) {
        PrintPlan(plan, buffer);
        std::fprintf(stderr, "list model differs: %s (buffer %zu)\n", wrong, buffer);
        abort();
    }
}

// A range pattern of up to 300 bytes, expanded with a buffer of 1 to 64
// bytes, the fast writers' tables at their sizes or small, and plainly by the
// core's odometer.
int GlobMode(Input& in) {
    // (The byte's high bits choose the tables, so older seeds keep their
    // buffer and pattern.)
    const uint8_t sizes = in.byte();
    const size_t buffer = sizes % 64 + 1;
    qv::detail::GlobTuningNow() = sizes / 64 == 0   ? qv::detail::GlobTuning{}
                                  : sizes / 64 == 1 ? qv::detail::GlobTuning{6, 96}
                                  : sizes / 64 == 2 ? qv::detail::GlobTuning{2, 48}
                                                    : qv::detail::GlobTuning{1, 1};
    const std::string eol = (in.byte() & 1) ? "\r\n" : "\n";
    const std::string pattern = in.rest().substr(0, 300);
    // (No values from files: a name could be any file of the machine, a FIFO
    // or a device that never ends; the tests give them files of their own.)
    if (pattern.find("[<") != std::string::npos) return 0;
    const qv::GlobReferenceResult want = qv::ExpandGlobReference(pattern, eol, 2000);
    std::string got;
    bool refused = false;
    uint64_t lines = 0;
    try {
        const qv::GlobPattern g(pattern);
        lines = g.lines();
        if (want.status == qv::GlobReferenceResult::Expanded) {
            got = Run(buffer, [&](qv::Writer& w) { qv::ExpandGlob(g, eol, w); });
            const std::string plain = Run(buffer, [&](qv::Writer& w) { qv::ExpandGlobPlain(g, eol, w); });
            if (plain != got) got = "(the odometer's lines differ)\n" + plain;
            // The pattern's list model, where it takes the pattern (a line
            // holds no break of its own).
            if (pattern.find_first_of("\r\n") == std::string::npos && got == want.text) {
                if (const char* wrong = ModelDiffers(qv::ListModel::OfPattern(pattern, eol), got, eol,
                                                     true, buffer))
                    got = std::string("(the list model differs: ") + wrong + ")\n" + got;
            }
        }
    } catch (const qv::GlobError&) {
        refused = true;
    }
    const bool same = refused ? want.status == qv::GlobReferenceResult::Refused
                              : want.status != qv::GlobReferenceResult::Refused &&
                                    lines == want.lines && got == want.text;
    if (!same) {
        std::fprintf(stderr,
                     "pattern [%s] buffer %zu: streaming %s %llu lines, reference %d %llu lines\n",
                     pattern.c_str(), buffer, refused ? "refused" : "took",
                     static_cast<unsigned long long>(lines), static_cast<int>(want.status),
                     static_cast<unsigned long long>(want.lines));
        std::fprintf(stderr, "streaming:\n%s\nreference:\n%s\n", got.c_str(), want.text.c_str());
        abort();
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 'G') {
        Input glob(data + 1, size - 1);
        return GlobMode(glob);
    }
    Input in(data, size);
    qv::Plan plan;
    ReadCounter(in, plan.c1);
    plan.second_on = in.byte() & 1;
    if (plan.second_on) ReadCounter(in, plan.c2);
    if (plan.c1.end < plan.c1.start || plan.c2.end < plan.c2.start) return 0;
    plan.eol = (in.byte() & 1) ? "\r\n" : "\n";
    const size_t buffer = in.byte() % 64 + 1;
    plan.url = in.rest().substr(0, 200);
    // The program's texts never hold NUL: the reference uses it as a mask.
    for (const std::string* s : {&plan.url, &plan.c1.symbol, &plan.c2.symbol}) {
        if (s->find('\0') != std::string::npos) return 0;
    }
    const std::string fast = Run(buffer, [&](qv::Writer& w) { qv::Generate(plan, w); });
    const std::string reference =
        Run(qv::Writer::kBufferSize, [&](qv::Writer& w) { qv::GenerateReference(plan, w); });
    if (fast != reference) {
        PrintPlan(plan, buffer);
        std::fprintf(stderr, "fast:\n%s\nreference:\n%s\n", fast.c_str(), reference.c_str());
        abort();
    }
    CheckModel(plan, reference, buffer);
    return 0;
}
