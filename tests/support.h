// Fixtures and file helpers shared by the tests.  Every fixture is built here
// from bytes; nothing is read from elsewhere.
#ifndef VELL92P_TESTS_SUPPORT_H
#define VELL92P_TESTS_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "vell92p.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A small tokenized program with no parameters: the end marker 0xE9 first,
// a body with a few bytes that are also tags, the Prgm command (19 E4) below
// the end tag 0xE5 of the empty parameter list, then the three trailer bytes.
// The top is at index 15, so a lock block goes in at index 13.
inline bytes program_data()
{
    return {0xE9, 0x0F, 0xE4, 0x00, 0xE8, 0xE5, 'h', 'i', 0x00, 0x2D,
            0xE4, 0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x01, 0x00};
}

// The lock block as the file format has it: the fixed tokens, with passcode
// byte 7-k scrambled into slot k (XOR 0xA7, then rotated left by k).  Files
// protected once must stay unprotectable, so this is written out here rather
// than taken from the program.
inline bytes lock_block(const uint8_t pass[8])
{
    bytes b = {
        0x00, 0xE8, 0x00, 0x00, 0x00, 0xE8, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0xE7, 0x2B, 0x3A, 0xE4, 0x00,
        0xE8, 0x00, 'T',  'a',  'r',  'n',  'W',  'i',  'k',  0x00, 0x30, 0xE4, 0x00, 0xE8, 0xFF, 0xE7,
        0xFF, 0xE6, 0xFF, 0xE8, 0xFF, 0xE7, 0xFF, 0xE8, 0xFF, 0xE7, 0xFF, 0xE6, 0xFF, 0xE7, 0x00, 0xE8,
        0x00, 0x00, 0x00, 0xE8, 0x61, 0x67, 0x00, 0xE8, 0x00, 'T',  'a',  'r',  'n',  'W',  'i',  'k',
        0x00, 0x2F, 0xE4, 0x00, 0xE8, 0x00, 'T',  'a',  'r',  'n',  'W',  'i',  'k',  ' ',  'V',  'e',
        'l',  'l',  'g',  'a',  'r',  'd',  'e',  ' ',  '9',  '2',  '+',  0x00, 0x00, 0xE6, 0x00, 0xE8,
    };
    const int slot[8] = {38, 30, 44, 34, 40, 32, 42, 36};
    for (int k = 0; k < 8; k++) {
        const unsigned x = pass[7 - k] ^ 0xA7u;
        b[static_cast<size_t>(slot[k])] = static_cast<uint8_t>((x << k | x >> (8 - k)) & 0xFF);
    }
    return b;
}

inline bytes pass8(const std::string& text)
{
    bytes p(8, 0);
    for (size_t i = 0; i < 8 && i < text.size(); i++)
        p[i] = static_cast<uint8_t>(text[i]);
    return p;
}

struct file_spec {
    bytes data = program_data();
    std::string folder = "main";
    std::string name = "prog";
    std::string filetype = "**TI92P*";
    uint8_t signature = 0xDC;
    uint8_t type = 0x12; // a program; 0x13 a function
    bool stale = false; // size, filesize and checksum fields that lie
};

// The program with a lock block at index at (13 for program_data()).
inline file_spec locked(file_spec s, const bytes& pass, long at = 13)
{
    const bytes b = lock_block(pass.data());
    s.data.insert(s.data.begin() + at, b.begin(), b.end());
    return s;
}

// A text field: its first max characters at offset at.
inline void put_text(bytes& f, size_t at, const std::string& text, size_t max)
{
    for (size_t i = 0; i < max && i < text.size(); i++)
        f[at + i] = static_cast<uint8_t>(text[i]);
}

