#include "tokenize_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "bytes.h"
#include "listing.h"
#include "messages.h"
#include "charset.h"
#include "file_io.h"
#include "names.h"
#include "output_name.h"
#include "reasons.h"
#include "ti92p.h"
#include "ti9x.h"
#include "tokenize.h"
#include "status.h"

namespace {

struct model_row {
    const char* option; // --model's value
    const char* name;
    const char* signature;
    const char* program_ext;
    const char* function_ext;
    const char* group_ext;
};

const model_row models[] = {
    {"89", "TI-89", "**TI89**", "89p", "89f", "89g"},
    {"92p", "TI-92 Plus", "**TI92P*", "9xp", "9xf", "9xg"},
    {"92", "TI-92", "**TI92**", "92p", "92f", "92g"},
};

// The header's offsets that a new file fills (the general layout's).
enum : std::size_t {
    OFF_SIGNATURE = 0,
    OFF_MARK = 8, // 01 00
    OFF_FOLDER = 10,
    OFF_COUNT = 58,
    OFF_TABLE = 60,
    ENTRY_LEN = 16,
    ENTRY_OFFSET = 0,
    ENTRY_NAME = 4,
    ENTRY_TYPE = 12,
    ENTRY_COUNT = 14,
    BLOCK_LEAD = 4,
};

const uint8_t TYPE_PROGRAM = 0x12, TYPE_FUNCTION = 0x13, TYPE_FOLDER = 0x1F;

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string extension_of(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of("/\\"), dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return lower(path.substr(dot + 1));
}

const model_row* model_by_extension(const std::string& ext, bool* group)
{
    for (const model_row& m : models)
        if (ext == m.program_ext || ext == m.function_ext || ext == m.group_ext) {
            *group = ext == m.group_ext;
            return &m;
        }
    return nullptr;
}

// A file's bytes as read, in a buffer of one byte more, which the split of
// its text takes over instead of a copy.
struct file_text {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::string_view view() const { return std::string_view(bytes.get(), size); }
    void assign(const char* p, std::size_t n)
    {
        bytes.reset(new char[n + 1]);
        std::memcpy(bytes.get(), p, n);
        size = n;
    }
};

// The file's bytes, or only its first four where they show a variable file.
// Where file is given, a file small enough to be one entry is read as the
// loader reads it, into *file, its result in *loaded, unless it proves to be
// no variable file.
bool read_all(const std::string& input, file_text* text, std::string* why, ti9x_file* file = nullptr,
              ti9x_read_result* loaded = nullptr, file_id* id = nullptr)
{
    if (input == "-") {
#ifdef _WIN32
        (void)_setmode(_fileno(stdin), _O_BINARY); // a variable file is bytes: no line ends turned
#endif
        std::string all;
        char buf[65536];
        std::size_t n;
        // A short read is its end (one Ctrl-D on a terminal ends it), and
        // no more is read than a variable file may hold: an endless stream
        // is refused, not held.
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
            all.append(buf, n);
            if (all.size() > TI9X_MAX_FILE) {
                file_read_error e;
                e.status = FILE_READ_STREAM_TOO_LONG;
                e.size = TI9X_MAX_FILE;
                if (loaded != nullptr)
                    loaded->why = e;
                return *why = load_reason(input, e), false;
            }
            if (n < sizeof buf)
                break;
        }
        if (std::ferror(stdin) != 0)
            return *why = "standard input cannot be read", false;
        text->assign(all.data(), all.size());
        return true;
    }
    long long size = 0;
    file_read_error e;
    const int fd = file_open_read(input, 0, TI9X_MAX_FILE, &size, &e);
    if (fd < 0) {
        *why = e.status == FILE_READ_MISSING ? input + ": " + message(MSG_NO_SUCH_FILE, SYNTAX_SUBCOMMAND)
                                              : load_reason(input, e);
        return false;
    }
    if (id != nullptr)
        *id = e.id;
    const std::size_t n = static_cast<std::size_t>(size);
    if (file != nullptr && n >= TI9X_ONE_ENTRY_MIN && n <= TI9X_ONE_ENTRY_MAX) {
        std::string other;
        loaded->why = e;
        loaded->rc = ti9x_read_open(fd, n, file, &loaded->why, &loaded->parse, &other);
        loaded->done = loaded->rc != READ_OTHER;
        if (loaded->done)
            other.assign("**TI");
        text->assign(other.data(), other.size());
        return true;
    }
    text->bytes.reset(new char[n + 1]);
    io_piece piece{reinterpret_cast<uint8_t*>(text->bytes.get()), n};
    const bool read = file_transfer(fd, &piece, 1, false) == n;
    if (file_close(fd) != 0 || !read)
        return *why = input + " cannot be read", false;
    // A variable file shows itself in its first bytes: only those are kept.
    if (n >= 4 && std::memcmp(text->bytes.get(), "**TI", 4) == 0)
        text->assign("**TI", 4);
    else
        text->size = n;
    return true;
}

