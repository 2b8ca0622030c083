// The token reader: a tokenized body read from the top down, one statement
// at a time, into a small tree of nodes (each a tag, its data bytes and its
// operands), which is then printed in the output style straight from the
// calculator's bytes, with the brackets the infix text needs.
#include "listing.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "charset.h"
#include "listing_style.h"
#include "tags.h"

namespace {

// OUT_OF_LINE: a function kept out of the ones that call it, so that theirs,
// the reader's commonest ways, stay small; INLINE: one written into each of
// its callers, the step to an operand and what it does for every one.
#if defined(__GNUC__)
#define OUT_OF_LINE __attribute__((noinline))
#define INLINE inline __attribute__((always_inline))
#else
#define OUT_OF_LINE
#define INLINE
#endif

// Tags the reader treats by their value.
enum : uint8_t {
    T_LETTER_LAST = 0x1B,
    T_NEGINT = 0x20,
    T_POSFRAC = 0x21,
    T_NEGFRAC = 0x22,
    T_IMAGINARY = 0x26,
    T_VEC_SPHERE = 0x7D,
    T_DIV = 0x91,
    T_DIVELT = 0x92,
    T_POW = 0x93,
    T_POWELT = 0x94,
    T_COMPLEX = 0x9D,
    T_FDASH = 0xF2,
    // after E3
    X_LOGBASE = 0x62,
};

// Characters the reader writes itself, by their byte.
enum : uint8_t { CH_EXPONENT = 0x95, CH_ANGLE = 0x9F, CH_COPYRIGHT = 0xA9, CH_MINUS = 0xAD, CH_DEGREE = 0xB0 };

const uint8_t TEXT_FORM_BIT = 0x08;
const std::size_t TRAILER_LEN = 3; // in-use counter, flag 2, flag 1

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

// What the reader knows of an entry it has printed: what its parent needs
// for the brackets and the forms it gives it.
struct item {
    uint32_t at;    // where its text starts in the output
    uint8_t form;
    uint8_t level;
    uint8_t shape;
    uint8_t tag; // the tag's value in its table
    bool ext;
    bool wrapped; // a prefix operator's operand is in brackets
    // Set for lists, matrices and prefix operators only:
    uint32_t n;        // a list's elements, a matrix's rows
    uint32_t row_n;    // a matrix: the elements of its first row
    uint32_t split[2]; // a list (a matrix: its first row): where its second
                       // and third elements start; a prefix operator: where
                       // its operand starts
};

// What a run of operands is printed with: between them, and around each.
enum : uint8_t {
    M_COMMA,   // a,b
    M_SEMI,    // a;b
    M_LIST,    // a,b, each element's start noted for a matrix
    M_COMMAND, // a command's: a space before the first (plain style), a,b
    M_LOGBASE, // a, the tag's text, b
    M_DMS,     // a°b'c", each part bracketed where it binds looser
};

// The elements of a run, as a list needs them.
struct elements {
    uint32_t n = 0;
    bool all_lists = true;
    item first; // the first element, where it is a list
};

const char* const SGR[] = {"", "\x1b[35m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[90m"};
const char* const SGR_RESET = "\x1b[0m";

// n characters copied: the few of a name or an operand one by one, more at once.
inline void copy_short(char* to, const char* from, std::size_t n)
{
    if (n > 16) {
        std::memcpy(to, from, n);
        return;
    }
    for (std::size_t i = 0; i < n; i++)
        to[i] = from[i];
}

// The listing's text as it grows: one buffer, doubled when full, written
// a character or a run at a time, and handed to the string at the end (so
// that no byte of it is set twice).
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
    void copy(const char* t, std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - w_) < n)
            grow(n);
        copy_short(w_, t, n);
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
    // The n characters at t, with room for sixteen: sixteen written at once.
    void raw16(const char* t, std::size_t n)
    {
        std::memcpy(w_, t, 16);
        w_ += n;
    }
    void clear() { w_ = buf_.get(); }
    // Where the next character goes, and the text up to there.
    uint32_t pos() const { return static_cast<uint32_t>(w_ - buf_.get()); }
    char* data() { return buf_.get(); }
    // Drops what was written from at on.
    void cut(uint32_t at) { w_ = buf_.get() + at; }
    // Brackets around the text from at to the end.
    void wrap(uint32_t at)
    {
        room(2);
        char* from = buf_.get() + at;
        std::memmove(from + 1, from, static_cast<std::size_t>(w_ - from));
        *from = '(';
        w_[1] = ')';
        w_ += 2;
    }
    // The string holds what was written, and only that.
    void finish() { s_.assign(buf_.get(), used()); }

