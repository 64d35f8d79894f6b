#include <windows.h>

#include "Wine.h"

namespace qv::ui {

bool RunningUnderWine() {
    // Wine's own system library names its version; Windows' has no such call.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace qv::ui
