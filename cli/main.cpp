// quorvant-gen: the list generator on the command line.
#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "console.h"
#include "quorvant/errors.h"
#include "quorvant/generator.h"
#include "quorvant/platform.h"
#include "quorvant/version.h"

namespace {

using qv::cli::StopRequested;

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIo = 3;
constexpr int kExitInterrupted = 130;

void PrintHelp() {
    std::fputs(
        "Использование: quorvant-gen [ПАРАМЕТР]... [ССЫЛКА]\n"
        "Создаёт список ссылок по шаблону ССЫЛКА: каждый знак счётчика в ней\n"
        "заменяется числом, по одной ссылке в строке.\n"
        "По умолчанию ССЫЛКА: http://www.example.com/page@/image#.jpg\n"
        "\n"
        "Счётчик 1:\n"
        "      --start1 N      начать с N (по умолчанию 1)\n"
        "      --end1 N        закончить на N (20)\n"
        "      --step1 N       шаг (1)\n"
        "      --digits1 N     цифр в числе, недостающие дополняются нулями (1)\n"
        "      --symbol1 ЗНАК  знак счётчика в ссылке (@)\n"
        "Счётчик 2 (меняется быстрее первого):\n"
        "      --second        включить второй счётчик; его включает и любой\n"
        "                      из параметров ниже\n"
        "      --start2 N      начать с N (1)\n"
        "      --end2 N        закончить на N (20)\n"
        "      --step2 N       шаг (1)\n"
        "      --digits2 N     цифр в числе (1)\n"
        "      --symbol2 ЗНАК  знак счётчика в ссылке (#)\n"
        "Вывод:\n"
        "  -o, --output ФАЙЛ   записать список в ФАЙЛ (свой файл с одной ссылкой\n"
        "                      заменяется целиком, только когда список готов,\n"
        "                      прочие пишутся на месте); по умолчанию\n"
        "                      стандартный вывод\n"
        "      --crlf          заканчивать строки CR LF (по умолчанию LF)\n"
        "      --count         только напечатать, сколько ссылок получится\n"
        "      --help          показать эту справку и выйти\n"
        "      --version       показать версию и выйти\n"
        "\n"
        "Число N: десятичное со знаком или шестнадцатеричное ($1F, 0x1F);\n"
        "пробелы допустимы только перед числом.\n"
        "\n"
        "Примеры:\n"
        "  quorvant-gen 'http://example.com/img@.jpg' --end1 5 --digits1 3\n"
        "  quorvant-gen 'http://example.com/p@/i#.jpg' --end1 3 --end2 10 | wget -i -\n"
        "  quorvant-gen -o list.txt --crlf\n"
        "\n"
        "Код возврата: 0 — готово; 1 — настройки отклонены; 2 — ошибка в\n"
        "параметрах командной строки; 3 — ошибка ввода-вывода; 130 — прервано\n"
        "сигналом (заменяемый файл ФАЙЛ остаётся прежним).\n",
        stdout);
}

int UsageError(const std::string& what) {
    std::cerr << "quorvant-gen: " << what << "\n"
              << "Попробуйте «quorvant-gen --help» для получения справки.\n";
    return kExitUsage;
}

// Progress on a terminal: shown once a run has taken about a second, then
// cleared at the end.
class TerminalProgress {
public:
    TerminalProgress() : enabled_(qv::cli::StderrIsTerminal()), start_(Clock::now()) {}
    ~TerminalProgress() { clear(); }

    bool update(uint64_t done, uint64_t total) {
        if (StopRequested()) return false;
        if (!enabled_) return true;
        const Clock::time_point now = Clock::now();
        const double secs = std::chrono::duration<double>(now - start_).count();
        if (secs < 1.0 || (shown_ && now - last_ < std::chrono::milliseconds(200))) return true;
        last_ = now;
        const double rate = done / secs;
        std::fprintf(stderr, "\r%llu строк, %3.0f%%, %.1f млн строк/с ",
                     static_cast<unsigned long long>(done), total ? 100.0 * done / total : 100.0,
                     rate / 1e6);
        std::fflush(stderr);
        shown_ = true;
        return true;
    }
    void clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

enum Opt {
    kStart1 = 256,
    kEnd1,
    kStep1,
    kDigits1,
    kSymbol1,
    kSecond,
    kStart2,
    kEnd2,
    kStep2,
    kDigits2,
    kSymbol2,
    kCrlf,
    kCount,
    kHelp,
    kVersionOpt,
};

}  // namespace

int main(int argc, char** argv) {
    qv::cli::CatchStopRequests();
    argv = qv::cli::Utf8Arguments(argc, argv);

    static const option kOptions[] = {
        {"start1", required_argument, nullptr, kStart1},
        {"end1", required_argument, nullptr, kEnd1},
        {"step1", required_argument, nullptr, kStep1},
        {"digits1", required_argument, nullptr, kDigits1},
        {"symbol1", required_argument, nullptr, kSymbol1},
        {"second", no_argument, nullptr, kSecond},
        {"start2", required_argument, nullptr, kStart2},
        {"end2", required_argument, nullptr, kEnd2},
        {"step2", required_argument, nullptr, kStep2},
        {"digits2", required_argument, nullptr, kDigits2},
        {"symbol2", required_argument, nullptr, kSymbol2},
        {"output", required_argument, nullptr, 'o'},
        {"crlf", no_argument, nullptr, kCrlf},
        {"count", no_argument, nullptr, kCount},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersionOpt},
        {nullptr, 0, nullptr, 0},
    };