private:
    std::string& s_;
    std::unique_ptr<char[]> buf_;
    char* w_ = nullptr;
    char* end_ = nullptr;

    std::size_t used() const { return static_cast<std::size_t>(w_ - buf_.get()); }
    OUT_OF_LINE void grow(std::size_t n)
    {
        const std::size_t had = static_cast<std::size_t>(end_ - buf_.get());
        const std::size_t kept = used();
        std::size_t want = had * 2;
        if (want < kept + n)
            want = kept + n;
        if (want < 256)
            want = 256;
        std::unique_ptr<char[]> bigger(new char[want]);
        if (kept > 0)
            std::memcpy(bigger.get(), buf_.get(), kept);
        buf_ = std::move(bigger);
        w_ = buf_.get() + kept;
        end_ = buf_.get() + want;
    }
};

// Texts taken out of the listing for a while, the last one on top.
class text_stack {
public:
    std::size_t size() const { return used_; }
    const char* data() const { return buf_.get(); }
    void put(const char* t, std::size_t n)
    {
        if (cap_ - used_ < n) {
            const std::size_t want = (used_ + n) * 2 + 64;
            std::unique_ptr<char[]> bigger(new char[want]);
            if (used_ > 0)
                std::memcpy(bigger.get(), buf_.get(), used_);
            buf_ = std::move(bigger);
            cap_ = want;
        }
        copy_short(buf_.get() + used_, t, n);
        used_ += n;
    }
    void cut(std::size_t n) { used_ = n; }

private:
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0, cap_ = 0;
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

// Every text the reader writes from the tables, kept in a slot of sixteen
// bytes so that one copy of fixed size writes it: its length in the slot's
// last byte, or LONG_TEXT where it does not fit (written as the table has it).
struct text_slot {
    char s[16];
};
const uint8_t LONG_TEXT = 0xFF;
enum { SLOT_CHARS = 4 * 256 }; // the tags of the four tables by table*256+byte, then the characters

struct text_table {
    text_slot slot[5 * 256];
};

void fill_slot(text_slot* x, const char* text)
{
    std::size_t n = 0;
    while (text != nullptr && n < sizeof x->s && text[n] != '\0')
        n++;
    if (n == sizeof x->s) {
        x->s[15] = static_cast<char>(LONG_TEXT);
        return;
    }
    if (n > 0)
        std::memcpy(x->s, text, n);
    x->s[15] = static_cast<char>(n);
}

void fill_table(text_table* t, const list_style& s)
{
    for (int table = TAGS_PRIMARY; table <= TAGS_SYSVAR; table++) {
        const tag_row* rows = &tag_of(table, 0); // the table's 256 rows
        for (int b = 0; b < 256; b++)
            fill_slot(&t->slot[table * 256 + b], tag_text(s, rows[b]));
    }
    for (int b = 0; b < 256; b++)
        fill_slot(&t->slot[SLOT_CHARS + b], s.chars[b]);
}

// The table of a style, made once in place: the link software's texts, or
// the calculator's own (plain and in colour alike).
const text_table& table_of(const list_style& s)
{
    if (s.link) {
        static text_table link;
        static const bool made = (fill_table(&link, s), true);
        (void)made;
        return link;
    }
    static text_table own;
    static const bool made = (fill_table(&own, s), true);
    (void)made;
    return own;
}

// How expr reads each primary tag, made once from the table.
enum : uint8_t { W_LEAF, W_EXT, W_LOCALVAR, W_LIST, W_OBJECT, W_COMPLEX, W_DMS, W_VECTOR, W_UNKNOWN, W_BY_KIND };

uint8_t way_of(uint8_t tag)
{
    if (tag <= T_NOTHING)
        return W_LEAF;
    switch (tag) {
    case T_EXT:
        return W_EXT;
    case T_LOCALVAR:
        return W_LOCALVAR;
    case T_LIST:
        return W_LIST;
    case T_SUBSCRIPT:
    case T_USERFUNC:
    case T_FDASH:
        return W_OBJECT;
    case T_COMPLEX:
        return W_COMPLEX;
    case T_DMS:
        return W_DMS;
    default:
        break;
    }
    if (tag >= T_VEC_POLAR && tag <= T_VEC_SPHERE)
        return W_VECTOR;
    const tag_row& t = tag_of(TAGS_PRIMARY, tag);
    if (t.text == nullptr || t.kind == TK_STRUCTURAL || t.kind == TK_OTHER || t.kind == TK_COMMAND)
        return W_UNKNOWN;
    return W_BY_KIND;
}

struct way_table {
    uint8_t way[256];
};

const way_table& ways()
{
    static const way_table w = [] {
        way_table t{};
        for (int b = 0; b < 256; b++)
            t.way[b] = way_of(static_cast<uint8_t>(b));
        return t;
    }();
    return w;
}

class reader {
public:
    reader(const uint8_t* data, std::size_t size, const list_style& style, std::string* out)
        : b_(data), size_(size), s_(style), texts_(table_of(style)), out_(out)
    {
    }

