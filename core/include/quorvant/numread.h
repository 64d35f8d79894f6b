// The program's one way of reading a whole number from a text.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Accepts leading spaces, then an optional sign and decimal digits within the
// signed 32-bit range, or a hexadecimal number ("$", "x", "X", "0x", "0X" and
// up to eight significant hex digits, as 32-bit two's complement), and nothing
// after the last digit. Throws ConvertError otherwise.
int32_t StrToInt(const std::string& text);

}  // namespace qv
