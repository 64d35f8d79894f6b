// Windows only: whether the program runs under Wine rather than on Windows.
#pragma once

namespace qv::ui {

bool RunningUnderWine();

}  // namespace qv::ui
