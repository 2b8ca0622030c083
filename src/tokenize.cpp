// The parser and the writer of tokenized bodies.  Each line is read into a
// small tree per statement, which is written at once, top down: the bytes
// come out in reading order, the reverse of memory order, and the whole is
// turned round at the end, when the loop ends' displacements are filled.
#include "tokenize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "listing.h"
#include "names.h"
#include "tokenize_lines.h"
#include "tokenize_words.h"

namespace {

enum : uint8_t {
    T_NAME = 0x00,
    T_PI = 0x24,
    T_E = 0x25,
    T_I = 0x26,
    T_INFINITY = 0x28,
    T_TRANSPOSE = 0x75,
    T_FACTORIAL = 0x76,
    T_PERCENT = 0x77,
    T_RADIAN = 0x78,
    T_NOT = 0x79,
    T_NEG = 0x7A,
    T_STORE = 0x80,
    T_MUL = 0x8F,
    T_USER_DEF = 0xDC,
    T_PLUSMINUS = 0xEA,
    T_PRIME = 0xEF,
    // after E3
    X_CONVERT = 0x05,
    X_GRADIAN = 0x5E,
    // after E4
    C_ELSE = 0x0B,
    C_ENDFUNC = 0x0F,
    C_ENDIF = 0x10,
    C_ENDPRGM = 0x12,
    C_ENDTRY = 0x14,
    C_LOOP = 0x18,
    C_TRY = 0x1F,
    C_FOR = 0x74,
    C_LOCAL = 0x7D,
    C_ELSE_TRY = 0x87,
};

// The calculator's characters the parser reads by their value.
enum : uint8_t {
    CH_CONVERT = 0x12, // ▸
    CH_STORE = 0x16,   // →
    CH_PI = 0x8C,
    CH_EXPONENT = 0x95, // 𝖤
    CH_E = 0x96,
    CH_I = 0x97,
    CH_RADIAN = 0x98,
    CH_TRANSPOSE = 0x99,
    CH_LE = 0x9C,
    CH_NE = 0x9D,
    CH_GE = 0x9E,
    CH_ANGLE = 0x9F,
    CH_SQRT = 0xA8,
    CH_COPYRIGHT = 0xA9, // ©, a comment
    CH_GRADIAN = 0xAA,
    CH_NEG = 0xAD,
    CH_DEGREE = 0xB0,
    CH_PLUSMINUS = 0xB1,
    CH_INVERSE = 0xB4, // ⁻¹
    CH_MU = 0xB5,
    CH_SIGMA = 0x8E,
    CH_CAPITAL_PI = 0x8B,
    CH_DIFF = 0xBC,
    CH_INTEGRAL = 0xBD,
    CH_INFINITY = 0xBE,
};

enum { LV_POSTFIX = 4, LV_NEG = 6, LV_MUL = 8, LV_LOOSEST = 15 };

// A node of a statement's tree: its bytes in reading order (a tag, or a
// leaf's whole entry), then its children, then an end tag where it has a
// tail.  A name keeps its text, for the local wrapper.
struct node {
    uint32_t bytes = 0, nbytes = 0; // in the statement's byte arena
    int first = -1, last = -1, next = -1;
    bool tail = false;
    bool name = false;   // a reference to a variable by name
    bool formal = false; // a parameter of a definition's head: never wrapped
    bool string = false;
    uint32_t key = 0, nkey = 0; // a name's text, folded
    uint8_t tag = 0;
    bool ext = false;
};

struct block {
    uint8_t kind;   // the command that opened it
    std::size_t at; // the reading-order index of its E4
    const ti_line* line;
    std::size_t pos; // and its place in that line
    bool defines; // a Define's block: a function of its own, with its own locals
};

struct loop_jump {
    std::size_t end, open; // reading-order indices of the E4s
};

// The characters a name may hold (letters in either case, digits, µ), by
// their byte.
struct name_chars {
    bool letter[256];
    bool any[256];
    name_chars()
    {
        for (unsigned b = 0; b < 256; b++) {
            letter[b] = name_letter(name_fold_byte(static_cast<uint8_t>(b)));
            any[b] = letter[b] || (b >= '0' && b <= '9') || b == CH_MU;
        }
    }
};

const name_chars& name_table()
{
    static const name_chars t;
    return t;
}

// The infix signs that are one character, their tag by the character.
struct signs {
    uint8_t tag[256] = {};
    signs()
    {
        static const struct {
            uint8_t c, tag;
        } rows[] = {{'+', 0x8B}, {'-', 0x8D}, {'*', 0x8F}, {'/', 0x91}, {'^', 0x93}, {'=', 0x87},  {'<', 0x85},
                    {'>', 0x89}, {CH_LE, 0x86}, {CH_NE, 0x8A}, {CH_GE, 0x88}, {CH_STORE, T_STORE}, {'|', 0x81},
                    {CH_PLUSMINUS, 0xEB}};
        for (const auto& r : rows)
            tag[r.c] = r.tag;
    }
};

const signs& sign_table()
{
    static const signs t;
    return t;
}

// Bytes written one or a few at a time: a vector's room, grown by doubling,
// and a count of what is used, so that a byte costs a store.
class byte_buffer {
public:
    std::size_t size() const { return n_; }
    void clear() { n_ = 0; }
    void reserve(std::size_t n)
    {
        if (n > cap_)
            grow(n - n_);
    }
    void push_back(uint8_t b)
    {
        if (n_ == cap_)
            grow(1);
        v_[n_++] = b;
    }
    void append(const uint8_t* b, std::size_t k)
    {
        if (k > cap_ - n_)
            grow(k);
        uint8_t* to = v_.get() + n_;
        if (k <= 2) { // a tag, or a tag and its table's
            for (std::size_t i = 0; i < k; i++)
                to[i] = b[i];
        } else {
            std::memcpy(to, b, k);
        }
        n_ += k;
    }
    void append(std::string_view s) { append(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    uint8_t& operator[](std::size_t i) { return v_[i]; }
    const uint8_t* data() const { return v_.get(); }
    std::string_view view(std::size_t at, std::size_t k) const
    {
        return std::string_view(reinterpret_cast<const char*>(v_.get()) + at, k);
    }

private:
    std::unique_ptr<uint8_t[]> v_; // not cleared: only what is written is read
    std::size_t n_ = 0, cap_ = 0;
    void grow(std::size_t k)
    {
        const std::size_t cap = std::max(2 * cap_, n_ + k + 64);
        std::unique_ptr<uint8_t[]> v(new uint8_t[cap]);
        if (n_ > 0)
            std::memcpy(v.get(), v_.get(), n_);
        v_ = std::move(v);
        cap_ = cap;
    }
};

// The names in force (a function's parameters and locals): few, so a list
// searched by each name's hash.
class name_set {
public:
    bool empty() const { return names_.empty(); }
    std::size_t count(std::string_view name) const { return find(name, word_hash(name)) < names_.size() ? 1 : 0; }
    bool insert(std::string_view name)
    {
        const uint32_t h = word_hash(name);
        if (find(name, h) < names_.size())
            return false;
        names_.emplace_back(name);
        hashes_.push_back(h);
        return true;
    }
    void erase(std::string_view name)
    {
        const std::size_t i = find(name, word_hash(name));
        if (i >= names_.size())
            return;
        names_[i] = std::move(names_.back());
        hashes_[i] = hashes_.back();
        names_.pop_back();
        hashes_.pop_back();
    }
    void clear()
    {
        names_.clear();
        hashes_.clear();
    }

private:
    std::vector<std::string> names_;
    std::vector<uint32_t> hashes_;
    std::size_t find(std::string_view name, uint32_t h) const
    {
        for (std::size_t i = 0; i < hashes_.size(); i++)
            if (hashes_[i] == h && names_[i] == name)
                return i;
        return names_.size();
    }
};

class parser {
public:
    parser(const tokenize_trailer& trailer) : wrap_(!(trailer.flag1 & TOKENIZE_NO_WRAPPERS)) {}

    bool program(std::vector<ti_line>& lines, const tokenize_trailer& trailer, tokenized* out);
    tokenized* result = nullptr;

private:
    const name_chars& names_ = name_table();
    const signs& signs_ = sign_table();
    bool wrap_;
    byte_buffer out_; // reading order
    std::vector<node> nodes_;
    byte_buffer arena_; // the statement's leaves and names
    const ti_line* line_ = nullptr;
    std::string_view ti_, fo_; // its characters, and folded
    std::size_t pos_ = 0;
    int depth_ = 0;      // operands within operands: the entries a listing counts
    int expr_depth_ = 0; // expressions within expressions
    name_set scope_;
    std::vector<std::string> scope_log_;
    std::vector<name_set> outer_scopes_; // of the functions a Define is inside
    std::vector<block> blocks_;
    std::vector<loop_jump> jumps_;
    std::vector<std::size_t> unfilled_;
    std::vector<std::string> pending_locals_;

    void at_line(const ti_line* l)
    {
        line_ = l;
        ti_ = l->ti;
        fo_ = l->folded;
    }
    bool fail(std::size_t at, const std::string& why);
    uint8_t ch(std::size_t i) const { return i < ti_.size() ? static_cast<uint8_t>(ti_[i]) : 0; }
    bool at_end() const { return pos_ >= ti_.size(); }
    void spaces();
    bool name_char(std::size_t i) const;
    std::size_t word_end(std::size_t i) const;
    std::string_view folded(std::size_t from, std::size_t to) const;
    // The meaning of the word (folded) from..to of the line; the parser asks
    // for the same word several times as it tries what may stand there.
    const word_meaning* lookup(std::size_t from, std::size_t to)
    {
        const char* at = fo_.data() + from;
        if (at != looked_at_ || to - from != looked_len_) {
            looked_at_ = at;
            looked_len_ = to - from;
            looked_ = word_lookup(fo_.substr(from, to - from));
        }
        return looked_;
    }
    const char* looked_at_ = nullptr;
    std::size_t looked_len_ = 0;
    const word_meaning* looked_ = nullptr;

    int leaf(const uint8_t* b, std::size_t n);
    int tag_node(uint8_t tag, bool ext, bool tail);
    void add(int parent, int kid);
    int name_node(std::size_t from, std::size_t to);

    int expr(int max);
    int operand();
    int postfix(int n);
    int primary();
    int bracketed();
    int arbitrary();
    int number();
    int radix_number(uint8_t radix, bool* taken);
    int string();
    int word();
    int call(const word_meaning* w, std::size_t from, std::string_view key);
    int user_call(int name);
    bool args(int parent, uint8_t close, int* count, bool* semicolon);
    int list();
    int matrix();
    bool infix_at(uint8_t* tag, bool* ext, int* level, bool* top_left, std::size_t* len, int* conversion);
    bool starts_operand();

    bool line(const ti_line& l, bool first);
    bool statement();
    bool command(const word_meaning* w, std::size_t from, std::size_t to);
    bool rest_of_line();
    bool control(uint8_t code, std::size_t from);
    bool define(std::size_t from);
    bool plain_command(const word_meaning* w, std::size_t from, std::size_t word_to);
    bool comment();
    bool take_word(const char* word);
    bool end_of_statement();
    void put_command(uint8_t code);
    bool open_block(uint8_t kind, std::size_t from);
    bool close_block(uint8_t code, std::size_t from);

    void emit(int n);
    void emit_name(const node& n);
    void scope_add(const std::string& name);
    void scope_undo(std::size_t mark);
    void enter_function(const std::vector<std::string>& parameters);
    void leave_function();
    bool parameters(const ti_line& l);
    void finish(tokenized* out);
};

bool parser::fail(std::size_t at, const std::string& why)
{
    if (result->status == TOKENIZED) {
        result->status = TOK_SYNTAX;
        result->line = line_->number;
        result->column = static_cast<long>(line_->column(at));
        result->message = why;
    }
    return false;
}

void parser::spaces()
{
    while (pos_ < ti_.size() && ti_[pos_] == ' ')
        pos_++;
}

bool parser::name_char(std::size_t i) const
{
    if (i >= ti_.size())
        return false;
    const uint8_t b = static_cast<uint8_t>(ti_[i]);
    if ((b == '.' || b == '\\') && i > 0) // tistat.fcdf, folder\name
        return names_.letter[ch(i + 1)];
    return names_.any[b];
}

std::size_t parser::word_end(std::size_t i) const
{
    const char* const s = ti_.data();
    const std::size_t n = ti_.size();
    for (; i < n; i++) { // name_char, with the line in registers
        const uint8_t b = static_cast<uint8_t>(s[i]);
        if (names_.any[b])
            continue;
        if ((b == '.' || b == '\\') && i > 0 && names_.letter[i + 1 < n ? static_cast<uint8_t>(s[i + 1]) : 0])
            continue;
        break;
    }
    return i;
}

std::string_view parser::folded(std::size_t from, std::size_t to) const
{
    return fo_.substr(from, to - from);
}

int parser::leaf(const uint8_t* b, std::size_t n)
{
    node v;
    v.bytes = static_cast<uint32_t>(arena_.size());
    v.nbytes = static_cast<uint32_t>(n);
    arena_.append(b, n);
    nodes_.push_back(v);
    return static_cast<int>(nodes_.size()) - 1;
}

int parser::tag_node(uint8_t tag, bool ext, bool tail)
{
    const uint8_t b[2] = {ext ? static_cast<uint8_t>(T_EXT) : tag, tag};
    const int n = leaf(b, ext ? 2 : 1);
    nodes_[static_cast<std::size_t>(n)].tail = tail;
    nodes_[static_cast<std::size_t>(n)].tag = tag;
    nodes_[static_cast<std::size_t>(n)].ext = ext;
    return n;
}

void parser::add(int parent, int kid)
{
    node& p = nodes_[static_cast<std::size_t>(parent)];
    if (p.last < 0)
        p.first = kid;
    else
        nodes_[static_cast<std::size_t>(p.last)].next = kid;
    p.last = kid;
}

// A name: one letter a-z is its own tag, any other is 00 name 00.
int parser::name_node(std::size_t from, std::size_t to)
{
    const std::string_view key = folded(from, to);
    std::size_t part = 0;
    for (char c : key) {
        part = c == '\\' || c == '.' ? 0 : part + 1; // folder\name, app.function
        if (part > 8)
            return fail(from, "a name holds at most 8 characters"), -1;
    }
    int n;
    const uint8_t c0 = static_cast<uint8_t>(key[0]);
    if (key.size() == 1 && c0 >= 'a' && c0 <= 'z') {
        const uint8_t tag = static_cast<uint8_t>(c0 <= 'q' ? 0x0B + (c0 - 'a') : 0x02 + (c0 - 'r'));
        n = leaf(&tag, 1);
    } else {
        std::string b(1, '\0');
        b.append(key.rbegin(), key.rend());
        b += '\0';
        n = leaf(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    }
    node& v = nodes_[static_cast<std::size_t>(n)];
    v.name = true;
    v.key = static_cast<uint32_t>(arena_.size());
    v.nkey = static_cast<uint32_t>(key.size());
    arena_.append(key);
    return n;
}

// Decimal digits to a magnitude, the least significant byte first.
bool magnitude(std::string_view digits, unsigned base, std::vector<uint8_t>* m)
{
    m->clear();
    for (char c : digits) {
        unsigned carry = static_cast<unsigned>(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
        for (uint8_t& b : *m) {
            const unsigned v = b * base + carry;
            b = static_cast<uint8_t>(v);
            carry = v >> 8;
        }
        while (carry > 0) {
            m->push_back(static_cast<uint8_t>(carry));
            carry >>= 8;
        }
        // Past what an entry holds it can only grow: stop here, so that a
        // literal of a million digits costs no more than one of a thousand.
        if (m->size() > 255)
            return false;
    }
    return true;
}

// An integer's entry in reading order: 1F, its length, its bytes.
std::string integer_entry(const std::vector<uint8_t>& m)
{
    std::string e;
    e += static_cast<char>(T_POSINT);
    e += static_cast<char>(m.size());
    for (std::size_t i = m.size(); i-- > 0;)
        e += static_cast<char>(m[i]);
    return e;
}

// A float's entry in reading order from its digits, the point after
// point_at of them, times ten to exp10: rounded to 14 digits as the
// calculator rounds; false where the exponent is out of its range.
bool float_entry(std::string digits, long point_at, long exp10, std::string* e)
{
    const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, zeros);
    point_at -= static_cast<long>(zeros);
    long ex = point_at - 1 + exp10;
    if (digits.size() > 14) {
        const bool up = digits[14] >= '5';
        digits.resize(14);
        for (std::size_t i = 14; up && i-- > 0;) {
            if (digits[i] == '9') {
                digits[i] = '0';
                if (i == 0) {
                    digits.insert(0, "1");
                    digits.resize(14);
                    ex++;
                }
                continue;
            }
            digits[i]++;
            break;
        }
    }
    if (digits.empty())
        ex = 0;
    if (ex < -999 || ex > 999)
        return false;
    digits.resize(14, '0');
    const unsigned word = static_cast<unsigned>(0x4000 + ex);
    e->assign(1, static_cast<char>(T_FLOAT));
    for (int k = 6; k >= 0; k--)
        *e += static_cast<char>((digits[static_cast<std::size_t>(2 * k)] - '0') << 4 |
                                (digits[static_cast<std::size_t>(2 * k + 1)] - '0'));
    *e += static_cast<char>(word & 0xFF);
    *e += static_cast<char>(word >> 8);
    return true;
}

bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// 0b... or 0h... at pos_: a binary or hexadecimal integer (*taken), else
// nothing read.
int parser::radix_number(uint8_t radix, bool* taken)
{
    std::size_t k = pos_ + 2;
    while (radix == 'b' ? (ch(k) == '0' || ch(k) == '1') : std::isxdigit(ch(k)) != 0)
        k++;
    *taken = k > pos_ + 2 && !name_char(k);
    if (!*taken)
        return -1;
    std::vector<uint8_t> m;
    if (!magnitude(ti_.substr(pos_ + 2, k - pos_ - 2), radix == 'b' ? 2 : 16, &m))
        return fail(pos_, "this number is out of the calculator's range"), -1;
    const std::string e = integer_entry(m);
    const int n = tag_node(radix == 'b' ? X_BIN : X_HEX, true, false);
    add(n, leaf(reinterpret_cast<const uint8_t*>(e.data()), e.size()));
    pos_ = k;
    return n;
}

int parser::number()
{
    const std::size_t from = pos_;
    const uint8_t radix = ch(pos_ + 1) | 0x20;
    if (ch(pos_) == '0' && (radix == 'b' || radix == 'h')) {
        bool taken = false;
        const int n = radix_number(radix, &taken);
        if (taken)
            return n;
    }
    std::string digits;
    long point_at = -1, exp10 = 0;
    while (is_digit(ch(pos_)) || (ch(pos_) == '.' && point_at < 0)) {
        if (ch(pos_) == '.')
            point_at = static_cast<long>(digits.size());
        else
            digits += static_cast<char>(ch(pos_));
        pos_++;
    }
    if (digits.empty())
        return fail(from, "a number has no digits here"), -1;
    const bool exponent = ch(pos_) == CH_EXPONENT;
    if (exponent) {
        pos_++;
        const bool minus = ch(pos_) == CH_NEG || ch(pos_) == '-';
        pos_ += minus ? 1 : 0;
        const std::size_t d = pos_;
        while (is_digit(ch(pos_)) && pos_ - d < 4)
            exp10 = exp10 * 10 + (ch(pos_++) - '0');
        if (pos_ == d || is_digit(ch(pos_)))
            return fail(pos_, "an exponent needs one to three digits here"), -1;
        exp10 = minus ? -exp10 : exp10;
    }
    if (point_at < 0 && !exponent && digits.size() <= 9) { // the common small integer, without a heap
        uint32_t v = 0;
        for (char c : digits)
            v = v * 10 + static_cast<uint32_t>(c - '0');
        uint8_t entry[6] = {T_POSINT, 0};
        for (uint32_t w = v; w != 0; w >>= 8)
            entry[1]++;
        for (unsigned k = 0; k < entry[1]; k++)
            entry[2 + k] = static_cast<uint8_t>(v >> (8 * (entry[1] - 1 - k)));
        return leaf(entry, 2u + entry[1]);
    }
    std::string e;
    if (point_at < 0 && !exponent) {
        std::vector<uint8_t> m;
        if (!magnitude(digits, 10, &m))
            return fail(from, "this number is out of the calculator's range"), -1;
        e = integer_entry(m);
    } else if (!float_entry(digits, point_at < 0 ? static_cast<long>(digits.size()) : point_at, exp10, &e)) {
        return fail(from, "this number is out of the calculator's range"), -1;
    }
    return leaf(reinterpret_cast<const uint8_t*>(e.data()), e.size());
}

int parser::string()
{
    const std::size_t from = pos_;
    const std::size_t close = ti_.find('"', pos_ + 1);
    if (close == std::string::npos)
        return fail(from, "this string has no closing \""), -1;
    std::string e;
    e += static_cast<char>(T_STRING);
    e += '\0';
    e.append(ti_.rbegin() + static_cast<long>(ti_.size() - close),
             ti_.rbegin() + static_cast<long>(ti_.size() - from - 1));
    e += '\0';
    for (std::size_t i = from + 1; i < close; i++)
        if (line_->is_tab(i))
            return fail(i, "a tab has no form on the calculator: write spaces"), -1;
    pos_ = close + 1;
    if (ch(pos_) == '"' || name_char(pos_))
        return fail(pos_, "a string cannot hold \": the text after it does not read"), -1;
    const int n = leaf(reinterpret_cast<const uint8_t*>(e.data()), e.size());
    nodes_[static_cast<std::size_t>(n)].string = true;
    return n;
}

// The arguments up to the closing bracket, each an expression (an empty one
// stands for an omitted argument); *semicolon where ; parted them.
bool parser::args(int parent, uint8_t close, int* count, bool* semicolon)
{
    const std::size_t open = pos_ - 1;
    *count = 0;
    spaces();
    if (ch(pos_) == close) {
        pos_++;
        return true;
    }
    for (;;) {
        spaces();
        int a;
        if (ch(pos_) == ',' || ch(pos_) == close) {
            const uint8_t nothing = T_NOTHING;
            a = leaf(&nothing, 1);
        } else {
            a = expr(LV_LOOSEST);
        }
        if (a < 0)
            return false;
        add(parent, a);
        (*count)++;
        spaces();
        const uint8_t c = ch(pos_);
        if (c == close) {
            pos_++;
            return true;
        }
        if (c == ';' && semicolon != nullptr) {
            *semicolon = true;
        } else if (at_end()) {
            return fail(open, "this bracket is not closed");
        } else if (c != ',') {
            return fail(pos_, std::string("expected , or ") + static_cast<char>(close) + " here");
        }
        pos_++;
    }
}

bool takes(const tag_row& t, int n)
{
    if (t.operands == OP_TAIL)
        return n >= t.tail_min && (t.tail_max == TAIL_ANY || n <= t.tail_max);
    return t.operands == OP_FIXED && n == t.fixed;
}

// A built-in function's call; pos_ is at its bracket.
int parser::call(const word_meaning* w, std::size_t from, std::string_view key)
{
    pos_++;
    const int holder = tag_node(0, false, false);
    int count = 0;
    bool semicolon = false;
    if (!args(holder, ')', &count, &semicolon))
        return -1;
    const tag_ref* chosen = nullptr;
    if (semicolon && key == "augment" && count == 2) {
        static const tag_ref v_augment{TAGS_EXT, X_V_AUGMENT};
        chosen = &v_augment;
    } else if (semicolon) {
        return fail(from, "; parts the arguments of augment( only"), -1;
    }
    for (const tag_ref& r : w->functions)
        if (chosen == nullptr && takes(r.row(), count))
            chosen = &r;
    if (chosen == nullptr)
        return fail(from, "this function does not take " + std::to_string(count) + " argument" +
                              (count == 1 ? "" : "s")),
               -1;
    const bool ext = chosen->table == TAGS_EXT;
    const int n = tag_node(chosen->byte, ext, chosen->row().operands == OP_TAIL);
    nodes_[static_cast<std::size_t>(n)].first = nodes_[static_cast<std::size_t>(holder)].first;
    nodes_[static_cast<std::size_t>(n)].last = nodes_[static_cast<std::size_t>(holder)].last;
    return n;
}

// A user function's or program's call, f(x); pos_ at its bracket.
int parser::user_call(int name)
{
    pos_++;
    const int n = tag_node(T_USERFUNC, false, true);
    add(n, name);
    int count = 0;
    if (!args(n, ')', &count, nullptr))
        return -1;
    return n;
}

// A word: a built-in function, a system variable, a constant, or a name
// (a user function's call where a bracket follows).
int parser::word()
{
    const std::size_t from = pos_;
    std::size_t to = word_end(pos_);
    if (!names_.letter[ch(pos_)] || ch(to) == 0xB2) { // Σx², x̅, R²
        std::size_t len = 0;
        const int sv = symbol_sysvar(std::string(folded(pos_, std::min(ti_.size(), pos_ + 8))), 0, &len);
        if (sv >= 0) {
            pos_ += len;
            const uint8_t b[2] = {T_SYSVAR, static_cast<uint8_t>(sv)};
            return leaf(b, 2);
        }
    }
    if (to == from)
        return fail(from, "an operand is missing here"), -1;
    const std::string_view key = folded(from, to);
    if (ch(to) == CH_INVERSE && ch(to + 1) == '(') { // sin⁻¹(
        const word_meaning* w = lookup(from, to + 1);
        if (w != nullptr && !w->functions.empty()) {
            pos_ = to + 1;
            return call(w, from, key);
        }
    }
    if (ch(to) == CH_CONVERT) { // list▸mat(
        const std::size_t to2 = word_end(to + 1);
        const word_meaning* w = ch(to2) == '(' ? lookup(from, to2) : nullptr;
        if (w != nullptr && !w->functions.empty()) {
            pos_ = to2;
            return call(w, from, key);
        }
    }
    pos_ = to;
    spaces();
    const word_meaning* w = lookup(from, to);
    if (ch(pos_) == '(' && w != nullptr && !w->functions.empty())
        return call(w, from, key);
    if (w != nullptr && w->sysvar >= 0) {
        pos_ = to;
        const uint8_t b[2] = {T_SYSVAR, static_cast<uint8_t>(w->sysvar)};
        return leaf(b, 2);
    }
    if (w != nullptr && w->constant >= 0) {
        pos_ = to;
        const uint8_t b = static_cast<uint8_t>(w->constant);
        return leaf(&b, 1);
    }
    const bool call_of_command_word = w != nullptr && !w->commands.empty() && w->functions.empty() && ch(pos_) == '(';
    if (w != nullptr && !call_of_command_word)
        return fail(from, "this word cannot stand here"), -1;
    const int name = name_node(from, to);
    if (name < 0)
        return -1;
    return ch(pos_) == '(' ? user_call(name) : (pos_ = to, name);
}

int parser::list()
{
    pos_++;
    const int n = tag_node(T_LIST, false, true);
    int count = 0;
    return args(n, '}', &count, nullptr) ? n : -1;
}

// [[a,b][c,d]], or a row [a,b] (rows parted by ;), or a vector [r,∠θ].
int parser::matrix()
{
    const std::size_t from = pos_;
    pos_++;
    spaces();
    const int m = tag_node(T_LIST, false, true);
    if (ch(pos_) == '[') {
        while (ch(pos_) == '[') {
            pos_++;
            const int row = tag_node(T_LIST, false, true);
            int count = 0;
            if (!args(row, ']', &count, nullptr))
                return -1;
            add(m, row);
            spaces();
            if (ch(pos_) == ',')
                pos_++;
            spaces();
        }
        if (ch(pos_) != ']')
            return fail(pos_, "expected ] here"), -1;
        pos_++;
        return m;
    }
    int row = tag_node(T_LIST, false, true);
    add(m, row);
    int count = 0, angles = 0, angle_at = 0;
    for (;;) {
        spaces();
        if (ch(pos_) == CH_ANGLE) {
            pos_++;
            angles++;
            angle_at |= 1 << count;
        }
        const int e = expr(LV_LOOSEST);
        if (e < 0)
            return -1;
        add(row, e);
        count++;
        spaces();
        const uint8_t c = ch(pos_++);
        if (c == ']')
            break;
        if (c == ';' && angles == 0) {
            row = tag_node(T_LIST, false, true);
            add(m, row);
        } else if (c != ',') {
            return fail(pos_ - 1, "expected , ; or ] here"), -1;
        }
    }
    if (angles == 0)
        return m;
    const bool polar = count == 2 && angle_at == 2, cylinder = count == 3 && angle_at == 2,
               sphere = count == 3 && angle_at == 6;
    if (!polar && !cylinder && !sphere)
        return fail(from, "a vector is [r,∠θ], [r,∠θ,z] or [r,∠θ,∠φ]"), -1;
    const int v = tag_node(static_cast<uint8_t>(T_VEC_POLAR + (polar ? 0 : cylinder ? 1 : 2)), false, false);
    add(v, m);
    return v;
}

// A bracketed expression, or a complex number in polar form (r∠θ).
int parser::bracketed()
{
    const std::size_t from = pos_++;
    int e = expr(LV_LOOSEST);
    if (e < 0)
        return -1;
    spaces();
    if (ch(pos_) == CH_ANGLE) {
        pos_++;
        const int angle = expr(LV_LOOSEST);
        if (angle < 0)
            return -1;
        const int polar = tag_node(X_POLAR, true, false);
        add(polar, angle);
        add(polar, e);
        e = polar;
        spaces();
    }
    if (ch(pos_) != ')')
        return fail(at_end() ? from : pos_, at_end() ? "this bracket is not closed" : "expected ) here"), -1;
    pos_++;
    return e;
}

// An arbitrary constant of the calculator's answers: @1 (a real), @n1 (an
// integer).
int parser::arbitrary()
{
    const bool integer = ch(pos_ + 1) == 'n';
    std::size_t k = pos_ + (integer ? 2 : 1);
    unsigned v = 0;
    const std::size_t d = k;
    while (is_digit(ch(k)) && v < 256)
        v = v * 10 + static_cast<unsigned>(ch(k++) - '0');
    if (k == d || v > 255)
        return fail(pos_, "@ takes a number from 0 to 255"), -1;
    pos_ = k;
    const uint8_t b[2] = {integer ? T_ARB_INT : T_ARB_REAL, static_cast<uint8_t>(v)};
    return leaf(b, 2);
}

int parser::primary()
{
    spaces();
    const uint8_t c = ch(pos_);
    if (at_end())
        return fail(pos_, "an operand is missing at the end of the line"), -1;
    if (is_digit(c) || (c == '.' && is_digit(ch(pos_ + 1))))
        return number();
    switch (c) {
    case '"':
        return string();
    case '(':
        return bracketed();
    case '{':
        return list();
    case '[':
        return matrix();
    case '@':
        return arbitrary();
    case CH_PI:
    case CH_E:
    case CH_I:
    case CH_INFINITY: {
        pos_++;
        const uint8_t b = c == CH_PI ? T_PI : c == CH_E ? T_E : c == CH_I ? T_I : T_INFINITY;
        return leaf(&b, 1);
    }
    case CH_SQRT:
    case CH_CAPITAL_PI:
    case CH_DIFF:
    case CH_INTEGRAL:
        if (ch(pos_ + 1) == '(') {
            const std::string_view key = folded(pos_, pos_ + 1);
            const word_meaning* w = word_lookup(key);
            const std::size_t from = pos_++;
            if (w != nullptr)
                return call(w, from, key);
        }
        break;
    case CH_SIGMA:
        if (ch(pos_ + 1) == '(') {
            const std::size_t from = pos_++;
            return call(word_lookup("\x8E"), from, "\x8E");
        }
        break;
    default:
        break;
    }
    if (c == '#' || c == '-' || c == CH_NEG)
        return operand();
    return word();
}

// The postfix operators after an operand: ! % ʳ ᵀ ' ᵍ °, and subscripts.
int parser::postfix(int n)
{
    for (;;) {
        spaces();
        const uint8_t c = ch(pos_);
        uint8_t tag = 0;
        bool ext = false, tail = false;
        switch (c) {
        case '!':
            tag = T_FACTORIAL;
            break;
        case '%':
            tag = T_PERCENT;
            break;
        case CH_RADIAN:
            tag = T_RADIAN;
            break;
        case CH_TRANSPOSE:
            tag = T_TRANSPOSE;
            break;
        case '\'':
            tag = T_PRIME;
            break;
        case CH_GRADIAN:
            tag = X_GRADIAN;
            ext = true;
            break;
        case CH_DEGREE:
            tag = T_DMS;
            tail = true;
            break;
        case '[':
            tag = T_SUBSCRIPT;
            tail = true;
            break;
        default:
            return n;
        }
        if (at_end())
            return n;
        pos_++;
        const int p = tag_node(tag, ext, tail);
        add(p, n);
        if (tag == T_SUBSCRIPT) {
            int count = 0;
            const std::size_t from = pos_ - 1;
            if (!args(p, ']', &count, nullptr))
                return -1;
            if (count < 1 || count > 2)
                return fail(from, "a subscript takes one or two indices"), -1;
        }
        n = p;
    }
}

struct depth_guard {
    int& d;
    explicit depth_guard(int& depth) : d(++depth) {}
    ~depth_guard() { --d; }
};

// A prefix operator and its operand, or a primary and its postfix operators.
int parser::operand()
{
    // Every turn of the descent passes through here once for each entry it
    // will write, so this one count bounds the stack and refuses just what
    // the listing, which counts the same entries, could not read back.
    depth_guard guard(depth_);
    if (depth_ > LIST_MAX_DEPTH)
        return fail(pos_, "it is nested deeper than a listing follows"), -1;
    spaces();
    const uint8_t c = ch(pos_);
    const std::size_t to = (c | 0x20) == 'n' ? word_end(pos_) : pos_;
    const word_meaning* w = to > pos_ ? lookup(pos_, to) : nullptr;
    uint8_t tag = 0;
    int level = 0;
    if (c == CH_NEG || c == '-') {
        tag = T_NEG;
        level = LV_NEG;
    } else if (c == CH_PLUSMINUS) {
        tag = T_PLUSMINUS;
        level = LV_NEG;
    } else if (w != nullptr && w->negation) {
        tag = T_NOT;
        level = tag_of(TAGS_PRIMARY, T_NOT).level;
        pos_ = to - 1;
    }
    if (tag == T_NEG && ch(pos_ + 1) == CH_INFINITY) { // −∞ is a constant of its own
        pos_ += 2;
        const uint8_t minus_infinity = 0x27;
        return postfix(leaf(&minus_infinity, 1));
    }
    if (tag != 0) {
        pos_++;
        const int p = tag_node(tag, false, false);
        const int e = expr(level);
        if (e < 0)
            return -1;
        add(p, e);
        return p;
    }
    if (c == '#') {
        pos_++;
        const int p = tag_node(X_INDIRECTION, true, false);
        const int e = primary();
        if (e < 0)
            return -1;
        add(p, e);
        const int u = ch(pos_) == '(' ? user_call(p) : p;
        return u < 0 ? -1 : postfix(u);
    }
    const int e = primary();
    return e < 0 ? -1 : postfix(e);
}

// The infix operator (or ▸ conversion, a postfix one as loose as →) at
// pos_: its tag, level and operand order, and its length in the text.
bool parser::infix_at(uint8_t* tag, bool* ext, int* level, bool* top_left, std::size_t* len, int* conversion)
{
    const uint8_t c = ch(pos_);
    *ext = false;
    *len = 1;
    *conversion = -1;
    *tag = signs_.tag[c];
    if (c == '.' && (ch(pos_ + 1) == '+' || ch(pos_ + 1) == '-' || ch(pos_ + 1) == '*' || ch(pos_ + 1) == '/' ||
                     ch(pos_ + 1) == '^')) {
        const uint8_t d = ch(pos_ + 1);
        *tag = d == '+' ? 0x8C : d == '-' ? 0x8E : d == '*' ? 0x90 : d == '/' ? 0x92 : 0x94;
        *len = 2;
    } else if (c == '&') {
        *tag = X_APPEND;
        *ext = true;
    } else if (c == CH_CONVERT) {
        const std::size_t to = word_end(pos_ + 1);
        const word_meaning* w = lookup(pos_, to);
        if (w != nullptr && w->conversion >= 0 && ch(to) != '(') {
            *conversion = w->conversion;
            *tag = static_cast<uint8_t>(w->conversion);
            *len = to - pos_;
        } else {
            *tag = X_CONVERT;
        }
        *ext = true;
    } else if (*tag == 0) {
        const std::size_t to = word_end(pos_);
        const word_meaning* w = to > pos_ ? lookup(pos_, to) : nullptr;
        if (w == nullptr || w->infix < 0)
            return false;
        *tag = static_cast<uint8_t>(w->infix);
        *len = to - pos_;
    }
    const tag_row& t = tag_of(*ext ? TAGS_EXT : TAGS_PRIMARY, *tag);
    *level = t.level;
    *top_left = t.top_left;
    return true;
}

// Whether an operand begins at pos_, for implied multiplication.
bool parser::starts_operand()
{
    const uint8_t c = ch(pos_);
    if (at_end())
        return false;
    if (is_digit(c) || c == '"' || c == '(' || c == '{' || c == '[' || c == '#' || c == '@' || c == CH_PI ||
        c == CH_E || c == CH_I || c == CH_INFINITY || c == 0x9A || c == 0x9B || c == CH_SIGMA)
        return true;
    if (c == '.')
        return is_digit(ch(pos_ + 1));
    if ((c == CH_SQRT || c == CH_CAPITAL_PI || c == CH_DIFF || c == CH_INTEGRAL) && ch(pos_ + 1) == '(')
        return true;
    const std::size_t to = word_end(pos_);
    if (to == pos_)
        return false;
    const word_meaning* w = lookup(pos_, to);
    return w == nullptr || (w->infix < 0 && !w->negation && w->commands.empty());
}

// An expression whose loosest operator binds at most as loosely as max.
int parser::expr(int max)
{
    // Every expression holds an operand, whose count is the cap; this one
    // only bounds the stack should a turn of the descent ever skip it.
    depth_guard guard(expr_depth_);
    if (expr_depth_ > 2 * LIST_MAX_DEPTH)
        return fail(pos_, "it is nested deeper than a listing follows"), -1;
    int left = operand();
    while (left >= 0) {
        spaces();
        uint8_t tag = 0;
        bool ext = false, top_left = false;
        int level = 0, conversion = -1;
        std::size_t len = 0;
        const bool implied = !infix_at(&tag, &ext, &level, &top_left, &len, &conversion);
        if (implied) {
            if (max < LV_MUL || !starts_operand()) {
                if (ch(pos_) == CH_NEG && !at_end() && max >= LV_MUL)
                    return fail(pos_, "a negation stands after an operand: write - to subtract"), -1;
                break;
            }
            tag = T_MUL;
            level = LV_MUL;
            len = 0;
        }
        if (level > max)
            break;
        pos_ += len;
        const int op = tag_node(tag, ext, false);
        if (conversion >= 0) {
            add(op, left);
            left = op;
            continue;
        }
        const bool right_assoc = (!ext && (tag == 0x93 || tag == 0x94)) || (ext && tag == X_APPEND);
        const int right = expr(right_assoc ? level : level - 1);
        if (right < 0)
            return -1;
        add(op, top_left ? left : right);
        add(op, top_left ? right : left);
        left = op;
    }
    return left;
}

// --- Writing ---------------------------------------------------------------

void parser::emit_name(const node& v)
{
    if (wrap_ && !v.formal && !scope_.empty() && scope_.count(arena_.view(v.key, v.nkey)) > 0)
        out_.push_back(T_LOCALVAR);
    out_.append(arena_.data() + v.bytes, v.nbytes);
}

void parser::scope_add(const std::string& name)
{
    if (scope_.insert(name))
        scope_log_.push_back(name);
}

// A function that a Define makes sees its parameters and its own locals,
// not those of the program it stands in.
void parser::enter_function(const std::vector<std::string>& parameters)
{
    outer_scopes_.push_back(std::move(scope_));
    scope_.clear();
    for (const std::string& p : parameters)
        scope_.insert(p);
}

void parser::leave_function()
{
    scope_ = std::move(outer_scopes_.back());
    outer_scopes_.pop_back();
}

void parser::scope_undo(std::size_t mark)
{
    while (scope_log_.size() > mark) {
        scope_.erase(scope_log_.back());
        scope_log_.pop_back();
    }
}

// The parameters of a call's node (a definition's head), made formal: in
// force inside what it defines, wrapped there, never in the head.
std::size_t formal_parameters(std::vector<node>& nodes, int call, std::vector<std::string>* names, const byte_buffer& arena)
{
    std::size_t n = 0;
    int k = nodes[static_cast<std::size_t>(call)].first;
    k = k < 0 ? -1 : nodes[static_cast<std::size_t>(k)].next; // past the function's name
    for (; k >= 0; k = nodes[static_cast<std::size_t>(k)].next) {
        node& a = nodes[static_cast<std::size_t>(k)];
        if (a.name) {
            a.formal = true;
            names->emplace_back(arena.view(a.key, a.nkey));
            n++;
        }
    }
    return n;
}

void parser::emit(int i)
{
    const node& v = nodes_[static_cast<std::size_t>(i)];
    if (v.name) {
        emit_name(v);
        return;
    }
    out_.append(arena_.data() + v.bytes, v.nbytes);
    const int head = v.first;
    const bool defines = !v.ext && v.tag == T_STORE && v.nbytes == 1 && head >= 0 &&
                         nodes_[static_cast<std::size_t>(head)].tag == T_USERFUNC &&
                         nodes_[static_cast<std::size_t>(head)].nbytes == 1;
    if (defines) { // expr→f(a): a is local inside expr
        std::vector<std::string> names;
        formal_parameters(nodes_, head, &names, arena_);
        emit(head);
        const std::size_t mark = scope_log_.size();
        for (const std::string& n : names)
            scope_add(n);
        emit(nodes_[static_cast<std::size_t>(head)].next);
        scope_undo(mark);
        return;
    }
    for (int k = v.first; k >= 0; k = nodes_[static_cast<std::size_t>(k)].next)
        emit(k);
    if (v.tail)
        out_.push_back(T_END);
}

// --- Statements --------------------------------------------------------------

void parser::put_command(uint8_t code)
{
    out_.push_back(T_COMMAND);
    out_.push_back(code);
    if (code == C_CYCLE || code == C_EXIT) { // 00 00 until the jump first runs
        unfilled_.push_back(out_.size() - 2);
        out_.push_back(0);
        out_.push_back(0);
    } else if (code == C_ENDFOR || code == C_ENDWHILE || code == C_ENDLOOP) {
        out_.push_back(0);
        out_.push_back(0);
    }
}

const char* command_text(uint8_t code)
{
    return tag_of(TAGS_COMMAND, code).text;
}

// The command that names a block (If for If ... Then).
uint8_t opener(uint8_t kind)
{
    return kind == C_IFTHEN ? static_cast<uint8_t>(C_IF) : kind;
}

// What ends a block that a command opens.
uint8_t block_end(uint8_t open)
{
    switch (open) {
    case C_IFTHEN:
        return C_ENDIF;
    case C_TRY:
        return C_ENDTRY;
    case C_FOR:
        return C_ENDFOR;
    case C_WHILE:
        return C_ENDWHILE;
    case C_LOOP:
        return C_ENDLOOP;
    case C_FUNC:
        return C_ENDFUNC;
    case C_PRGM:
        return C_ENDPRGM;
    case 0x08: // Dialog
        return 0x0D;
    case 0x06: // Custom
        return 0x0C;
    case 0x1D: // Toolbar
        return 0x13;
    default:
        return 0;
    }
}

bool closes_block(uint8_t code)
{
    static const uint8_t openers[] = {C_IFTHEN, C_TRY, C_FOR, C_WHILE, C_LOOP, C_FUNC, C_PRGM, 0x08, 0x06, 0x1D};
    for (uint8_t open : openers)
        if (block_end(open) == code)
            return true;
    return false;
}

bool parser::open_block(uint8_t kind, std::size_t from)
{
    blocks_.push_back({kind, out_.size(), line_, from,
                       false});
    return true;
}

bool parser::close_block(uint8_t code, std::size_t from)
{
    if (blocks_.empty() || block_end(blocks_.back().kind) != code) {
        std::string why = std::string(command_text(code)) + " closes no open block here";
        if (!blocks_.empty())
            why += std::string(": the ") + command_text(opener(blocks_.back().kind)) +
                   " of line " + std::to_string(blocks_.back().line->number) + " needs its " +
                   command_text(block_end(blocks_.back().kind)) + " first";
        return fail(from, why);
    }
    const block b = blocks_.back();
    blocks_.pop_back();
    if (code == C_ENDFOR || code == C_ENDWHILE || code == C_ENDLOOP)
        jumps_.push_back({out_.size(), b.at});
    if (b.defines)
        leave_function();
    put_command(code);
    return true;
}

bool parser::comment()
{
    out_.push_back(T_COMMENT);
    out_.push_back(0);
    out_.push_back(0);
    for (std::size_t i = ti_.size(); i-- > pos_ + 1;) {
        if (line_->is_tab(i))
            return fail(i, "a tab has no form on the calculator: write spaces");
        out_.push_back(static_cast<uint8_t>(ti_[i]));
    }
    out_.push_back(0);
    pos_ = ti_.size();
    return true;
}

// Whether the word (folded) stands at pos_; takes it when it does.
bool parser::take_word(const char* word)
{
    spaces();
    const std::size_t to = word_end(pos_);
    if (to == pos_ || folded(pos_, to) != word)
        return false;
    pos_ = to;
    return true;
}

bool parser::end_of_statement()
{
    spaces();
    return at_end() || ch(pos_) == ':' || ch(pos_) == CH_COPYRIGHT;
}

// If, ElseIf, While: a condition; If with Then opens a block.
bool parser::control(uint8_t code, std::size_t from)
{
    const int cond = expr(LV_LOOSEST);
    if (cond < 0)
        return false;
    const bool then = take_word("then");
    if (code == C_ELSEIF && !then)
        return fail(pos_, "ElseIf needs Then after its condition");
    if (code == C_ELSEIF && (blocks_.empty() || blocks_.back().kind != C_IFTHEN))
        return fail(from, "ElseIf stands in no If ... Then block");
    if (code == C_WHILE && then)
        return fail(pos_, "While takes no Then");
    if (code == C_IF && then)
        code = C_IFTHEN;
    if (code == C_IFTHEN || code == C_WHILE)
        open_block(code, from);
    put_command(code);
    emit(cond);
    return true;
}

// Define f(x)=value, or Define f(x)=Func and the block's lines after it.
bool parser::define(std::size_t from)
{
    const int target = expr(9); // up to its =
    if (target < 0)
        return false;
    spaces();
    if (ch(pos_) != '=')
        return fail(pos_, "Define needs = after the name it defines");
    pos_++;
    std::vector<std::string> names;
    if (nodes_[static_cast<std::size_t>(target)].tag == T_USERFUNC && nodes_[static_cast<std::size_t>(target)].nbytes == 1)
        formal_parameters(nodes_, target, &names, arena_);
    const std::size_t save = pos_;
    const bool func = take_word("func"), prgm = !func && take_word("prgm");
    put_command(C_DEFINE);
    emit(target);
    if ((func || prgm) && end_of_statement()) {
        open_block(func ? C_FUNC : C_PRGM, from);
        blocks_.back().defines = true;
        enter_function(names);
        put_command(func ? C_FUNC : C_PRGM);
        return true;
    }
    pos_ = save;
    const int value = expr(LV_LOOSEST);
    if (value < 0)
        return false;
    enter_function(names);
    emit(value);
    leave_function();
    return true;
}

// A command with its arguments, the tag chosen by their count.
bool parser::plain_command(const word_meaning* w, std::size_t from, std::size_t word_to)
{
    pos_ = word_to;
    const int holder = tag_node(0, false, false);
    int count = 0;
    while (!end_of_statement()) {
        spaces();
        const uint8_t nothing = T_NOTHING;
        const int a = ch(pos_) == ',' ? leaf(&nothing, 1) : expr(LV_LOOSEST);
        if (a < 0)
            return false;
        add(holder, a);
        count++;
        if (end_of_statement())
            break;
        if (ch(pos_) != ',')
            return fail(pos_, "expected , or the end of the statement here");
        pos_++;
        if (end_of_statement())
            return fail(pos_, "an argument is missing after this ,");
    }
    const tag_ref* chosen = nullptr;
    for (const tag_ref& r : w->commands)
        if (chosen == nullptr && takes(r.row(), count))
            chosen = &r;
    if (chosen == nullptr)
        return fail(from, std::string(command_text(w->commands[0].byte)) + " does not take " + std::to_string(count) +
                              " argument" + (count == 1 ? "" : "s"));
    const uint8_t code = chosen->byte;
    if (code == C_FOR || code == C_TRY || code == C_LOOP || block_end(code) != 0)
        open_block(code, from);
    put_command(code);
    const node& h = nodes_[static_cast<std::size_t>(holder)];
    for (int k = h.first; k >= 0; k = nodes_[static_cast<std::size_t>(k)].next)
        emit(k);
    if (chosen->row().operands == OP_TAIL)
        out_.push_back(T_END);
    if (code == C_LOCAL)
        for (int k = h.first; k >= 0; k = nodes_[static_cast<std::size_t>(k)].next)
            if (nodes_[static_cast<std::size_t>(k)].name)
                scope_add(std::string(arena_.view(nodes_[static_cast<std::size_t>(k)].key, nodes_[static_cast<std::size_t>(k)].nkey)));
    return true;
}

bool parser::command(const word_meaning* w, std::size_t from, std::size_t to)
{
    const uint8_t code = w->commands[0].byte;
    pos_ = to;
    switch (code) {
    case C_IF:
    case C_ELSEIF:
    case C_WHILE:
        return control(code, from);
    case C_DEFINE:
        return define(from);
    case C_ELSE:
        if (blocks_.empty() || (blocks_.back().kind != C_IFTHEN && blocks_.back().kind != C_TRY))
            return fail(from, "Else stands in no If ... Then or Try block");
        put_command(blocks_.back().kind == C_TRY ? C_ELSE_TRY : C_ELSE);
        return true;
    case C_FUNC:
    case C_PRGM:
        return fail(from, std::string(command_text(code)) + " stands only on the line after the parameters, or after Define");
    default:
        break;
    }
    if (closes_block(code))
        return end_of_statement() ? close_block(code, from) : fail(pos_, "this command takes no arguments");
    return plain_command(w, from, to);
}

bool parser::statement()
{
    spaces();
    if (at_end() || ch(pos_) == ':')
        return true;
    if (ch(pos_) == CH_COPYRIGHT)
        return comment();
    const std::size_t from = pos_;
    std::size_t to = word_end(pos_);
    if (to > from && ch(to) == CH_CONVERT) { // Mat▸Data
        const std::size_t to2 = word_end(to + 1);
        const word_meaning* w = lookup(from, to2);
        if (w != nullptr && !w->commands.empty())
            return command(w, from, to2);
    }
    // A command's word right before a bracket is a user function's call:
    // delvar(x) is stored as one.
    if (to > from && ch(to) != '(') {
        const word_meaning* w = lookup(from, to);
        if (w != nullptr && !w->commands.empty())
            return command(w, from, to);
    }
    const int e = expr(LV_LOOSEST);
    if (e < 0)
        return false;
    emit(e);
    return true;
}

// One line of the body: the separator above it (the newline and its
// indent), then its statements joined by : (each with the spaces after it).
bool parser::line(const ti_line& l, bool first)
{
    at_line(&l);
    pos_ = 0;
    std::size_t indent = 0;
    while (pos_ < l.ti.size() && l.ti[pos_] == ' ') {
        indent += l.is_tab(pos_) ? 0 : 1;
        pos_++;
    }
    if (!first) {
        out_.push_back(T_NEWLINE);
        out_.push_back(static_cast<uint8_t>(std::min<std::size_t>(indent, 255)));
    }
    nodes_.clear();
    arena_.clear();
    return statement() && rest_of_line();
}

// After a statement: the line's end, or : and the next statement.
bool parser::rest_of_line()
{
    const ti_line& l = *line_;
    for (;;) {
        spaces();
        if (at_end())
            return true;
        if (ch(pos_) == ':') {
            pos_++;
            std::size_t n = 0;
            while (ch(pos_) == ' ' && !at_end()) {
                n += l.is_tab(pos_) ? 0 : 1;
                pos_++;
            }
            out_.push_back(T_NEXTEXPR);
            out_.push_back(static_cast<uint8_t>(std::min<std::size_t>(n, 255)));
        } else if (ch(pos_) != CH_COPYRIGHT) {
            return fail(pos_, "expected : or the end of the line here");
        }
        nodes_.clear();
        arena_.clear();
        if (!statement())
            return false;
    }
}

// The parameter line, (a,b,...): each a name, the first the highest.
bool parser::parameters(const ti_line& l)
{
    at_line(&l);
    pos_ = 0;
    spaces();
    if (ch(pos_) != '(')
        return fail(pos_, "the first line holds the parameters, such as () or (x,y)");
    pos_++;
    nodes_.clear();
    arena_.clear();
    const int holder = tag_node(0, false, false);
    int count = 0;
    if (!args(holder, ')', &count, nullptr))
        return false;
    spaces();
    if (!at_end())
        return fail(pos_, "nothing may follow the parameters on their line");
    for (int k = nodes_[0].first; k >= 0; k = nodes_[static_cast<std::size_t>(k)].next) {
        const node& v = nodes_[static_cast<std::size_t>(k)];
        if (!v.name)
            return fail(0, "each parameter is a name");
        emit(k); // nothing is local yet: no wrapper
        scope_add(std::string(arena_.view(v.key, v.nkey)));
    }
    out_.push_back(T_END);
    return true;
}

bool parser::program(std::vector<ti_line>& lines, const tokenize_trailer& trailer, tokenized* out)
{
    out_.reserve(lines.size() * 24 + 16);
    out_.push_back(T_USER_DEF);
    out_.push_back(trailer.flag1);
    out_.push_back(trailer.flag2);
    out_.push_back(trailer.in_use);
    if (!parameters(lines[0]))
        return false;
    if (lines.size() < 2) {
        at_line(&lines[0]);
        return fail(lines[0].ti.size(), "Func or Prgm (or a one-line function's expression) is missing after this line");
    }
    at_line(&lines[1]);
    pos_ = 0;
    const bool func = take_word("func"), prgm = !func && take_word("prgm");
    out->function = !prgm;
    if (!func && !prgm) { // a one-line function: its body is one expression
        if (lines.size() > 2) {
            at_line(&lines[2]);
            return fail(0, "a one-line function is one expression: a line after it does not belong");
        }
        nodes_.clear();
        arena_.clear();
        const int e = expr(LV_LOOSEST);
        if (e < 0)
            return false;
        spaces();
        if (!at_end())
            return fail(pos_, "a one-line function is one expression: this does not belong to it");
        emit(e);
    } else {
        open_block(func ? C_FUNC : C_PRGM, 0);
        put_command(func ? C_FUNC : C_PRGM);
        if (!rest_of_line())
            return false;
        for (std::size_t i = 2; i < lines.size(); i++) {
            if (blocks_.empty())
                return at_line(&lines[i]), fail(0, std::string("nothing may follow ") + (func ? "EndFunc" : "EndPrgm"));
            if (!line(lines[i], false))
                return false;
        }
        if (!blocks_.empty()) {
            const block& b = blocks_.back();
            result->status = TOK_SYNTAX;
            result->line = b.line->number;
            result->column = static_cast<long>(b.line->column(b.pos));
            result->message = std::string("this ") + command_text(opener(b.kind)) + " has no " +
                              command_text(block_end(b.kind));
            return false;
        }
    }
    out_.push_back(T_ENDSTACK);
    finish(out);
    return true;
}

// The n bytes at from into to, last first: eight at a time where the
// compiler can swap a word's bytes.
void reverse_bytes(const uint8_t* from, std::size_t n, uint8_t* to)
{
    std::size_t i = 0;
#if defined(__GNUC__)
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, from + n - i - 8, 8);
        w = __builtin_bswap64(w);
        std::memcpy(to + i, &w, 8);
    }
#endif
    for (; i < n; i++)
        to[i] = from[n - 1 - i];
}

// Turns the bytes round into memory order and fills the loop ends'
// displacements: D = p(opening E4) - (p(end's E4) - 2), low byte first.
void parser::finish(tokenized* out)
{
    const std::size_t n = out_.size();
    for (const loop_jump& j : jumps_) {
        const long p_end = static_cast<long>(n - 1 - j.end), p_open = static_cast<long>(n - 1 - j.open);
        const long d = p_open - (p_end - 2);
        out_[j.end + 2] = static_cast<uint8_t>(d >> 8);
        out_[j.end + 3] = static_cast<uint8_t>(d);
    }
    for (std::size_t r : unfilled_)
        out->unfilled.push_back(n - 1 - (r + 3));
    std::sort(out->unfilled.begin(), out->unfilled.end());
    out->data.resize(n);
    reverse_bytes(out_.data(), n, out->data.data());
}

tokenized refusal(int status, long line, long column, const std::string& message, const std::string& source)
{
    tokenized t;
    t.status = status;
    t.line = line;
    t.column = column;
    t.message = message;
    t.source_line = source;
    return t;
}

} // namespace

tokenized tokenize_program(const text_split& text, const text_program& program, const tokenize_trailer& trailer)
{
    std::size_t room = 0;
    for (std::size_t i = 0; i < program.count; i++)
        room += text.lines[program.first + i].size();
    // Every line's characters, one after the other.
    const std::unique_ptr<char[]> ti(new char[room + 1]), folded(new char[room + 1]);
    std::vector<ti_line> lines(program.count);
    std::size_t at = 0;
    for (std::size_t i = 0; i < program.count; i++) {
        const std::string_view src = text.lines[program.first + i];
        ti_line& l = lines[i];
        l.number = static_cast<long>(program.first + i) + 1;
        l.source = src;
        l.graphlink = program.graphlink;
        uint32_t col = 0;
        std::string why;
        std::size_t n = 0;
        if (!decode_line(src, program.graphlink, ti.get() + at, folded.get() + at, &n, &l.has_tab, &col, &why))
            return refusal(TOK_NOT_TEXT, l.number, static_cast<long>(col), why, std::string(src));
        l.ti = std::string_view(ti.get() + at, n);
        l.folded = std::string_view(folded.get() + at, n);
        at += n;
    }
    if (lines.empty())
        return refusal(TOK_SYNTAX, static_cast<long>(program.first) + 1, 1, "there is no program here", "");
    if (!lines[0].ti.empty() && lines[0].ti[0] == ':') // the calculator's editor shows a : before each line
        for (ti_line& l : lines)
            if (!l.ti.empty() && l.ti[0] == ':') {
                l.ti.remove_prefix(1);
                l.folded.remove_prefix(1);
                l.strip = 1;
            }
    tokenized out;
    out.lines = lines.size();
    parser p(trailer);
    p.result = &out;
    if (!p.program(lines, trailer, &out)) {
        out.data.clear();
        out.unfilled.clear();
        out.source_line = std::string(text.lines[static_cast<std::size_t>(out.line) - 1]);
        return out;
    }
    if (out.data.size() > 65535)
        return refusal(TOK_TOO_LARGE, 1, 1, "the program is larger than the 65,534 bytes a variable holds", "");
    return out;
}

tokenized tokenize_text(const std::string& text, const tokenize_trailer& trailer)
{
    const text_split s = split_text(text);
    if (s.status != TOKENIZED)
        return refusal(s.status, s.line, s.column, s.message, s.lines.empty() ? "" : std::string(s.lines[0]));
    return tokenize_program(s, s.programs[0], trailer);
}
