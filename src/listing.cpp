// The token reader: a tokenized body read from the top down, one statement
// at a time, into a small tree of nodes (each a tag, its data bytes and its
// operands), which is then printed in the output style straight from the
// calculator's bytes, with the brackets the infix text needs.
#include "listing.h"

#include <cstring>
#include <utility>
#include <vector>

#include "charset.h"
#include "listing_style.h"
#include "tags.h"

namespace {

// Tags the reader treats by their value.
enum : uint8_t {
    T_LETTER_LAST = 0x1B,
    T_SYSVAR = 0x1C,
    T_ARB_REAL = 0x1D,
    T_ARB_INT = 0x1E,
    T_POSINT = 0x1F,
    T_NEGINT = 0x20,
    T_POSFRAC = 0x21,
    T_NEGFRAC = 0x22,
    T_FLOAT = 0x23,
    T_IMAGINARY = 0x26,
    T_STRING = 0x2D,
    T_NOTHING = 0x2E,
    T_VEC_POLAR = 0x7B,
    T_VEC_SPHERE = 0x7D,
    T_DIV = 0x91,
    T_DIVELT = 0x92,
    T_POW = 0x93,
    T_POWELT = 0x94,
    T_COMPLEX = 0x9D,
    T_DMS = 0xCD,
    T_SUBSCRIPT = 0xD5,
    T_LIST = 0xD9,
    T_USERFUNC = 0xDA,
    T_EXT = 0xE3,
    T_COMMAND = 0xE4,
    T_END = 0xE5,
    T_COMMENT = 0xE6,
    T_NEXTEXPR = 0xE7,
    T_NEWLINE = 0xE8,
    T_ENDSTACK = 0xE9,
    T_LOCALVAR = 0xF0,
    T_FDASH = 0xF2,
    // after E3
    X_INDIRECTION = 0x01,
    X_APPEND = 0x14,
    X_POLAR = 0x26,
    X_BIN = 0x2B,
    X_HEX = 0x2C,
    X_V_AUGMENT = 0x35,
    X_LOGBASE = 0x62,
    // after E4
    C_CYCLE = 0x07,
    C_ENDFOR = 0x0E,
    C_ENDLOOP = 0x11,
    C_ENDWHILE = 0x15,
    C_EXIT = 0x16,
    C_FUNC = 0x17,
    C_PRGM = 0x19,
    C_ELSEIF = 0x39,
    C_IF = 0x3A,
    C_IFTHEN = 0x3B,
    C_WHILE = 0x3D,
    C_DEFINE = 0x86,
};

// Characters the reader writes itself, by their byte.
enum : uint8_t { CH_EXPONENT = 0x95, CH_ANGLE = 0x9F, CH_COPYRIGHT = 0xA9, CH_MINUS = 0xAD, CH_DEGREE = 0xB0 };

const uint8_t TEXT_FORM_BIT = 0x08;
const std::size_t TRAILER_LEN = 3; // in-use counter, flag 2, flag 1
const uint8_t TAIL_ANY = 255;      // a tail's maximum that means no limit

// Levels of the rebuild (a smaller number binds tighter).
enum { LV_LEAF = 1, LV_CALL = 3, LV_POSTFIX = 4, LV_NEG = 6, LV_FRACTION = 8, LV_COMPLEX = 9, LV_LOOSEST = 15 };

// What a node is, for the brackets the link software adds.
enum : uint8_t { SH_NAME, SH_INT, SH_FLOAT, SH_CONST, SH_CALL, SH_LIST, SH_MATRIX, SH_OTHER };

// How a node prints.
enum : uint8_t {
    F_EMPTY,     // an omitted argument
    F_TEXT,      // its tag's text: letters, constants, system variables
    F_NAME,      // the characters lo..hi
    F_ARB,       // @n, its number in lo
    F_INT,       // the magnitude lo..hi
    F_FRAC,      // the numerator lo..hi over the denominator first..n
    F_FLOAT,     // the nine bytes from lo
    F_STRING,    // the characters lo..hi in quotes
    F_BASE,      // 0b or 0h and the magnitude lo..hi
    F_FUNC,      // text, the operands, )
    F_AUGMENT,   // text, the operands joined by ;, )
    F_LOGBASE,   // the first operand, text, the second, )
    F_INFIX,     // left, text, right
    F_PREFIX,    // text, operand
    F_POSTFIX,   // operand, text
    F_LIST,      // {a,b}
    F_MATRIX,    // [[a,b][c,d]]: its operands are the rows
    F_SUBSCRIPT, // object[i]
    F_CALL,      // name(args), name'(args)
    F_VECTOR,    // [r,∠θ] from the one-row matrix below
    F_COMPLEX,   // a+b𝒊
    F_DMS,       // d°m's"
    F_BLOCK,     // Func or Prgm where a Define's value belongs
    F_COMMAND,   // a command and its arguments
};

struct node {
    const tag_row* t = nullptr;
    uint32_t lo = 0, hi = 0;
    uint32_t first = 0, n = 0; // its n operands: the first, each then its next
                               // (a fraction's denominator: the bytes first..n)
    uint32_t next = 0;
    uint8_t form = F_EMPTY;
    uint8_t level = LV_LEAF;
    uint8_t shape = SH_OTHER;
    uint8_t tag = 0; // the tag's value in its table
    bool ext = false;
    bool negative = false;
};

// Operands as they are read, linked first to last.
struct chain {
    uint32_t first = 0, last = 0, n = 0;
};

const char* const SGR[] = {"", "\x1b[35m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[90m"};
const char* const SGR_RESET = "\x1b[0m";

// The listing's text as it grows: one buffer, doubled when full, written
// a character or a run at a time.
class text_out {
public:
    explicit text_out(std::string* s) : s_(*s) {}
    void reserve(std::size_t n) { grow(n); }
    void operator+=(char c)
    {
        if (w_ == end_)
            grow(1);
        *w_++ = c;
    }
    void operator+=(const char* t)
    {
        for (; *t != '\0'; t++) {
            if (w_ == end_)
                grow(1);
            *w_++ = *t;
        }
    }
    void append(const char* t, std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - w_) < n)
            grow(n);
        std::memcpy(w_, t, n);
        w_ += n;
    }
    void append(std::size_t n, char c)
    {
        if (n == 0)
            return;
        if (static_cast<std::size_t>(end_ - w_) < n)
            grow(n);
        std::memset(w_, c, n);
        w_ += n;
    }
    // Room for n more characters, which raw() then writes unchecked.
    void room(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - w_) < n)
            grow(n);
    }
    void raw(const char* t)
    {
        while (*t != '\0')
            *w_++ = *t++;
    }
    void raw(char c) { *w_++ = c; }
    void clear() { w_ = begin_; }
    // The string holds what was written, and only that.
    void finish() { s_.resize(static_cast<std::size_t>(w_ - begin_)); }

