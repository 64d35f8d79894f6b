/*
 * Turns decimal or hexadecimal text into a signed 32-bit integer, throwing ConvertError unless the
 * whole text is a number in range.
 */
#include "quorvant/numread.h"

#include "quorvant/errors.h"

namespace qv {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Leading spaces are skipped, but a trailing one throws, as does a sign before a hex prefix
// ("-$10").
int32_t StrToInt(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    if (i == n) throw ConvertError(text);

    std::size_t hexStart = 0;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hexStart = i + 1;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexStart = i + 2;
    }
    // Zero can mean "no prefix" because any prefix leaves hexStart at 1 or more.
    if (hexStart != 0) {
        if (hexStart == n) throw ConvertError(text);
        uint32_t value = 0;
        int significant = 0;
        for (std::size_t k = hexStart; k < n; ++k) {
            const int d = HexValue(text[k]);
            if (d < 0) throw ConvertError(text);
            // Leading zeros are not counted; a ninth significant digit would shift bits out of
            // value.
            if (significant > 0 || d != 0) {
                if (++significant > 8) throw ConvertError(text);
            }
            value = (value << 4) | static_cast<uint32_t>(d);
        }
        // All 32 bits count, so "$FFFFFFFF" gives -1.
        return static_cast<int32_t>(value);
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n) throw ConvertError(text);
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw ConvertError(text);
        value = value * 10 + (c - '0');
        // Checked at each digit, so value cannot overflow 64 bits however long the text;
        // "-2147483648" passes, "2147483648" throws.
        if (value > limit) throw ConvertError(text);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace qv
