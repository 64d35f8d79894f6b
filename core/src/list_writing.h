// What the counter lists and the glob lists share inside the core: progress
// reports at a steady pace, and the digit pairs the fast writers copy from.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvant/generator.h"  // Progress

namespace qv::detail {

// Counts the lines and bytes written and reports them at least every
// kEveryLines lines and every kEveryBytes bytes, and once at the end, so a
// cancel is seen in time whatever the length of a line.
class Ticker {
public:
    static constexpr std::size_t kEveryBytes = std::size_t{1} << 20;

    Ticker(const Progress& progress, uint64_t total) : progress_(progress), total_(total) {}
    // After each line of `bytes` bytes; false when the user cancelled.
    bool line(std::size_t bytes) { return lines(1, bytes); }
    // After a piece of a line too long to be written at once.
    bool piece(std::size_t bytes) {
        bytes_ += bytes;
        return bytes_ < kEveryBytes || report();
    }
    bool finish() { return !progress_ || progress_(done_, total_); }
    // How many lines of `bytes` bytes each may go before a report is due: the
    // report comes after the same line as it would line by line.
    uint64_t linesBeforeReport(std::size_t bytes) const {
        // (Without a division when the count of lines comes first.)
        if (untilReport_ * bytes <= kEveryBytes - bytes_) return untilReport_;
        const uint64_t byBytes = (kEveryBytes - bytes_ + bytes - 1) / bytes;
        return std::min(untilReport_, byBytes);
    }
    // How many more lines, and how many more bytes, before a report is due:
    // it comes after the line that uses up either.
    uint64_t linesLeft() const { return untilReport_; }
    std::size_t bytesLeft() const { return kEveryBytes - bytes_; }
    // After `k` lines of `bytes` bytes each, k at most linesBeforeReport(bytes).
    bool lines(uint64_t k, std::size_t bytes) {
        done_ += k;
        untilReport_ -= k;
        bytes_ += k * bytes;
        return (untilReport_ != 0 && bytes_ < kEveryBytes) || report();
    }

    // After `k` lines of `bytes` bytes in all, each no longer than the size
    // linesBeforeReport was asked for, and k at most what it answered.
    bool linesOf(uint64_t k, std::size_t bytes) {
        done_ += k;
        untilReport_ -= k;
        bytes_ += bytes;
        return (untilReport_ != 0 && bytes_ < kEveryBytes) || report();
    }

private:
    static constexpr uint64_t kEveryLines = 1 << 16;
    bool report() {
        untilReport_ = kEveryLines;
        bytes_ = 0;
        return finish();
    }
    const Progress& progress_;
    const uint64_t total_;
    uint64_t done_ = 0;
    uint64_t untilReport_ = kEveryLines;
    std::size_t bytes_ = 0;
};

// The two-digit texts "00" to "99", one after the other.
constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// A line of a plan as the fixed pieces of its template with the counters'
// places between them: fixed[0], the place of counter kinds[0] (1 or 2),
// fixed[1], ..., fixed.back(); the line end is not in it. The second symbol
// counts only outside the first counter's places, so a line is this layout
// whatever the values put in.
struct LineLayout {
    std::vector<std::string> fixed;
    std::vector<int> kinds;
};
LineLayout LayOut(const Plan& plan);

}  // namespace qv::detail
