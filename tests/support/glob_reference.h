// A range pattern read and expanded the plain way: every group's values
// listed, then every combination built by recursion, one line each. Slow and
// holding everything in memory; the streaming expansion must write exactly
// the same bytes and refuse exactly the same patterns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct GlobReferenceResult {
    enum Status { Expanded, Refused, TooLong } status;
    std::string text;  // Expanded: every line with its line end
    uint64_t lines = 0;  // Expanded or TooLong: how many lines the pattern makes
};

// TooLong, with the count, when the pattern makes more than `maxLines` lines.
GlobReferenceResult ExpandGlobReference(std::string_view pattern, const std::string& eol,
                                        uint64_t maxLines);

}  // namespace qv
