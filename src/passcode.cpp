#include "passcode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "charset.h"
#include "file_io.h"
#include "messages.h"
#include "reasons.h"

#if defined(__EMSCRIPTEN__)
#elif defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

void set_passcode(uint8_t field[9], const std::string& bytes)
{
    std::memset(field, 0, 9);
    std::memcpy(field, bytes.data(), bytes.size());
}

// The first control byte (C0 or DEL) of the text; -1 for none.
int control_in(const std::string& text)
{
    for (char c : text)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
            return static_cast<uint8_t>(c);
    return -1;
}

// The characters of UTF-8 text.
std::size_t code_points(const std::string& text)
{
    std::size_t n = 0;
    for (char c : text)
        n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return n;
}

// The character of UTF-8 text that begins at byte at, for a message.
std::string char_at(const std::string& text, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
        end++;
    return text.substr(at, end - at);
}

// The row's words, as the subcommands say them.
std::string words(int id, std::initializer_list<message_word> args = {})
{
    return message(id, SYNTAX_SUBCOMMAND, args);
}

// The passcode file cannot be read, and why (a clause after a colon).
std::string unreadable_file(const std::string& path, const std::string& why)
{
    return words(MSG_PASS_FILE_UNREADABLE, {path.c_str(), why.empty() ? "" : words(MSG_OUTPUT_REASON, {why.c_str()}).c_str()});
}

// Why the passcode file cannot be read, after its name.
std::string unreadable(const file_read_error& err)
{
    switch (err.status) {
    case FILE_READ_MISSING:
        return words(MSG_PASS_NO_SUCH_FILE);
    case FILE_READ_FOLDER:
        return words(MSG_PASS_FOLDER);
    case FILE_READ_DENIED:
        return error_text(err.err);
    case FILE_READ_TOO_LONG:
        return words(MSG_PASS_TOO_LONG_FILE);
    case FILE_READ_MEMORY:
        return words(MSG_NO_MEMORY);
    default:
        return std::string();
    }
}

enum : std::size_t { PASSCODE_FILE_MAX = 4096 };

#ifndef VELL92P_MEMORY_FILES_ONLY
// The first line of a pipe, a FIFO or a device, read up to its line end
// (at most PASSCODE_FILE_MAX bytes).
bool first_line_of_stream(const std::string& path, std::string* line, std::string* why)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *why = unreadable_file(path, error_text(errno));
        return false;
    }
    line->clear();
    int c = 0;
    while (line->size() <= PASSCODE_FILE_MAX && (c = std::getc(f)) != EOF && c != '\n' && c != '\r')
        *line += static_cast<char>(c);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed || line->size() > PASSCODE_FILE_MAX) {
        *why = unreadable_file(path, failed ? error_text(err) : words(MSG_PASS_TOO_LONG_FILE));
        return false;
    }
    return true;
}
#endif

// The first line of the passcode file, without its line end.
bool first_line(const std::string& path, std::string* line, std::string* why)
{
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    // A pipe or FIFO is read once, as it stands: opening it to look and then
    // again to read would drop what a writer put in between.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return first_line_of_stream(path, line, why);
#endif
    file_read_error err;
    long long size = 0;
    const int fd = file_open_read(path, 0, PASSCODE_FILE_MAX, &size, &err);
#ifndef VELL92P_MEMORY_FILES_ONLY
    // (Files held in memory are never streams.)
    if (fd < 0 && err.status == FILE_READ_SPECIAL)
        return first_line_of_stream(path, line, why);
#endif
    if (fd < 0) {
        *why = unreadable_file(path, unreadable(err));
        return false;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    io_piece piece = {reinterpret_cast<uint8_t*>(&text[0]), text.size()};
    const bool got = file_transfer(fd, &piece, 1, false) == text.size();
    const int read_err = errno;
    file_close(fd);
    if (!got) {
        *why = unreadable_file(path, error_text(read_err));
        return false;
    }
    *line = text.substr(0, text.find_first_of("\r\n"));
    return true;
}

#if defined(__EMSCRIPTEN__)
// The web page's modules: no terminal to ask on.
bool terminal_on_input()
{
    return false;
}

bool ask(const char*, std::string*)
{
    return false;
}
#elif defined(_WIN32)
bool terminal_on_input()
{
    return _isatty(0) != 0;
}

// One line from the console, its echo off, read as UTF-16 (what the
// console holds, whatever its code page) and handed on in UTF-8.
bool ask(const char* prompt, std::string* answer)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode))
        return false;
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    wchar_t buf[256];
    DWORD got = 0;
    const bool ok = ReadConsoleW(in, buf, 255, &got, nullptr) != 0;
    SetConsoleMode(in, mode);
    std::fputs("\n", stderr);
    if (!ok)
        return false;
    std::wstring line(buf, got);
    line = line.substr(0, line.find_first_of(L"\r\n"));
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                      nullptr);
    answer->assign(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &(*answer)[0], n, nullptr,
                            nullptr);
    return true;
}
#else
bool terminal_on_input()
{
    return isatty(0) != 0;
}

// The terminal that a prompt has made quiet, with its mode before and
// during the prompt, for the signal handlers: its echo comes back before a
// signal ends the run, and while Ctrl-Z has it stopped.
volatile sig_atomic_t prompt_tty = -1;
struct termios prompt_was, prompt_quiet;
const int prompt_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
struct sigaction prompt_saved[sizeof prompt_signals / sizeof prompt_signals[0]];

