// quorvant-gen: the list generator on the command line.
#include <getopt.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "console.h"
#include "quorvant/errors.h"
#include "quorvant/generator.h"
#include "quorvant/glob.h"
#include "quorvant/platform.h"
#ifdef _WIN32
#include "quorvant/platform_win.h"
#endif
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
          "  или:  quorvant-gen --glob-file ФАЙЛ [-o ФАЙЛ] [--crlf] [--count]\n"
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
          "      --glob-file ФАЙЛ  шаблоны из ФАЙЛА, по одному в строке (пустые\n"
          "                      строки пропускаются; \"-\" - стандартный ввод),\n"
          "                      один за другим в один список\n"
          "Вывод:\n"
          "  -o, --output ФАЙЛ   записать список в ФАЙЛ (свой файл с одной ссылкой\n"
          "                      заменяется целиком, только когда список готов,\n"
          "                      прочие пишутся на месте); \"-\" и по умолчанию -\n"
          "                      стандартный вывод\n"
          "      --crlf          заканчивать строки CR LF (по умолчанию LF)\n"
          "      --count         только напечатать, сколько ссылок получится\n"
          "                      (с \"-o\" - записать это число в ФАЙЛ)\n"
          "      --format ФОРМАТ  plain (по умолчанию) - ссылка в строке; aria2 или\n"
          "                      curl - файл для загрузчика (aria2c -i, curl -K)\n"
          "      --name ИМЯ      имя файла для каждой ссылки: знаки счётчиков или\n"
          "                      (с --glob) #1, #2 - значения 1-го, 2-го диапазона;\n"
          "                      без \"/\", \"\\\", \"..\"\n"
          "      --help          показать эту справку и выйти\n"
          "      --version       показать версию и выйти\n"
          "\n"
          "Число N: десятичное со знаком или шестнадцатеричное ($1F, 0x1F);\n"
          "пробелы допустимы только перед числом.\n"
          "\n"
          "ШАБЛОН, как его читают программы загрузки:\n"
          "  [1-100]  [001-100]  [0-100:5]   числа; ширина по первому числу с 0;\n"
          "                                  после \":\" шаг\n"
          "  [a-z]  [A-Z:2]                  буквы\n"
          "  {jpg,png,}                      набор, элементы через запятую\n"
          "  \\[ \\] \\{ \\}  и в наборе \\,       знак как есть\n"
          "  [z-~]  [T-]]                    буква и знаки до 25 байт за ней\n"
          "  []  [::1]  [u@h/x]              остаются как есть (адрес IPv6,\n"
          "                                  пользователь с узлом)\n"
          "Расширения Quorvant:\n"
          "  [10-1:3]  [e-a]                 по убыванию: 10 7 4 1\n"
          "  [1-5:10]                        шаг больше диапазона: одно число\n"
          "  [1-100:1:3]                     начало, конец, шаг, цифр: 001 ... 100\n"
          "  [-5..5]                         числа со знаком\n"
          "  [a-zz]                          a ... z, aa ... zz\n"
          "  [=1]                            ещё раз значение 1-го диапазона или\n"
          "                                  набора (считая слева)\n"
          "  [2,5-7,12-16:2]  [1-10:4:2,100] список в одном диапазоне, у каждой\n"
          "                                  части свой шаг и ширина: 2 5 6 7 12 14 16\n"
          "  [=1+50]  [=1*2-1]  [=1-3:4]     число 1-го диапазона с множителем и\n"
          "                                  сдвигом (только десятичные числа);\n"
          "                                  после \":\" цифр\n"
          "  [2024-02-27..2024-03-01]        даты (годы 0001-9999, без часовых поясов):\n"
          "  [2023-11..2024-02:1:%Y%m]       концы - дни, месяцы или минуты\n"
          "  [2024-12-31T22:00..2025-01-01T01:00:1h:%H]\n"
          "                                  (ГГГГ-ММ-ДДTЧЧ:ММ); шаг: число с d, w (дни),\n"
          "                                  m, y (месяцы), min, h, d, w (время);\n"
          "                                  формат из %Y %y %m %d %j %H %M %%\n"
          "  [0x00-0xff]  [0o0-0o17]  [0b00-0b11]\n"
          "                                  16-, 8- и 2-ичные числа: цифры в регистре\n"
          "                                  набора, ширина по первому концу, шаг\n"
          "                                  десятичный\n"
          "  [<names.txt]                    строки файла (до 64 КиБ; CR в конце\n"
          "                                  отбрасывается, пустые пропускаются)\n"
          "Числа до 18446744073709551615, диапазонов и элементов сколько угодно;\n"
          "строк не больше 18446744073709551615; неверный шаблон (код 1) назван\n"
          "с местом ошибки.\n"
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
          "Код возврата: 0 - готово; 1 - настройки отклонены; 2 - ошибка в\n"
          "параметрах командной строки; 3 - ошибка ввода-вывода.\n"
