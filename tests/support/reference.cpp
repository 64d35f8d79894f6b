#include "reference.h"

#include <string>

#include "quorvant/placeholders.h"

namespace qv {

void GenerateReference(const Plan& plan, Writer& out) {
    const std::string pos1 = ListPos(plan.url, plan.c1.symbol);
    const int w1 = static_cast<int>(CharCount(plan.c1.symbol));
    const int w2 = static_cast<int>(CharCount(plan.c2.symbol));
    for (int64_t v1 = plan.c1.start; v1 <= plan.c1.end; v1 += plan.c1.step) {
        const std::string r1 = PadNum(v1, plan.c1.digits);
        const std::string line = ReplPos(plan.url, pos1, r1, w1);
        if (!plan.second_on) {
            out.write(line + plan.eol);
            continue;
        }
        // The second symbol is looked for in the line with the first
        // counter's places blanked out, so its digits never count.
        const std::string masked = ReplPos(plan.url, pos1, std::string(r1.size(), '\0'), w1);
        const std::string pos2 = ListPos(masked, plan.c2.symbol);
        for (int64_t v2 = plan.c2.start; v2 <= plan.c2.end; v2 += plan.c2.step) {
            out.write(ReplPos(line, pos2, PadNum(v2, plan.c2.digits), w2) + plan.eol);
        }
    }
}

}  // namespace qv
