#include "quorvant/check.h"

#include "quorvant/numread.h"
#include "quorvant/placeholders.h"

namespace qv {

namespace msg {
const char* const kPrefix = "Ссылка должна начинаться с HTTP:// или FTP://.";
const char* const kNegative = "Значение счетчика не могут быть ОТРИЦАТЕЛЬНЫМИ.";
const char* const kGreater = "Начальное значение счетчика БОЛЬШЕ конечного.";
const char* const kEqual = "Начальное и конечное значение счетчика СОВПАДАЮТ.";
const char* const kStep = "Неправильное значение ШАГА.";
const char* const kSymbol = "В строке ССЫЛКА не найден ЗНАК СЧЕТЧИКА.";
}  // namespace msg

namespace {

// The first `n` bytes of `s` with ASCII capitals lowered.
std::string LowerPrefix(const std::string& s, std::size_t n) {
    std::string head = s.substr(0, n);
    for (char& c : head) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return head;
}

bool Occurs(const std::string& url, const std::string& symbol) {
    return FindWhole(url, symbol) != std::string::npos;
}

// The tests of one counter; returns the message of the first that fails, or
// nothing. Each field is read only when its test is reached.
const char* CheckCounter(const std::string& url, const std::function<std::string()>& start,
                         const std::function<std::string()>& end,
                         const std::function<std::string()>& step,
                         const std::function<std::string()>& symbol) {
    const int32_t s = StrToInt(start());
    if (s < 0) return msg::kNegative;
    const int32_t e = StrToInt(end());
    if (e < 0) return msg::kNegative;
    if (s > e) return msg::kGreater;
    if (s == e) return msg::kEqual;
    if (StrToInt(step()) <= 0) return msg::kStep;
    if (!Occurs(url, symbol())) return msg::kSymbol;
    return nullptr;
}

}  // namespace

std::string Check(const GenSettings& s, const ShowMessage& show,
                  const std::function<void()>& onSuccess) {
    const std::string url = s.url();
    // ASCII prefixes: comparing bytes is comparing characters here.
    if (LowerPrefix(url, 7) != "http://" && LowerPrefix(url, 6) != "ftp://") {
        show(msg::kPrefix);
        return "no";
    }
    const char* problem = CheckCounter(
        url, [&] { return s.start1(); }, [&] { return s.end1(); }, [&] { return s.step1(); },
        [&] { return s.symbol1(); });
    if (!problem && s.secondOn()) {
        problem = CheckCounter(
            url, [&] { return s.start2(); }, [&] { return s.end2(); }, [&] { return s.step2(); },
            [&] { return s.symbol2(); });
    }
    if (problem) {
        show(problem);
        return "no";
    }
    if (onSuccess) onSuccess();
    return "ok";
}

}  // namespace qv