extern "C" void on_prompt_signal(int sig)
{
    const int saved_errno = errno;
    const int tty = prompt_tty;
    if (sig != SIGCONT && tty >= 0)
        tcsetattr(tty, TCSANOW, &prompt_was);
    if (sig == SIGTSTP) {
        // Stop as the signal would have, then go on quietly again.
        struct sigaction dfl = {}, ours = {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGTSTP, &dfl, &ours);
        sigset_t tstp;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
        raise(SIGTSTP);
        sigaction(SIGTSTP, &ours, nullptr);
    }
    if ((sig == SIGTSTP || sig == SIGCONT) && tty >= 0) {
        tcsetattr(tty, TCSANOW, &prompt_quiet);
    } else if (sig != SIGTSTP && sig != SIGCONT) {
        // Ends the run the way the signal would have without the prompt.
        for (std::size_t i = 0; i < sizeof prompt_signals / sizeof prompt_signals[0]; i++)
            if (prompt_signals[i] == sig)
                sigaction(sig, &prompt_saved[i], nullptr);
        raise(sig);
    }
    errno = saved_errno;
}

// The handlers on for the prompt (a signal the caller ignores stays
// ignored), or the ones before put back.
void prompt_handlers(bool on)
{
    for (std::size_t i = 0; i < sizeof prompt_signals / sizeof prompt_signals[0]; i++) {
        if (!on) {
            sigaction(prompt_signals[i], &prompt_saved[i], nullptr);
            continue;
        }
        sigaction(prompt_signals[i], nullptr, &prompt_saved[i]);
        if (prompt_saved[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = on_prompt_signal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(prompt_signals[i], &sa, nullptr);
    }
}

// One line from the terminal, its echo off, with the prompt on the
// terminal itself.
bool ask(const char* prompt, std::string* answer)
{
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return false;
    const bool is_term = tcgetattr(tty, &prompt_was) == 0;
    if (is_term) {
        prompt_quiet = prompt_was;
        prompt_quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        prompt_quiet.c_lflag |= ECHONL;
        prompt_handlers(true);
        prompt_tty = tty;
        tcsetattr(tty, TCSAFLUSH, &prompt_quiet);
    }
    bool ok = write(tty, prompt, std::strlen(prompt)) >= 0;
    std::string line;
    char c = 0;
    while (ok) {
        const ssize_t n = read(tty, &c, 1);
        if (n <= 0 || c == '\n' || c == '\r')
            break;
        if (line.size() < 256)
            line += c;
    }
    if (is_term) {
        tcsetattr(tty, TCSAFLUSH, &prompt_was);
        prompt_tty = -1;
        prompt_handlers(false);
    }
    close(tty);
    *answer = line;
    return ok;
}
#endif

} // namespace

bool passcode_take(request* rq, const std::string& text, const std::string& from, std::string* why)
{
    const bool sets = rq->action == ACT_RUN && !rq->unprotect;
    std::string ti;
    std::size_t bad = 0;
    const bool as_ti = utf8_to_ti(text, &ti, &bad);
    const int control = control_in(text);
    if (text.empty()) {
        *why = words(MSG_PASS_EMPTY, {from.c_str()});
    } else if (!is_utf8(text)) {
        *why = words(MSG_PASS_NOT_UTF8, {from.c_str()});
    } else if (sets && control >= 0) {
        *why = words(MSG_PASS_CONTROL, {from.c_str(), escape_controls(std::string(1, static_cast<char>(control))).c_str()});
    } else if (!as_ti && sets) {
        *why = words(MSG_PASS_NOT_CHARSET, {from.c_str(), escape_controls(char_at(text, bad)).c_str()});
    } else if ((as_ti ? ti.size() : code_points(text)) > 8) {
        *why = words(MSG_PASS_TOO_LONG, {from.c_str(), std::to_string(as_ti ? ti.size() : code_points(text)).c_str()});
    } else {
        // The calculator's characters where the text is made of them; else,
        // for unprotect and list, its bytes.  The bytes are tried too, cut
        // to 8 as the classic syntax cuts them.
        set_passcode(rq->passcode, as_ti ? ti : text.substr(0, 8));
        rq->has_alt = as_ti && ti != text;
        set_passcode(rq->passcode_alt, rq->has_alt ? text.substr(0, 8) : std::string());
        return true;
    }
    return false;
}

bool passcode_resolve(request* rq, std::string* why)
{
    switch (rq->passcode_source) {
    case PASS_FILE: {
        std::string line;
        return first_line(rq->passcode_file, &line, why) && passcode_take(rq, line, words(MSG_PASS_IN, {rq->passcode_file.c_str()}), why);
    }
    case PASS_ASK:
        break;
    default:
        return true;
    }
#ifndef __EMSCRIPTEN__
    // (The web page's modules have no environment of their own.)
    if (const char* env = std::getenv("VELL92P_PASSCODE"))
        if (env[0] != '\0')
            return passcode_take(rq, env, words(MSG_PASS_IN, {"VELL92P_PASSCODE"}), why);
#endif
    if (!terminal_on_input()) {
        *why = words(MSG_PASS_NONE);
        return false;
    }
    std::string first, again;
    if (!ask(words(MSG_PASS_PROMPT).c_str(), &first)) {
        *why = words(MSG_PASS_TERMINAL);
        return false;
    }
    if (!passcode_take(rq, first, words(MSG_PASS_TYPED), why))
        return false;
    if (rq->unprotect || rq->action == ACT_LIST) // only protect sets a passcode
        return true;
    if (!ask(words(MSG_PASS_AGAIN).c_str(), &again) || again != first) {
        *why = words(MSG_PASS_DIFFER);
        return false;
    }
    return true;
}
