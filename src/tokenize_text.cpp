// Reading a program's text: its encoding, its lines and their ends, the
// link software's envelope and escapes, the folder\name line above each
// program, and each line in the calculator's characters.
#include <algorithm>
#include <cstring>

#include "charset.h"
#include "listing.h"
#include "names.h"
#include "tokenize.h"
#include "tokenize_lines.h"

namespace {

const char* const BOM = "\xEF\xBB\xBF";
const uint8_t GRADIAN_MARK = 0xAA; // ᵍ has no character of its own: the listing's link text draws it at 0xAA

// The calculator's characters by the first code point of their UTF-8 text,
// the longest first where several begin alike (x̅ before x): sorted once,
// searched by halves (the character set's own search goes through all 256).
struct by_code_point {
    struct entry {
        long first;
        uint8_t len;
        uint8_t byte;
    };
    std::vector<entry> chars;
    by_code_point()
    {
        chars.reserve(256);
        for (int b = 1; b < 256; b++) {
            const std::string u = ti_char_utf8(static_cast<uint8_t>(b));
            std::size_t i = 0;
            chars.push_back({next_code_point(u, &i), static_cast<uint8_t>(u.size()), static_cast<uint8_t>(b)});
        }
        const std::string gradian = "\xE1\xB5\x8D"; // ᵍ, drawn at 0xAA by the link text
        std::size_t i = 0;
        chars.push_back({next_code_point(gradian, &i), 3, GRADIAN_MARK});
        std::sort(chars.begin(), chars.end(), [](const entry& x, const entry& y) {
            return x.first != y.first ? x.first < y.first : x.len > y.len;
        });
    }
};

// The code point at s[*i], *i moved past it; -1 (and *i as it was) where
// the bytes are not UTF-8.  The character set's reading, on the at most
// four bytes a code point takes.
long code_point_at(std::string_view s, std::size_t* i)
{
    const std::string bytes(s.substr(*i, 4));
    std::size_t k = 0;
    const long c = next_code_point(bytes, &k);
    if (c >= 0)
        *i += k;
    return c;
}

// The calculator's character at s[at], its length in *len; -1 for none.
int char_at(std::string_view s, std::size_t at, std::size_t* len)
{
    static const by_code_point index;
    std::size_t next = at;
    const long c = code_point_at(s, &next);
    auto it = std::lower_bound(index.chars.begin(), index.chars.end(), c,
                               [](const by_code_point::entry& e, long v) { return e.first < v; });
    for (; c >= 0 && it != index.chars.end() && it->first == c; ++it) {
        const char* u = it->byte == GRADIAN_MARK && it->len == 3 ? "\xE1\xB5\x8D" : ti_char_utf8(it->byte);
        if (it->len == next - at || s.compare(at, it->len, u) == 0) {
            *len = it->len;
            return it->byte;
        }
    }
    return -1;
}

// The calculator's characters folded to lower case, by their byte.
// And the same for the printable ASCII that stands for itself, but x and y
// (which a bar may follow), 0 for the rest.
struct fold_table {
    char to[256];
    char plain[256];
    bool ascii_case = true; // printable ASCII folds as A-Z to a-z, the rest to itself
    fold_table()
    {
        for (unsigned b = 0; b < 256; b++) {
            to[b] = static_cast<char>(name_fold_byte(static_cast<uint8_t>(b)));
            plain[b] = b >= 0x20 && b < 0x7F && b != 'x' && b != 'y' ? to[b] : 0;
            if (b >= 0x20 && b < 0x7F)
                ascii_case = ascii_case && static_cast<uint8_t>(to[b]) == (b >= 'A' && b <= 'Z' ? b + 0x20 : b);
        }
    }
};

// Eight characters at a time: how many of the bytes at p (before stop) are
// printable ASCII, copied to ti and, folded, to folded, a multiple of
// eight.  Each byte is worked on alone (no carry crosses one), so the byte
// order of the word does not matter.
std::size_t ascii_words(const uint8_t* p, const uint8_t* stop, char* ti, char* folded)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::size_t k = 0;
    for (; stop - p >= 9 + static_cast<long>(k); k += 8) { // and the byte after, for a bar
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        const uint64_t below = (w - ones * 0x20) & ~w & highs; // a byte under 0x20
        const uint64_t above = ((w + ones * (0x7F - 0x7E)) | w) & highs; // over 0x7E, or 0x80 and up
        if ((below | above) != 0 || p[k + 8] == 0xCC) // not all plain, or a bar over the last
            break;
        const uint64_t capital = (w + ones * (0x80 - 'A')) & ~(w + ones * (0x80 - 'Z' - 1)) & highs;
        const uint64_t lower = w | capital >> 2;
        std::memcpy(ti + k, &w, 8);
        std::memcpy(folded + k, &lower, 8);
    }
    return k;
}