private:
    std::string& s_;
    char* begin_ = nullptr;
    char* w_ = nullptr;
    char* end_ = nullptr;

    void grow(std::size_t n)
    {
        const std::size_t used = static_cast<std::size_t>(w_ - begin_);
        std::size_t want = s_.size() * 2;
        if (want < used + n)
            want = used + n;
        if (want < 256)
            want = 256;
        s_.resize(want);
        begin_ = &s_[0];
        w_ = begin_ + used;
        end_ = begin_ + s_.size();
    }
};

const list_style& plain_style()
{
    static const list_style s = {ti_charset_table(), "\n", false, false};
    return s;
}

const list_style& color_style()
{
    static const list_style s = {ti_charset_table(), "\n", false, true};
    return s;
}

class reader {
public:
    reader(const uint8_t* data, std::size_t size, const list_style& style, std::string* out)
        : b_(data), size_(size), s_(style), out_(out)
    {
    }

    listing run();

private:
    const uint8_t* b_;
    std::size_t size_;
    const list_style& s_;
    text_out out_;
    std::vector<node> nodes_; // the statement being read: its first count_
    uint32_t count_ = 0;
    const tag_row* primary_ = &tag_of(TAGS_PRIMARY, 0);
    const tag_row* ext_ = &tag_of(TAGS_EXT, 0);
    int status_ = LISTED;
    long at_ = -1;
    int depth_ = 0;

    bool fail(int status, long at)
    {
        if (status_ == LISTED) {
            status_ = status;
            at_ = at;
        }
        return false;
    }
    // The byte at q, which must lie above index 0 (the body's first byte).
    bool byte(long q, uint8_t* v)
    {
        if (q < 1)
            return fail(LIST_RUNS_OFF, q < 0 ? 0 : q);
        *v = b_[q];
        return true;
    }
    uint32_t add(uint8_t form, const tag_row* t, uint8_t level, uint8_t shape)
    {
        if (count_ == nodes_.size())
            nodes_.resize(nodes_.size() * 2 + 256);
        node& n = nodes_[count_];
        n = node();
        n.form = form;
        n.t = t;
        n.level = level;
        n.shape = shape;
        return count_++;
    }
    void adopt(uint32_t id, const chain& c)
    {
        nodes_[id].first = c.first;
        nodes_[id].n = c.n;
    }
    // The id of a node's operand i.
    uint32_t nth(const node& n, uint32_t i) const
    {
        uint32_t id = n.first;
        for (; i > 0; i--)
            id = nodes_[id].next;
        return id;
    }
    const node& kid(const node& n, uint32_t i) const { return nodes_[nth(n, i)]; }

    bool quick_leaf(long* p, uint8_t tag, uint32_t* id);
    bool push_expr(long* p, chain* c);
    bool expr(long* p, uint32_t* id);
    bool leaf(long* p, uint8_t tag, uint32_t* id);
    bool number(long* p, uint8_t tag, uint32_t* id);
    bool zero_ended(long* p, long at, uint32_t* lo, uint32_t* hi, bool may_be_empty);
    bool integer(long* p, long at, uint32_t* lo, uint32_t* hi);
    bool real(long* p, long at, uint32_t* id);
    bool tail(long* p, long at, const tag_row& t, chain* c);
    bool operands(long* p, long at, const tag_row& t, chain* c);
    bool ext(long* p, long at, uint32_t* id);
    bool composite(long* p, long at, uint8_t tag, const tag_row& t, bool ext_tag, uint32_t* id);
    bool list_entry(long* p, long at, const tag_row& t, uint32_t* id);
    bool object_entry(long* p, long at, uint8_t tag, const tag_row& t, uint32_t* id);
    bool vector_entry(long* p, long at, uint8_t tag, uint32_t* id);
    bool command(long* p, uint32_t* id);
    bool statement(long* p);

    // Printing.
    // The longest text of a tag and of a character, in any style.
    static const std::size_t MAX_TEXT = 48, MAX_CHAR = 12;
    void put(const char* text)
    {
        out_.room(MAX_TEXT);
        out_.raw(text);
    }
    void put_char(uint8_t b)
    {
        out_.room(MAX_CHAR);
        out_.raw(s_.chars[b]);
    }
    void put_chars(uint32_t lo, uint32_t hi);
    void open(int cls)
    {
        if (s_.color)
            out_ += SGR[cls];
    }
    void close()
    {
        if (s_.color)
            out_ += SGR_RESET;
    }
    void put_name(const char* text, int cls);
    void put_decimal(uint32_t lo, uint32_t hi);
    void put_long_decimal(uint32_t lo, uint32_t top);
    void put_base(const node& n);
    void put_float(const node& n);
    void emit(uint32_t id);
    // An operand: a letter or system variable printed here, the rest by emit.
    void emit_operand(uint32_t id)
    {
        const node& n = nodes_[id];
        if (n.form == F_TEXT && n.shape == SH_NAME)
            put(tag_text(s_, *n.t));
        else
            emit(id);
    }
    void emit_kid(const node& n, uint32_t i, bool wrap);
    void emit_kids(const node& n, uint32_t from, const char* sep);
    void emit_leaf(const node& n);
    void emit_call_like(const node& n);
    void emit_infix(const node& n);
    void emit_call(const node& n);
    void emit_matrix(const node& n);
    void emit_vector(const node& n);
    void emit_dms(const node& n);
    void emit_command(const node& n);
};