#ifdef _WIN32
          "Прерванная (Ctrl+C, Ctrl+Break, закрытие консоли) программа выходит\n"
          "с кодом 130; заменяемый файл ФАЙЛ остаётся прежним.\n");
#else
          "Прерванная сигналом SIGINT, SIGTERM или SIGHUP программа удаляет\n"
          "временный файл (заменяемый ФАЙЛ остаётся прежним) и завершается\n"
          "тем же сигналом: оболочка покажет 130, 143 или 129. Закрытый канал\n"
          "завершает её сигналом SIGPIPE (141), а если он игнорируется -\n"
          "сообщение и код 3.\n");
#endif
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

const std::vector<option>& LongOptions();

// The message for an option getopt has refused: a value given to a long
// option that takes none, an abbreviation of several long options (named
// with them, as GNU tools do), or an option there is none of.
std::string RefusedOption(char** argv) {
    const std::string arg = argv[optind - 1];
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        const std::string name = arg.substr(2, arg.find('=') - 2);
        if (optopt != 0) return "параметр «--" + name + "» не принимает значения";
        std::string candidates;
        int found = 0;
        for (const option& o : LongOptions()) {
            if (o.name != nullptr && std::string_view(o.name).substr(0, name.size()) == name) {
                candidates += std::string(found++ ? ", " : "") + "«--" + o.name + "»";
            }
        }
        if (found > 1) return "параметр «--" + name + "» неоднозначен; возможно: " + candidates;
    }
    return "неизвестный параметр «" + UnknownOption(argv) + "»";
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
    if (output.empty() || output == "-") {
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

// How the user knows standard output and input in a message.
const std::string kStandardOutput = "стандартный вывод";
const std::string kStandardInput = "стандартный ввод";

bool IsFolder(const std::string& name) {
    std::error_code ec;
    const std::u8string utf8(name.begin(), name.end());
    return std::filesystem::is_directory(std::filesystem::path(utf8), ec);
}

// A file's name as a message shows it: as it is, unless it holds a control
// byte; then quoted as GNU tools quote one for a shell ('a'$'\n''b'), so
// the message stays one line.
std::string ShownName(const std::string& name) {
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::none_of(name.begin(), name.end(), control)) return name;
    std::string out;
    bool quoted = false;  // within '...'
    for (const char c : name) {
        if (control(c)) {
            if (quoted) out += '\'';
            quoted = false;
            char code[8];
            if (c == '\n' || c == '\t' || c == '\r') {
                std::snprintf(code, sizeof code, "\\%c", c == '\n' ? 'n' : c == '\t' ? 't' : 'r');
            } else {
                std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
            }
            out += std::string("$'") + code + "'";
            continue;
        }
        if (!quoted) out += '\'';
        quoted = true;
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    if (quoted) out += '\'';
    return out;
}

// The line GNU tools write for a file that failed: "quorvant-gen: NAME:
// reason". The reason is the program's own text where it has one (a folder
// given as a file, a file it will not write), else the system's, in the
// user's language.
void ReportIoError(const std::string& name, const qv::InOutError& e) {
    std::string reason;
    if (const auto* inUse = dynamic_cast<const qv::FileInUseError*>(&e)) {
        // Its own message names the file already.
        reason = std::string(inUse->writing() ? "сейчас записывает другая программа"
                                              : "сейчас занят другой программой") +
                 ", список в него не записан";
    } else if (e.what() != qv::InOutMessage(e.code())) {
        reason = e.what();
    } else if (name != kStandardOutput && name != kStandardInput && IsFolder(name)) {
        reason = "это папка, а не файл";
    } else if (e.sysErrno() != 0) {
        reason = qv::cli::SystemErrorText(e.sysErrno());
    } else {
        reason = e.what();
    }
    Print(Stream::kError, "quorvant-gen: " + ShownName(name) + ": " + reason + "\n");
}

// All of a file's bytes, or of standard input for "-". Throws InOutError.
std::string ReadAll(const std::string& name) {
    std::string text;
    char block[65536];
#ifdef _WIN32
    HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
    const bool own = name != "-";
    if (own) {
        h = ::CreateFileW(qv::Widen(name).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) throw qv::SystemError(static_cast<int>(::GetLastError()));
    }
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(h, block, sizeof block, &got, nullptr)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_BROKEN_PIPE) break;  // the writer of a pipe has finished
            if (own) ::CloseHandle(h);
            throw qv::SystemError(static_cast<int>(err));
        }
        if (got == 0) break;
        text.append(block, got);
    }
    if (own) ::CloseHandle(h);
