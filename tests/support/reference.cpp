#include "reference.h"

#include <string>

#include "quorvant/placeholders.h"

namespace qv {

namespace {

class Reports {
public:
    Reports(const Progress& progress, uint64_t total) : progress_(progress), total_(total) {}
    bool afterLine(std::size_t bytes) {
        ++done_;
        ++lines_;
        bytes_ += bytes;
        if (lines_ < 65536 && bytes_ < (std::size_t{1} << 20)) return true;
        lines_ = 0;
        bytes_ = 0;
        return report();
    }
    bool report() { return !progress_ || progress_(done_, total_); }

private:
    const Progress& progress_;
    const uint64_t total_;
    uint64_t done_ = 0, lines_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace

bool GenerateReference(const Plan& plan, Writer& out, const Progress& progress) {
    Reports reports(progress, plan.lines());
    auto emit = [&](const std::string& line) {
        out.write(line);
        return reports.afterLine(line.size());
    };
    const std::string pos1 = ListPos(plan.url, plan.c1.symbol);
    const int w1 = static_cast<int>(CharCount(plan.c1.symbol));
    const int w2 = static_cast<int>(CharCount(plan.c2.symbol));
    for (int64_t v1 = plan.c1.start; v1 <= plan.c1.end; v1 += plan.c1.step) {
        const std::string r1 = PadNum(v1, plan.c1.digits);
        const std::string line = ReplPos(plan.url, pos1, r1, w1);
        if (!plan.second_on) {
            if (!emit(line + plan.eol)) return false;
            continue;
        }
        // The second symbol is looked for in the line with the first
        // counter's places blanked out, so its digits never count.
        const std::string masked = ReplPos(plan.url, pos1, std::string(r1.size(), '\0'), w1);
        const std::string pos2 = ListPos(masked, plan.c2.symbol);
        for (int64_t v2 = plan.c2.start; v2 <= plan.c2.end; v2 += plan.c2.step) {
            if (!emit(ReplPos(line, pos2, PadNum(v2, plan.c2.digits), w2) + plan.eol)) return false;
        }
    }
    return reports.report();
}

}  // namespace qv
