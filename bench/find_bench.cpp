// The find over a list window's document of a generated list, from the
// snapshot to the answer (bench/find_bench.sh times grep -c beside it).
//   find_bench URL END1 END2 NEEDLE next|previous|count [icase]
// END2 0: one counter. Counters start at 1 with step 1, lines end in CR LF
// as the window's list does. Prints the seconds, the answer and whether the
// list's shape was used.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorvant/document.h"
#include "quorvant/find.h"
#include "quorvant/list_model.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: find_bench URL END1 END2 NEEDLE next|previous|count [icase]\n");
        return 2;
    }
    qv::Plan plan;
    plan.url = argv[1];
    plan.c1 = {1, std::atoi(argv[2]), 1, 1, "@"};
    if (std::atoi(argv[3]) > 0) {
        plan.c2 = {1, std::atoi(argv[3]), 1, 1, "#"};
        plan.second_on = true;
    }
    const std::string mode = argv[5];
    const bool matchCase = !(argc > 6 && std::strcmp(argv[6], "icase") == 0);
    qv::Document doc;
    doc.open(qv::ListModel(plan));
    const auto t0 = std::chrono::steady_clock::now();
    const qv::TextFind find(doc.snapshot({0, 0}, {doc.lineCount(), 0}), argv[4], matchCase);
    std::string answer;
    if (mode == "count") {
        std::atomic<uint64_t> counted{0};
        answer = std::to_string(find.count(counted)) + " hits";
    } else {
        const auto hit = mode == "next" ? find.next({0, 0}) : find.previous({doc.lineCount(), 0});
        answer = hit ? "line " + std::to_string(hit->from.line + 1) + " column " +
                           std::to_string(hit->from.column + 1)
                     : "no hit";
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %s (%s)\n", s, answer.c_str(), find.usesStructure() ? "shape" : "streamed");
    return 0;
}