struct named {
    char folder[8];
    char name[8];
    bool stand_in = false; // info and list: the name could not be held, and "program" stands for it
};

#ifdef _WIN32
const char* const name_separators = "/\\";
#else
// A backslash is part of a file name here: wk\pr.txt names pr in wk, as
// list's folder\name line would.
const char* const name_separators = "/";
#endif

// The name (and folder) an input's file name gives: its base name without
// its extension, split at a backslash.
void file_name_parts(const std::string& input, std::string* name, std::string* folder)
{
    const std::string::size_type slash = input.find_last_of(name_separators);
    std::string base = input.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string::size_type dot = base.find_last_of('.');
    base = base.substr(0, dot == std::string::npos || dot == 0 ? base.size() : dot);
    const std::string::size_type back = base.find('\\');
    *name = back == std::string::npos ? base : base.substr(back + 1);
    *folder = back == std::string::npos ? std::string() : base.substr(0, back);
}

// A name refused: the run cannot go on without a name it can hold.
bool refuse_name(const std::string& error, const std::string& hint, tokenize_outcome* out)
{
    out->status = VELL_USAGE;
    out->error = error;
    out->hint = hint;
    return false;
}

// The name and folder of one program: the command line's, else the
// text's, else the file's name and main.  Info and list, which only show
// the name, take stand-ins where none can be held.
bool name_program(const request& rq, const std::string& input, const text_program& p, named* n,
                  tokenize_outcome* out)
{
    std::string name = p.name, folder, from = "the text";
    if (name.empty() && input != "-") {
        file_name_parts(input, &name, &folder);
        from = "the file's name";
    }
    const bool needs_name = rq.action == ACT_RUN || rq.action == ACT_TOKENIZE;
    const std::string hint = folder.empty() ? "give the program's name with --name NAME"
                                            : message(MSG_FILE_NAME_HINT, SYNTAX_SUBCOMMAND);
    if (rq.rename) {
        std::memcpy(n->name, rq.name, 8);
    } else {
        const bool unnamed = name.empty() && input == "-";
        const int check = unnamed ? NAME_EMPTY : name_check(name, n->name);
        n->stand_in = check != NAME_OK && !needs_name;
        if (n->stand_in) // info and list name it only to show it
            name_check("program", n->name);
        else if (check != NAME_OK && unnamed)
            return refuse_name("-: standard input gives the program no name", hint, out);
        else if (check != NAME_OK)
            return refuse_name(input + ": " + name_refused(name, from, check), hint, out);
    }
    out->took = rq.rename ? "the name given" : "the name from " + from;
    if (rq.refolder) {
        std::memcpy(n->folder, rq.folder, 8);
        return true;
    }
    if (!p.folder.empty()) {
        // The export's \FILE= names the folder: one the calculator cannot
        // hold is refused where a name is needed, never put in main.
        const int held = name_check(p.folder, n->folder);
        if (held == NAME_OK)
            return true;
        if (needs_name)
            return refuse_name(input + ": " + name_refused(p.folder, "the folder of the export's \\FILE= line", held),
                               "give the program's folder with --folder FOLDER", out);
    }
    const int check = folder.empty() ? NAME_EMPTY : name_check(folder, n->folder);
    if (check != NAME_OK && !folder.empty() && needs_name)
        return refuse_name(input + ": " + name_refused(folder, "the folder in the file's name", check), hint, out);
    if (check != NAME_OK)
        std::memcpy(n->folder, "main\0\0\0\0", 8); // the default folder, as name_check stores it
    return true;
}

void put_name(std::vector<uint8_t>* f, std::size_t at, const char field[8])
{
    std::memcpy(f->data() + at, field, 8);
}