const fold_table& folds()
{
    static const fold_table t;
    return t;
}

// A line being decoded, into room for as many characters as its text has,
// and the places of its characters where asked for.
struct sink {
    char* ti;
    char* folded;
    std::vector<uint32_t>* col; // null: not asked for
    std::vector<bool>* tab;
    std::size_t n = 0;
    bool has_tab = false;
    const fold_table& fold = folds();
    void put(uint8_t b, uint32_t at, bool was_tab = false)
    {
        ti[n] = static_cast<char>(b);
        folded[n++] = fold.to[b];
        has_tab = has_tab || was_tab;
        if (col != nullptr) {
            col->push_back(at);
            tab->push_back(was_tab);
        }
    }
};

// The run of printable ASCII (but a barred x or y) from s[i], put at once
// where no columns are kept; its length.
inline std::size_t ascii_run(std::string_view s, std::size_t i, sink& out)
{
    const uint8_t* from = reinterpret_cast<const uint8_t*>(s.data()) + i;
    const uint8_t* p = from;
    const uint8_t* const stop = reinterpret_cast<const uint8_t*>(s.data()) + s.size();
    char* ti = out.ti + out.n;
    char* folded = out.folded + out.n;
    if (out.fold.ascii_case) {
        const std::size_t words = ascii_words(p, stop, ti, folded);
        p += words;
        ti += words;
        folded += words;
    }
    const char* plain = out.fold.plain;
    for (; p < stop; p++) {
        char f = plain[*p];
        if (f == 0) {
            if ((*p | 1) != 'y' || (p + 1 < stop && p[1] == 0xCC))
                break;
            f = static_cast<char>(*p);
        }
        *ti++ = static_cast<char>(*p);
        *folded++ = f;
    }
    const std::size_t k = static_cast<std::size_t>(p - from);
    out.n += k;
    return k;
}

