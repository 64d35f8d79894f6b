// libFuzzer target: the fast generator must write exactly what the
// line-by-line reference writes, for any template, symbols and counters.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorvant/generator.h"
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

std::string Run(const qv::Plan& plan, bool reference, size_t buffer) {
    const int fd = memfd_create("out", 0);
    {
        qv::Writer w(fd, buffer);
        if (reference) {
            qv::GenerateReference(plan, w);
        } else {
            qv::Generate(plan, w);
        }
        w.flush();
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0 && pread(fd, out.data(), out.size(), 0) != size) abort();
    close(fd);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    const std::string fast = Run(plan, false, buffer);
    const std::string reference = Run(plan, true, qv::Writer::kBufferSize);
    if (fast != reference) {
        auto counter = [](const char* name, const qv::Counter& c) {
            std::fprintf(stderr, "%s: %d..%d step %d digits %d symbol [%s]\n", name, c.start, c.end,
                         c.step, c.digits, c.symbol.c_str());
        };
        std::fprintf(stderr, "url [%s] second %d buffer %zu\n", plan.url.c_str(), plan.second_on,
                     buffer);
        counter("first", plan.c1);
        if (plan.second_on) counter("second", plan.c2);
        std::fprintf(stderr, "fast:\n%s\nreference:\n%s\n", fast.c_str(), reference.c_str());
        abort();
    }
    return 0;
}