// The file image, with size, filesize and checksum consistent with the data.
inline bytes make_file(const file_spec& s)
{
    bytes f(88 + s.data.size() + 3, 0);
    put_text(f, 0, s.filetype, 8);
    f[8] = 0x01;
    put_text(f, 10, s.folder, 8);
    put_text(f, 20, "made by the tests", 40);
    f[58] = 0x01;
    f[60] = 0x52;
    put_text(f, 64, s.name, 8);
    f[72] = s.type;
    const uint32_t filesize = static_cast<uint32_t>(s.data.size() + 91);
    for (int i = 0; i < 4; i++)
        f[76 + i] = static_cast<uint8_t>(filesize >> (8 * i));
    f[80] = 0xA5;
    f[81] = 0x5A;
    const uint16_t size = static_cast<uint16_t>(s.data.size() + 1);
    f[86] = static_cast<uint8_t>(size >> 8);
    f[87] = static_cast<uint8_t>(size);
    std::copy(s.data.begin(), s.data.end(), f.begin() + 88);
    const size_t foot = 88 + s.data.size();
    f[foot] = s.signature;
    uint16_t sum = 0;
    for (size_t i = 86; i <= foot; i++)
        sum = static_cast<uint16_t>(sum + f[i]);
    f[foot + 1] = static_cast<uint8_t>(sum);
    f[foot + 2] = static_cast<uint8_t>(sum >> 8);
    if (s.stale) {
        f[86] ^= 0x40;
        f[77] ^= 0x01;
        f[foot + 1] ^= 0x10;
    }
    return f;
}

inline bytes make_file()
{
    return make_file(file_spec{});
}

// A file in the general layout.  Each item is a folder entry (type 0x1F) or
// a variable with its whole data, the final 0xDC of a program included.
struct layout_item {
    std::string name;
    uint8_t type = 0x12;
    bytes data;
    uint8_t attr = 0;
    uint16_t extra = 0;
};

struct layout_spec {
    std::string signature = "**TI89**";
    std::string folder;        // the header's default folder
    std::vector<layout_item> items;
    size_t padding = 0;        // zero bytes after the stated end
};

inline layout_item var_item(const std::string& name, bytes data, uint8_t type = 0x12, uint8_t attr = 0)
{
    layout_item v;
    v.name = name;
    v.type = type;
    v.data = std::move(data);
    v.attr = attr;
    return v;
}

inline layout_item folder_item(const std::string& name, uint16_t count = 0)
{
    layout_item f;
    f.name = name;
    f.type = 0x1F;
    f.extra = count;
    return f;
}

// A program's whole data: program_data() and the final 0xDC.
inline bytes program_block_data(bytes data = program_data())
{
    data.push_back(0xDC);
    return data;
}

