// Lines per second of the fast path and of the line-by-line reference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "quorvant/generator.h"
#include "reference.h"

namespace {

qv::Plan OneCounter(int32_t end) {
    qv::Plan p;
    p.url = "http://h/page@/image.jpg";
    p.c1 = {1, end, 1, 1, "@"};
    p.eol = "\n";
    return p;
}

// With both ends at 1000 the pairs come to 1000 x 1000 = 1,000,000, as many lines as
// OneCounter(1000000) gives, so the two cases compare at equal length.
qv::Plan TwoCounters(int32_t end1, int32_t end2) {
    qv::Plan p;
    p.url = "http://h/page@/image#.jpg";
    p.c1 = {1, end1, 1, 1, "@"};
    p.c2 = {1, end2, 1, 1, "#"};
    p.second_on = true;
    p.eol = "\n";
    return p;
}

template <bool Reference>
void Run(benchmark::State& state, const qv::Plan& plan) {
    // The null device discards what it is given, so disk speed stays out of the figures.
    const int fd = ::open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        qv::Writer w(fd);
        if (Reference) {
            qv::GenerateReference(plan, w);
        } else {
            qv::Generate(plan, w);
        }
        // Inside the timed loop, so that output still held by the writer counts towards its own
        // pass.
        w.flush();
    }
    ::close(fd);
    // Lines over all passes: 10 passes of 1,000,000 lines make 10,000,000 items, which the library
    // divides by the time into lines per second.
    state.SetItemsProcessed(state.iterations() * plan.lines());
}

void BM_FastOneCounter(benchmark::State& s) {
    Run<false>(s, OneCounter(1000000));
}
void BM_FastTwoCounters(benchmark::State& s) {
    Run<false>(s, TwoCounters(1000, 1000));
}
void BM_ReferenceOneCounter(benchmark::State& s) {
    Run<true>(s, OneCounter(1000000));
}
void BM_ReferenceTwoCounters(benchmark::State& s) {
    Run<true>(s, TwoCounters(1000, 1000));
}

BENCHMARK(BM_FastOneCounter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastTwoCounters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceOneCounter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceTwoCounters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
