// The list generator: every value of the first counter, or every pair of
// values of both counters, put into the template, one line each. The second
// counter varies fastest.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "quorvant/check.h"
#include "quorvant/output.h"
#include "quorvant/settings.h"

namespace qv {

// Digit counts above this are refused before anything is written, with
// msg::kDigits.
constexpr int kMaxDigits = 100;
namespace msg {
extern const char* const kDigits;
}  // namespace msg

// One counter, its numbers read.
struct Counter {
    int32_t start = 1, end = 20, step = 1;
    int digits = 1;
    std::string symbol;
    // How many values the counter takes (start <= end, step > 0).
    uint64_t count() const;
};

// Settings that passed the check, with every number read.
struct Plan {
    std::string url;
    Counter c1, c2;
    bool second_on = false;
    std::string eol = "\r\n";
    uint64_t lines() const;
};

// Runs the check and reads the digit counts. Returns nothing (the message has
// been shown) when the settings are refused. Throws ConvertError.
std::optional<Plan> Prepare(const GenSettings& s, const ShowMessage& show,
                            const std::function<void()>& onSuccess = {});

// Called now and then while lines are written (at least every 65,536 lines
// and every MiB, a line longer than that in pieces): lines done so far, and
// the total. Answering false cancels the generation. Once every line is
// written it is called one last time with done == total.
using Progress = std::function<bool(uint64_t done, uint64_t total)>;

// Writes every line of the plan to `out`. Returns false when cancelled.
// Throws InOutError from the writer.
bool Generate(const Plan& plan, Writer& out, const Progress& progress = {});

// Writes the plan's lines to `path` by the output rule of OutputFile. Returns
// false when cancelled or interrupted; a replaced file is then left as it was,
// as it is when InOutError is thrown.
bool WriteFile(const Plan& plan, const std::string& path, const Progress& progress = {},
               const OutputOptions& options = {});

enum class GenResult { Written, Refused, Cancelled };

// The whole generation into a file: check, then WriteFile. Throws
// ConvertError or InOutError.
GenResult Gen(const GenSettings& s, const std::string& path, const ShowMessage& show,
              const std::function<void()>& onSuccess = {}, const Progress& progress = {},
              const OutputOptions& options = {});

}  // namespace qv
