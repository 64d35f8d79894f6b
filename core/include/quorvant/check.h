// The check of the settings before a list is made, and its messages.
#pragma once

#include <functional>
#include <string>

#include "quorvant/settings.h"

namespace qv {

// Shows a message to the user and returns once it has been seen.
using ShowMessage = std::function<void(const std::string&)>;

// The check's messages.
namespace msg {
extern const char* const kPrefix;
extern const char* const kNegative;
extern const char* const kGreater;
extern const char* const kEqual;
extern const char* const kStep;
extern const char* const kSymbol;
}  // namespace msg

// Tests the settings in order and shows the first problem. Answers "ok" or
// "no"; on "ok" calls `onSuccess` first. Each field is read only when its test
// is reached; a field that is not a whole number throws ConvertError.
std::string Check(const GenSettings& s, const ShowMessage& show,
                  const std::function<void()>& onSuccess = {});

}  // namespace qv
