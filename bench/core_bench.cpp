// Lines per second of the fast path and of the line-by-line reference, to
// /dev/null: generation alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "quorvant/generator.h"
#include "quorvant/list_model.h"
#include "reference.h"

namespace {

qv::Plan OneCounter(int32_t end, int32_t step = 1) {
    qv::Plan p;
    p.url = "http://h/page@/image.jpg";
    p.c1 = {1, end, step, 1, "@"};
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
// Few lines for each value of the first counter.
void BM_FastTwoCountersShortInner(benchmark::State& s) {
    Run<false>(s, TwoCounters(100000, 10));
}
// A step too large for runs of lines: each line is made on its own.
void BM_FastLargeStep(benchmark::State& s) {
    Run<false>(s, OneCounter(137000000, 137));
}
void BM_ReferenceOneCounter(benchmark::State& s) {
    Run<true>(s, OneCounter(1000000));
}
void BM_ReferenceTwoCounters(benchmark::State& s) {
    Run<true>(s, TwoCounters(1000, 1000));
}

// The list model over a million million lines: where line i starts, the
// line at an offset, and line i's bytes, for i anywhere.
const qv::ListModel& HugeList() {
    static const qv::ListModel list(TwoCounters(999999, 999999));
    return list;
}
void BM_ListModelLineStart(benchmark::State& s) {
    const qv::ListModel& list = HugeList();
    std::mt19937_64 rng(1);
    for (auto _ : s) benchmark::DoNotOptimize(list.lineStart(rng() % list.lines()));
}
void BM_ListModelLineAt(benchmark::State& s) {
    const qv::ListModel& list = HugeList();
    std::mt19937_64 rng(2);
    for (auto _ : s) benchmark::DoNotOptimize(list.lineAt(rng() % list.size()));
}
void BM_ListModelLine(benchmark::State& s) {
    const qv::ListModel& list = HugeList();
    std::mt19937_64 rng(3);
    for (auto _ : s) benchmark::DoNotOptimize(list.line(rng() % list.lines()));
}
// A range pattern's list: made from its text (what the pattern window does
// on every key), then its first and last lines; and the answers anywhere.
const char* const kPatterns[] = {
    "http://h/[1-1000000]/[a-zz]/{x,yy,zzz}/[=1*7-300]/[0x0-0xffffff].jpg",
    "http://h/[2000-01-01T00:00..2019-01-05T10:39:1min:%Y/%m/%d/%H%M]/[2,5-7,12-16:2,99-101].jpg",
    "http://h/[-9223372036854775807..9223372036854775807:10000]/[1-100]",
};
void BM_PatternListMade(benchmark::State& s) {
    const char* const pattern = kPatterns[s.range(0)];
    for (auto _ : s) {
        const qv::ListModel list = qv::ListModel::OfPattern(pattern, "\r\n");
        benchmark::DoNotOptimize(list.line(0));
        benchmark::DoNotOptimize(list.line(list.lines() - 1));
    }
}
void BM_PatternListLineAt(benchmark::State& s) {
    static const qv::ListModel list = qv::ListModel::OfPattern(kPatterns[0], "\r\n");
    std::mt19937_64 rng(2);
    for (auto _ : s) benchmark::DoNotOptimize(list.line(list.lineAt(rng() % list.size())));
}
// A stretch of a pattern's list (all but its first byte: a save after an
// edit there) beside the whole, to /dev/null.
void BM_PatternListStream(benchmark::State& s) {
    static const qv::ListModel list =
        qv::ListModel::OfPattern("http://www.example.com/page[1-10000]/image[1-1000].jpg", "\r\n");
    const int fd = ::open("/dev/null", O_WRONLY);
    for (auto _ : s) {
        qv::Writer w(fd);
        list.write(static_cast<uint64_t>(s.range(0)), list.size(), w);
        w.flush();
    }
    ::close(fd);
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * list.size()));
}
BENCHMARK(BM_PatternListStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternListMade)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternListLineAt);

BENCHMARK(BM_ListModelLineStart);
BENCHMARK(BM_ListModelLineAt);
BENCHMARK(BM_ListModelLine);

BENCHMARK(BM_FastOneCounter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastTwoCounters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastTwoCountersShortInner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastLargeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceOneCounter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceTwoCounters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