    listing run();

private:
    const uint8_t* b_;
    std::size_t size_;
    const list_style& s_;
    const text_table& texts_;
    text_out out_;
    std::vector<uint32_t> starts_; // where the elements of the lists being read start
    std::string scratch_;          // text being moved
    text_stack held_;              // operands printed after one read below them, the last one last
    const tag_row* primary_ = &tag_of(TAGS_PRIMARY, 0);
    const tag_row* ext_ = &tag_of(TAGS_EXT, 0);
    const tag_row* command_ = &tag_of(TAGS_COMMAND, 0);
    const tag_row* sysvar_ = &tag_of(TAGS_SYSVAR, 0);
    const uint8_t* ways_ = ways().way;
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
    // The text from at to the end taken out and kept, to be put back after
    // what is printed next; the place in held_ it is kept at.
    std::size_t hold(uint32_t at)
    {
        const std::size_t from = held_.size();
        held_.put(out_.data() + at, out_.pos() - at);
        out_.cut(at);
        return from;
    }
    void give_back(std::size_t from)
    {
        out_.copy(held_.data() + from, held_.size() - from);
        held_.cut(from);
    }
    // An entry begins here, printed from here on.
    void begin(item* it, uint8_t form, uint8_t level, uint8_t shape)
    {
        it->at = out_.pos();
        it->form = form;
        it->level = level;
        it->shape = shape;
        it->tag = 0;
        it->ext = false;
        it->wrapped = false;
    }

    INLINE bool quick_leaf(long* p, uint8_t tag, item* it);
    INLINE bool push_expr(long* p, item* it);
    bool expr(long* p, item* it);
    OUT_OF_LINE bool leaf(long* p, uint8_t tag, item* it);
    OUT_OF_LINE bool indexed_leaf(long* p, uint8_t tag, item* it);
    bool number(long* p, uint8_t tag, item* it);
    INLINE bool zero_ended(long* p, long at, uint32_t* lo, uint32_t* hi, bool may_be_empty);
    bool integer(long* p, long at, uint32_t* lo, uint32_t* hi);
    bool real(long* p, long at, item* it);
    bool tail(long* p, long at, const tag_row& t, uint8_t mode, elements* e);
    INLINE bool operands(long* p, long at, const tag_row& t, uint8_t mode, elements* e);
    INLINE void before(const tag_row& t, uint8_t mode, uint32_t i);
    INLINE void after(uint8_t mode, uint32_t i, const item& e);
    OUT_OF_LINE bool ext(long* p, long at, item* it);
    bool composite(long* p, long at, uint8_t tag, const tag_row& t, bool ext_tag, item* it);
    bool infix(long* p, const tag_row& t, uint8_t tag, bool ext_tag, item* it);
    OUT_OF_LINE bool complex(long* p, item* it);
    OUT_OF_LINE bool list_entry(long* p, long at, const tag_row& t, item* it);
    void to_matrix(uint32_t at, std::size_t base, uint32_t rows);
    OUT_OF_LINE bool object_entry(long* p, long at, uint8_t tag, const tag_row& t, item* it);
    OUT_OF_LINE bool vector_entry(long* p, long at, uint8_t tag, item* it);
    bool command(long* p, item* it);
    bool define(long* p);
    bool statement(long* p);

