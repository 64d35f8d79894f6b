/*
 * Converts a first line to a bar position rounding down, and back rounding up, so a position
 * within the bar's range survives the round trip.
 */
#include "ScrollScale.h"

#include <algorithm>

namespace qv::ui {

int ScrollScale::valueOf(uint64_t first) const {
    first = std::min(first, last_);
    if (!scaled()) return static_cast<int>(first);
    // The product can take 94 bits, hence the 128-bit type.
    return static_cast<int>(static_cast<unsigned __int128>(first) * kScaledMaximum / last_);
}

uint64_t ScrollScale::lineOf(int value) const {
    if (value <= 0) return 0;
    if (!scaled()) return std::min<uint64_t>(static_cast<uint64_t>(value), last_);
    if (value >= kScaledMaximum) return last_;
    // Rounded up: the first line whose place is this one.
    return static_cast<uint64_t>(
        (static_cast<unsigned __int128>(value) * last_ + kScaledMaximum - 1) / kScaledMaximum);
}

uint64_t ScrollScale::step(uint64_t first, int64_t lines) const {
    first = std::min(first, last_);
    if (lines < 0) {
        // Negating INT64_MIN directly would overflow; this way it gives 2^63.
        const uint64_t up = static_cast<uint64_t>(-(lines + 1)) + 1;
        return up >= first ? 0 : first - up;
    }
    const uint64_t down = static_cast<uint64_t>(lines);
    // Compared with the room left, as first + down could wrap.
    return down >= last_ - first ? last_ : first + down;
}

}  // namespace qv::ui
