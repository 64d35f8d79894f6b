// Where a scroll bar stands for a first line, and back.
#pragma once

#include <cstdint>

namespace qv::ui {

// Up to INT_MAX lines the bar counts lines; past that it counts steps of a
// fixed scale, and the view moves by whole lines itself (arrows, wheel,
// keys), setting the bar only to show where it stands. Both directions are
// monotone and exact at the ends.
class ScrollScale {
public:
    static constexpr int kScaledMaximum = 1 << 30;

    explicit ScrollScale(uint64_t lastFirst = 0) : last_(lastFirst) {}
    uint64_t lastFirst() const { return last_; }
    bool scaled() const { return last_ > static_cast<uint64_t>(INT32_MAX); }
    int maximum() const { return scaled() ? kScaledMaximum : static_cast<int>(last_); }
    int valueOf(uint64_t first) const;
    uint64_t lineOf(int value) const;
    // `first` moved by `lines` (up when negative), kept within 0..lastFirst.
    uint64_t step(uint64_t first, int64_t lines) const;

private:
    uint64_t last_;
};

}  // namespace qv::ui