inline void put32(bytes& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline bytes make_layout(const layout_spec& s)
{
    const size_t n = s.items.size();
    const size_t t = 0x3C + 16 * n;
    bytes f(t + 6, 0);
    put_text(f, 0, s.signature, 8);
    f[8] = 0x01;
    put_text(f, 10, s.folder, 8);
    put_text(f, 18, "a group made by the tests", 40);
    f[0x3A] = static_cast<uint8_t>(n);
    f[0x3B] = static_cast<uint8_t>(n >> 8);
    f[t + 4] = 0xA5;
    f[t + 5] = 0x5A;
    size_t offset = t + 6;
    for (size_t i = 0; i < n; i++) {
        const layout_item& it = s.items[i];
        const size_t e = 0x3C + 16 * i;
        put32(f, e, static_cast<uint32_t>(offset));
        put_text(f, e + 4, it.name, 8);
        f[e + 12] = it.type;
        f[e + 13] = it.attr;
        f[e + 14] = static_cast<uint8_t>(it.extra);
        f[e + 15] = static_cast<uint8_t>(it.extra >> 8);
        if (it.type == 0x1F)
            continue;
        const size_t sz = it.data.size();
        f.insert(f.end(), {0, 0, 0, 0, static_cast<uint8_t>(sz >> 8), static_cast<uint8_t>(sz)});
        f.insert(f.end(), it.data.begin(), it.data.end());
        uint16_t sum = static_cast<uint16_t>((sz >> 8) + (sz & 0xFF));
        for (uint8_t b : it.data)
            sum = static_cast<uint16_t>(sum + b);
        f.push_back(static_cast<uint8_t>(sum));
        f.push_back(static_cast<uint8_t>(sum >> 8));
        offset = f.size();
    }
    put32(f, t, static_cast<uint32_t>(f.size()));
    f.insert(f.end(), s.padding, 0);
    return f;
}

// A program's whole data with a lock block at index at.
inline bytes locked_data(bytes data, const bytes& pass, long at)
{
    const bytes b = lock_block(pass.data());
    data.insert(data.begin() + at, b.begin(), b.end());
    return data;
}

#ifdef VELL92P_SHARED_DIR
// A file of ../shared, beside the project, where the real files are.
inline std::string shared(const std::string& rel)
{
    return std::string(VELL92P_SHARED_DIR) + "/" + rel;
}
#endif

// A file's bytes as a string (empty where it cannot be read).
inline std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, const bytes& b)
{
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline bytes read_file(const fs::path& p)
{
    std::ifstream i(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(i), std::istreambuf_iterator<char>());
}

// A fresh, empty folder for one test, removed with it: in the system's
// temporary folder, or in base. Its path is empty when none could be made.
struct temp_dir {
    fs::path path;
    explicit temp_dir(const fs::path& base = fs::temp_directory_path())
    {
        std::random_device rd;
        for (int tries = 0; tries < 100; ++tries) {
            fs::path p = base / ("vell92p-test-" + std::to_string(rd()) + std::to_string(rd()));
            std::error_code ec;
            if (fs::create_directory(p, ec)) {
                path = p;
                return;
            }
            if (ec && ec != std::errc::file_exists)
                return;
        }
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces every {key} of the table in s.
inline std::string substitute_names(std::string s, const std::vector<std::pair<std::string, std::string>>& names)
{
    for (const auto& n : names)
        for (size_t at; (at = s.find(n.first)) != std::string::npos;)
            s.replace(at, n.first.size(), n.second);
    return s;
}

// Runs the tool in this process on the arguments (the program's name is put
// first), with its report going to the file log and its standard error to
// log.err; the exit status, and the report in *printed and the standard
// error in *errors where asked.
inline int run_in_process(std::vector<std::string> args, const std::string& log, std::string* printed = nullptr,
                          std::string* errors = nullptr)
{
    args.insert(args.begin(), "vell92p");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::FILE* out = std::fopen(log.c_str(), "wb");
    std::FILE* err = std::fopen((log + ".err").c_str(), "wb");
    const int status = vell92p_main(static_cast<int>(args.size()), argv.data(), out, err);
    std::fclose(out);
    std::fclose(err);
    if (printed != nullptr) {
        const bytes b = read_file(log);
        *printed = std::string(b.begin(), b.end());
    }
    if (errors != nullptr) {
        const bytes b = read_file(log + ".err");
        *errors = std::string(b.begin(), b.end());
    }
    std::remove((log + ".err").c_str());
    return status;
}

#if !defined(_WIN32) && defined(VELL92P_EXE)
// Whether the built program can be started from here (not under an emulator).
inline bool can_run_program()
{
    return VELL92P_EXE[0] != '\0' && access(VELL92P_EXE, X_OK) == 0;
}

// Runs the built program with its standard output going to stdout_path, its
// standard error to stdout_path.err, no terminal on its standard input, and
// its files limited to limit bytes (its standard output closed, where
// asked); returns the wait status.
inline int run_program(std::vector<std::string> args, const std::string& stdout_path,
                       rlim_t limit = RLIM_INFINITY, bool ignore_sigxfsz = false, bool stdout_closed = false)
{
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        signal(SIGXFSZ, ignore_sigxfsz ? SIG_IGN : SIG_DFL);
        const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        const int err = open((stdout_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        if (stdout_closed)
            close(1);
        std::vector<char*> argv = {const_cast<char*>(VELL92P_EXE)};
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(VELL92P_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}
#endif

#endif