#else
    const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw qv::SystemError(errno);
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0) {
            const int err = errno;
            if (err == EINTR && !StopRequested()) continue;
            if (fd != STDIN_FILENO) ::close(fd);
            if (err == EINTR) throw qv::Interrupted();
            throw qv::SystemError(err);
        }
        if (got == 0) break;
        text.append(block, static_cast<std::size_t>(got));
    }
    if (fd != STDIN_FILENO) ::close(fd);
#endif
    return text;
}

// The patterns of a pattern file, one a line (a CR before the LF and empty
// lines left out), each read as --glob reads its pattern. A refused line is
// named as compilers name one: "FILE:LINE: ". Empty when refused.
struct PatternList {
    std::vector<std::unique_ptr<qv::GlobPattern>> patterns;
    uint64_t lines = 0;
};
std::optional<PatternList> ReadPatternFile(const std::string& name, const std::string& text,
                                           int& status) {
    status = kExitRefused;
    const std::string shown = name == "-" ? kStandardInput : name;
    PatternList list;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string where = "quorvant-gen: " + shown + ":" + std::to_string(number) + ": ";
        try {
            auto pattern = std::make_unique<qv::GlobPattern>(line);
            if (pattern->lines() > UINT64_MAX - list.lines) {
                Print(Stream::kError, where + "Шаблон не принят: со строками прежних шаблонов " +
                                          "строк получится больше 18446744073709551615.\n");
                return std::nullopt;
            }
            list.lines += pattern->lines();
            list.patterns.push_back(std::move(pattern));
        } catch (const qv::GlobFileError& e) {
            // A file of values that cannot be read, as with --glob.
            ReportIoError(e.path(), e.cause());
            status = kExitIo;
            return std::nullopt;
        } catch (const qv::GlobError& e) {
            Print(Stream::kError, where + qv::GlobErrorText(line, e) + "\n");
            return std::nullopt;
        }
    }
    if (list.patterns.empty()) {
        Print(Stream::kError, "quorvant-gen: " + shown + ": Шаблон не принят: в файле нет ни одного шаблона.\n");
        return std::nullopt;
    }
    return list;
}

// Ends the program as the signal that stopped it would have, where a system
// has such signals; else with the status for it.
int EndInterrupted() {
#ifndef _WIN32
    qv::cli::EndByStopSignal();
#endif
    return kExitInterrupted;
}