void reader::put_chars(uint32_t lo, uint32_t hi)
{
    const char* const* chars = s_.chars;
    out_.room((hi - lo) * MAX_CHAR);
    for (uint32_t i = lo; i < hi; i++)
        out_.raw(chars[b_[i]]);
}

// A built-in's text, its name coloured and its bracket not.
void reader::put_name(const char* text, int cls)
{
    if (!s_.color) {
        out_ += text;
        return;
    }
    std::size_t n = std::strlen(text);
    const bool bracket = n > 1 && text[n - 1] == '(';
    open(cls);
    out_.append(text, bracket ? n - 1 : n);
    close();
    if (bracket)
        out_ += '(';
}

// The decimal digits of the magnitude lo..hi, the least significant byte first.
void reader::put_decimal(uint32_t lo, uint32_t hi)
{
    uint32_t top = hi;
    while (top > lo && b_[top - 1] == 0)
        top--;
    if (top - lo <= 8) {
        char digits[24];
        std::size_t k = sizeof digits;
        unsigned long long v = 0;
        for (uint32_t i = top; i-- > lo;)
            v = v << 8 | b_[i];
        do {
            digits[--k] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (; k < sizeof digits; k++)
            out_ += digits[k];
        return;
    }
    put_long_decimal(lo, top);
}

// The same for a magnitude of more than eight bytes, by long division.
void reader::put_long_decimal(uint32_t lo, uint32_t top)
{
    std::vector<uint8_t> m(b_ + lo, b_ + top);
    std::string text;
    while (!m.empty()) {
        unsigned rem = 0;
        for (std::size_t i = m.size(); i-- > 0;) {
            const unsigned cur = rem << 8 | m[i];
            m[i] = static_cast<uint8_t>(cur / 10);
            rem = cur % 10;
        }
        text += static_cast<char>('0' + rem);
        while (!m.empty() && m.back() == 0)
            m.pop_back();
    }
    for (std::size_t i = text.size(); i-- > 0;)
        out_ += text[i];
}

// 0b or 0h and the digits of the magnitude, without leading zeros.
void reader::put_base(const node& n)
{
    static const char hex[] = "0123456789ABCDEF";
    const unsigned bits = n.tag == X_BIN ? 1 : 4;
    out_ += n.tag == X_BIN ? "0b" : "0h";
    bool started = false;
    for (uint32_t i = n.hi; i-- > n.lo;)
        for (unsigned k = 8; k >= bits; k -= bits) {
            const char d = hex[(b_[i] >> (k - bits)) & ((1u << bits) - 1)];
            started = started || d != '0';
            if (started)
                out_ += d;
        }
    if (!started)
        out_ += '0';
}

void reader::put_float(const node& n)
{
    const unsigned word = static_cast<unsigned>(b_[n.lo]) << 8 | b_[n.lo + 1];
    char d[14];
    std::size_t len = 0;
    for (uint32_t i = n.lo + 2; i < n.lo + 9; i++) {
        d[len++] = static_cast<char>('0' + (b_[i] >> 4));
        d[len++] = static_cast<char>('0' + (b_[i] & 0xF));
    }
    while (len > 0 && d[len - 1] == '0')
        len--;
    const long e = static_cast<long>(word & 0x7FFF) - 0x4000;
    if ((word & 0x8000) != 0)
        put_char(CH_MINUS);
    if (len == 0) {
        out_ += "0.";
    } else if (e >= 0 && e <= 13) {
        const std::size_t whole = static_cast<std::size_t>(e) + 1;
        out_.append(d, len < whole ? len : whole);
        if (len < whole)
            out_.append(whole - len, '0');
        out_ += '.';
        if (len > whole)
            out_.append(d + whole, len - whole);
    } else if (e < 0 && e >= -4) {
        out_ += s_.link ? "0." : ".";
        out_.append(static_cast<std::size_t>(-e - 1), '0');
        out_.append(d, len);
    } else {
        out_ += d[0];
        out_ += '.';
        out_.append(d + 1, len - 1);
        put_char(CH_EXPONENT);
        if (e < 0)
            put_char(CH_MINUS);
        const long a = e < 0 ? -e : e;
        char x[8];
        std::size_t k = sizeof x;
        for (long v = a; v != 0 || k == sizeof x; v /= 10)
            x[--k] = static_cast<char>('0' + v % 10);
        if (s_.link)
            while (sizeof x - k < 3)
                x[--k] = '0';
        out_.append(x + k, sizeof x - k);
    }
}

// The text of an entry `00 text 00` whose closing zero is at at: *p ends
// below the opening zero.
bool reader::zero_ended(long* p, long at, uint32_t* lo, uint32_t* hi, bool may_be_empty)
{
    uint8_t v = 0;
    if (!byte(at, &v))
        return false;
    if (v != 0x00)
        return fail(LIST_BAD_ENTRY, at);
    const void* open_zero = nullptr;
    if (at > 1) {
        // The last zero below the closing one opens the entry.
        const uint8_t* q = b_ + at - 1;
        while (q > b_ && *q != 0x00)
            q--;
        open_zero = q > b_ ? q : nullptr;
    }
    if (open_zero == nullptr)
        return fail(LIST_RUNS_OFF, 0);
    const long k = static_cast<long>(static_cast<const uint8_t*>(open_zero) - b_);
    if (!may_be_empty && k == at - 1)
        return fail(LIST_BAD_ENTRY, at);
    *lo = static_cast<uint32_t>(k + 1);
    *hi = static_cast<uint32_t>(at);
    *p = k - 1;
    return true;
}

// An integer's length byte at at and its magnitude below it.
bool reader::integer(long* p, long at, uint32_t* lo, uint32_t* hi)
{
    uint8_t n = 0;
    if (!byte(at, &n))
        return false;
    const long low = at - static_cast<long>(n);
    if (low < 1)
        return fail(LIST_RUNS_OFF, 0);
    *lo = static_cast<uint32_t>(low);
    *hi = static_cast<uint32_t>(at);
    *p = low - 1;
    return true;
}

// A float: its nine bytes below the tag at at.
bool reader::real(long* p, long at, uint32_t* id)
{
    const long low = at - 9;
    if (low < 1)
        return fail(LIST_RUNS_OFF, 0);
    for (long i = low + 2; i < at; i++)
        if ((b_[i] >> 4) > 9 || (b_[i] & 0xF) > 9)
            return fail(LIST_BAD_ENTRY, i);
    const bool negative = (b_[low] & 0x80) != 0;
    *id = add(F_FLOAT, nullptr, negative ? LV_NEG : LV_LEAF, SH_FLOAT);
    nodes_[*id].lo = static_cast<uint32_t>(low);
    *p = low - 1;
    return true;
}

// Integers, fractions and floats.
bool reader::number(long* p, uint8_t tag, uint32_t* id)
{
    const long at = *p;
    uint32_t lo = 0, hi = 0, lo2 = 0, hi2 = 0;
    if (tag == T_FLOAT)
        return real(p, at, id);
    const bool negative = tag == T_NEGINT || tag == T_NEGFRAC;
    if (!integer(p, at - 1, &lo, &hi))
        return false;
    if (tag == T_POSFRAC || tag == T_NEGFRAC) {
        if (!integer(p, *p, &lo2, &hi2))
            return false;
        *id = add(F_FRAC, nullptr, LV_FRACTION, SH_OTHER);
    } else {
        *id = add(F_INT, nullptr, negative ? LV_NEG : LV_LEAF, SH_INT);
    }
    node& n = nodes_[*id];
    n.lo = lo;
    n.hi = hi;
    n.first = lo2;
    n.n = hi2;
    n.negative = negative;
    return true;
}

// The tags up to 2E: names, numbers, strings and constants.
bool reader::leaf(long* p, uint8_t tag, uint32_t* id)
{
    const long at = *p;
    const tag_row& t = primary_[tag];
    uint8_t v = 0;
    if (tag >= 0x01 && tag <= T_LETTER_LAST) {
        *id = add(F_TEXT, &t, LV_LEAF, SH_NAME);
        *p = at - 1;
        return true;
    }
    switch (tag) {
    case 0x00:
    case T_STRING: {
        uint32_t lo = 0, hi = 0;
        if (!zero_ended(p, tag == T_STRING ? at - 1 : at, &lo, &hi, tag == T_STRING))
            return false;
        *id = add(tag == T_STRING ? F_STRING : F_NAME, nullptr, LV_LEAF, tag == T_STRING ? SH_OTHER : SH_NAME);
        nodes_[*id].lo = lo;
        nodes_[*id].hi = hi;
        return true;
    }
    case T_SYSVAR: {
        if (!byte(at - 1, &v))
            return false;
        const tag_row& s = tag_of(TAGS_SYSVAR, v);
        if (s.text == nullptr)
            return fail(LIST_UNKNOWN_TAG, at - 1);
        *id = add(F_TEXT, &s, LV_LEAF, SH_NAME);
        *p = at - 2;
        return true;
    }
    case T_ARB_REAL:
    case T_ARB_INT:
        if (!byte(at - 1, &v))
            return false;
        *id = add(F_ARB, nullptr, LV_LEAF, SH_NAME);
        nodes_[*id].lo = v;
        nodes_[*id].tag = tag;
        *p = at - 2;
        return true;
    case T_POSINT:
    case T_NEGINT:
    case T_POSFRAC:
    case T_NEGFRAC:
    case T_FLOAT:
        return number(p, tag, id);
    case T_NOTHING:
        *id = add(F_EMPTY, nullptr, LV_LEAF, SH_OTHER);
        *p = at - 1;
        return true;
    default:
        break;
    }
    if (t.text == nullptr)
        return fail(LIST_UNKNOWN_TAG, at);
    *id = add(F_TEXT, &t, t.level, SH_CONST);
    *p = at - 1;
    return true;
}

// A letter, a name or a non-negative integer at *p, read without the
// general reader's way there; false (and nothing read) for anything else.
bool reader::quick_leaf(long* p, uint8_t tag, uint32_t* id)
{
    const long at = *p;
    if (tag >= 0x01 && tag <= T_LETTER_LAST) {
        *id = add(F_TEXT, &primary_[tag], LV_LEAF, SH_NAME);
        *p = at - 1;
        return true;
    }
    uint32_t lo = 0, hi = 0;
    if (tag == 0x00) {
        if (!zero_ended(p, at, &lo, &hi, false))
            return false;
        *id = add(F_NAME, nullptr, LV_LEAF, SH_NAME);
    } else if (tag == T_POSINT && at >= 2 && at - 1 - b_[at - 1] >= 1) {
        lo = static_cast<uint32_t>(at - 1 - b_[at - 1]);
        hi = static_cast<uint32_t>(at - 1);
        *id = add(F_INT, nullptr, LV_LEAF, SH_INT);
        *p = static_cast<long>(lo) - 1;
    } else {
        return false;
    }
    nodes_[*id].lo = lo;
    nodes_[*id].hi = hi;
    return true;
}

bool reader::push_expr(long* p, chain* c)
{
    uint32_t id = 0;
    const uint8_t tag = *p >= 1 ? b_[*p] : 0xFF;
    // The commonest entries, letters, names and integers, read here at once.
    if (depth_ >= LIST_MAX_DEPTH || tag > T_POSINT || !quick_leaf(p, tag, &id)) {
        if (status_ != LISTED || !expr(p, &id))
            return false;
    }
    if (c->n == 0)
        c->first = id;
    else
        nodes_[c->last].next = id;
    c->last = id;
    c->n++;
    return true;
}

// Expressions up to the end tag, the first nearest the tag.
bool reader::tail(long* p, long at, const tag_row& t, chain* c)
{
    const uint32_t mark = c->n;
    for (;;) {
        uint8_t v = 0;
        if (!byte(*p, &v))
            return false;
        if (v == T_END)
            break;
        if (t.tail_max != TAIL_ANY && c->n - mark >= t.tail_max)
            return fail(LIST_NO_END_TAG, *p);
        if (!push_expr(p, c))
            return false;
    }
    if (c->n - mark < t.tail_min)
        return fail(LIST_TOO_FEW, at);
    (*p)--;
    return true;
}

bool reader::operands(long* p, long at, const tag_row& t, chain* c)
{
    if (t.operands == OP_TAIL)
        return tail(p, at, t, c);
    for (unsigned i = 0; i < t.fixed; i++)
        if (!push_expr(p, c))
            return false;
    return true;
}

// Tags after E3 that the reader treats by their value.
bool reader::ext(long* p, long at, uint32_t* id)
{
    const uint8_t x = b_[at - 1];
    const tag_row& t = ext_[x];
    *p = at - 2;
    if (x == X_BIN || x == X_HEX) {
        uint8_t v = 0;
        uint32_t lo = 0, hi = 0;
        if (!byte(*p, &v))
            return false;
        if (v != T_POSINT)
            return fail(LIST_BAD_ENTRY, *p);
        if (!integer(p, *p - 1, &lo, &hi))
            return false;
        *id = add(F_BASE, &t, LV_LEAF, SH_INT);
        nodes_[*id].lo = lo;
        nodes_[*id].hi = hi;
        nodes_[*id].tag = x;
        return true;
    }
    if (x == X_LOGBASE || x == X_V_AUGMENT) {
        chain c;
        if (!operands(p, at, t, &c))
            return false;
        *id = x == X_LOGBASE ? add(F_LOGBASE, &t, LV_LOOSEST, SH_OTHER) : add(F_AUGMENT, &t, LV_CALL, SH_CALL);
        adopt(*id, c);
        return true;
    }
    return composite(p, at - 1, x, t, true, id);
}

// A tag from a table, read by its kind.
bool reader::composite(long* p, long at, uint8_t tag, const tag_row& t, bool ext_tag, uint32_t* id)
{
    chain c;
    uint8_t form = F_FUNC;
    switch (t.kind) {
    case TK_FUNCTION:
        break;
    case TK_INFIX:
        form = F_INFIX;
        break;
    case TK_PREFIX:
        form = F_PREFIX;
        break;
    case TK_POSTFIX:
        form = F_POSTFIX;
        break;
    case TK_CONSTANT:
    case TK_LEAF:
        *id = add(F_TEXT, &t, t.level, t.kind == TK_CONSTANT ? SH_CONST : SH_NAME);
        *p = at - 1;
        return true;
    default:
        // What is left has no reading of its own kind: parser-internal tags,
        // type tags, and the ones only the data editor makes.
        return fail(LIST_UNKNOWN_TAG, at);
    }
    if (!operands(p, at, t, &c))
        return false;
    // The left operand of a top=right operator lies deeper: first, as printed.
    if (form == F_INFIX && !t.top_left) {
        const uint32_t nearest = c.first, deeper = c.last;
        nodes_[deeper].next = nearest;
        c.first = deeper;
        c.last = nearest;
    }
    *id = add(form, &t, form == F_FUNC ? static_cast<uint8_t>(LV_CALL) : t.level, form == F_FUNC ? SH_CALL : SH_OTHER);
    nodes_[*id].tag = tag;
    nodes_[*id].ext = ext_tag;
    if (ext_tag && tag == X_POLAR)
        nodes_[*id].level = LV_LEAF;
    adopt(*id, c);
    return true;
}

// A list: {a,b}, or a matrix [[a,b][c,d]] where every element is a list.
bool reader::list_entry(long* p, long at, const tag_row& t, uint32_t* id)
{
    chain c;
    if (!tail(p, at, t, &c))
        return false;
    bool rows = c.n > 0;
    uint32_t e = c.first;
    for (uint32_t i = 0; i < c.n && rows; i++, e = nodes_[e].next)
        rows = nodes_[e].shape == SH_LIST;
    *id = rows ? add(F_MATRIX, &t, LV_LEAF, SH_MATRIX) : add(F_LIST, &t, LV_LEAF, SH_LIST);
    adopt(*id, c);
    return true;
}

// An entry nearest the tag, then a tail: a subscript (p[i], m[r,c]) or a
// user function's call (f(x), f'(x), #(expr)(x)), the name nearest the tag.
bool reader::object_entry(long* p, long at, uint8_t tag, const tag_row& t, uint32_t* id)
{
    chain c;
    if (!push_expr(p, &c))
        return false;
    const node& object = nodes_[c.first];
    const bool indirection = object.ext && object.tag == X_INDIRECTION && object.form == F_PREFIX;
    if (tag != T_SUBSCRIPT && object.shape != SH_NAME && !indirection)
        return fail(LIST_BAD_ENTRY, at - 1);
    if (!tail(p, at, t, &c))
        return false;
    *id = tag == T_SUBSCRIPT ? add(F_SUBSCRIPT, &t, LV_POSTFIX, SH_OTHER) : add(F_CALL, &t, LV_CALL, SH_CALL);
    nodes_[*id].tag = tag;
    adopt(*id, c);
    return true;
}

// A vector in polar, cylindrical or spherical form: a one-row matrix below,
// printed [r,∠θ], [r,∠θ,z] or [r,∠θ,∠φ].
bool reader::vector_entry(long* p, long at, uint8_t tag, uint32_t* id)
{
    chain c;
    if (!push_expr(p, &c))
        return false;
    const node& m = nodes_[c.first];
    const uint32_t want = tag == T_VEC_POLAR ? 2 : 3;
    if (m.shape != SH_MATRIX || m.n != 1 || kid(m, 0).n != want)
        return fail(LIST_BAD_ENTRY, at - 1);
    *id = add(F_VECTOR, nullptr, LV_LEAF, SH_OTHER);
    nodes_[*id].tag = tag;
    adopt(*id, c);
    return true;
}

bool reader::expr(long* p, uint32_t* id)
{
    struct depth_guard {
        int& d;
        explicit depth_guard(int& depth) : d(++depth) {}
        ~depth_guard() { --d; }
    } guard(depth_);
    if (depth_ > LIST_MAX_DEPTH)
        return fail(LIST_TOO_DEEP, *p);
    const long at = *p;
    uint8_t tag = 0;
    if (!byte(at, &tag))
        return false;
    if (tag <= T_NOTHING)
        return leaf(p, tag, id);
    if (tag == T_EXT) {
        uint8_t x = 0;
        if (!byte(at - 1, &x))
            return false;
        if (ext_[x].text == nullptr)
            return fail(LIST_UNKNOWN_TAG, at - 1);
        return ext(p, at, id);
    }
    const tag_row& t = primary_[tag];
    *p = at - 1;
    chain c;
    switch (tag) {
    case T_LOCALVAR:
        return expr(p, id);
    case T_LIST:
        return list_entry(p, at, t, id);
    case T_SUBSCRIPT:
    case T_USERFUNC:
    case T_FDASH:
        return object_entry(p, at, tag, t, id);
    case T_COMPLEX:
    case T_DMS:
        if (!(tag == T_DMS ? tail(p, at, t, &c) : operands(p, at, t, &c)))
            return false;
        // A DMS literal is written like a postfix operator over its parts.
        *id = add(tag == T_DMS ? F_DMS : F_COMPLEX, &t, tag == T_DMS ? LV_POSTFIX : LV_COMPLEX, SH_OTHER);
        adopt(*id, c);
        return true;
    default:
        break;
    }
    if (tag >= T_VEC_POLAR && tag <= T_VEC_SPHERE)
        return vector_entry(p, at, tag, id);
    if (t.text == nullptr || t.kind == TK_STRUCTURAL || t.kind == TK_OTHER || t.kind == TK_COMMAND)
        return fail(LIST_UNKNOWN_TAG, at);
    return composite(p, at, tag, t, false, id);
}

// The command whose E4 is at *p.
bool reader::command(long* p, uint32_t* id)
{
    const long at = *p;
    uint8_t code = 0;
    if (!byte(at - 1, &code))
        return false;
    const tag_row& t = tag_of(TAGS_COMMAND, code);
    if (t.text == nullptr)
        return fail(LIST_UNKNOWN_TAG, at - 1);
    *p = at - 2;
    if (code == C_CYCLE || code == C_ENDFOR || code == C_ENDLOOP || code == C_ENDWHILE || code == C_EXIT) {
        if (*p - 1 < 1)
            return fail(LIST_RUNS_OFF, 0);
        *p -= 2; // the jump's displacement, never printed
    }
    chain c;
    if (code == C_DEFINE) {
        uint8_t v = 0, below = 0;
        if (!push_expr(p, &c) || !byte(*p, &v))
            return false;
        // A multi-line Define: Func or Prgm where the value belongs; the
        // block's lines follow as statements of their own.
        if (v == T_COMMAND && byte(*p - 1, &below) && (below == C_FUNC || below == C_PRGM)) {
            const uint32_t block = add(F_BLOCK, &tag_of(TAGS_COMMAND, below), LV_LEAF, SH_OTHER);
            nodes_[c.last].next = block;
            c.last = block;
            c.n++;
            *p -= 2;
        } else if (!push_expr(p, &c)) {
            return false;
        }
    } else if (!operands(p, at - 1, t, &c)) {
        return false;
    }
    *id = add(F_COMMAND, &t, LV_LOOSEST, SH_OTHER);
    nodes_[*id].tag = code;
    adopt(*id, c);
    return true;
}

void reader::emit_kid(const node& n, uint32_t i, bool wrap)
{
    if (wrap)
        out_ += '(';
    emit_operand(nth(n, i));
    if (wrap)
        out_ += ')';
}

void reader::emit_kids(const node& n, uint32_t from, const char* sep)
{
    uint32_t id = nth(n, from);
    for (uint32_t i = from; i < n.n; i++, id = nodes_[id].next) {
        if (i > from)
            out_ += sep;
        emit_operand(id);
    }
}

void reader::emit_leaf(const node& n)
{
    switch (n.form) {
    case F_TEXT:
        if (n.shape == SH_CONST)
            open(LC_NUMBER);
        put(tag_text(s_, *n.t));
        if (n.shape == SH_CONST)
            close();
        return;
    case F_NAME:
        put_chars(n.lo, n.hi);
        return;
    case F_ARB: {
        put(n.tag == T_ARB_REAL ? "@" : "@n");
        const uint8_t v = static_cast<uint8_t>(n.lo);
        if (v >= 100)
            out_ += static_cast<char>('0' + v / 100);
        if (v >= 10)
            out_ += static_cast<char>('0' + v / 10 % 10);
        out_ += static_cast<char>('0' + v % 10);
        return;
    }
    case F_STRING:
        open(LC_STRING);
        out_ += '"';
        put_chars(n.lo, n.hi);
        out_ += '"';
        close();
        return;
    default:
        break;
    }
    open(LC_NUMBER);
    if (n.negative)
        put_char(CH_MINUS);
    if (n.form == F_FLOAT) {
        put_float(n);
    } else if (n.form == F_BASE) {
        put_base(n);
    } else {
        put_decimal(n.lo, n.hi);
        if (n.form == F_FRAC) {
            out_ += '/';
            put_decimal(n.first, n.n);
        }
    }
    close();
}

void reader::emit_infix(const node& n)
{
    const node& left = kid(n, 0);
    const node& right = kid(n, 1);
    const int P = n.t->level;
    const bool pow = !n.ext && (n.tag == T_POW || n.tag == T_POWELT);
    const bool div = !n.ext && (n.tag == T_DIV || n.tag == T_DIVELT);
    const bool append = n.ext && n.tag == X_APPEND;
    const bool polar = n.ext && n.tag == X_POLAR;
    bool wrap_left = pow ? left.level >= P : left.level > P;
    bool wrap_right = pow ? right.level > P : right.level >= P;
    // & never brackets another & (a left one needs none: it binds as tight).
    if (append && right.form == F_INFIX && right.ext && right.tag == X_APPEND)
        wrap_right = false;
    // The link software's own brackets, also where precedence needs none.
    if (div && (right.shape == SH_CALL || right.shape == SH_CONST || right.shape == SH_FLOAT))
        wrap_right = true;
    if (pow && (left.shape == SH_CALL || left.shape == SH_FLOAT))
        wrap_left = true;
    if (polar)
        out_ += '(';
    emit_kid(n, 0, wrap_left);
    put(tag_text(s_, *n.t));
    emit_kid(n, 1, wrap_right);
    if (polar)
        out_ += ')';
}

void reader::emit_call(const node& n)
{
    const node& name = kid(n, 0);
    if (name.form == F_PREFIX) { // a name computed at run time: #(expr)(args)
        put(tag_text(s_, *name.t));
        emit_kid(name, 0, true);
    } else {
        emit(n.first);
    }
    put(n.tag == T_FDASH ? "'(" : "(");
    emit_kids(n, 1, ",");
    out_ += ')';
}

void reader::emit_matrix(const node& n)
{
    out_ += '[';
    for (uint32_t i = 0; i < n.n; i++) {
        out_ += '[';
        emit_kids(kid(n, i), 0, ",");
        out_ += ']';
    }
    out_ += ']';
}

void reader::emit_vector(const node& n)
{
    const node& row = kid(kid(n, 0), 0);
    out_ += '[';
    emit(nth(row, 0));
    out_ += ',';
    put_char(CH_ANGLE);
    emit(nth(row, 1));
    if (row.n == 3) {
        out_ += ',';
        if (n.tag == T_VEC_SPHERE)
            put_char(CH_ANGLE);
        emit(nth(row, 2));
    }
    out_ += ']';
}

void reader::emit_dms(const node& n)
{
    for (uint32_t i = 0; i < n.n; i++) {
        emit_kid(n, i, kid(n, i).level > LV_POSTFIX);
        if (i == 0)
            put_char(CH_DEGREE);
        else
            out_ += i == 1 ? '\'' : '"';
    }
}

void reader::emit_command(const node& n)
{
    const tag_row& t = *n.t;
    open(LC_COMMAND);
    put(tag_text(s_, t));
    close();
    const bool takes = t.operands == OP_TAIL || t.fixed > 0;
    if (!takes)
        return;
    const uint8_t code = n.tag;
    const bool one_space = code == C_IF || code == C_IFTHEN || code == C_ELSEIF || code == C_WHILE;
    if (s_.link)
        out_ += one_space ? " " : "  ";
    else if (n.n > 0)
        out_ += ' ';
    if (code == C_DEFINE) {
        emit(n.first);
        out_ += '=';
        emit(nth(n, 1));
    } else {
        emit_kids(n, 0, ",");
    }
    if (code == C_IFTHEN || code == C_ELSEIF) {
        out_ += ' ';
        open(LC_COMMAND);
        put("Then");
        close();
    }
}

// A built-in's call, and the forms of their own brackets.
void reader::emit_call_like(const node& n)
{
    switch (n.form) {
    case F_FUNC:
    case F_AUGMENT:
        put_name(tag_text(s_, *n.t), LC_FUNCTION);
        emit_kids(n, 0, n.form == F_FUNC ? "," : ";");
        out_ += ')';
        return;
    case F_LOGBASE:
        emit(n.first);
        put_name(tag_text(s_, *n.t), LC_FUNCTION);
        emit(nth(n, 1));
        out_ += ')';
        return;
    case F_LIST:
        out_ += '{';
        emit_kids(n, 0, ",");
        out_ += '}';
        return;
    case F_SUBSCRIPT:
        emit_kid(n, 0, kid(n, 0).level > LV_POSTFIX);
        out_ += '[';
        emit_kids(n, 1, ",");
        out_ += ']';
        return;
    case F_COMPLEX:
        emit(nth(n, 1));
        out_ += '+';
        emit(n.first);
        return put(tag_text(s_, tag_of(TAGS_PRIMARY, T_IMAGINARY)));
    default:
        return emit_leaf(n);
    }
}

void reader::emit(uint32_t id)
{
    const node& n = nodes_[id];
    switch (n.form) {
    case F_EMPTY:
        return;
    case F_NAME:
        return put_chars(n.lo, n.hi);
    case F_TEXT:
        if (n.shape != SH_CONST)
            return put(tag_text(s_, *n.t));
        return emit_leaf(n);
    case F_INFIX:
        return emit_infix(n);
    case F_PREFIX:
        put(tag_text(s_, *n.t));
        return emit_kid(n, 0, kid(n, 0).level > n.t->level);
    case F_POSTFIX:
        emit_kid(n, 0, kid(n, 0).level > n.t->level);
        return put(tag_text(s_, *n.t));
    case F_MATRIX:
        return emit_matrix(n);
    case F_CALL:
        return emit_call(n);
    case F_VECTOR:
        return emit_vector(n);
    case F_DMS:
        return emit_dms(n);
    case F_BLOCK:
        open(LC_COMMAND);
        put(tag_text(s_, *n.t));
        return close();
    case F_COMMAND:
        return emit_command(n);
    default:
        return emit_call_like(n);
    }
}

bool reader::statement(long* p)
{
    const long at = *p;
    const uint8_t v = b_[at];
    uint8_t n = 0;
    uint32_t id = 0;
    count_ = 0;
    switch (v) {
    case T_NEWLINE:
    case T_NEXTEXPR:
        if (!byte(at - 1, &n))
            return false;
        put(v == T_NEWLINE ? s_.eol : ":");
        out_.append(n, ' ');
        *p = at - 2;
        return true;
    case T_COMMENT: {
        uint32_t lo = 0, hi = 0;
        if (!byte(at - 1, &n) || !zero_ended(p, at - 2, &lo, &hi, true))
            return false;
        open(LC_COMMENT);
        put_char(CH_COPYRIGHT);
        out_.append(n, ' ');
        put_chars(lo, hi);
        close();
        return true;
    }
    case T_COMMAND:
        if (!command(p, &id))
            return false;
        emit(id);
        return true;
    default:
        if (!expr(p, &id))
            return false;
        emit(id);
        return true;
    }
}

listing reader::run()
{
    listing out;
    if (size_ < 1 + TRAILER_LEN + 1 || b_[0] != T_ENDSTACK) {
        out.status = LIST_NOT_BODY;
        out.at = 0;
        return out;
    }
    out_.reserve(size_ * 2);
    // The parameters: from the top down to the end tag, the first one first.
    long p = static_cast<long>(size_) - 1 - static_cast<long>(TRAILER_LEN);
    chain params;
    for (;;) {
        uint8_t v = 0;
        if (!byte(p, &v) || v == T_END || !push_expr(&p, &params))
            break;
    }
    if (status_ == LISTED) {
        out_ += '(';
        uint32_t id = params.first;
        for (uint32_t i = 0; i < params.n; i++, id = nodes_[id].next) {
            if (i > 0)
                out_ += ',';
            emit(id);
        }
        out_ += ')';
        put(s_.eol);
        p--;
        while (status_ == LISTED && p >= 1)
            statement(&p);
        if (status_ == LISTED && p != 0)
            fail(LIST_RUNS_OFF, 0);
    }
    out.status = status_;
    out.at = at_;
    if (status_ == LISTED)
        put(s_.eol);
    else
        out_.clear();
    out_.finish();
    return out;
}

// A body stored as text: the text up to its first NUL, lines split at CR.
listing list_text(const uint8_t* data, std::size_t size, const list_style& s, std::string* text)
{
    listing out;
    const void* nul = std::memchr(data, 0x00, size);
    if (nul == nullptr) {
        out.status = LIST_NOT_BODY;
        out.at = static_cast<long>(size) - 1;
        return out;
    }
    const std::size_t n = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - data);
    for (std::size_t i = 0; i < n; i++) {
        if (data[i] == 0x0D)
            *text += s.eol;
        else
            *text += s.chars[data[i]];
    }
    *text += s.eol;
    return out;
}

