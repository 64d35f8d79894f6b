// quorvant-gen: the list generator on the command line.
#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "console.h"
#include "quorvant/errors.h"
#include "quorvant/generator.h"
#include "quorvant/glob.h"
#include "quorvant/platform.h"
#include "quorvant/version.h"

namespace {

using qv::cli::Print;
using qv::cli::StopRequested;
using qv::cli::Stream;

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIo = 3;
constexpr int kExitInterrupted = 130;

// The quotes of the examples: cmd keeps single quotes as part of the
// argument, POSIX shells take them away. And what a list is piped to: cmd
// has no downloader that reads one from its input; "more" shows it a screen
// at a time.
#ifdef _WIN32
#define QV_QUOTE "\""
#define QV_PIPE_EXAMPLE "more"
#else
#define QV_QUOTE "'"
#define QV_PIPE_EXAMPLE "wget -i -"
#endif

void PrintHelp() {
    Print(Stream::kOutput,
          "Использование: quorvant-gen [ПАРАМЕТР]... [ССЫЛКА]\n"
          "  или:  quorvant-gen --glob ШАБЛОН [-o ФАЙЛ] [--crlf] [--count]\n"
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
          "Шаблон с диапазонами (вместо счётчиков):\n"
          "      --glob ШАБЛОН   по ссылке на каждое сочетание диапазонов и\n"
          "                      наборов ШАБЛОНА; правый меняется быстрее\n"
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
          "ШАБЛОН, как его читают программы загрузки:\n"
          "  [1-100]  [001-100]  [0-100:5]   числа; ширина по первому числу с 0;\n"
          "                                  после «:» шаг\n"
          "  [a-z]  [A-Z:2]                  буквы\n"
          "  {jpg,png,}                      набор, элементы через запятую\n"
          "  \\[ \\] \\{ \\}  и в наборе \\,       знак как есть\n"
          "  []  [::1]                       остаются как есть (адрес IPv6)\n"
          "Расширения Quorvant:\n"
          "  [10-1:3]  [e-a]                 по убыванию: 10 7 4 1\n"
          "  [1-5:10]                        шаг больше диапазона: одно число\n"
          "  [1-100:1:3]                     начало, конец, шаг, цифр: 001 … 100\n"
          "  [-5..5]                         числа со знаком\n"
          "  [a-zz]                          a … z, aa … zz\n"
          "  [=1]                            ещё раз значение 1-го диапазона или\n"
          "                                  набора (считая слева)\n"
          "Числа до 18446744073709551615, диапазонов и элементов сколько угодно;\n"
          "неверный шаблон (код 1) назван с местом ошибки.\n"
          "\n"
          "Примеры:\n"
          "  quorvant-gen " QV_QUOTE "http://example.com/img@.jpg" QV_QUOTE
          " --end1 5 --digits1 3\n"
          "  quorvant-gen " QV_QUOTE "http://example.com/p@/i#.jpg" QV_QUOTE
          " --end1 3 --end2 10 | " QV_PIPE_EXAMPLE "\n"
          "  quorvant-gen -o list.txt --crlf\n"
          "  quorvant-gen --glob " QV_QUOTE
          "http://example.com/[2020-2024]/img[001-250].{jpg,png}" QV_QUOTE
          "\n"
          "\n"
          "Код возврата: 0 — готово; 1 — настройки отклонены; 2 — ошибка в\n"
          "параметрах командной строки; 3 — ошибка ввода-вывода; 130 — прервано\n"
          "сигналом (заменяемый файл ФАЙЛ остаётся прежним).\n");
}

// The unknown option getopt has just stopped at, as it was typed. A short one,
// alone or in a cluster, is named by its letter; a letter outside ASCII is
// several bytes, the first of which getopt reports (as a negative char), and
// the rest still wait in the argument getopt is reading. A long one is named
// as it was written.
std::string UnknownOption(char** argv) {
    if (optopt == 0) return argv[optind - 1];
    const unsigned char first = static_cast<unsigned char>(optopt);
    std::string name = std::string("-") + static_cast<char>(first);
    if (first >= 0xC0 && argv[optind] != nullptr) {
        const char* at = std::strchr(argv[optind] + 1, static_cast<char>(first));
        if (at != nullptr) {
            for (++at; (static_cast<unsigned char>(*at) & 0xC0) == 0x80; ++at) name += *at;
        }
    }
    return name;
}

int UsageError(const std::string& what) {
    Print(Stream::kError,
          "quorvant-gen: " + what + "\nПопробуйте «quorvant-gen --help» для получения справки.\n");
    return kExitUsage;
}

// Progress on a terminal: shown once a run has taken about a second, then
// cleared at the end. It is redrawn and cleared with a carriage return and
// spaces alone, which every terminal and console knows.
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
        char text[128];
        std::snprintf(text, sizeof text, "%llu строк, %3.0f%%, %.1f млн строк/с",
                      static_cast<unsigned long long>(done), total ? 100.0 * done / total : 100.0,
                      rate / 1e6);
        std::string line = std::string("\r") + text;
        const std::size_t width = Characters(text);
        // Spaces over the end of a longer line before.
        if (width < width_) line.append(width_ - width, ' ');
        Print(Stream::kError, line);
        width_ = width;
        shown_ = true;
        return true;
    }
    void clear() {
        if (shown_) Print(Stream::kError, "\r" + std::string(width_, ' ') + "\r");
        shown_ = false;
        width_ = 0;
    }

