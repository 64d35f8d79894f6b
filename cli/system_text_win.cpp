// The system's texts for its error codes on Windows.
#include <windows.h>

#include <string>

#include "console.h"
#include "quorvant/platform_win.h"

namespace qv::cli {

// FormatMessageW with no language named looks in the thread's, then the
// user's, then the system's language.
std::string SystemErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || text == nullptr) return "I/O error " + std::to_string(code);
    std::wstring wide(text, n);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.'))
        wide.pop_back();
    return qv::Narrow(wide);
}

}  // namespace qv::cli