    // Printing.
    // The longest text of a tag or a character, in any style.
    static const std::size_t MAX_TEXT = 48;
    void put(const char* text)
    {
        out_.room(MAX_TEXT);
        out_.raw(text);
    }
    // A slot's text; false (and nothing written) for one too long for it.
    bool put_slot(const text_slot& x)
    {
        const uint8_t n = static_cast<uint8_t>(x.s[15]);
        if (n == LONG_TEXT)
            return false;
        out_.room(sizeof x.s);
        out_.raw16(x.s, n);
        return true;
    }
    // The text of tag b of a table.
    void put_tag(int table, uint8_t b)
    {
        if (!put_slot(texts_.slot[table * 256 + b]))
            put_long(tag_text(s_, tag_of(table, b)));
    }
    void put_eol()
    {
        out_.room(2);
        out_.raw(s_.eol[0]);
        if (s_.eol[1] != '\0')
            out_.raw(s_.eol[1]);
    }
    void put_char(uint8_t b)
    {
        if (!put_slot(texts_.slot[SLOT_CHARS + b]))
            put_long(s_.chars[b]);
    }
    OUT_OF_LINE void put_long(const char* text) { put(text); }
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
    void put_small(unsigned v);
    void put_decimal(uint32_t lo, uint32_t hi);
    OUT_OF_LINE void put_long_decimal(uint32_t lo, uint32_t top);
    void put_base(uint32_t lo, uint32_t hi, uint8_t tag);
    void put_float(uint32_t lo);
    void put_command(uint8_t code)
    {
        open(LC_COMMAND);
        put_tag(TAGS_COMMAND, code);
        close();
    }
};

void reader::put_chars(uint32_t lo, uint32_t hi)
{
    for (uint32_t i = lo; i < hi; i++)
        put_char(b_[i]);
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

// A number under 1000 in decimal.
void reader::put_small(unsigned v)
{
    out_.room(3);
    if (v >= 100)
        out_.raw(static_cast<char>('0' + v / 100));
    if (v >= 10)
        out_.raw(static_cast<char>('0' + v / 10 % 10));
    out_.raw(static_cast<char>('0' + v % 10));
}

// The decimal digits of the magnitude lo..hi, the least significant byte first.
void reader::put_decimal(uint32_t lo, uint32_t hi)
{
    uint32_t top = hi;
    while (top > lo && b_[top - 1] == 0)
        top--;
    if (top - lo <= 1) // the commonest: under 256
        return put_small(top > lo ? b_[lo] : 0);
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
        out_.copy(digits + k, sizeof digits - k);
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
void reader::put_base(uint32_t lo, uint32_t hi, uint8_t tag)
{
    static const char hex[] = "0123456789ABCDEF";
    const unsigned bits = tag == X_BIN ? 1 : 4;
    out_ += tag == X_BIN ? "0b" : "0h";
    bool started = false;
    for (uint32_t i = hi; i-- > lo;)
        for (unsigned k = 8; k >= bits; k -= bits) {
            const char d = hex[(b_[i] >> (k - bits)) & ((1u << bits) - 1)];
            started = started || d != '0';
            if (started)
                out_ += d;
        }
    if (!started)
        out_ += '0';
}

void reader::put_float(uint32_t lo)
{
    const unsigned word = static_cast<unsigned>(b_[lo]) << 8 | b_[lo + 1];
    char d[14];
    std::size_t len = 0;
    for (uint32_t i = lo + 2; i < lo + 9; i++) {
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
bool reader::real(long* p, long at, item* it)
{
    const long low = at - 9;
    if (low < 1)
        return fail(LIST_RUNS_OFF, 0);
    for (long i = low + 2; i < at; i++)
        if ((b_[i] >> 4) > 9 || (b_[i] & 0xF) > 9)
            return fail(LIST_BAD_ENTRY, i);
    const bool negative = (b_[low] & 0x80) != 0;
    begin(it, F_FLOAT, negative ? LV_NEG : LV_LEAF, SH_FLOAT);
    open(LC_NUMBER);
    put_float(static_cast<uint32_t>(low));
    close();
    *p = low - 1;
    return true;
}

// Integers, fractions and floats.
bool reader::number(long* p, uint8_t tag, item* it)
{
    const long at = *p;
    uint32_t lo = 0, hi = 0, lo2 = 0, hi2 = 0;
    if (tag == T_FLOAT)
        return real(p, at, it);
    const bool negative = tag == T_NEGINT || tag == T_NEGFRAC;
    const bool fraction = tag == T_POSFRAC || tag == T_NEGFRAC;
    if (!integer(p, at - 1, &lo, &hi))
        return false;
    if (fraction) {
        if (!integer(p, *p, &lo2, &hi2))
            return false;
        begin(it, F_FRAC, LV_FRACTION, SH_OTHER);
    } else {
        begin(it, F_INT, negative ? LV_NEG : LV_LEAF, SH_INT);
    }
    open(LC_NUMBER);
    if (negative)
        put_char(CH_MINUS);
    put_decimal(lo, hi);
    if (fraction) {
        out_ += '/';
        put_decimal(lo2, hi2);
    }
    close();
    return true;
}

// A system variable or an arbitrary constant: its tag and the byte below,
// which says which one.
bool reader::indexed_leaf(long* p, uint8_t tag, item* it)
{
    const long at = *p;
    uint8_t v = 0;
    if (!byte(at - 1, &v))
        return false;
    if (tag == T_SYSVAR) {
        if (sysvar_[v].text == nullptr)
            return fail(LIST_UNKNOWN_TAG, at - 1);
        begin(it, F_TEXT, LV_LEAF, SH_NAME);
        put_tag(TAGS_SYSVAR, v);
    } else {
        begin(it, F_ARB, LV_LEAF, SH_NAME);
        put(tag == T_ARB_REAL ? "@" : "@n");
        put_small(v);
    }
    *p = at - 2;
    return true;
}

// The tags up to 2E: names, numbers, strings and constants.
bool reader::leaf(long* p, uint8_t tag, item* it)
{
    const long at = *p;
    const tag_row& t = primary_[tag];
    if (tag >= 0x01 && tag <= T_LETTER_LAST) {
        begin(it, F_TEXT, LV_LEAF, SH_NAME);
        put_tag(TAGS_PRIMARY, tag);
        *p = at - 1;
        return true;
    }
    switch (tag) {
    case 0x00:
    case T_STRING: {
        uint32_t lo = 0, hi = 0;
        if (!zero_ended(p, tag == T_STRING ? at - 1 : at, &lo, &hi, tag == T_STRING))
            return false;
        if (tag == 0x00) {
            begin(it, F_NAME, LV_LEAF, SH_NAME);
            put_chars(lo, hi);
            return true;
        }
        begin(it, F_STRING, LV_LEAF, SH_OTHER);
        open(LC_STRING);
        out_ += '"';
        put_chars(lo, hi);
        out_ += '"';
        close();
        return true;
    }
    case T_SYSVAR:
    case T_ARB_REAL:
    case T_ARB_INT:
        return indexed_leaf(p, tag, it);
    case T_POSINT:
    case T_NEGINT:
    case T_POSFRAC:
    case T_NEGFRAC:
    case T_FLOAT:
        return number(p, tag, it);
    case T_NOTHING:
        begin(it, F_EMPTY, LV_LEAF, SH_OTHER);
        *p = at - 1;
        return true;
    default:
        break;
    }
    if (t.text == nullptr)
        return fail(LIST_UNKNOWN_TAG, at);
    begin(it, F_TEXT, t.level, SH_CONST);
    open(LC_NUMBER);
    put_tag(TAGS_PRIMARY, tag);
    close();
    *p = at - 1;
    return true;
}

// A letter, a name or a non-negative integer at *p, read without the
// general reader's way there; false (and nothing read) for anything else.
bool reader::quick_leaf(long* p, uint8_t tag, item* it)
{
    const long at = *p;
    if (tag >= 0x01 && tag <= T_LETTER_LAST) {
        begin(it, F_TEXT, LV_LEAF, SH_NAME);
        put_tag(TAGS_PRIMARY, tag);
        *p = at - 1;
        return true;
    }
    uint32_t lo = 0, hi = 0;
    if (tag == 0x00) {
        if (!zero_ended(p, at, &lo, &hi, false))
            return false;
        begin(it, F_NAME, LV_LEAF, SH_NAME);
        put_chars(lo, hi);
        return true;
    }
    if (tag == T_POSINT && at >= 2 && at - 1 - b_[at - 1] >= 1) {
        lo = static_cast<uint32_t>(at - 1 - b_[at - 1]);
        hi = static_cast<uint32_t>(at - 1);
        begin(it, F_INT, LV_LEAF, SH_INT);
        open(LC_NUMBER);
        put_decimal(lo, hi);
        close();
        *p = static_cast<long>(lo) - 1;
        return true;
    }
    return false;
}

bool reader::push_expr(long* p, item* it)
{
    const uint8_t tag = *p >= 1 ? b_[*p] : 0xFF;
    // The commonest entries, letters, names and integers, read here at once.
    if (depth_ < LIST_MAX_DEPTH && tag <= T_POSINT) {
        if (tag >= 0x01 && tag <= T_LETTER_LAST) {
            begin(it, F_TEXT, LV_LEAF, SH_NAME);
            put_tag(TAGS_PRIMARY, tag);
            --*p;
            return true;
        }
        if (quick_leaf(p, tag, it))
            return true;
    }
    return status_ == LISTED && expr(p, it);
}

// What goes before operand i of a run.
void reader::before(const tag_row& t, uint8_t mode, uint32_t i)
{
    switch (mode) {
    case M_COMMAND:
        if (i == 0) {
            if (!s_.link)
                out_ += ' ';
            return;
        }
        break;
    case M_LOGBASE:
        if (i == 1)
            put_name(tag_text(s_, t), LC_FUNCTION);
        return;
    case M_DMS:
        return;
    default:
        break;
    }
    if (i > 0)
        out_ += mode == M_SEMI ? ';' : ',';
}

// What goes after operand i of a run, once it is printed.
void reader::after(uint8_t mode, uint32_t i, const item& e)
{
    if (mode == M_LIST) {
        starts_.push_back(e.at);
    } else if (mode == M_DMS) {
        if (e.level > LV_POSTFIX)
            out_.wrap(e.at);
        if (i == 0)
            put_char(CH_DEGREE);
        else
            out_ += i == 1 ? '\'' : '"';
    }
}

// Expressions up to the end tag, the first nearest the tag.
bool reader::tail(long* p, long at, const tag_row& t, uint8_t mode, elements* e)
{
    for (;;) {
        uint8_t v = 0;
        if (!byte(*p, &v))
            return false;
        if (v == T_END)
            break;
        if (t.tail_max != TAIL_ANY && e->n >= t.tail_max)
            return fail(LIST_NO_END_TAG, *p);
        item x;
        before(t, mode, e->n);
        if (!push_expr(p, &x))
            return false;
        after(mode, e->n, x);
        e->all_lists = e->all_lists && x.shape == SH_LIST;
        if (e->n == 0 && e->all_lists)
            e->first = x;
        e->n++;
    }
    if (e->n < t.tail_min)
        return fail(LIST_TOO_FEW, at);
    (*p)--;
    return true;
}

bool reader::operands(long* p, long at, const tag_row& t, uint8_t mode, elements* e)
{
    if (t.operands == OP_TAIL)
        return tail(p, at, t, mode, e);
    for (uint32_t i = 0; i < t.fixed; i++) {
        item x;
        before(t, mode, i);
        if (!push_expr(p, &x))
            return false;
        after(mode, i, x);
        e->n++;
    }
    return true;
}

// Tags after E3 that the reader treats by their value.
bool reader::ext(long* p, long at, item* it)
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
        begin(it, F_BASE, LV_LEAF, SH_INT);
        open(LC_NUMBER);
        put_base(lo, hi, x);
        close();
        return true;
    }
    if (x == X_LOGBASE || x == X_V_AUGMENT) {
        elements e;
        if (x == X_LOGBASE)
            begin(it, F_LOGBASE, LV_LOOSEST, SH_OTHER);
        else
            begin(it, F_AUGMENT, LV_CALL, SH_CALL);
        if (x == X_V_AUGMENT)
            put_name(tag_text(s_, t), LC_FUNCTION);
        if (!operands(p, at, t, x == X_LOGBASE ? M_LOGBASE : M_SEMI, &e))
            return false;
        out_ += ')';
        return true;
    }
    return composite(p, at - 1, x, t, true, it);
}

// A tag from a table, read by its kind.
bool reader::composite(long* p, long at, uint8_t tag, const tag_row& t, bool ext_tag, item* it)
{
    item x;
    const int table = ext_tag ? TAGS_EXT : TAGS_PRIMARY;
    switch (t.kind) {
    case TK_FUNCTION: {
        elements e;
        begin(it, F_FUNC, LV_CALL, SH_CALL);
        put_name(tag_text(s_, t), LC_FUNCTION);
        if (!operands(p, at, t, M_COMMA, &e))
            return false;
        out_ += ')';
        break;
    }
    case TK_INFIX:
        return infix(p, t, tag, ext_tag, it);
    case TK_PREFIX:
        begin(it, F_PREFIX, t.level, SH_OTHER);
        put_tag(table, tag);
        if (!push_expr(p, &x))
            return false;
        it->split[0] = x.at;
        it->wrapped = x.level > t.level;
        if (it->wrapped)
            out_.wrap(x.at);
        break;
    case TK_POSTFIX:
        begin(it, F_POSTFIX, t.level, SH_OTHER);
        if (!push_expr(p, &x))
            return false;
        if (x.level > t.level)
            out_.wrap(x.at);
        put_tag(table, tag);
        break;
    case TK_CONSTANT:
        begin(it, F_TEXT, t.level, SH_CONST);
        open(LC_NUMBER);
        put_tag(table, tag);
        close();
        *p = at - 1;
        break;
    case TK_LEAF:
        begin(it, F_TEXT, t.level, SH_NAME);
        put_tag(table, tag);
        *p = at - 1;
        break;
    default:
        // What is left has no reading of its own kind: parser-internal tags,
        // type tags, and the ones only the data editor makes.
        return fail(LIST_UNKNOWN_TAG, at);
    }
    it->tag = tag;
    it->ext = ext_tag;
    return true;
}

// left, text, right: each operand bracketed where it binds looser than the
// operator, or where the link software brackets it all the same.  The left
// operand of a top=right operator lies deeper: it is read second.
bool reader::infix(long* p, const tag_row& t, uint8_t tag, bool ext_tag, item* it)
{
    const int P = t.level;
    const bool pow = !ext_tag && (tag == T_POW || tag == T_POWELT);
    const bool div = !ext_tag && (tag == T_DIV || tag == T_DIVELT);
    const bool append = ext_tag && tag == X_APPEND;
    const bool polar = ext_tag && tag == X_POLAR;
    const auto wrap_left = [&](const item& left) {
        if (pow ? left.level >= P : left.level > P)
            return true;
        return pow && (left.shape == SH_CALL || left.shape == SH_FLOAT);
    };
    const auto wrap_right = [&](const item& right) {
        // & never brackets another & (a left one needs none: it binds as tight).
        if (append && right.form == F_INFIX && right.ext && right.tag == X_APPEND)
            return false;
        if (pow ? right.level > P : right.level >= P)
            return true;
        return div && (right.shape == SH_CALL || right.shape == SH_CONST || right.shape == SH_FLOAT);
    };
    begin(it, F_INFIX, polar ? static_cast<uint8_t>(LV_LEAF) : t.level, SH_OTHER);
    item a, b;
    if (!push_expr(p, &a))
        return false;
    if (t.top_left) {
        if (wrap_left(a))
            out_.wrap(a.at);
        put_tag(ext_tag ? TAGS_EXT : TAGS_PRIMARY, tag);
        if (!push_expr(p, &b))
            return false;
        if (wrap_right(b))
            out_.wrap(b.at);
    } else {
        if (wrap_right(a))
            out_.wrap(a.at);
        const std::size_t held = hold(a.at);
        if (!push_expr(p, &b))
            return false;
        if (wrap_left(b))
            out_.wrap(b.at);
        put_tag(ext_tag ? TAGS_EXT : TAGS_PRIMARY, tag);
        give_back(held);
    }
    if (polar)
        out_.wrap(it->at);
    it->tag = tag;
    it->ext = ext_tag;
    return true;
}

// a+b𝒊: the imaginary part lies nearest the tag.
bool reader::complex(long* p, item* it)
{
    item imaginary, real_part;
    begin(it, F_COMPLEX, LV_COMPLEX, SH_OTHER);
    if (!push_expr(p, &imaginary))
        return false;
    const std::size_t held = hold(imaginary.at);
    if (!push_expr(p, &real_part))
        return false;
    out_ += '+';
    give_back(held);
    put_tag(TAGS_PRIMARY, T_IMAGINARY);
    return true;
}

// A list: {a,b}, or a matrix [[a,b][c,d]] where every element is a list.
bool reader::list_entry(long* p, long at, const tag_row& t, item* it)
{
    elements e;
    const std::size_t base = starts_.size();
    begin(it, F_LIST, LV_LEAF, SH_LIST);
    it->row_n = 0;
    out_ += '{';
    if (!tail(p, at, t, M_LIST, &e))
        return false;
    out_ += '}';
    it->n = e.n;
    if (e.n > 0 && e.all_lists) {
        to_matrix(it->at, base, e.n);
        it->form = F_MATRIX;
        it->shape = SH_MATRIX;
        it->row_n = e.first.n;
        it->split[0] = e.first.split[0];
        it->split[1] = e.first.split[1];
    } else {
        it->split[0] = e.n > 1 ? starts_[base + 1] : 0;
        it->split[1] = e.n > 2 ? starts_[base + 2] : 0;
    }
    starts_.resize(base);
    return true;
}

// The list of lists printed from at, {{a,b},{c,d}}, made [[a,b][c,d]]: its
// rows start where starts_ from base says.
void reader::to_matrix(uint32_t at, std::size_t base, uint32_t rows)
{
    char* b = out_.data();
    const uint32_t end = out_.pos();
    uint32_t w = at;
    b[w++] = '[';
    for (uint32_t i = 0; i < rows; i++) {
        const uint32_t from = starts_[base + i];
        const uint32_t to = i + 1 < rows ? starts_[base + i + 1] - 1 : end - 1; // before the , or }
        std::memmove(b + w, b + from, to - from);
        b[w] = '[';
        b[w + (to - from) - 1] = ']';
        w += to - from;
    }
    b[w++] = ']';
    out_.cut(w);
}

// An entry nearest the tag, then a tail: a subscript (p[i], m[r,c]) or a
// user function's call (f(x), f'(x), #(expr)(x)), the name nearest the tag.
bool reader::object_entry(long* p, long at, uint8_t tag, const tag_row& t, item* it)
{
    item object;
    elements e;
    if (tag == T_SUBSCRIPT)
        begin(it, F_SUBSCRIPT, LV_POSTFIX, SH_OTHER);
    else
        begin(it, F_CALL, LV_CALL, SH_CALL);
    if (!push_expr(p, &object))
        return false;
    const bool indirection = object.ext && object.tag == X_INDIRECTION && object.form == F_PREFIX;
    if (tag != T_SUBSCRIPT && object.shape != SH_NAME && !indirection)
        return fail(LIST_BAD_ENTRY, at - 1);
    if (tag == T_SUBSCRIPT) {
        if (object.level > LV_POSTFIX)
            out_.wrap(object.at);
        out_ += '[';
    } else {
        // A name computed at run time, #(expr), always in its brackets.
        if (indirection && !object.wrapped)
            out_.wrap(object.split[0]);
        put(tag == T_FDASH ? "'(" : "(");
    }
    if (!tail(p, at, t, M_COMMA, &e))
        return false;
    out_ += tag == T_SUBSCRIPT ? ']' : ')';
    it->tag = tag;
    return true;
}

// A vector in polar, cylindrical or spherical form: a one-row matrix below,
// printed [r,∠θ], [r,∠θ,z] or [r,∠θ,∠φ].
bool reader::vector_entry(long* p, long at, uint8_t tag, item* it)
{
    item m;
    begin(it, F_VECTOR, LV_LEAF, SH_OTHER);
    if (!push_expr(p, &m))
        return false;
    const uint32_t want = tag == T_VEC_POLAR ? 2 : 3;
    if (m.shape != SH_MATRIX || m.n != 1 || m.row_n != want)
        return fail(LIST_BAD_ENTRY, at - 1);
    // The matrix as printed, [[r,θ,z]], taken apart where its elements start.
    const char* b = out_.data();
    const uint32_t end = out_.pos();
    const uint32_t r = m.at + 2, theta = m.split[0], z = m.split[1];
    const uint32_t theta_end = want == 3 ? z - 1 : end - 2;
    scratch_.assign(1, '[');
    scratch_.append(b + r, theta - 1 - r);
    scratch_ += ',';
    scratch_ += s_.chars[CH_ANGLE];
    scratch_.append(b + theta, theta_end - theta);
    if (want == 3) {
        scratch_ += ',';
        if (tag == T_VEC_SPHERE)
            scratch_ += s_.chars[CH_ANGLE];
        scratch_.append(b + z, end - 2 - z);
    }
    scratch_ += ']';
    out_.cut(m.at);
    out_.append(scratch_.data(), scratch_.size());
    it->tag = tag;
    return true;
}

bool reader::expr(long* p, item* it)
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
    const uint8_t way = ways_[tag];
    if (way == W_LEAF)
        return leaf(p, tag, it);
    if (way == W_EXT) {
        uint8_t x = 0;
        if (!byte(at - 1, &x))
            return false;
        if (ext_[x].text == nullptr)
            return fail(LIST_UNKNOWN_TAG, at - 1);
        return ext(p, at, it);
    }
    const tag_row& t = primary_[tag];
    *p = at - 1;
    switch (way) {
    case W_LOCALVAR:
        return expr(p, it);
    case W_LIST:
        return list_entry(p, at, t, it);
    case W_OBJECT:
        return object_entry(p, at, tag, t, it);
    case W_COMPLEX:
        return complex(p, it);
    case W_DMS: {
        // A DMS literal is written like a postfix operator over its parts.
        elements e;
        begin(it, F_DMS, LV_POSTFIX, SH_OTHER);
        return tail(p, at, t, M_DMS, &e);
    }
    case W_VECTOR:
        return vector_entry(p, at, tag, it);
    case W_UNKNOWN:
        return fail(LIST_UNKNOWN_TAG, at);
    default:
        return composite(p, at, tag, t, false, it);
    }
}

// The command whose E4 is at *p.
bool reader::command(long* p, item* it)
{
    const long at = *p;
    uint8_t code = 0;
    if (!byte(at - 1, &code))
        return false;
    const tag_row& t = command_[code];
    if (t.text == nullptr)
        return fail(LIST_UNKNOWN_TAG, at - 1);
    *p = at - 2;
    if (code == C_CYCLE || code == C_ENDFOR || code == C_ENDLOOP || code == C_ENDWHILE || code == C_EXIT) {
        if (*p - 1 < 1)
            return fail(LIST_RUNS_OFF, 0);
        *p -= 2; // the jump's displacement, never printed
    }
    begin(it, F_COMMAND, LV_LOOSEST, SH_OTHER);
    it->tag = code;
    put_command(code);
    const bool takes = t.operands == OP_TAIL || t.fixed > 0;
    const bool then = code == C_IFTHEN || code == C_ELSEIF;
    if (takes && s_.link)
        out_ += then || code == C_IF || code == C_WHILE ? " " : "  ";
    elements e;
    if (code == C_DEFINE) {
        if (!define(p))
            return false;
    } else if (!operands(p, at - 1, t, M_COMMAND, &e)) {
        return false;
    }
    if (takes && then) {
        out_ += ' ';
        open(LC_COMMAND);
        put("Then");
        close();
    }
    return true;
}

// Define's name and value: name=value, or name=Func (Prgm) where the value
// is a block whose lines follow as statements of their own.
bool reader::define(long* p)
{
    item name, value;
    uint8_t v = 0, below = 0;
    if (!s_.link)
        out_ += ' ';
    if (!push_expr(p, &name) || !byte(*p, &v))
        return false;
    out_ += '=';
    if (v == T_COMMAND && byte(*p - 1, &below) && (below == C_FUNC || below == C_PRGM)) {
        put_command(below);
        *p -= 2;
        return true;
    }
    return push_expr(p, &value);
}

bool reader::statement(long* p)
{
    const long at = *p;
    const uint8_t v = b_[at];
    uint8_t n = 0;
    item it;
    switch (v) {
    case T_NEWLINE:
    case T_NEXTEXPR:
        if (!byte(at - 1, &n))
            return false;
        if (v == T_NEWLINE)
            put_eol();
        else
            out_ += ':';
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
        return command(p, &it);
    default:
        return expr(p, &it);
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
    out_ += '(';
    for (uint32_t i = 0;; i++) {
        uint8_t v = 0;
        item x;
        if (!byte(p, &v) || v == T_END)
            break;
        if (i > 0)
            out_ += ',';
        if (!push_expr(&p, &x))
            break;
    }
    if (status_ == LISTED) {
        out_ += ')';
        put_eol();
        p--;
        while (status_ == LISTED && p >= 1) {
            // Line ends, the commonest statement, at once.
            if (b_[p] == T_NEWLINE && p >= 2) {
                put_eol();
                out_.append(b_[p - 1], ' ');
                p -= 2;
                continue;
            }
            statement(&p);
        }
        if (status_ == LISTED && p != 0)
            fail(LIST_RUNS_OFF, 0);
    }
    out.status = status_;
    out.at = at_;
    if (status_ == LISTED) {
        put_eol();
        if (s_.link)
            put_eol(); // the link software ends a tokenized body with an empty line
    } else {
        out_.clear();
    }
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