bool decode_utf8(std::string_view s, sink& out, uint32_t* bad_col, std::string* why, uint32_t* end)
{
    uint32_t col = 1;
    const std::size_t size = s.size();
    for (std::size_t i = 0; i < size; col++) {
        if (out.col == nullptr) { // a run of printable ASCII but x and y, in registers
            const std::size_t k = ascii_run(s, i, out);
            col += static_cast<uint32_t>(k);
            i += k;
            if (i == size)
                break;
        }
        const uint8_t c = static_cast<uint8_t>(s[i]);
        if (c >= 0x20 && c < 0x7F) { // printable ASCII stands for itself (but x and y under a bar)
            if ((c | 1) == 'y' && i + 2 < size && s[i + 1] == '\xCC' && s[i + 2] == '\x85') { // x̅, y̅
                out.put(c == 'x' ? 0x9A : 0x9B, col);
                i += 3;
                continue;
            }
            out.put(c, col);
            i++;
            continue;
        }
        if (c == '\t') {
            out.put(' ', col, true);
            i++;
            continue;
        }
        if (c == 0xE2 && i + 2 < size && s[i + 1] == '\x86' && s[i + 2] == '\x92') { // →, the commonest
            out.put(0x16, col);
            i += 3;
            continue;
        }
        std::size_t len = 0;
        const int best = char_at(s, i, &len);
        std::size_t at = i;
        if (best < 0 || code_point_at(s, &at) < 0) {
            *bad_col = col;
            *why = code_point_at(s, &i) < 0 ? "the text is not UTF-8 here" : "the calculator has no such character";
            return false;
        }
        out.put(static_cast<uint8_t>(best), col);
        i += len;
    }
    *end = col;
    return true;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The character \name\ stands for, or -1: the link software's names, and
// \xNN\ for the control codes it writes so.
int escape_at(std::string_view s, std::size_t from, std::size_t to)
{
    const std::size_t n = to - from;
    if (n == 3 && s[from] == 'x' && hex_digit(s[from + 1]) >= 0 && hex_digit(s[from + 2]) >= 0)
        return hex_digit(s[from + 1]) << 4 | hex_digit(s[from + 2]);
    return n == 0 ? -1 : graphlink_char(s.data() + from, n);
}

// The link software's text: ASCII, its \name\ escapes, raw calculator bytes.
// Its writer does not escape a backslash, so a backslash left as itself
// that would close an escape begun by the one before it reads two ways.
bool decode_graphlink(std::string_view s, sink& out, uint32_t* bad_col, std::string* why, uint32_t* end)
{
    std::size_t closer = std::string::npos; // the last backslash that closed an escape
    for (std::size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        const uint32_t col = static_cast<uint32_t>(i) + 1;
        if (c != '\\') {
            if (c < 0x20 && c != '\t') {
                *bad_col = col;
                *why = "a control character stands here";
                return false;
            }
            out.put(c == '\t' ? ' ' : c, col, c == '\t');
            i++;
            continue;
        }
        const std::size_t next = s.find('\\', i + 1);
        const int b = next == std::string_view::npos ? -1 : escape_at(s, i + 1, next);
        if (b >= 0) {
            out.put(static_cast<uint8_t>(b), col);
            closer = next;
            i = next + 1;
            continue;
        }
        if (closer != std::string::npos && closer + 1 < i && escape_at(s, closer + 1, i) >= 0) {
            *bad_col = static_cast<uint32_t>(closer) + 1;
            *why = "these backslashes read two ways: as an escape or as themselves";
            return false;
        }
        out.put('\\', col);
        i++;
    }
    *end = static_cast<uint32_t>(s.size()) + 1;
    return true;
}

bool starts(std::string_view s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A program's first line: its parameters, with the editor's `:` or without.
bool parameter_line(std::string_view s)
{
    return (starts(s, "(") || starts(s, ":(")) && !s.empty() && s.back() == ')';
}

// A folder\name (or name) line above a program, as `list` prints it.
bool name_line(std::string_view s, std::string* folder, std::string* name)
{
    const std::size_t slash = s.find('\\');
    std::string f(slash == std::string_view::npos ? std::string_view() : s.substr(0, slash));
    std::string n(slash == std::string_view::npos ? s : s.substr(slash + 1));
    char field[8];
    if (name_check(n, field) != NAME_OK || (slash != std::string::npos && name_check(f, field) != NAME_OK))
        return false;
    *folder = f;
    *name = n;
    return true;
}

void drop_trailing_empty(const text_split& out, text_program* p)
{
    while (p->count > 0 && out.lines[p->first + p->count - 1].empty())
        p->count--;
}

void header_field(std::string_view line, text_program* p)
{
    if (starts(line, "\\NAME=")) {
        const std::string_view raw = line.substr(6);
        std::string ti(raw.size(), '\0'), folded(raw.size(), '\0');
        sink to{&ti[0], &folded[0], nullptr, nullptr};
        uint32_t col = 0, end = 0;
        std::string why;
        if (decode_graphlink(raw, to, &col, &why, &end))
            ti_bytes_to_utf8(reinterpret_cast<const uint8_t*>(ti.data()), to.n, &p->name);
    } else if (starts(line, "\\FILE=")) {
        const std::string_view file = line.substr(6);
        const std::size_t dot = file.find('.'), last = file.rfind('.');
        if (dot != std::string_view::npos && last != dot) {
            p->folder = std::string(file.substr(0, dot));
            p->extension = std::string(file.substr(last + 1));
        }
    }
}

// The split refused at line (from 1) and column, for why.
void refuse_split(text_split* out, std::size_t line, std::size_t column, const char* why)
{
    out->status = TOK_SYNTAX;
    out->line = static_cast<long>(line);
    out->column = static_cast<long>(column);
    out->message = why;
    out->source_line = std::string(out->lines[line - 1]);
}

// Whether s is the start of whole, cut short: neither empty nor all of it.
bool cut_from(std::string_view whole, std::string_view s)
{
    return !s.empty() && s.size() < whole.size() && whole.compare(0, s.size(), s) == 0;
}

bool header_line(std::string_view l, bool last)
{
    for (const char* field : {"\\COMMENT=", "\\NAME=", "\\FILE="})
        if (starts(l, field) || (last && cut_from(field, l)))
            return true;
    return false;
}

// The link software's envelopes, each whole: \START92\, its header, its
// program, \STOP92\, and nothing after them but empty lines or another
// envelope.  One cut short (its \STOP92\ missing) is refused at the end of
// the text, never read as the program its first lines would make.
void split_graphlink(text_split* out)
{
    text_program* p = nullptr;
    bool body = false;
    const std::size_t n = out->lines.size();
    for (std::size_t i = 0; i < n; i++) {
        const std::string_view l = out->lines[i];
        if (l == "\\START92\\") {
            if (p != nullptr)
                return refuse_split(out, i + 1, 1, "this \\START92\\ begins before the export above it ends with \\STOP92\\");
            out->programs.emplace_back();
            p = &out->programs.back();
            p->graphlink = true;
            body = false;
        } else if (p == nullptr) {
            if (!l.empty())
                return refuse_split(out, i + 1, 1, "nothing but another export may follow \\STOP92\\");
        } else if (l == "\\STOP92\\") {
            drop_trailing_empty(*out, p);
            p = nullptr;
        } else if (!body && header_line(l, i + 1 == n)) {
            header_field(l, p);
        } else {
            if (!body)
                p->first = i;
            body = true;
            p->count = i + 1 - p->first;
        }
    }
    if (p != nullptr)
        refuse_split(out, n, out->lines[n - 1].size() + 1,
                     body ? "the export is cut short: its \\STOP92\\ line is missing"
                          : "the export is cut short in its header: its program and its \\STOP92\\ line are missing");
}

// Whether the program that runs up to line i (its last lines empty) is
// complete: it ends with EndPrgm or EndFunc, or is a one-line function.
bool ended_before(const text_split& out, std::size_t i)
{
    if (out.programs.empty())
        return true;
    const text_program& p = out.programs.back();
    std::size_t last = i;
    while (last > p.first && out.lines[last - 1].empty())
        last--;
    const auto word = [&](std::size_t k) {
        std::string w(k < out.lines.size() ? out.lines[k] : std::string_view());
        w.erase(0, std::min(w.size(), w.find_first_not_of(": ")));
        for (char& c : w)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return w;
    };
    const std::string second = word(p.first + 1);
    if (last == p.first + 2 && second.compare(0, 4, "prgm") != 0 && second.compare(0, 4, "func") != 0)
        return true; // (params) and one expression
    const std::string end = last > p.first ? word(last - 1) : std::string();
    return end.compare(0, 7, "endprgm") == 0 || end.compare(0, 7, "endfunc") == 0;
}

void split_plain(text_split* out)
{
    const std::vector<std::string_view>& lines = out->lines;
    for (std::size_t i = 0; i < lines.size(); i++) {
        std::string folder, name;
        const bool head = (i == 0 || lines[i - 1].empty()) && i + 1 < lines.size() && parameter_line(lines[i + 1]) &&
                          name_line(lines[i], &folder, &name) && ended_before(*out, i);
        if (head || out->programs.empty()) {
            if (!head && lines[i].empty())
                continue; // empty lines before the first program
            out->programs.emplace_back();
            text_program& p = out->programs.back();
            p.folder = folder;
            p.name = name;
            p.first = head ? i + 1 : i;
            if (head)
                i++;
        }
        text_program& p = out->programs.back();
        p.count = i + 1 - p.first;
    }
    for (text_program& p : out->programs)
        drop_trailing_empty(*out, &p);
}

} // namespace

bool decode_line(std::string_view text, bool graphlink, char* ti, char* folded, std::size_t* n, bool* has_tab,
                 uint32_t* bad_col, std::string* why)
{
    uint32_t end = 0;
    sink to{ti, folded, nullptr, nullptr};
    const bool ok = graphlink ? decode_graphlink(text, to, bad_col, why, &end) : decode_utf8(text, to, bad_col, why, &end);
    *n = to.n;
    *has_tab = to.has_tab;
    return ok;
}

const ti_line::places& ti_line::map() const
{
    if (map_ == nullptr) {
        map_.reset(new places());
        places& p = *map_;
        std::string chars(source.size(), '\0'), lower(source.size(), '\0');
        uint32_t bad = 0;
        std::string why;
        sink to{&chars[0], &lower[0], &p.col, &p.tab};
        (void)(graphlink ? decode_graphlink(source, to, &bad, &why, &p.end) : decode_utf8(source, to, &bad, &why, &p.end));
    }
    return *map_;
}

uint32_t ti_line::column(std::size_t at) const
{
    const places& p = map();
    return at + strip < p.col.size() ? p.col[at + strip] : p.end;
}

text_split split_text(const std::string& text)
{
    text_split out;
    std::size_t start = starts(text, BOM) ? 3 : 0;
    if (starts(text, "\xFF\xFE") || starts(text, "\xFE\xFF")) {
        out.status = TOK_NOT_TEXT;
        out.line = 1;
        out.column = 1;
        out.message = "the text is in UTF-16: save it as UTF-8";
        return out;
    }
    out.text.reset(new char[text.size() + 1]);
    std::memcpy(out.text.get(), text.data(), text.size());
    const std::string_view all(out.text.get(), text.size());
    out.lines.reserve(text.size() / 16 + 1); // a guess: the vector grows where lines are shorter
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (end == all.size() && line.empty())
            break;
        out.lines.push_back(line);
        start = end + 1;
    }
    const bool graphlink = !out.lines.empty() && out.lines[0] == "\\START92\\";
    if (graphlink)
        split_graphlink(&out);
    else if (out.lines.size() == 1 && cut_from("\\START92\\", out.lines[0]))
        refuse_split(&out, 1, out.lines[0].size() + 1, "the export is cut short in its \\START92\\ line");
    else
        split_plain(&out);
    if (out.status == TOKENIZED && out.programs.empty()) {
        out.status = TOK_SYNTAX;
        out.line = 1;
        out.column = 1;
        out.message = "there is no program here: its first line is its parameters, such as ()";
        out.source_line = out.lines.empty() ? "" : std::string(out.lines[0]);
    }
    return out;
}