// The counters' options, one table: the option, the setting it gives, and
// whether it is the second counter's (which it then switches on).
struct CounterOption {
    const char* name;
    std::string qv::SettingsValues::*setting;
    bool second;
};
const CounterOption kCounterOptions[] = {
    {"start1", &qv::SettingsValues::start1_, false},   {"end1", &qv::SettingsValues::end1_, false},
    {"step1", &qv::SettingsValues::step1_, false},     {"digits1", &qv::SettingsValues::digits1_, false},
    {"symbol1", &qv::SettingsValues::symbol1_, false}, {"start2", &qv::SettingsValues::start2_, true},
    {"end2", &qv::SettingsValues::end2_, true},        {"step2", &qv::SettingsValues::step2_, true},
    {"digits2", &qv::SettingsValues::digits2_, true},  {"symbol2", &qv::SettingsValues::symbol2_, true},
};
constexpr int kCounterOptionCount = static_cast<int>(std::size(kCounterOptions));

// getopt's values of the long options: a counter option's is kCounter plus
// its place in the table.
enum Opt {
    kCounter = 256,
    kSecond = kCounter + kCounterOptionCount,
    kCrlf,
    kCount,
    kHelp,
    kVersionOpt,
    kGlob,
    kGlobFile,
    kFormat,
    kName,
};

// The long options: the counters' from their table, then the others.
const std::vector<option>& LongOptions() {
    static const std::vector<option> options = [] {
        std::vector<option> o;
        for (int k = 0; k < kCounterOptionCount; ++k)
            o.push_back({kCounterOptions[k].name, required_argument, nullptr, kCounter + k});
        const option others[] = {
            {"second", no_argument, nullptr, kSecond},
            {"output", required_argument, nullptr, 'o'},
            {"crlf", no_argument, nullptr, kCrlf},
            {"count", no_argument, nullptr, kCount},
            {"help", no_argument, nullptr, kHelp},
            {"version", no_argument, nullptr, kVersionOpt},
            {"glob", required_argument, nullptr, kGlob},
            {"glob-file", required_argument, nullptr, kGlobFile},
            {"format", required_argument, nullptr, kFormat},
            {"name", required_argument, nullptr, kName},
            {nullptr, 0, nullptr, 0},
        };
        o.insert(o.end(), std::begin(others), std::end(others));
        return o;
    }();
    return options;
}

// What the command line asks for.
struct Options {
    qv::SettingsValues settings;
    std::optional<std::string> output;
    bool crlf = false, countOnly = false;
    std::optional<std::string> glob, globFile;
    std::optional<std::string> format, name;
    // The first counter option given, which the patterns do not go with.
    std::string counterOption;
};

// Reads the options into `o`. An exit status when the program ends here: a
// refused command line, or --help and --version done.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    opterr = 0;
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, argv, ":o:", LongOptions().data(), &index);
        if (c == -1) break;
        if (c >= kCounter && c < kCounter + kCounterOptionCount) {
            const CounterOption& counter = kCounterOptions[c - kCounter];
            if (o.counterOption.empty()) o.counterOption = std::string("--") + counter.name;
            o.settings.*counter.setting = optarg;
            if (counter.second) o.settings.second_on_ = true;
            continue;
        }
        switch (c) {
        case kSecond:
            if (o.counterOption.empty()) o.counterOption = "--second";
            o.settings.second_on_ = true;
            break;
        case 'o': o.output = optarg; break;
        case kCrlf: o.crlf = true; break;
        case kCount: o.countOnly = true; break;
        case kGlob: o.glob = optarg; break;
        case kGlobFile: o.globFile = optarg; break;
        case kFormat: o.format = optarg; break;
        case kName: o.name = optarg; break;
        case kHelp: PrintHelp(); return 0;
        case kVersionOpt:
            Print(Stream::kOutput, std::string("quorvant-gen (Quorvant) ") + qv::kVersion + "\n");
            return 0;
        case ':':
            return UsageError(std::string("параметру «") + argv[optind - 1] + "» нужно значение");
        default: return UsageError(RefusedOption(argv));
        }
    }
    const bool patterns = o.glob || o.globFile;
    if (optind < argc && !patterns) o.settings.url_ = argv[optind++];
    if (optind < argc) return UsageError(std::string("лишний аргумент «") + argv[optind] + "»");
    return std::nullopt;
}

