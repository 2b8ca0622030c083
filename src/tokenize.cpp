// The parser and the writer of tokenized bodies.  Each statement is read
// into a scratch buffer in memory order, as an operator-precedence reader
// gives it: operands first, then the operator's tag.  Where a construct's
// parts are stored in another order than they are read (a call's arguments
// last first, a relation's right operand first) its value is a short list
// of pieces of that buffer, linked, never moved.  The statement is then
// written out in reading order, the reverse of memory order, and the whole
// is turned round at the end, when the loop ends' displacements are filled.
#include "tokenize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "listing.h"
#include "names.h"
#include "tokenize_hints.h"
#include "tokenize_lines.h"
#include "tokenize_words.h"

namespace {

#if defined(__GNUC__)
#define NOINLINE __attribute__((noinline))
#else
#define NOINLINE
#endif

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
    C_THEN = 0x1C,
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

// The bytes a variable's data holds, its final tag included.
enum : std::size_t { MAX_DATA = 65535 };

// What a value read is at its top, for the statements that look at it.
enum : uint8_t { V_BAD = 0, V_OTHER, V_NAME, V_USERCALL };

// A value read: the statement's scratch bytes written while it was read
// (every one of them its own, in memory order), as they lie, or a list of
// pieces of them where its parts are stored in another order than they are
// read (f(a,b) is stored b, a, f).
// Sixteen bytes, passed and returned in registers.
struct val {
    uint32_t start = 0, end = 0;
    int32_t head = -1;       // its first piece; -1: the bytes start..end as they lie
    uint32_t info = V_OTHER; // what it is at its top, and for a name its ref, for a user call its calls_ entry
    uint8_t top() const { return static_cast<uint8_t>(info & 3); }
    uint32_t index() const { return info >> 2; }
    void set(uint8_t top, uint32_t index) { info = top | index << 2; }
    bool ok() const { return top() != V_BAD; }
};

struct piece {
    uint32_t start, len;
    int32_t next;
    int32_t last; // of a value's first piece: the value's last
};

// A user call's arguments that are names: formals_ f0..f1.
struct call_names {
    uint32_t f0, f1;
};

// A name read: where its bytes lie in the scratch (the local wrapper, where
// it has one, at end), and its text, folded.
struct name_ref {
    uint32_t at, end;
    const char* key;
    uint32_t nkey;
    bool wrapped, formal;
    std::string_view text() const { return std::string_view(key, nkey); }
};

// expr→f(a): the parameters of f's head are local in the bytes of expr.
struct head_scope {
    uint32_t start, end;
    uint32_t p0, p1; // the head's parameters, refs listed in params_
};

// A change made as the scratch is written out: a wrapper put after the byte
// at, or that byte (a wrapper) left out.
struct edit {
    uint32_t at;
    bool insert;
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
    bool plain[256] = {};   // a-z that is no word alone: a one-letter name
    bool postfix[256] = {}; // the characters of postfix operators
    name_chars()
    {
        for (unsigned b = 0; b < 256; b++) {
            letter[b] = name_letter(name_fold_byte(static_cast<uint8_t>(b)));
            any[b] = letter[b] || (b >= '0' && b <= '9') || b == CH_MU;
        }
        for (char c = 'a'; c <= 'z'; c++)
            plain[static_cast<uint8_t>(c)] = word_lookup(std::string_view(&c, 1)) == nullptr;
        for (char c : {'!', '%', '\'', '['})
            postfix[static_cast<uint8_t>(c)] = true;
        for (uint8_t c : {CH_RADIAN, CH_TRANSPOSE, CH_GRADIAN, CH_DEGREE})
            postfix[c] = true;
    }
};

const name_chars& name_table()
{
    static const name_chars t;
    return t;
}

// The infix signs that are one character, their tag by the character.
// And how tightly each binds; and the characters after an operand that
// end an expression at once (no operator, no operand begins with them).
struct signs {
    uint8_t tag[256] = {};
    uint8_t level[256] = {};
    bool top_left[256] = {};
    bool ends[256] = {};
    signs()
    {
        static const struct {
            uint8_t c, tag;
        } rows[] = {{'+', 0x8B}, {'-', 0x8D}, {'*', 0x8F}, {'/', 0x91}, {'^', 0x93}, {'=', 0x87},  {'<', 0x85},
                    {'>', 0x89}, {CH_LE, 0x86}, {CH_NE, 0x8A}, {CH_GE, 0x88}, {CH_STORE, T_STORE}, {'|', 0x81},
                    {CH_PLUSMINUS, 0xEB}};
        for (const auto& r : rows) {
            tag[r.c] = r.tag;
            level[r.c] = tag_of(TAGS_PRIMARY, r.tag).level;
            top_left[r.c] = tag_of(TAGS_PRIMARY, r.tag).top_left;
        }
        for (char c : {',', ')', ']', '}', ':', ';'})
            ends[static_cast<uint8_t>(c)] = true;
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
        if (k <= 8) { // a tag, or a tag and its table's, a short name
            for (std::size_t i = 0; i < k; i++)
                to[i] = b[i];
        } else {
            std::memcpy(to, b, k);
        }
        n_ += k;
    }
    void append(std::string_view s) { append(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    // Room for k more bytes, counted as written: the caller fills them.
    uint8_t* extend(std::size_t k)
    {
        if (k > cap_ - n_)
            grow(k);
        n_ += k;
        return v_.get() + n_ - k;
    }
    void truncate(std::size_t n) { n_ = n; }
    uint8_t& operator[](std::size_t i) { return v_[i]; }
    const uint8_t* data() const { return v_.get(); }
    std::string_view view(std::size_t at, std::size_t k) const
    {
        return std::string_view(reinterpret_cast<const char*>(v_.get()) + at, k);
    }

private:
    std::unique_ptr<uint8_t[]> v_; // not cleared: only what is written is read
    std::size_t n_ = 0, cap_ = 0;
    NOINLINE void grow(std::size_t k)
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
    std::size_t count(std::string_view name) const
    {
        if (name.size() == 1 && letter_bit(name[0]) != 0) // the common case, a bit
            return (letters_ & letter_bit(name[0])) != 0 ? 1 : 0;
        return find(name, word_hash(name)) < names_.size() ? 1 : 0;
    }
    bool insert(std::string_view name)
    {
        const uint32_t h = word_hash(name);
        if (find(name, h) < names_.size())
            return false;
        names_.emplace_back(name);
        hashes_.push_back(h);
        if (name.size() == 1)
            letters_ |= letter_bit(name[0]);
        return true;
    }
    void erase(std::string_view name)
    {
        const std::size_t i = find(name, word_hash(name));
        if (i >= names_.size())
            return;
        if (name.size() == 1)
            letters_ &= ~letter_bit(name[0]);
        names_[i] = std::move(names_.back());
        hashes_[i] = hashes_.back();
        names_.pop_back();
        hashes_.pop_back();
    }
    void clear()
    {
        names_.clear();
        hashes_.clear();
        letters_ = 0;
    }

private:
    std::vector<std::string> names_;
    std::vector<uint32_t> hashes_;
    uint32_t letters_ = 0; // the names of one letter a-z among them
    static uint32_t letter_bit(char c) { return c >= 'a' && c <= 'z' ? 1u << (c - 'a') : 0; }
    std::size_t find(std::string_view name, uint32_t h) const
    {
        for (std::size_t i = 0; i < hashes_.size(); i++)
            if (hashes_[i] == h && names_[i] == name)
                return i;
        return names_.size();
    }
};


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

struct depth_guard {
    int& d;
    explicit depth_guard(int& depth) : d(++depth) {}
    ~depth_guard() { --d; }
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
    const ti_line* line_ = nullptr;
    std::string_view ti_, fo_; // its characters, and folded
    std::size_t pos_ = 0;
    int depth_ = 0;      // operands within operands: the entries a listing counts
    // The deepest entry a listing reaches in what has been read since the
    // expression being read began, counted as depth_ counts: an operator's
    // operands lie one entry below it, so a chain of them (a+b+c, x!!)
    // puts its first operand as many entries down as it has operators,
    // though the descent reads that operand at one depth.
    int peak_ = 0;
    int expr_depth_ = 0; // expressions within expressions
    name_set scope_;
    std::vector<std::string> scope_log_;
    std::vector<name_set> outer_scopes_; // of the functions a Define is inside
    std::vector<block> blocks_;
    std::vector<loop_jump> jumps_;
    std::vector<std::size_t> unfilled_;
    // The last If without Then: its line, the blocks open around it, and
    // where its statement ends in the body (reading order).
    long bare_if_line_ = 0;
    std::size_t bare_if_depth_ = 0, bare_if_end_ = 0;

    // The statement being read, in memory order, and what is known of it.
    byte_buffer sc_;
    std::vector<piece> pieces_;
    std::vector<name_ref> refs_;
    std::vector<uint32_t> formals_; // refs: the arguments of user calls that are names
    std::vector<call_names> calls_;
    std::vector<head_scope> heads_;
    std::vector<uint32_t> params_;
    std::vector<edit> edits_;
    bool edits_sorted_ = true;
    std::vector<val> argv_;        // the arguments read of every call open
    // A short construct is put in memory order where it lies, its bytes
    // moved (stale_: the names' places are no longer known); where a
    // definition's head then needs them, the statement is read again
    // (restart_) with every construct as pieces (no_moves_).
    bool stale_ = false, restart_ = false, no_moves_ = false;
    std::vector<int32_t> order_;   // the pieces of a value being written

    void at_line(const ti_line* l)
    {
        line_ = l;
        ti_ = l->ti;
        fo_ = l->folded;
    }
    bool fail(std::size_t at, const std::string& why);
    bool refuse(std::size_t at, const std::string& why);
    bool nested(std::size_t at) { return refuse(at, "it is nested deeper than a listing follows"); }
    // False, refused at the line read last, where the body so far and its
    // end tag pass what a variable holds.
    bool fits() { return out_.size() + 1 <= MAX_DATA || too_large(); }
    bool too_large();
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

    // Values.
    void new_statement();
    val opened() const
    {
        val v;
        v.start = v.end = static_cast<uint32_t>(sc_.size());
        return v;
    }
    void closed(val& v) const
    {
        v.end = static_cast<uint32_t>(sc_.size());
    }
    static val bad()
    {
        val v;
        v.info = V_BAD;
        return v;
    }
    val leaf(const uint8_t* b, std::size_t n);
    val leaf_reversed(const uint8_t* b, std::size_t n);
    void append(val& v, const uint8_t* b, std::size_t n);
    void append_tag(val& v, uint8_t tag, bool ext);
    void listed(val& v);
    val joined(const val& a, const val& b);
    bool moved(std::size_t mark, const val* first, bool tail, val* out);
    val gathered(std::size_t mark, const val* first, bool tail, uint8_t tag, bool ext);
    val name_node(std::size_t from, std::size_t to);
    void make_formal(uint32_t ref);
    void define_head(const val& value, const val& head);

    val expr(int max);
    val operand();
    val common_leaf(uint8_t c);
    val postfix(val n);
    // False, with the refusal at at, where an entry reach deep is past
    // what a listing follows.
    bool deeper(std::size_t at, int reach)
    {
        return reach <= LIST_MAX_DEPTH || nested(at);
    }
    val after(const val& n)
    {
        spaces();
        return names_.postfix[ch(pos_)] ? postfix(n) : n;
    }
    val primary();
    val bracketed();
    val arbitrary();
    val number();
    val small_integer(uint32_t v);
    val radix_number(uint8_t radix, bool* taken);
    val string();
    val word();
    val call(const word_meaning* w, std::size_t from, std::string_view key);
    val user_call(const val& head);
    bool args(uint8_t close, int* count, bool* semicolon);
    val list();
    val matrix();
    bool infix_at(uint8_t* tag, bool* ext, int* level, bool* top_left, std::size_t* len, int* conversion);
    bool starts_operand();

    bool line(const ti_line& l, bool first);
    bool statement();
    bool statement_once();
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
    bool lone_then(std::size_t from);

    void flush(const val& v);
    void write_piece(uint32_t start, uint32_t n);
    void wrap_in_heads(const val& v);
    void scope_add(const std::string& name);
    void scope_undo(std::size_t mark);
    void enter_function(const std::vector<std::string>& parameters);
    void leave_function();
    bool parameters(const ti_line& l);
    void finish(tokenized* out);
};

// A refusal at at, unless what stands there is one of the signs of text
// that the calculator does not read as an operator (×, ²): then that is
// what is wrong, and what to write instead.  (refuse: what is wrong is the
// place of the whole line, whatever it begins with.)
bool parser::fail(std::size_t at, const std::string& why)
{
    const char* instead = not_an_operator(ch(at));
    return refuse(at, instead != nullptr ? std::string(instead) : why);
}

bool parser::refuse(std::size_t at, const std::string& why)
{
    if (result->status == TOKENIZED) {
        result->status = TOK_SYNTAX;
        result->line = line_->number;
        result->column = static_cast<long>(line_->column(at));
        result->message = why;
    }
    return false;
}

bool parser::too_large()
{
    refuse(0, "the program passes here the 65,534 bytes a variable holds");
    result->status = TOK_TOO_LARGE;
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

// --- Values ----------------------------------------------------------------

void parser::new_statement()
{
    sc_.clear();
    pieces_.clear();
    refs_.clear();
    formals_.clear();
    calls_.clear();
    heads_.clear();
    params_.clear();
    edits_.clear();
    edits_sorted_ = true;
    argv_.clear();
    stale_ = false;
}

// Bytes of their own, in memory order.
val parser::leaf(const uint8_t* b, std::size_t n)
{
    val v = opened();
    sc_.append(b, n);
    closed(v);
    return v;
}

// An entry given in reading order.
val parser::leaf_reversed(const uint8_t* b, std::size_t n)
{
    val v = opened();
    for (std::size_t i = n; i-- > 0;)
        sc_.push_back(b[i]);
    closed(v);
    return v;
}

// Bytes stored after the value's own; they are written last.
void parser::append(val& v, const uint8_t* b, std::size_t n)
{
    const uint32_t at = static_cast<uint32_t>(sc_.size());
    if (v.head < 0 && v.end != at)
        listed(v);
    sc_.append(b, n);
    if (v.head >= 0) {
        const std::size_t tail = static_cast<std::size_t>(pieces_[static_cast<std::size_t>(v.head)].last);
        if (pieces_[tail].start + pieces_[tail].len == at) {
            pieces_[tail].len += static_cast<uint32_t>(n);
        } else {
            pieces_.push_back({at, static_cast<uint32_t>(n), -1, -1});
            pieces_[tail].next = static_cast<int32_t>(pieces_.size() - 1);
            pieces_[static_cast<std::size_t>(v.head)].last = static_cast<int32_t>(pieces_.size() - 1);
        }
    }
    v.end = static_cast<uint32_t>(sc_.size());
    v.info = V_OTHER;
}

// A tag after the value: reading order E3 tag is stored tag E3.
void parser::append_tag(val& v, uint8_t tag, bool ext)
{
    const uint8_t b[2] = {tag, T_EXT};
    append(v, b, ext ? 2 : 1);
}

void parser::listed(val& v)
{
    if (v.head >= 0)
        return;
    pieces_.push_back({v.start, v.end - v.start, -1, static_cast<int32_t>(pieces_.size())});
    v.head = static_cast<int32_t>(pieces_.size() - 1);
}

// a's bytes, then b's: two values read one right after the other.
val parser::joined(const val& a0, const val& b0)
{
    if (a0.head < 0 && b0.head < 0 && a0.end == b0.start) { // the common case: one after the other as they lie
        val r;
        r.start = a0.start;
        r.end = b0.end;
        return r;
    }
    if (!no_moves_ && a0.head < 0 && b0.head < 0 && b0.end == a0.start && a0.end == sc_.size() &&
        a0.end - b0.start <= 48) { // b lies first and both are short: turned round where they lie
        uint8_t was[48];
        const uint32_t n = a0.end - b0.start;
        std::memcpy(was, sc_.data() + b0.start, n);
        std::memcpy(&sc_[b0.start], was + (a0.start - b0.start), a0.end - a0.start);
        std::memcpy(&sc_[b0.start + (a0.end - a0.start)], was, b0.end - b0.start);
        stale_ = true;
        val r;
        r.start = b0.start;
        r.end = a0.end;
        return r;
    }
    val a = a0, b = b0;
    val r;
    r.start = std::min(a.start, b.start);
    r.end = std::max(a.end, b.end);
    if (a.head < 0 && b.head < 0 && a.end == b.start)
        return r;
    listed(a);
    listed(b);
    const int32_t a_tail = pieces_[static_cast<std::size_t>(a.head)].last;
    const int32_t b_tail = pieces_[static_cast<std::size_t>(b.head)].last;
    piece& t = pieces_[static_cast<std::size_t>(a_tail)];
    const piece& h = pieces_[static_cast<std::size_t>(b.head)];
    r.head = a.head;
    if (t.start + t.len == h.start) { // they lie one after the other: one piece
        t.len += h.len;
        t.next = h.next;
        pieces_[static_cast<std::size_t>(a.head)].last = b_tail == b.head ? a_tail : b_tail;
    } else {
        t.next = b.head;
        pieces_[static_cast<std::size_t>(a.head)].last = b_tail;
    }
    return r;
}

// A tag and its operands as the listing reads them: first (where given) and
// the arguments from mark, then an end tag where it has a tail; stored the
// other way round: the end tag, the last argument, ..., first, the tag.
val parser::gathered(std::size_t mark, const val* first, bool tail, uint8_t tag, bool ext)
{
    const std::size_t k = argv_.size() - mark + (first != nullptr ? 1 : 0);
    const uint8_t end_tag = T_END;
    if (k == 0) {
        val v = tail ? leaf(&end_tag, 1) : opened();
        append_tag(v, tag, ext);
        return v;
    }
    if (k == 1 && !tail) {
        val v = first != nullptr ? *first : argv_[mark];
        append_tag(v, tag, ext);
        return v;
    }
    val r;
    if (moved(mark, first, tail, &r)) {
        append_tag(r, tag, ext);
        return r;
    }
    std::size_t i = argv_.size();
    r = tail ? leaf(&end_tag, 1) : argv_[--i];
    while (i-- > mark)
        r = joined(r, argv_[i]);
    if (first != nullptr)
        r = joined(r, *first);
    append_tag(r, tag, ext);
    return r;
}

// The operands of a short construct, each lying as it was read, one after
// the other, put where they lie in memory order: the end tag (tail), the
// last argument, ..., first.  False, nothing changed, where they do not all
// lie so or are too long to move at little cost.
bool parser::moved(std::size_t mark, const val* first, bool tail, val* out)
{
    enum { SHORT = 48 };
    if (no_moves_)
        return false;
    const uint32_t start = first != nullptr ? first->start : argv_[mark].start;
    uint32_t at = start;
    if (first != nullptr) {
        if (first->head >= 0)
            return false;
        at = first->end;
    }
    for (std::size_t i = mark; i < argv_.size(); i++) {
        if (argv_[i].head >= 0 || argv_[i].start != at)
            return false;
        at = argv_[i].end;
    }
    const uint32_t n = at - start;
    if (n > SHORT || at != sc_.size())
        return false;
    uint8_t was[SHORT];
    std::memcpy(was, sc_.data() + start, n);
    sc_.truncate(start);
    if (tail)
        sc_.push_back(T_END);
    for (std::size_t i = argv_.size(); i-- > mark;)
        sc_.append(was + (argv_[i].start - start), argv_[i].end - argv_[i].start);
    if (first != nullptr)
        sc_.append(was, first->end - first->start);
    stale_ = true;
    out->start = start;
    closed(*out);
    return true;
}

// A name: one letter a-z is its own tag, any other is 00 name 00; a local
// carries its wrapper after it.
val parser::name_node(std::size_t from, std::size_t to)
{
    const std::string_view key = folded(from, to);
    std::size_t part = 0;
    for (std::size_t i = 0; key.size() > 8 && i < key.size(); i++) {
        part = key[i] == '\\' || key[i] == '.' ? 0 : part + 1; // folder\name, app.function
        if (part > 8)
            return fail(from, "a name holds at most 8 characters"), bad();
    }
    val v = opened();
    const uint8_t c0 = static_cast<uint8_t>(key[0]);
    if (key.size() == 1 && c0 >= 'a' && c0 <= 'z') {
        sc_.push_back(static_cast<uint8_t>(c0 <= 'q' ? 0x0B + (c0 - 'a') : 0x02 + (c0 - 'r')));
    } else {
        sc_.push_back(0);
        sc_.append(key);
        sc_.push_back(0);
    }
    const uint32_t end = static_cast<uint32_t>(sc_.size());
    const bool wrapped = wrap_ && !scope_.empty() && scope_.count(key) > 0;
    if (wrapped) { // the name lies one entry below its wrapper
        if (!deeper(from, depth_ + 1))
            return bad();
        peak_ = std::max(peak_, depth_ + 1);
        sc_.push_back(T_LOCALVAR);
    }
    refs_.push_back({v.start, end, key.data(), static_cast<uint32_t>(key.size()), wrapped, false});
    closed(v);
    v.set(V_NAME, static_cast<uint32_t>(refs_.size() - 1));
    return v;
}

// A parameter of a definition's head: never wrapped there.
void parser::make_formal(uint32_t ref)
{
    name_ref& r = refs_[ref];
    r.formal = true;
    if (r.wrapped && stale_) {
        restart_ = true;
        return;
    }
    if (r.wrapped) {
        edits_.push_back({r.end, false});
        edits_sorted_ = false;
        r.wrapped = false;
    }
}

// value→f(a,b): a and b are f's parameters, local inside value.
void parser::define_head(const val& value, const val& head)
{
    if (stale_) {
        restart_ = true;
        return;
    }
    const uint32_t p0 = static_cast<uint32_t>(params_.size());
    const call_names names = calls_[head.index()];
    for (uint32_t i = names.f0; i < names.f1; i++) {
        make_formal(formals_[i]);
        params_.push_back(formals_[i]);
    }
    heads_.push_back({value.start, value.end, p0, static_cast<uint32_t>(params_.size())});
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

// An integer's entry in memory order: its bytes from the least significant,
// its length, 1F.
std::string integer_entry(const std::vector<uint8_t>& m)
{
    std::string e(m.begin(), m.end());
    e += static_cast<char>(m.size());
    e += static_cast<char>(T_POSINT);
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
val parser::radix_number(uint8_t radix, bool* taken)
{
    std::size_t k = pos_ + 2;
    while (radix == 'b' ? (ch(k) == '0' || ch(k) == '1') : std::isxdigit(ch(k)) != 0)
        k++;
    *taken = k > pos_ + 2 && !name_char(k);
    if (!*taken)
        return bad();
    std::vector<uint8_t> m;
    if (!magnitude(ti_.substr(pos_ + 2, k - pos_ - 2), radix == 'b' ? 2 : 16, &m))
        return fail(pos_, "this number is out of the calculator's range"), bad();
    const std::string e = integer_entry(m);
    val n = leaf(reinterpret_cast<const uint8_t*>(e.data()), e.size());
    append_tag(n, radix == 'b' ? X_BIN : X_HEX, true);
    pos_ = k;
    return n;
}

// An integer below 2^32 without the heap: its bytes from the least
// significant, their count, 1F.
val parser::small_integer(uint32_t v)
{
    uint8_t entry[6];
    uint8_t n = 0;
    for (uint32_t w = v; w != 0; w >>= 8)
        entry[n++] = static_cast<uint8_t>(w);
    entry[n] = n;
    entry[n + 1] = T_POSINT;
    return leaf(entry, n + 2u);
}

val parser::number()
{
    const std::size_t from = pos_;
    const uint8_t radix = ch(pos_ + 1) | 0x20;
    if (ch(pos_) == '0' && (radix == 'b' || radix == 'h')) {
        bool taken = false;
        const val n = radix_number(radix, &taken);
        if (taken)
            return n;
    }
    // The digits lie in the line: at most one point among them.
    std::size_t point = std::string_view::npos;
    while (is_digit(ch(pos_)) || (ch(pos_) == '.' && point == std::string_view::npos)) {
        if (ch(pos_) == '.')
            point = pos_;
        pos_++;
    }
    const std::size_t ndigits = pos_ - from - (point != std::string_view::npos ? 1 : 0);
    if (ndigits == 0)
        return fail(from, "a number has no digits here"), bad();
    const std::size_t digits_end = pos_;
    long exp10 = 0;
    const bool exponent = ch(pos_) == CH_EXPONENT;
    if (exponent) {
        pos_++;
        const bool minus = ch(pos_) == CH_NEG || ch(pos_) == '-';
        pos_ += minus ? 1 : 0;
        const std::size_t d = pos_;
        while (is_digit(ch(pos_)) && pos_ - d < 4)
            exp10 = exp10 * 10 + (ch(pos_++) - '0');
        if (pos_ == d || is_digit(ch(pos_)))
            return fail(pos_, "an exponent needs one to three digits here"), bad();
        exp10 = minus ? -exp10 : exp10;
    }
    if (point == std::string_view::npos && !exponent && ndigits <= 9) { // the common small integer
        uint32_t v = 0;
        for (std::size_t i = from; i < digits_end; i++)
            v = v * 10 + static_cast<uint32_t>(ti_[i] - '0');
        return small_integer(v);
    }
    std::string digits;
    digits.reserve(ndigits);
    for (std::size_t i = from; i < digits_end; i++)
        if (ti_[i] != '.')
            digits += ti_[i];
    if (point == std::string_view::npos && !exponent) {
        std::vector<uint8_t> m;
        if (!magnitude(digits, 10, &m))
            return fail(from, "this number is out of the calculator's range"), bad();
        const std::string e = integer_entry(m);
        return leaf(reinterpret_cast<const uint8_t*>(e.data()), e.size());
    }
    std::string e;
    const long point_at = point == std::string_view::npos ? static_cast<long>(ndigits) : static_cast<long>(point - from);
    if (!float_entry(digits, point_at, exp10, &e))
        return fail(from, "this number is out of the calculator's range"), bad();
    return leaf_reversed(reinterpret_cast<const uint8_t*>(e.data()), e.size());
}

val parser::string()
{
    const std::size_t from = pos_;
    const std::size_t close = ti_.find('"', pos_ + 1);
    if (close == std::string::npos)
        return fail(from, "this string has no closing \""), bad();
    for (std::size_t i = from + 1; i < close; i++)
        if (line_->is_tab(i))
            return fail(i, "a tab has no form on the calculator: write spaces"), bad();
    pos_ = close + 1;
    if (ch(pos_) == '"' || name_char(pos_))
        return fail(pos_, "a string cannot hold \": the text after it does not read"), bad();
    val v = opened();
    sc_.push_back(0);
    sc_.append(ti_.substr(from + 1, close - from - 1));
    sc_.push_back(0);
    sc_.push_back(T_STRING);
    closed(v);
    return v;
}

// The arguments up to the closing bracket, each an expression (an empty one
// stands for an omitted argument), onto argv_; *semicolon where ; parted
// them.
bool parser::args(uint8_t close, int* count, bool* semicolon)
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
        if (ch(pos_) == ',' || ch(pos_) == close) {
            const uint8_t nothing = T_NOTHING;
            argv_.push_back(leaf(&nothing, 1));
        } else {
            const val a = expr(LV_LOOSEST);
            if (!a.ok())
                return false;
            argv_.push_back(a);
        }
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
val parser::call(const word_meaning* w, std::size_t from, std::string_view key)
{
    pos_++;
    const std::size_t mark = argv_.size();
    int count = 0;
    bool semicolon = false;
    if (!args(')', &count, &semicolon))
        return bad();
    const tag_ref* chosen = nullptr;
    if (semicolon && key == "augment" && count == 2) {
        static const tag_ref v_augment{TAGS_EXT, X_V_AUGMENT};
        chosen = &v_augment;
    } else if (semicolon) {
        return fail(from, "; parts the arguments of augment( only"), bad();
    }
    for (const tag_ref& r : w->functions)
        if (chosen == nullptr && takes(r.row(), count))
            chosen = &r;
    if (chosen == nullptr)
        return fail(from, "this function does not take " + std::to_string(count) + " argument" +
                              (count == 1 ? "" : "s")),
               bad();
    const val n = gathered(mark, nullptr, chosen->row().operands == OP_TAIL, chosen->byte, chosen->table == TAGS_EXT);
    argv_.resize(mark);
    return n;
}

// A user function's or program's call, f(x); pos_ at its bracket.
val parser::user_call(const val& head)
{
    pos_++;
    const std::size_t mark = argv_.size();
    int count = 0;
    if (!args(')', &count, nullptr))
        return bad();
    const uint32_t f0 = static_cast<uint32_t>(formals_.size());
    for (std::size_t i = mark; i < argv_.size(); i++)
        if (argv_[i].top() == V_NAME)
            formals_.push_back(argv_[i].index());
    val n = gathered(mark, &head, true, T_USERFUNC, false);
    argv_.resize(mark);
    calls_.push_back({f0, static_cast<uint32_t>(formals_.size())});
    n.set(V_USERCALL, static_cast<uint32_t>(calls_.size() - 1));
    return n;
}

// A word: a built-in function, a system variable, a constant, or a name
// (a user function's call where a bracket follows).
val parser::word()
{
    const std::size_t from = pos_;
    std::size_t to = word_end(pos_);
    if (!names_.letter[ch(pos_)] || ch(to) == 0xB2) { // Σx², x̅, R²
        std::size_t len = 0;
        const int sv = symbol_sysvar(std::string(folded(pos_, std::min(ti_.size(), pos_ + 8))), 0, &len);
        if (sv >= 0) {
            pos_ += len;
            const uint8_t b[2] = {static_cast<uint8_t>(sv), T_SYSVAR};
            return leaf(b, 2);
        }
    }
    if (to == from) {
        const char* instead = from > 0 ? ascii_operator(ch(from - 1), ch(from), line_->graphlink) : nullptr;
        if (instead != nullptr)
            return fail(from - 1, instead), bad();
        return fail(from, "an operand is missing here"), bad();
    }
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
        const uint8_t b[2] = {static_cast<uint8_t>(w->sysvar), T_SYSVAR};
        return leaf(b, 2);
    }
    if (w != nullptr && w->constant >= 0) {
        pos_ = to;
        const uint8_t b = static_cast<uint8_t>(w->constant);
        return leaf(&b, 1);
    }
    const bool call_of_command_word = w != nullptr && !w->commands.empty() && w->functions.empty() && ch(pos_) == '(';
    if (w != nullptr && !call_of_command_word)
        return fail(from, "this word cannot stand here"), bad();
    const val name = name_node(from, to);
    if (!name.ok())
        return bad();
    if (ch(pos_) == '(')
        return user_call(name);
    pos_ = to;
    return name;
}

val parser::list()
{
    pos_++;
    const std::size_t mark = argv_.size();
    int count = 0;
    if (!args('}', &count, nullptr))
        return bad();
    const val n = gathered(mark, nullptr, true, T_LIST, false);
    argv_.resize(mark);
    return n;
}

// [[a,b][c,d]], or a row [a,b] (rows parted by ;), or a vector [r,∠θ].
val parser::matrix()
{
    const std::size_t from = pos_;
    // Its rows lie one entry below it, and their elements one further.
    depth_guard rows(depth_);
    if (!deeper(from, depth_))
        return bad();
    pos_++;
    spaces();
    const std::size_t mark = argv_.size(); // the rows
    if (ch(pos_) == '[') {
        while (ch(pos_) == '[') {
            pos_++;
            const std::size_t row_mark = argv_.size();
            int count = 0;
            if (!args(']', &count, nullptr))
                return bad();
            const val row = gathered(row_mark, nullptr, true, T_LIST, false);
            argv_.resize(row_mark);
            argv_.push_back(row);
            spaces();
            if (ch(pos_) == ',')
                pos_++;
            spaces();
        }
        if (ch(pos_) != ']')
            return fail(pos_, "expected ] here"), bad();
        pos_++;
        const val m = gathered(mark, nullptr, true, T_LIST, false);
        argv_.resize(mark);
        return m;
    }
    std::size_t row_mark = argv_.size();
    int count = 0, angles = 0, angle_at = 0;
    for (;;) {
        spaces();
        if (ch(pos_) == CH_ANGLE) {
            pos_++;
            angles++;
            angle_at |= 1 << count;
        }
        const val e = expr(LV_LOOSEST);
        if (!e.ok())
            return bad();
        argv_.push_back(e);
        count++;
        spaces();
        const uint8_t c = ch(pos_++);
        if (c == ']')
            break;
        if (c == ';' && angles == 0) {
            const val row = gathered(row_mark, nullptr, true, T_LIST, false);
            argv_.resize(row_mark);
            argv_.push_back(row);
            row_mark = argv_.size();
        } else if (c != ',') {
            return fail(pos_ - 1, "expected , ; or ] here"), bad();
        }
    }
    const val row = gathered(row_mark, nullptr, true, T_LIST, false);
    argv_.resize(row_mark);
    argv_.push_back(row);
    val m = gathered(mark, nullptr, true, T_LIST, false);
    argv_.resize(mark);
    if (angles == 0)
        return m;
    const bool polar = count == 2 && angle_at == 2, cylinder = count == 3 && angle_at == 2,
               sphere = count == 3 && angle_at == 6;
    if (!polar && !cylinder && !sphere)
        return fail(from, "a vector is [r,∠θ], [r,∠θ,z] or [r,∠θ,∠φ]"), bad();
    // The vector's tag stands above the list, which goes one entry down.
    if (!deeper(from, peak_ + 1))
        return bad();
    peak_++;
    append_tag(m, static_cast<uint8_t>(T_VEC_POLAR + (polar ? 0 : cylinder ? 1 : 2)), false);
    return m;
}

// A bracketed expression, or a complex number in polar form (r∠θ).
val parser::bracketed()
{
    const std::size_t from = pos_++;
    val e = expr(LV_LOOSEST);
    if (!e.ok())
        return bad();
    spaces();
    if (ch(pos_) == CH_ANGLE) {
        pos_++;
        const val angle = expr(LV_LOOSEST);
        if (!angle.ok())
            return bad();
        e = joined(e, angle);
        append_tag(e, X_POLAR, true);
        spaces();
    }
    if (ch(pos_) != ')')
        return fail(at_end() ? from : pos_, at_end() ? "this bracket is not closed" : "expected ) here"), bad();
    pos_++;
    return e;
}

// An arbitrary constant of the calculator's answers: @1 (a real), @n1 (an
// integer).
val parser::arbitrary()
{
    const bool integer = ch(pos_ + 1) == 'n';
    std::size_t k = pos_ + (integer ? 2 : 1);
    unsigned v = 0;
    const std::size_t d = k;
    while (is_digit(ch(k)) && v < 256)
        v = v * 10 + static_cast<unsigned>(ch(k++) - '0');
    if (k == d || v > 255)
        return fail(pos_, "@ takes a number from 0 to 255"), bad();
    pos_ = k;
    const uint8_t b[2] = {static_cast<uint8_t>(v), integer ? T_ARB_INT : T_ARB_REAL};
    return leaf(b, 2);
}

val parser::primary()
{
    spaces();
    const uint8_t c = ch(pos_);
    if (at_end())
        return fail(pos_, "an operand is missing at the end of the line"), bad();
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
val parser::postfix(val n)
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
        // What it follows goes one entry down, below the operator.
        const int below = peak_ + 1;
        if (!deeper(pos_, below))
            return bad();
        pos_++;
        const std::size_t mark = argv_.size();
        if (tag == T_SUBSCRIPT) {
            int count = 0;
            const std::size_t from = pos_ - 1;
            if (!args(']', &count, nullptr))
                return bad();
            if (count < 1 || count > 2)
                return fail(from, "a subscript takes one or two indices"), bad();
        }
        peak_ = std::max(peak_, below);
        if (tail) {
            n = gathered(mark, &n, true, tag, ext);
            argv_.resize(mark);
        } else {
            append_tag(n, tag, ext);
        }
    }
}

// The leaves most operands are, read as primary() reads them but with no
// turn of its descent: a one-letter name that no bracket, space or other
// character of a name follows, and an integer of up to nine digits that no
// point, exponent or radix follows.  Anything else: bad(), nothing read.
val parser::common_leaf(uint8_t c)
{
    if (c < 0x80 && names_.letter[c]) {
        const uint8_t d = ch(pos_ + 1);
        if (names_.any[d] || d == '.' || d == '\\' || d == ' ' || d == '(' || d == 0xB2 || d == CH_INVERSE ||
            d == CH_CONVERT || !names_.plain[static_cast<uint8_t>(fo_[pos_])])
            return bad();
        pos_++;
        return name_node(pos_ - 1, pos_);
    }
    if (!is_digit(c) || (c == '0' && ((ch(pos_ + 1) | 0x20) == 'b' || (ch(pos_ + 1) | 0x20) == 'h')))
        return bad();
    std::size_t k = pos_;
    uint32_t v = 0;
    while (is_digit(ch(k)) && k - pos_ < 10)
        v = v * 10 + static_cast<uint32_t>(ch(k++) - '0');
    if (k - pos_ > 9 || ch(k) == '.' || ch(k) == CH_EXPONENT)
        return bad();
    pos_ = k;
    return small_integer(v);
}

// A prefix operator and its operand, or a primary and its postfix operators.
val parser::operand()
{
    // Every turn of the descent passes through here once for each entry it
    // will write, so this one count bounds the stack and refuses just what
    // the listing, which counts the same entries, could not read back.
    depth_guard guard(depth_);
    if (depth_ > LIST_MAX_DEPTH)
        return nested(pos_), bad();
    peak_ = std::max(peak_, depth_);
    spaces();
    const uint8_t c = ch(pos_);
    const val quick = common_leaf(c);
    if (quick.ok())
        return after(quick);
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
        val e = expr(level);
        if (!e.ok())
            return bad();
        append_tag(e, tag, false);
        return e;
    }
    if (c == '#') {
        pos_++;
        val e = primary();
        if (!e.ok())
            return bad();
        // What it names lies one entry below the indirection.
        if (!deeper(pos_, depth_ + 1))
            return bad();
        peak_ = std::max(peak_, depth_ + 1);
        append_tag(e, X_INDIRECTION, true);
        if (ch(pos_) == '(') { // a call of it: the indirection goes one further down
            if (!deeper(pos_, depth_ + 2))
                return bad();
            peak_ = std::max(peak_, depth_ + 2);
            e = user_call(e);
            if (!e.ok())
                return bad();
        }
        return postfix(e);
    }
    const val e = primary();
    return e.ok() ? after(e) : bad();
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
    if (!*ext && *len == 1 && signs_.tag[c] == *tag) {
        *level = signs_.level[c];
        *top_left = signs_.top_left[c];
        return true;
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
val parser::expr(int max)
{
    // Every expression holds an operand, whose count is the cap; this one
    // only bounds the stack should a turn of the descent ever skip it.
    depth_guard guard(expr_depth_);
    if (expr_depth_ > 2 * LIST_MAX_DEPTH)
        return nested(pos_), bad();
    const int base = depth_, outer = peak_;
    peak_ = base;
    val left = operand();
    int reach = peak_; // of left, whose top lies at base + 1
    while (left.ok()) {
        spaces();
        if (at_end() || signs_.ends[ch(pos_)])
            break;
        uint8_t tag = signs_.tag[ch(pos_)];
        bool ext = false, top_left = false;
        int level = 0, conversion = -1;
        std::size_t len = 1;
        bool implied = false;
        if (tag != 0) { // a sign of one character, as infix_at() reads it
            level = signs_.level[ch(pos_)];
            top_left = signs_.top_left[ch(pos_)];
        } else {
            implied = !infix_at(&tag, &ext, &level, &top_left, &len, &conversion);
        }
        if (implied) {
            if (max < LV_MUL || !starts_operand()) {
                if (ch(pos_) == CH_NEG && !at_end() && max >= LV_MUL)
                    return fail(pos_, "a negation stands after an operand: write - to subtract"), bad();
                break;
            }
            tag = T_MUL;
            level = LV_MUL;
            len = 0;
        }
        if (level > max)
            break;
        if (!deeper(pos_, reach + 1))
            return bad();
        pos_ += len;
        if (conversion >= 0) {
            append_tag(left, tag, ext);
            reach++;
            continue;
        }
        const bool right_assoc = (!ext && (tag == 0x93 || tag == 0x94)) || (ext && tag == X_APPEND);
        const std::size_t op_at = pos_ - len;
        peak_ = base;
        const val right = expr(right_assoc ? level : level - 1);
        if (!right.ok())
            return bad();
        // The operator takes left's top; both operands go one entry down.
        reach = std::max(reach + 1, peak_ + 1);
        if (!deeper(op_at, reach))
            return bad();
        if (!ext && tag == T_STORE && right.top() == V_USERCALL) {
            define_head(left, right);
            if (restart_)
                return bad();
        }
        left = top_left ? joined(right, left) : joined(left, right);
        append_tag(left, tag, ext);
    }
    peak_ = std::max(outer, reach);
    return left;
}

// --- Writing ---------------------------------------------------------------

// The value's bytes onto the body in reading order: its pieces last first,
// each turned round.
void parser::flush(const val& v)
{
    if (!heads_.empty())
        wrap_in_heads(v);
    if (v.head < 0) {
        write_piece(v.start, v.end - v.start);
        return;
    }
    order_.clear();
    const int32_t tail = pieces_[static_cast<std::size_t>(v.head)].last;
    for (int32_t p = v.head;; p = pieces_[static_cast<std::size_t>(p)].next) {
        order_.push_back(p);
        if (p == tail)
            break;
    }
    for (std::size_t i = order_.size(); i-- > 0;) {
        const piece& p = pieces_[static_cast<std::size_t>(order_[i])];
        if (edits_.empty() && p.len <= 8) { // most pieces are a tag or a leaf
            uint8_t* to = out_.extend(p.len);
            for (uint32_t k = 0; k < p.len; k++)
                to[k] = sc_.data()[p.start + p.len - 1 - k];
        } else {
            write_piece(p.start, p.len);
        }
    }
}

bool edit_before(const edit& e, uint32_t at)
{
    return e.at < at;
}

// The n scratch bytes at start, last first, with the wrappers that change
// there put in or left out.
void parser::write_piece(uint32_t start, uint32_t n)
{
    if (edits_.empty()) {
        reverse_bytes(sc_.data() + start, n, out_.extend(n));
        return;
    }
    if (!edits_sorted_) {
        std::sort(edits_.begin(), edits_.end(), [](const edit& a, const edit& b) { return a.at < b.at; });
        edits_sorted_ = true;
    }
    const auto lo = std::lower_bound(edits_.begin(), edits_.end(), start, edit_before);
    auto e = std::lower_bound(lo, edits_.end(), start + n, edit_before);
    uint32_t i = start + n;
    while (e != lo) {
        --e;
        reverse_bytes(sc_.data() + e->at + 1, i - e->at - 1, out_.extend(i - e->at - 1));
        if (e->insert) {
            out_.push_back(T_LOCALVAR);
            out_.push_back(sc_.data()[e->at]);
        }
        i = e->at;
    }
    reverse_bytes(sc_.data() + start, i - start, out_.extend(i - start));
}

// The names of a value that a definition's head inside it makes local
// there (expr→f(a)): each gets its wrapper where it has none.
void parser::wrap_in_heads(const val& v)
{
    std::vector<head_scope> in;
    for (const head_scope& h : heads_)
        if (h.start >= v.start && h.end <= v.end && h.start < h.end)
            in.push_back(h);
    if (in.empty())
        return;
    std::sort(in.begin(), in.end(), [](const head_scope& a, const head_scope& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    std::vector<std::pair<uint32_t, std::size_t>> open; // the heads' ends, and the scope's mark
    std::size_t next = 0;
    // The names read in it: the refs lie in the order of their bytes.
    const auto first = std::lower_bound(refs_.begin(), refs_.end(), v.start,
                                        [](const name_ref& x, uint32_t at) { return x.at < at; });
    for (auto it = first; it != refs_.end() && it->at < v.end; ++it) {
        const name_ref& x = *it;
        while (!open.empty() && open.back().first <= x.at) {
            scope_undo(open.back().second);
            open.pop_back();
        }
        for (; next < in.size() && in[next].start <= x.at; next++) {
            if (in[next].end <= x.at)
                continue;
            open.emplace_back(in[next].end, scope_log_.size());
            for (uint32_t p = in[next].p0; p < in[next].p1; p++)
                scope_add(std::string(refs_[params_[p]].text()));
        }
        if (!open.empty() && wrap_ && !x.formal && !x.wrapped && scope_.count(x.text()) > 0) {
            edits_.push_back({x.end - 1, true});
            edits_sorted_ = false;
        }
    }
    while (!open.empty()) {
        scope_undo(open.back().second);
        open.pop_back();
    }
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
        // An If without Then in the block that is open: the EndIf may be
        // meant for it.
        if (code == C_ENDIF && bare_if_line_ > 0 && bare_if_depth_ == blocks_.size() &&
            (blocks_.empty() || bare_if_end_ > blocks_.back().at))
            why += ": if it is to end the If of line " + std::to_string(bare_if_line_) +
                   ", write Then after that If's condition (If x>1 Then)";
        else if (!blocks_.empty())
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

// Then apart from an If's condition: right after an If without Then (on
// the next line, or after a :), it is that If's, on the wrong line.
bool parser::lone_then(std::size_t from)
{
    const bool after_if = bare_if_line_ > 0 && bare_if_end_ + 2 == out_.size(); // the separator between them
    if (after_if)
        return fail(from, "this Then stands apart from its If (line " + std::to_string(bare_if_line_) +
                              "): write Then right after the If's condition (If x>1 Then)");
    return fail(from, "Then stands only right after an If's condition (If x>1 Then)");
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
    const val cond = expr(LV_LOOSEST);
    if (!cond.ok())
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
    flush(cond);
    if (code == C_IF) {
        bare_if_line_ = line_->number;
        bare_if_depth_ = blocks_.size();
        bare_if_end_ = out_.size();
    }
    return true;
}

// Define f(x)=value, or Define f(x)=Func and the block's lines after it.
// Define f(x)=value, or Define f(x)=Func and the block's lines after it.
bool parser::define(std::size_t from)
{
    const val target = expr(9); // up to its =
    if (!target.ok())
        return false;
    spaces();
    if (ch(pos_) != '=')
        return fail(pos_, "Define needs = after the name it defines");
    pos_++;
    std::vector<std::string> names;
    if (target.top() == V_USERCALL)
        for (uint32_t i = calls_[target.index()].f0; i < calls_[target.index()].f1; i++) {
            make_formal(formals_[i]);
            names.emplace_back(refs_[formals_[i]].text());
        }
    if (restart_)
        return false;
    const std::size_t save = pos_;
    const bool func = take_word("func"), prgm = !func && take_word("prgm");
    put_command(C_DEFINE);
    flush(target);
    if ((func || prgm) && end_of_statement()) {
        open_block(func ? C_FUNC : C_PRGM, from);
        blocks_.back().defines = true;
        enter_function(names);
        put_command(func ? C_FUNC : C_PRGM);
        return true;
    }
    pos_ = save;
    enter_function(names); // the value is read with the function's own names
    const val value = expr(LV_LOOSEST);
    if (!value.ok()) {
        if (restart_)
            leave_function();
        return false;
    }
    flush(value);
    leave_function();
    return true;
}

// A command with its arguments, the tag chosen by their count.
bool parser::plain_command(const word_meaning* w, std::size_t from, std::size_t word_to)
{
    pos_ = word_to;
    int count = 0;
    while (!end_of_statement()) {
        spaces();
        const uint8_t nothing = T_NOTHING;
        const val a = ch(pos_) == ',' ? leaf(&nothing, 1) : expr(LV_LOOSEST);
        if (!a.ok())
            return false;
        argv_.push_back(a);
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
    for (const val& a : argv_)
        flush(a);
    if (chosen->row().operands == OP_TAIL)
        out_.push_back(T_END);
    if (code == C_LOCAL)
        for (const val& a : argv_)
            if (a.top() == V_NAME)
                scope_add(std::string(refs_[a.index()].text()));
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
    case C_THEN:
        return lone_then(from);
    default:
        break;
    }
    if (closes_block(code))
        return end_of_statement() ? close_block(code, from) : fail(pos_, "this command takes no arguments");
    return plain_command(w, from, to);
}

// A statement; read again with no bytes moved where its first reading
// needs the places of its names after it moved some.
bool parser::statement()
{
    const std::size_t from = pos_, written = out_.size();
    const bool ok = statement_once();
    if (ok || !restart_)
        return ok;
    restart_ = false;
    out_.truncate(written);
    pos_ = from;
    new_statement();
    no_moves_ = true;
    const bool again = statement_once();
    no_moves_ = false;
    return again;
}

bool parser::statement_once()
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
    if (to > from && ch(to) != '(' && !(to == from + 1 && names_.plain[static_cast<uint8_t>(fo_[from])])) {
        const word_meaning* w = lookup(from, to);
        if (w != nullptr && !w->commands.empty())
            return command(w, from, to);
    }
    const val e = expr(LV_LOOSEST);
    if (!e.ok())
        return false;
    flush(e);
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
    new_statement();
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
        new_statement();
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
        return refuse(pos_, "the first line holds the parameters, such as () or (x,y)");
    pos_++;
    new_statement();
    int count = 0;
    if (!args(')', &count, nullptr))
        return false;
    spaces();
    if (!at_end())
        return fail(pos_, "nothing may follow the parameters on their line");
    for (const val& v : argv_) {
        if (v.top() != V_NAME)
            return fail(0, "each parameter is a name");
        // Local only from the next one on (a name given twice is wrapped
        // the second time).
        const std::string_view key = refs_[v.index()].text();
        if (wrap_ && !scope_.empty() && scope_.count(key) > 0)
            out_.push_back(T_LOCALVAR);
        flush(v);
        scope_add(std::string(key));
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
    no_moves_ = true; // the parameters, and a one-line function's body: read once, in pieces
    if (!parameters(lines[0]) || !fits())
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
            return refuse(0, "a one-line function is one expression: a line after it does not belong");
        }
        new_statement();
        const val e = expr(LV_LOOSEST);
        if (!e.ok())
            return false;
        spaces();
        if (!at_end())
            return fail(pos_, "a one-line function is one expression: this does not belong to it");
        flush(e);
        if (!fits())
            return false;
    } else {
        no_moves_ = false;
        open_block(func ? C_FUNC : C_PRGM, 0);
        put_command(func ? C_FUNC : C_PRGM);
        if (!rest_of_line() || !fits())
            return false;
        for (std::size_t i = 2; i < lines.size(); i++) {
            if (blocks_.empty())
                return at_line(&lines[i]), refuse(0, std::string("nothing may follow ") + (func ? "EndFunc" : "EndPrgm"));
            if (!line(lines[i], false) || !fits())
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
    return out;
}

tokenized tokenize_text(const std::string& text, const tokenize_trailer& trailer)
{
    const text_split s = split_text(text);
    if (s.status != TOKENIZED)
        return refusal(s.status, s.line, s.column, s.message, s.source_line);
    return tokenize_program(s, s.programs[0], trailer);
}
