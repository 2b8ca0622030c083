#include "passcode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_io.h"

#if defined(__EMSCRIPTEN__)
#elif defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// A passcode of 1 to 8 characters into rq->passcode.
bool take(request* rq, const std::string& text, const std::string& from, std::string* why)
{
    if (text.empty() || text.size() > 8) {
        *why = "the passcode " + from + (text.empty() ? " is empty" : " is longer than 8 characters");
        return false;
    }
    std::memset(rq->passcode, 0, sizeof rq->passcode);
    std::memcpy(rq->passcode, text.data(), text.size());
    return true;
}

// The first line of a small file, without its line end.
bool first_line(const std::string& path, std::string* line, std::string* why)
{
    file_read_error err;
    long long size = 0;
    const int fd = file_open_read(path, 0, 4096, &size, &err);
    if (fd < 0) {
        *why = "the passcode file " + path + " cannot be read" +
               (err.status == FILE_READ_TOO_LONG ? ": it is too long" : "");
        return false;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    io_piece piece = {reinterpret_cast<uint8_t*>(&text[0]), text.size()};
    const bool got = file_transfer(fd, &piece, 1, false) == text.size();
    file_close(fd);
    if (!got) {
        *why = "the passcode file " + path + " cannot be read";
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

// One line from the console, its echo off.
bool ask(const char* prompt, std::string* answer)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode))
        return false;
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::fputs(prompt, stderr);
    char buf[256];
    const bool got = std::fgets(buf, sizeof buf, stdin) != nullptr;
    SetConsoleMode(in, mode);
    std::fputs("\n", stderr);
    if (got)
        *answer = std::string(buf).substr(0, std::strcspn(buf, "\r\n"));
    return got;
}
#else
bool terminal_on_input()
{
    return isatty(0) != 0;
}

// One line from the terminal, its echo off, with the prompt on the
// terminal itself.
bool ask(const char* prompt, std::string* answer)
{
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return false;
    struct termios was;
    const bool is_term = tcgetattr(tty, &was) == 0;
    if (is_term) {
        struct termios quiet = was;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(tty, TCSAFLUSH, &quiet);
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
    if (is_term)
        tcsetattr(tty, TCSAFLUSH, &was);
    close(tty);
    *answer = line;
    return ok;
}
#endif

} // namespace

bool passcode_resolve(request* rq, std::string* why)
{
    switch (rq->passcode_source) {
    case PASS_FILE: {
        std::string line;
        return first_line(rq->passcode_file, &line, why) && take(rq, line, "in " + rq->passcode_file, why);
    }
    case PASS_ASK:
        break;
    default:
        return true;
    }
    if (const char* env = std::getenv("VELL92P_PASSCODE"))
        if (env[0] != '\0')
            return take(rq, env, "in VELL92P_PASSCODE", why);
    if (!terminal_on_input()) {
        *why = "no passcode given, and no terminal to ask for one on";
        return false;
    }
    std::string first, again;
    if (!ask("Passcode: ", &first)) {
        *why = "the passcode could not be read from the terminal";
        return false;
    }
    if (!take(rq, first, "typed", why))
        return false;
    if (rq->unprotect || rq->action == ACT_LIST) // only protect sets a passcode
        return true;
    if (!ask("Again: ", &again) || again != first) {
        *why = "the two passcodes typed differ";
        return false;
    }
    return true;
}