private:
    using Clock = std::chrono::steady_clock;
    // Characters of a UTF-8 text: bytes other than continuation bytes.
    static std::size_t Characters(const char* utf8) {
        std::size_t n = 0;
        for (; *utf8; ++utf8) n += (static_cast<unsigned char>(*utf8) & 0xC0) != 0x80;
        return n;
    }

    bool enabled_;
    bool shown_ = false;
    std::size_t width_ = 0;
    Clock::time_point start_;
    Clock::time_point last_;
};

// Writes the list that `fill` makes to standard output, or to `output` by the
// output rule, with progress on a terminal. False when stopped.
bool WriteList(const std::string& output,
               const std::function<bool(qv::Writer&, const qv::Progress&)>& fill) {
    TerminalProgress bar;
    const qv::Progress progress = [&bar](uint64_t done, uint64_t total) {
        return bar.update(done, total);
    };
    if (output.empty()) {
        qv::Writer::Sink console = qv::cli::ConsoleListOutput();
        qv::Writer out =
            console ? qv::Writer(std::move(console))
                    : qv::Writer(qv::StandardOutput(), qv::Writer::kBufferSize, StopRequested);
        if (!fill(out, progress)) return false;
        out.flush();
        return true;
    }
    qv::OutputOptions options;
    options.stop = StopRequested;
    return qv::WriteOutput(
        output, [&](qv::Writer& out) { return fill(out, progress); }, options);
}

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
    kGlob,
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
        {"glob", required_argument, nullptr, kGlob},
        {nullptr, 0, nullptr, 0},
    };

    qv::SettingsValues s;
    std::string output;
    bool haveOutput = false;
    bool crlf = false, countOnly = false;
    bool haveGlob = false;
    std::string glob;
    // The first counter option given, which --glob does not go with.
    std::string counterOption;
    opterr = 0;
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, argv, ":o:", kOptions, &index);
        if (c == -1) break;
        if (c >= kStart1 && c <= kSymbol2 && counterOption.empty()) {
            counterOption = std::string("--") + kOptions[index].name;
        }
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
        case kGlob:
            glob = optarg;
            haveGlob = true;
            break;
        case kHelp: PrintHelp(); return 0;
        case kVersionOpt:
            Print(Stream::kOutput, std::string("quorvant-gen (Quorvant) ") + qv::kVersion + "\n");
            return 0;
        case ':':
            return UsageError(std::string("параметру «") + argv[optind - 1] + "» нужно значение");
        default: return UsageError("неизвестный параметр «" + UnknownOption(argv) + "»");
        }
    }
    if (optind < argc && !haveGlob) s.url_ = argv[optind++];
    if (optind < argc) return UsageError(std::string("лишний аргумент «") + argv[optind] + "»");
    if (haveOutput && output.empty())
        return UsageError("параметру «-o» (--output) нужно имя файла");
    if (haveOutput && countOnly) {
        return UsageError("«--count» не записывает список, «-o» с ним не нужен");
    }
    if (haveGlob && !counterOption.empty()) {
        return UsageError("«--glob» не сочетается с параметрами счётчиков («" + counterOption +
                          "»)");
    }
    if (haveGlob && glob.empty()) return UsageError("параметру «--glob» нужен шаблон");

    auto show = [](const std::string& m) { Print(Stream::kError, m + "\n"); };
    try {
        bool done;
        if (haveGlob) {
            // A refused pattern throws before anything is opened.
            const qv::GlobPattern pattern(glob);
            if (countOnly) {
                Print(Stream::kOutput, std::to_string(pattern.lines()) + "\n");
                return 0;
            }
            const std::string eol = crlf ? "\r\n" : "\n";
            done = WriteList(output, [&](qv::Writer& out, const qv::Progress& progress) {
                return qv::ExpandGlob(pattern, eol, out, progress);
            });
        } else {
            std::optional<qv::Plan> plan = qv::Prepare(s, show);
            if (!plan) return kExitRefused;
            if (countOnly) {
                Print(Stream::kOutput, std::to_string(plan->lines()) + "\n");
                return 0;
            }
            plan->eol = crlf ? "\r\n" : "\n";
            done = WriteList(output, [&](qv::Writer& out, const qv::Progress& progress) {
                return qv::Generate(*plan, out, progress);
            });
        }
        if (!done) return kExitInterrupted;
    } catch (const qv::GlobError& e) {
        Print(Stream::kError, qv::GlobErrorText(glob, e) + "\n");
        return kExitRefused;
    } catch (const qv::Interrupted&) {
        return kExitInterrupted;
    } catch (const qv::ConvertError& e) {
        Print(Stream::kError, qv::ErrorDisplayText(e.what()) + "\n");
        return kExitRefused;
    } catch (const qv::InOutError& e) {
        if (qv::IsBrokenPipe(e.sysErrno())) return 0;  // the reader has had enough
        Print(Stream::kError, qv::ErrorDisplayText(e.what()) + "\n");
        return kExitIo;
    }
    return 0;
}