    qv::SettingsValues s;
    std::string output;
    bool haveOutput = false;
    bool crlf = false, countOnly = false;
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":o:", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case kStart1: s.start1_ = optarg; break;
        case kEnd1: s.end1_ = optarg; break;
        case kStep1: s.step1_ = optarg; break;
        case kDigits1: s.digits1_ = optarg; break;
        case kSymbol1: s.symbol1_ = optarg; break;
        case kSecond: s.second_on_ = true; break;
        case kStart2: s.start2_ = optarg, s.second_on_ = true; break;
        case kEnd2: s.end2_ = optarg, s.second_on_ = true; break;
        case kStep2: s.step2_ = optarg, s.second_on_ = true; break;
        case kDigits2: s.digits2_ = optarg, s.second_on_ = true; break;
        case kSymbol2: s.symbol2_ = optarg, s.second_on_ = true; break;
        case 'o':
            output = optarg;
            haveOutput = true;
            break;
        case kCrlf: crlf = true; break;
        case kCount: countOnly = true; break;
        case kHelp: PrintHelp(); return 0;
        case kVersionOpt: std::printf("quorvant-gen (Quorvant) %s\n", qv::kVersion); return 0;
        case ':':
            return UsageError(std::string("параметру «") + argv[optind - 1] + "» нужно значение");
        default: {
            // An unknown short option, alone or in a cluster, is named by its
            // letter; an unknown long one as it was written.
            const std::string name = optopt > 0 && optopt < 256
                                         ? std::string("-") + static_cast<char>(optopt)
                                         : std::string(argv[optind - 1]);
            return UsageError("неизвестный параметр «" + name + "»");
        }
        }
    }
    if (optind < argc) s.url_ = argv[optind++];
    if (optind < argc) return UsageError(std::string("лишний аргумент «") + argv[optind] + "»");
    if (haveOutput && output.empty())
        return UsageError("параметру «-o» (--output) нужно имя файла");
    if (haveOutput && countOnly) {
        return UsageError("«--count» не записывает список, «-o» с ним не нужен");
    }

    auto show = [](const std::string& m) { std::cerr << m << "\n"; };
    try {
        std::optional<qv::Plan> plan = qv::Prepare(s, show);
        if (!plan) return kExitRefused;
        if (countOnly) {
            std::printf("%llu\n", static_cast<unsigned long long>(plan->lines()));
            return 0;
        }
        plan->eol = crlf ? "\r\n" : "\n";
        TerminalProgress bar;
        auto progress = [&bar](uint64_t done, uint64_t total) { return bar.update(done, total); };
        bool done;
        if (output.empty()) {
            qv::Writer out(qv::StandardOutput(), qv::Writer::kBufferSize, StopRequested);
            done = qv::Generate(*plan, out, progress);
            if (done) out.flush();
        } else {
            qv::OutputOptions options;
            options.stop = StopRequested;
            done = qv::WriteFile(*plan, output, progress, options);
        }
        if (!done) return kExitInterrupted;
    } catch (const qv::Interrupted&) {
        return kExitInterrupted;
    } catch (const qv::ConvertError& e) {
        std::cerr << qv::ErrorDisplayText(e.what()) << "\n";
        return kExitRefused;
    } catch (const qv::InOutError& e) {
        if (qv::IsBrokenPipe(e.sysErrno())) return 0;  // the reader has had enough
        std::cerr << qv::ErrorDisplayText(e.what()) << "\n";
        return kExitIo;
    }
    return 0;
}
