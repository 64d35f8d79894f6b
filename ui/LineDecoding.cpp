/*
 * Decodes UTF-8 for display while keeping track of the byte each shown character came from.
 * Sequence judges one sequence, and the three public functions rest on it, so that the caret's
 * steps and the text on screen agree on where characters start. A byte that fits no sequence
 * counts as a character of its own, so broken input still moves forward.
 */
#include "LineDecoding.h"

#include <algorithm>

#include "Messages.h"

namespace qv::ui {

namespace {

// The valid UTF-8 sequence at `p`: its length and code point; 0 when it is
// not one, -1 when it may be one cut at `n` bytes.
int Sequence(const unsigned char* p, std::size_t n, char32_t& cp) {
    const unsigned b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int len = 0;
    // lo and hi bound the second byte alone; later ones may be 80 to BF. They shut out overlong
    // forms after E0 and F0, surrogates after ED, and code points past U+10FFFF after F4.
    unsigned lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b == 0xE0) {
        len = 3;
        lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        len = 3;
    } else if (b == 0xED) {
        len = 3;
        hi = 0x9F;
    } else if (b == 0xF0) {
        len = 4;
        lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        len = 4;
    } else if (b == 0xF4) {
        len = 4;
        hi = 0x8F;
    } else {
        return 0;
    }
    // The mask keeps the lead byte's own bits. For C3 A9 it is 1F, which leaves 3, and the loop
    // adds the low six bits of A9 to give U+00E9.
    cp = b & (0x7Fu >> len);
    for (int i = 1; i < len; ++i) {
        if (static_cast<std::size_t>(i) >= n) return -1;
        const unsigned c = p[i];
        if (c < (i == 1 ? lo : 0x80u) || c > (i == 1 ? hi : 0xBFu)) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

int CharLength(std::string_view bytes, bool atLineEnd) {
    if (bytes.empty()) return 0;
    char32_t cp = 0;
    const int len = Sequence(Bytes(bytes), bytes.size(), cp);
    if (len > 0) return len;
    return len < 0 && !atLineEnd ? 0 : 1;
}

std::size_t CharStart(std::string_view bytes, std::size_t at) {
    // The farthest start is tried first. In 61 E2 82 AC with `at` 3, k = 3 finds a one-byte
    // character and k = 2 a three-byte one reaching past `at`, so the answer is 1.
    for (std::size_t k = std::min<std::size_t>(at, 3); k >= 1; --k) {
        const std::size_t from = at - k;
        if (from >= bytes.size()) continue;
        char32_t cp = 0;
        const int len = Sequence(Bytes(bytes) + from, bytes.size() - from, cp);
        if (len > 0 && static_cast<std::size_t>(len) > k) return from;
    }
    return at;
}

Decoded DecodeLine(std::string_view bytes, bool atLineEnd) {
    Decoded out;
    out.text.reserve(static_cast<qsizetype>(bytes.size()));
    out.columns.reserve(bytes.size() + 1);
    const unsigned char* p = Bytes(bytes);
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const int len = Sequence(p + i, bytes.size() - i, cp);
        if (len < 0 && !atLineEnd) break;
        const auto at = static_cast<uint32_t>(i);
        if (len <= 0) {
            out.text.append(QChar(kShownForBreak));
            out.columns.push_back(at);
            ++i;
            continue;
        }
        if (cp > 0xFFFF) {
            out.text.append(QChar(QChar::highSurrogate(cp)));
            out.text.append(QChar(QChar::lowSurrogate(cp)));
            // Both halves of the pair point at one byte, which keeps columns in step with text.
            out.columns.push_back(at);
            out.columns.push_back(at);
        } else {
            const QChar c(static_cast<char16_t>(cp));
            out.text.append(TakenForBreak(c) ? QChar(kShownForBreak) : c);
            out.columns.push_back(at);
        }
        i += static_cast<std::size_t>(len);
    }
    // When a cut sequence ended the loop, this is its first byte, where a further read can start.
    out.columns.push_back(static_cast<uint32_t>(i));
    return out;
}

}  // namespace qv::ui