// A file in the general layout: one entry, or a group with a folder entry
// before each run of variables in one folder.
std::vector<uint8_t> file_of(const model_row& m, const std::vector<named>& names, const std::vector<tokenized>& progs,
                             bool group)
{
    std::vector<std::size_t> table; // the variable of each entry, or npos for a folder entry
    for (std::size_t i = 0; i < progs.size(); i++) {
        if (group && (i == 0 || std::memcmp(names[i].folder, names[i - 1].folder, 8) != 0))
            table.push_back(std::string::npos - i);
        table.push_back(i);
    }
    std::vector<uint8_t> f(OFF_TABLE + ENTRY_LEN * table.size() + 6, 0);
    std::memcpy(f.data() + OFF_SIGNATURE, m.signature, 8);
    f[OFF_MARK] = 0x01;
    if (!group)
        put_name(&f, OFF_FOLDER, names[0].folder);
    put_le16(f.data() + OFF_COUNT, static_cast<uint16_t>(table.size()));
    std::vector<std::size_t> block_at(progs.size());
    std::size_t at = f.size();
    for (std::size_t i = 0; i < progs.size(); i++) {
        block_at[i] = at;
        at += BLOCK_LEAD + 2 + progs[i].data.size() + 2;
    }
    for (std::size_t e = 0; e < table.size(); e++) {
        uint8_t* entry = f.data() + OFF_TABLE + ENTRY_LEN * e;
        const bool folder = table[e] > progs.size();
        const std::size_t v = folder ? std::string::npos - table[e] : table[e];
        put_le32(entry + ENTRY_OFFSET, static_cast<uint32_t>(block_at[v]));
        std::memcpy(entry + ENTRY_NAME, folder ? names[v].folder : names[v].name, 8);
        entry[ENTRY_TYPE] = folder ? TYPE_FOLDER : progs[v].function ? TYPE_FUNCTION : TYPE_PROGRAM;
        std::size_t count = 0;
        for (std::size_t k = e + 1; folder && k < table.size() && table[k] <= progs.size(); k++)
            count++;
        put_le16(entry + ENTRY_COUNT, static_cast<uint16_t>(count));
    }
    f.reserve(at);
    const std::size_t size_at = OFF_TABLE + ENTRY_LEN * table.size();
    put_le32(f.data() + size_at, static_cast<uint32_t>(at));
    f[size_at + 4] = 0xA5;
    f[size_at + 5] = 0x5A;
    for (const tokenized& p : progs) {
        uint8_t head[BLOCK_LEAD + 2] = {};
        put_be16(head + BLOCK_LEAD, static_cast<uint16_t>(p.data.size()));
        f.insert(f.end(), head, head + sizeof head);
        f.insert(f.end(), p.data.begin(), p.data.end());
        const uint16_t sum = var_sum(p.data.data(), p.data.size(), var_sum(head + BLOCK_LEAD, 2, 0));
        f.push_back(static_cast<uint8_t>(sum));
        f.push_back(static_cast<uint8_t>(sum >> 8));
    }
    return f;
}

// The line for a terminal: its control bytes (a NUL, an escape) shown as
// \xNN, as every report shows them, but its tabs kept, so that the caret
// below lines up.
std::string shown_line(const std::string& line)
{
    std::string out;
    for (const char c : line)
        out += c == '\t' ? std::string(1, c) : escape_controls(std::string(1, c));
    return out;
}