const list_style& style_of(int style)
{
    return style == LIST_GRAPHLINK ? link_style() : style == LIST_COLOR ? color_style() : plain_style();
}

} // namespace

listing list_body(const uint8_t* data, std::size_t size, int style)
{
    listing out;
    if (size == 0) {
        out.status = LIST_NOT_BODY;
        out.at = 0;
        return out;
    }
    const list_style& s = style_of(style);
    std::string text;
    const bool as_text = (data[size - 1] & TEXT_FORM_BIT) != 0;
    if (as_text)
        out = list_text(data, size, s, &text);
    else
        out = reader(data, size, s, &text).run();
    if (out.status != LISTED)
        return out;
    if (s.link && !as_text)
        text += s.eol; // the link software ends a tokenized body with an empty line
    out.text = std::move(text);
    return out;
}

const char* listing_problem(int status)
{
    switch (status) {
    case LIST_NOT_BODY:
        return "it is not laid out as a program's or function's body";
    case LIST_UNKNOWN_TAG:
        return "a byte that is no tag stands where a tag belongs";
    case LIST_NO_END_TAG:
        return "a list of arguments has no end, or more arguments than its tag takes";
    case LIST_TOO_FEW:
        return "a tag has fewer arguments than it takes";
    case LIST_RUNS_OFF:
        return "an entry runs off the start of the body";
    case LIST_BAD_ENTRY:
        return "a name, number or string does not hold together";
    case LIST_TOO_DEEP:
        return "it is nested deeper than a listing follows";
    default:
        return "";
    }
}

const char* listing_header_color()
{
    return "\x1b[1m";
}

const char* listing_color_reset()
{
    return SGR_RESET;
}
