// The groups of a range pattern as sequences: how many values each has, and
// the text of its value k. Every kind of group is read here and nowhere
// else; the odometer and the fast writers ask for texts, never make them.
#include <cstring>

#include "list_writing.h"
#include "quorvant/glob.h"

namespace qv {

namespace {

using i128 = __int128;

// Appends `v` in its radix (digits 0-9 then letters in the case asked), its
// digits padded with zeros to `width`. Values lie within +-(2^64 - 1), so the
// magnitude fits 64 bits.
void AppendNumber(i128 v, int width, unsigned radix, bool upper, std::string& out) {
    const char* const digits = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     : "0123456789abcdefghijklmnopqrstuvwxyz";
    char buf[72];
    char* const end = buf + sizeof buf;
    char* p = end;
    uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
    if (radix == 10) {
        // (Two digits at a time: a division by a constant.)
        for (; m >= 100; m /= 100) {
            p -= 2;
            std::memcpy(p, &detail::kPairs[2 * (m % 100)], 2);
        }
    }
    do {
        *--p = digits[m % radix];
        m /= radix;
    } while (m > 0);
    if (v < 0) out += '-';
    if (end - p < width) out.append(static_cast<std::size_t>(width - (end - p)), '0');
    out.append(p, end);
}

// Appends the letter numeral `n` (a = 1, z = 26, aa = 27, ...).
void AppendLetters(uint64_t n, bool upper, std::string& out) {
    char buf[16];
    char* const end = buf + sizeof buf;
    char* p = end;
    const char base = upper ? 'A' : 'a';
    for (; n > 0; n = (n - 1) / 26) *--p = static_cast<char>(base + static_cast<int>((n - 1) % 26));
    out.append(p, end);
}

}  // namespace

void GlobPattern::appendValue(std::size_t g, uint64_t i, std::string& out) const {
    const Group& group = groups_[g];
    const i128 v = group.start + static_cast<i128>(i) * group.step;
    switch (group.kind) {
    case Group::Set: {
        const Elem& e = elems_[group.first + i];
        out.append(texts_, e.at, e.size);
        break;
    }
    case Group::Number: AppendNumber(v, group.width, group.radix, group.upper, out); break;
    case Group::Chars: out += static_cast<char>(static_cast<unsigned char>(v)); break;
    case Group::Letters: AppendLetters(static_cast<uint64_t>(v), group.upper, out); break;
    }
}

}  // namespace qv
