// Windows only: the program's texts are UTF-8, the system's calls take
// UTF-16.
#pragma once

#include <string>

namespace qv {

// UTF-8 to UTF-16. Throws InOutError (the system's code for a text that is
// not UTF-8) rather than change a name.
std::wstring Widen(const std::string& utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(const std::wstring& utf16);

}  // namespace qv