// What the program makes: the counters' list, or a pattern's, or a pattern
// file's.
enum class Mode { kCounters, kGlob, kGlobFile };

// The format --format names; nothing when it names none.
std::optional<qv::ListFormat> FormatOf(const std::string& name) {
    if (name == "plain") return qv::ListFormat::Plain;
    if (name == "aria2") return qv::ListFormat::Aria2;
    if (name == "curl") return qv::ListFormat::Curl;
    return std::nullopt;
}

// The mode the options ask for, or the exit status of a refusal: options that
// do not go together, an empty value.
std::variant<Mode, int> ChooseMode(const Options& o) {
    if (o.output && o.output->empty()) return UsageError("параметру «-o» (--output) нужно имя файла");
    if (o.format && !FormatOf(*o.format)) {
        return UsageError("неизвестный формат «" + *o.format + "» (бывают plain, aria2 и curl)");
    }
    const bool downloader = o.format && *o.format != "plain";
    if (o.name && !downloader) {
        return UsageError("«--name» пишет имена в файл загрузчика: нужен «--format aria2» или «--format curl»");
    }

    if (o.glob && o.globFile) return UsageError("«--glob» и «--glob-file» вместе не задаются");
    if (!o.glob && !o.globFile) return Mode::kCounters;
    const std::string patternOption = o.glob ? "--glob" : "--glob-file";
    if (!o.counterOption.empty()) {
        return UsageError("«" + patternOption + "» не сочетается с параметрами счётчиков («" +
                          o.counterOption + "»)");
    }
    if (o.glob && o.glob->empty()) return UsageError("параметру «--glob» нужен шаблон");
    if (o.globFile && o.globFile->empty()) return UsageError("параметру «--glob-file» нужно имя файла");
    return o.glob ? Mode::kGlob : Mode::kGlobFile;
}

// What went to standard output through the C library (a count, the help)
// must have reached it: 0, or the status of its write error, reported.
int StandardOutputDone() {
#ifndef _WIN32
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno != 0 ? errno : EIO;
        if (qv::IsBrokenPipe(err)) qv::cli::EndByBrokenPipe();
        ReportIoError(kStandardOutput, qv::SystemError(err));
        return kExitIo;
    }
#endif
    return 0;
}