// The caret line under the place: the line's tabs kept, and as many spaces
// as an escaped control byte is shown with, so that it lines up.
std::string caret_under(const std::string& line, long column)
{
    std::string out;
    long col = 1;
    for (std::size_t i = 0; i < line.size() && col < column; i++) {
        const uint8_t c = static_cast<uint8_t>(line[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        out += c == '\t' ? std::string(1, '\t') : std::string(escape_controls(std::string(1, line[i])).size(), ' ');
        col++;
    }
    return out + "^";
}

// Of a long line, the part about the place (*column, in characters, made
// to count from the part's start), marked "..." where it is cut: a line of
// megabytes is not shown whole.
std::string part_about(const std::string& line, long* column)
{
    const std::size_t reach = 72; // bytes each side
    if (line.size() <= 2 * reach)
        return line;
    const auto continues = [&](std::size_t i) { return (static_cast<uint8_t>(line[i]) & 0xC0) == 0x80; };
    std::size_t at = 0; // where the character *column begins
    for (long col = 1; at < line.size() && col < *column; col++) {
        at++;
        while (at < line.size() && continues(at))
            at++;
    }
    const auto lead = [&](std::size_t i) {
        while (i > 0 && i < line.size() && continues(i))
            i--;
        return i;
    };
    const std::size_t from = at > reach ? lead(at - reach) : 0;
    const std::size_t to = at + reach < line.size() ? lead(at + reach) : line.size();
    long skipped = 0;
    for (std::size_t i = 0; i < from; i++)
        skipped += !continues(i);
    *column -= skipped - (from > 0 ? 3 : 0);
    return (from > 0 ? "..." : "") + line.substr(from, to - from) + (to < line.size() ? "..." : "");
}

bool refuse_text(const std::string& input, long line, long column, const std::string& message, const std::string& source,
                 tokenize_outcome* out)
{
    out->status = VELL_NOT_TOKENIZED_TEXT;
    out->stop_line = line;
    out->stop_column = column;
    out->stop_why = message;
    out->error = input + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
    if (!source.empty() || column > 0) {
        long at = column;
        const std::string part = part_about(source, &at);
        out->error += "\n  " + shown_line(part) + "\n  " + caret_under(part, at);
    }
    return false;
}

// The model: --model, else the export's file name, else -o's extension,
// else the TI-92 Plus; a --model that -o's extension contradicts is refused.
const model_row* choose_model(const request& rq, const text_split& s, bool* group, tokenize_outcome* out)
{
    bool out_group = false;
    const model_row* by_output = rq.output.empty() ? nullptr : model_by_extension(extension_of(rq.output), &out_group);
    *group = out_group;
    const model_row* m = nullptr;
    for (const model_row& r : models)
        if (rq.model == r.option)
            m = &r;
    if (m != nullptr && by_output != nullptr && by_output != m) {
        out->status = VELL_USAGE;
        out->error = "--model " + rq.model + " writes a " + m->name + " file, but " + rq.output + " names a " +
                     by_output->name + " file";
        out->hint = "give -o with the " + std::string(m->name) + "'s extension, or leave --model out";
        return nullptr;
    }
    bool g = false;
    const model_row* by_text = s.programs[0].extension.empty() ? nullptr : model_by_extension(lower(s.programs[0].extension), &g);
    out->took += m != nullptr ? ", the model given" : by_text != nullptr ? ", the model from the text"
                                                 : by_output != nullptr ? ", the model from the output's name"
                                                                        : "";
    return m != nullptr ? m : by_text != nullptr ? by_text : by_output != nullptr ? by_output : &models[1];
}

std::string output_path(const request& rq, const std::string& input, const std::string& file_name)
{
    if (!rq.output.empty())
        return rq.output != "-" && file_is_folder(rq.output) ? output_joined(rq.output, file_name) : rq.output;
    if (!rq.output_dir.empty())
        return output_joined(rq.output_dir, file_name);
    const std::string::size_type slash = input == "-" ? std::string::npos : input.find_last_of("/\\");
    return (slash == std::string::npos ? std::string() : input.substr(0, slash + 1)) + file_name;
}

} // namespace

std::string variable_file_extension(const char* model, bool group, bool function)
{
    const model_row* m = &models[1];
    for (const model_row& r : models)
        if (model != nullptr && std::strcmp(model, r.name) == 0)
            m = &r;
    return group ? m->group_ext : function ? m->function_ext : m->program_ext;
}

const char* model_of_extension(const std::string& extension)
{
    bool group = false;
    const model_row* m = model_by_extension(lower(extension), &group);
    return m == nullptr ? nullptr : m->name;
}

namespace {

// Why a text was refused where the file made of it would not parse.
std::string made_broken(const std::string& input)
{
    return input + ": the file made for it does not hold together";
}

// Whether the bytes are UTF-8 from at on: eight bytes at a time where
// they are ASCII.
bool utf8_from(std::string_view b, std::size_t at)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data()) + at;
    const uint8_t* const stop = reinterpret_cast<const uint8_t*>(b.data()) + b.size();
    while (p < stop) {
        uint64_t w = 0;
        if (stop - p >= 8 && (std::memcpy(&w, p, 8), (w & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        const int extra = utf8_continuations(*p);
        if (extra < 0 || stop - p <= extra)
            return false;
        for (int k = 1; k <= extra; k++)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += extra + 1;
    }
    return true;
}

// Standard input that is no text, read as the loader reads a variable file.
ti9x_read_result variable_of(std::string_view bytes, ti9x_file* file)
{
    ti9x_read_result r;
    r.done = true;
    r.rc = ti9x_read_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file, &r.why, &r.parse);
    return r;
}

// Whether the bytes are a program's text: not a variable file, no NUL, and
// UTF-8 or the link software's export.
bool looks_like_text(std::string_view b)
{
    if (b.compare(0, 4, "**TI") == 0 || b.find('\0') != std::string_view::npos)
        return false;
    std::size_t at = b.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (b.compare(at, 9, "\\START92\\") == 0)
        return true;
    return utf8_from(b, at);
}

// The encoding a byte-order mark names, where it is not UTF-8: such a text
// is refused with it, never read in a guessed encoding.
const char* other_encoding(std::string_view b)
{
    if (b.compare(0, 4, std::string_view("\xFF\xFE\0\0", 4)) == 0 ||
        b.compare(0, 4, std::string_view("\0\0\xFE\xFF", 4)) == 0)
        return "UTF-32";
    if (b.compare(0, 2, "\xFF\xFE") == 0 || b.compare(0, 2, "\xFE\xFF") == 0)
        return "UTF-16";
    return nullptr;
}

// A one-program text whose -o names the other kind's file (a function's
// text and .9xp, a program's and .9xf) is refused, as a --model that -o
// contradicts is.
bool kind_fits_output(const request& rq, const std::string& input, bool function, tokenize_outcome* out)
{
    bool group = false;
    const std::string ext = rq.output.empty() ? std::string() : extension_of(rq.output);
    const model_row* m = ext.empty() ? nullptr : model_by_extension(ext, &group);
    if (m == nullptr || group || (ext == m->function_ext) == function || file_is_folder(rq.output))
        return true;
    const char* const kind = function ? "function" : "program";
    out->status = VELL_USAGE;
    out->error = message(MSG_KIND_AGAINST_OUTPUT, SYNTAX_SUBCOMMAND,
                         {input, kind, rq.output, function ? "program" : "function"});
    out->hint = message(MSG_KIND_HINT, SYNTAX_SUBCOMMAND, {function ? m->function_ext : m->program_ext, kind});
    return false;
}

// The line (an index) that names program i of the text, and the column of
// the name in it; the program's first line where none names it.
std::size_t naming_line(const text_split& s, std::size_t i, long* column)
{
    const text_program& p = s.programs[i];
    *column = 1;
    for (std::size_t k = p.first; p.graphlink && k-- > 0 && s.lines[k] != "\\START92\\";)
        if (s.lines[k].compare(0, 6, "\\NAME=") == 0)
            return *column = 7, k;
    if (p.graphlink || p.name.empty() || p.first == 0)
        return p.first;
    const std::string_view line = s.lines[p.first - 1];
    const std::size_t back = line.find('\\');
    for (std::size_t k = 0; back != std::string_view::npos && k <= back; k++)
        *column += (static_cast<uint8_t>(line[k]) & 0xC0) != 0x80;
    return p.first - 1;
}

// Whether programs k and i of the text have one folder without --folder.
bool one_folder_in_text(const request& rq, const std::string& input, const text_split& s, std::size_t k, std::size_t i)
{
    request plain = rq;
    plain.refolder = false;
    named a{}, b{};
    tokenize_outcome scratch;
    name_program(plain, input, s.programs[k], &a, &scratch);
    name_program(plain, input, s.programs[i], &b, &scratch);
    return std::memcmp(a.folder, b.folder, 8) == 0;
}

// Program i is refused where its folder\name is one an earlier program of
// the text has: a folder holds one variable of a name, whatever its case.
// Two that only --folder puts together are a command line that cannot be
// run.
bool named_once(const request& rq, const std::string& input, const text_split& s, const std::vector<named>& names,
                std::size_t i, tokenize_outcome* out)
{
    for (std::size_t k = 0; k < i; k++) {
        if (std::memcmp(names[k].folder, names[i].folder, 8) != 0 || std::memcmp(names[k].name, names[i].name, 8) != 0)
            continue;
        long column = 1, first_column = 1;
        const std::size_t at = naming_line(s, i, &column), first = naming_line(s, k, &first_column);
        const std::string both = ti_to_utf8(names[i].folder, 8) + "\\" + ti_to_utf8(names[i].name, 8);
        if (rq.refolder && !one_folder_in_text(rq, input, s, k, i)) {
            const std::string lines[] = {std::to_string(first + 1), std::to_string(at + 1)};
            return refuse_name(
                message(MSG_FOLDER_CLASH, SYNTAX_SUBCOMMAND, {input, ti_to_utf8(rq.folder, 8), lines[0], lines[1], both}),
                message(MSG_FOLDER_CLASH_HINT, SYNTAX_SUBCOMMAND), out);
        }
        return refuse_text(input, static_cast<long>(at) + 1, column,
                           message(MSG_NAMED_TWICE, SYNTAX_SUBCOMMAND, {both, std::to_string(first + 1)}),
                           std::string(s.lines[at]), out);
    }
    return true;
}

// The text's programs tokenized, as the bytes of the file that holds them.
bool build(const request& rq, const std::string& input, file_text text, std::vector<uint8_t>* bytes,
           tokenize_outcome* out)
{
    const text_split s = split_text(std::move(text.bytes), text.size);
    out->text_lines = s.lines.size();
    if (s.status != TOKENIZED)
        return refuse_text(input, s.line, s.column, s.message, s.source_line, out);
    bool group = false;
    std::vector<named> names(s.programs.size());
    if (!name_program(rq, input, s.programs[0], &names[0], out))
        return false;
    const model_row* m = choose_model(rq, s, &group, out);
    if (m == nullptr)
        return false;
    out->model = m->name;
    group = group || (s.programs.size() > 1 && rq.action != ACT_RUN && rq.action != ACT_TOKENIZE);
    if (s.programs.size() > 1 && !group) {
        out->status = VELL_USAGE;
        out->error = input + " holds " + std::to_string(s.programs.size()) + " programs, and one file holds one";
        out->hint = std::string("give -o NAME.") + m->group_ext + " for a group of them all";
        return false;
    }
    if (rq.action == ACT_TOKENIZE && rq.rename && s.programs.size() > 1)
        return refuse_name(message(MSG_ONE_NAME, SYNTAX_SUBCOMMAND, {input, std::to_string(s.programs.size())}),
                           message(MSG_ONE_NAME_HINT, SYNTAX_SUBCOMMAND), out);
    std::vector<tokenized> progs;
    for (std::size_t i = 0; i < s.programs.size(); i++) {
        const std::string took = out->took;
        if (i > 0 && (!name_program(rq, input, s.programs[i], &names[i], out) || !named_once(rq, input, s, names, i, out)))
            return false;
        out->took = took;
        progs.push_back(tokenize_program(s, s.programs[i], tokenize_trailer()));
        const tokenized& t = progs.back();
        if (t.status != TOKENIZED) {
            if (!names[i].stand_in)
                out->stop_variable = ti_to_utf8(names[i].folder, 8) + "\\" + ti_to_utf8(names[i].name, 8);
            out->stop_kind = t.line > static_cast<long>(s.programs[i].first) + 1 ? t.function : -1;
            return refuse_text(input, t.line, t.column, t.message, t.source_line, out);
        }
        out->variables.push_back(ti_to_utf8(names[i].folder, 8) + "\\" + ti_to_utf8(names[i].name, 8));
        out->functions.push_back(t.function);
    }
    if (!group && !kind_fits_output(rq, input, progs[0].function, out))
        return false;
    out->model = m->name;
    out->extension = group ? m->group_ext : progs[0].function ? m->function_ext : m->program_ext;
    out->output = output_path(rq, input, ti_to_utf8(names[0].name, 8) + "." + out->extension);
    *bytes = file_of(*m, names, progs, group);
    return true;
}

} // namespace

tokenize_outcome tokenize_file(const request& rq, const std::string& input, ti9x_file* file, file_id* read)
{
    tokenize_outcome out;
    file_text text;
    std::string why;
    if (!read_all(input, &text, &why, nullptr, nullptr, read)) {
        out.status = VELL_NOT_PROGRAM;
        out.error = why;
        return out;
    }
    if (text.view().compare(0, 4, "**TI") == 0) {
        out.status = VELL_NOT_PROGRAM;
        out.error = input + " is a variable file, not a program's text";
        return out;
    }
    if (const char* encoding = other_encoding(text.view())) {
        out.status = VELL_NOT_PROGRAM;
        out.error = message(MSG_TEXT_ENCODING, SYNTAX_SUBCOMMAND, {input, encoding});
        return out;
    }
    std::vector<uint8_t> bytes;
    if (!build(rq, input, std::move(text), &bytes, &out))
        return out;
    if (ti9x_parse(bytes.data(), bytes.size(), file) != TI9X_OK) {
        out.status = VELL_SPLICE_FAILED;
        out.error = made_broken(input);
    }
    return out;
}

int text_file_load(const request& rq, const std::string& input, ti9x_file* file, tokenize_outcome* out,
                   ti9x_read_result* read, file_id* id)
{
    file_text text;
    std::string why;
    ti9x_read_result loaded;
    const bool whole = input == "-" || read != nullptr;
    if (!read_all(input, &text, &why, whole ? file : nullptr, &loaded, id)) {
        if (input != "-")
            return TEXT_NOT_TEXT;
        loaded.done = true; // standard input that cannot be read, or too long
        loaded.rc = READ_FAILED;
        if (loaded.why.status == FILE_READ_OK) {
            loaded.why.status = FILE_READ_DENIED;
            loaded.why.err = EIO;
        }
    }
    if (const char* encoding = loaded.done ? nullptr : other_encoding(text.view())) {
        out->status = VELL_NOT_PROGRAM;
        out->error = message(MSG_TEXT_ENCODING, SYNTAX_SUBCOMMAND, {input, encoding});
        return TEXT_ENCODING;
    }
    if (loaded.done || !looks_like_text(text.view())) {
        // Not text: a variable file read as the loader reads it is not read
        // again.
        if (input == "-" && !loaded.done)
            loaded = variable_of(text.view(), file);
        if (read != nullptr && loaded.done)
            *read = loaded;
        return TEXT_NOT_TEXT;
    }
    std::vector<uint8_t> bytes;
    request named = rq;
    named.rename = named.refolder = false; // the run renames after its step
    // A name or folder given names the program where the text and the
    // file's own name could not: the text is tried again with them, from a
    // copy kept.
    file_text again;
    if (rq.rename || rq.refolder)
        again.assign(text.bytes.get(), text.size);
    if (!build(named, input, std::move(text), &bytes, out)) {
        if ((!rq.rename && !rq.refolder) || out->status != VELL_USAGE)
            return TEXT_REFUSED;
        named.rename = rq.rename;
        named.refolder = rq.refolder;
        *out = tokenize_outcome();
        if (!build(named, input, std::move(again), &bytes, out))
            return TEXT_REFUSED;
    }
    if (ti9x_parse(bytes.data(), bytes.size(), file) != TI9X_OK) {
        out->status = VELL_SPLICE_FAILED;
        out->error = made_broken(input);
        return TEXT_REFUSED;
    }
    return TEXT_LOADED;
}

int tokenize_variable(ti92p_var& v, std::string* why)
{
    const std::size_t size = v.value.size();
    if (size < 5 || (v.value[size - 1] & 0x08) == 0)
        return TOKENIZED;
    const listing text = list_body(v.value.data(), size, LIST_PLAIN);
    if (text.status != LISTED) {
        *why = "its text cannot be read";
        return TOK_SYNTAX;
    }
    tokenize_trailer trailer;
    trailer.flag1 = static_cast<uint8_t>(v.value[size - 1] & ~0x08);
    trailer.flag2 = v.value[size - 2];
    const tokenized t = tokenize_text(text.text, trailer);
    if (t.status != TOKENIZED) {
        *why = "its text does not tokenize: line " + std::to_string(t.line) + ", column " + std::to_string(t.column) +
               ": " + t.message;
        return t.status;
    }
    const std::size_t n = t.data.size() - 1; // the value, without its final DC
    if (n > TI92P_MAX_VALUE) {
        *why = "tokenized, it would pass the data a variable can hold";
        return TOK_TOO_LARGE;
    }
    if (var_delete_data(v, 0, static_cast<uint16_t>(size)) != VAR_SPLICE_OK ||
        var_insert_data(v, 0, static_cast<uint16_t>(n), t.data.data()) != VAR_SPLICE_OK) {
        *why = "out of memory";
        return TOK_TOO_LARGE;
    }
    return TOKENIZED;
}