// Makes the list (or its count) of the mode; the exit status.
int Run(const Options& o, Mode mode) {
    const std::string output = o.output.value_or("");
    const bool toStandardOutput = output.empty() || output == "-";
    const std::string outputName = toStandardOutput ? kStandardOutput : output;
    auto show = [](const std::string& m) { Print(Stream::kError, m + "\n"); };
    // The count goes where the list would: standard output or the -o file.
    auto writeCount = [&](uint64_t n) {
        const std::string text = std::to_string(n) + (o.crlf ? "\r\n" : "\n");
        if (toStandardOutput) {
            Print(Stream::kOutput, text);
            return true;
        }
        return WriteList(output, [&](qv::Writer& out, const qv::Progress&) {
            out.write(text);
            return true;
        });
    };
    try {
        bool done;
        const std::string eol = o.crlf ? "\r\n" : "\n";
        const qv::ListFormat format = FormatOf(o.format.value_or("plain")).value_or(qv::ListFormat::Plain);
        // The count of `lines`, or the list `fill` writes.
        using Fill = std::function<bool(qv::Writer&, const qv::Progress&)>;
        const auto make = [&](uint64_t lines, const Fill& fill) {
            return o.countOnly ? writeCount(lines) : WriteList(output, fill);
        };
        const auto writeOf = [&](const qv::GlobList& list) -> Fill {
            return [&list, &eol](qv::Writer& out, const qv::Progress& progress) {
                return list.write(eol, out, progress);
            };
        };
        switch (mode) {
        case Mode::kGlob: {
            // A refused pattern or name throws before anything is opened.
            const qv::GlobList list(qv::GlobPattern(*o.glob), format, o.name ? &*o.name : nullptr, eol);
            done = make(list.lines(), writeOf(list));
            break;
        }
        case Mode::kGlobFile: {
            const std::string& file = *o.globFile;
            std::string text;
            try {
                text = ReadAll(file);
            } catch (const qv::InOutError& e) {
                ReportIoError(file == "-" ? kStandardInput : file, e);
                return kExitIo;
            }
            int refused = kExitRefused;
            const std::optional<PatternList> list = ReadPatternFile(file, text, refused);
            if (!list) return refused;
            std::vector<qv::GlobList> entries;
            for (const auto& pattern : list->patterns)
                entries.emplace_back(*pattern, format, o.name ? &*o.name : nullptr, eol);
            done = make(list->lines, [&](qv::Writer& out, const qv::Progress& progress) {
                // One progress over the whole list: each pattern's lines
                // counted after those of the patterns before it.
                uint64_t before = 0;
                for (const qv::GlobList& one : entries) {
                    const qv::Progress whole = [&](uint64_t n, uint64_t) {
                        return !progress || progress(before + n, list->lines);
                    };
                    if (!one.write(eol, out, whole)) return false;
                    before += one.lines();
                }
                return true;
            });
            break;
        }
        case Mode::kCounters: {
            std::optional<qv::Plan> plan = qv::Prepare(o.settings, show);
            if (!plan) return kExitRefused;
            if (format != qv::ListFormat::Plain) {
                // A downloader's file: the counters as a pattern's groups, a
                // name by the counters' symbols.
                std::vector<qv::GlobList::NamePart> name;
                if (o.name) name = qv::GlobList::NameOfPlan(*plan, *o.name);
                const qv::GlobList list(qv::GlobPattern::OfPlan(*plan), format, o.name ? &name : nullptr, eol);
                done = make(list.lines(), writeOf(list));
                break;
            }
            plan->eol = eol;
            done = make(plan->lines(), [&](qv::Writer& out, const qv::Progress& progress) {
                return qv::Generate(*plan, out, progress);
            });
            break;
        }
        }
        if (!done) return EndInterrupted();
    } catch (const qv::NameError& e) {
        Print(Stream::kError, qv::NameErrorText(o.name.value_or(""), e) + "\n");
        return kExitRefused;
    } catch (const qv::GlobFileError& e) {
        // A file of values that cannot be read, before anything is written.
        ReportIoError(e.path(), e.cause());
        return kExitIo;
    } catch (const qv::GlobError& e) {
        Print(Stream::kError, qv::GlobErrorText(o.glob.value_or(""), e) + "\n");
        return kExitRefused;
    } catch (const qv::Interrupted&) {
        return EndInterrupted();
    } catch (const qv::ConvertError& e) {
        Print(Stream::kError, qv::ErrorDisplayText(e.what()) + "\n");
        return kExitRefused;
    } catch (const qv::InOutError& e) {
        if (qv::IsBrokenPipe(e.sysErrno())) {
#ifdef _WIN32
            return 0;  // the reader has had enough; Windows has no signal for it
#else
            qv::cli::EndByBrokenPipe();
#endif
        }
        ReportIoError(outputName, e);
        return kExitIo;
    }
    return StandardOutputDone();
}

}  // namespace

int main(int argc, char** argv) {
    qv::cli::CatchStopRequests();
    argv = qv::cli::Utf8Arguments(argc, argv);
    Options options;
    if (const std::optional<int> end = ParseOptions(argc, argv, options)) {
        return *end == 0 ? StandardOutputDone() : *end;  // (the help or the version written)
    }
    const std::variant<Mode, int> mode = ChooseMode(options);
    if (const int* refused = std::get_if<int>(&mode)) return *refused;
    return Run(options, std::get<Mode>(mode));
}
