#include "listing.h"

#include <cstring>
#include <utility>
#include <vector>

#include "charset.h"
#include "tags.h"

namespace {

// Tags the reader treats by their value.
enum : uint8_t {
    T_NAME = 0x00,
    T_LETTER_LAST = 0x1B,
    T_SYSVAR = 0x1C,
    T_ARB_REAL = 0x1D,
    T_ARB_INT = 0x1E,
    T_POSINT = 0x1F,
    T_NEGINT = 0x20,
    T_POSFRAC = 0x21,
    T_NEGFRAC = 0x22,
    T_FLOAT = 0x23,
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
    C_ELSEIF = 0x39,
    C_IF = 0x3A,
    C_IFTHEN = 0x3B,
    C_WHILE = 0x3D,
    C_DEFINE = 0x86,
};

const uint8_t TEXT_FORM_BIT = 0x08;
const std::size_t TRAILER_LEN = 3; // in-use counter, flag 2, flag 1

// Levels of the rebuild (a smaller number binds tighter).
enum { LV_LEAF = 1, LV_CALL = 3, LV_POSTFIX = 4, LV_POW = 5, LV_NEG = 6, LV_FRACTION = 8, LV_LOOSEST = 15 };

// What a rebuilt operand is, for the brackets the link software adds.
enum { SH_NAME, SH_INT, SH_FLOAT, SH_CONST, SH_CALL, SH_LIST, SH_MATRIX, SH_OTHER };

struct node {
    std::string text;
    int level = LV_LEAF;
    int shape = SH_OTHER;
    bool append = false;            // an & node
    std::vector<std::string> items; // a list's elements, for a matrix or vector
};

std::string join(const std::vector<node>& v, const char* sep)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); i++) {
        if (i > 0)
            out += sep;
        out += v[i].text;
    }
    return out;
}

std::string join_items(const std::vector<std::string>& v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); i++)
        out += (i > 0 ? "," : "") + v[i];
    return out;
}

std::string bracket(const node& n)
{
    return "(" + n.text + ")";
}

// The decimal text of a magnitude of n bytes, the least significant first.
std::string decimal(const uint8_t* p, std::size_t n)
{
    std::vector<uint8_t> m(p, p + n);
    std::string digits;
    for (;;) {
        while (!m.empty() && m.back() == 0)
            m.pop_back();
        if (m.empty())
            break;
        unsigned rem = 0;
        for (std::size_t i = m.size(); i-- > 0;) {
            const unsigned cur = rem << 8 | m[i];
            m[i] = static_cast<uint8_t>(cur / 10);
            rem = cur % 10;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + rem));
    }
    return digits.empty() ? "0" : digits;
}

std::string in_base(const uint8_t* p, std::size_t n, unsigned bits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; i++)
        for (unsigned k = 0; k < 8; k += bits)
            out.insert(out.begin(), hex[(p[i] >> k) & ((1u << bits) - 1)]);
    const std::string::size_type first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

const char* const MINUS = "\xE2\x88\x92";       // − U+2212
const char* const EXPONENT = "\xF0\x9D\x96\xA4"; // 𝖤 U+1D5A4

class reader {
public:
    reader(const uint8_t* data, std::size_t size, int style) : b_(data), size_(size), style_(style) {}

    listing run();

private:
    const uint8_t* b_;
    std::size_t size_;
    int style_;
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
    bool expr(long* p, node* out);
    bool leaf_or_number(long* p, uint8_t tag, node* out);
    bool zero_ended(long* p, long at, std::string* text, bool may_be_empty);
    bool integer(long* p, long at, std::string* digits, const uint8_t** mag, std::size_t* len);
    bool real(long* p, long at, node* out);
    bool tail(long* p, long at, const tag_row& t, std::vector<node>* args);
    bool operands(long* p, long at, const tag_row& t, std::vector<node>* args);
    bool ext(long* p, long at, node* out);
    bool list_entry(long* p, long at, const tag_row& t, node* out);
    bool object_entry(long* p, long at, uint8_t tag, const tag_row& t, node* out);
    bool vector_entry(long* p, long at, uint8_t tag, node* out);
    bool composite(long* p, long at, uint8_t tag, const tag_row& t, bool ext_tag, node* out);
    bool infix(const tag_row& t, bool ext_tag, uint8_t tag, node left, node right, node* out);
    bool statement(long* p, std::string* line);
    bool command(long* p, std::string* line);
};

// The text of an entry `00 text 00` whose closing zero is at at: *p ends
// below the opening zero.
bool reader::zero_ended(long* p, long at, std::string* text, bool may_be_empty)
{
    uint8_t v = 0;
    if (!byte(at, &v))
        return false;
    if (v != 0x00)
        return fail(LIST_BAD_ENTRY, at);
    long k = at - 1;
    while (k >= 1 && b_[k] != 0x00)
        k--;
    if (k < 1)
        return fail(LIST_RUNS_OFF, 0);
    if (!may_be_empty && k == at - 1)
        return fail(LIST_BAD_ENTRY, at);
    text->clear();
    ti_bytes_to_utf8(b_ + k + 1, static_cast<std::size_t>(at - k - 1), text);
    *p = k - 1;
    return true;
}

// An integer's length byte at at and its magnitude below it.
bool reader::integer(long* p, long at, std::string* digits, const uint8_t** mag, std::size_t* len)
{
    uint8_t n = 0;
    if (!byte(at, &n))
        return false;
    const long low = at - static_cast<long>(n);
    if (low < 1)
        return fail(LIST_RUNS_OFF, 0);
    *mag = b_ + low;
    *len = n;
    if (digits != nullptr)
        *digits = decimal(*mag, n);
    *p = low - 1;
    return true;
}

// A float: its nine bytes below the tag at at.
bool reader::real(long* p, long at, node* out)
{
    const long low = at - 9;
    if (low < 1)
        return fail(LIST_RUNS_OFF, 0);
    const unsigned word = static_cast<unsigned>(b_[low]) << 8 | b_[low + 1];
    std::string digits;
    for (long i = low + 2; i < at; i++) {
        const unsigned hi = b_[i] >> 4, lo = b_[i] & 0xF;
        if (hi > 9 || lo > 9)
            return fail(LIST_BAD_ENTRY, i);
        digits += static_cast<char>('0' + hi);
        digits += static_cast<char>('0' + lo);
    }
    const std::string::size_type last = digits.find_last_not_of('0');
    digits.erase(last == std::string::npos ? 0 : last + 1);
    const bool negative = (word & 0x8000) != 0;
    const long e = static_cast<long>(word & 0x7FFF) - 0x4000;
    const bool graphlink = style_ == LIST_GRAPHLINK;
    std::string t;
    if (digits.empty()) {
        t = "0.";
    } else if (e >= -4 && e <= 13) {
        if (e >= 0) {
            while (digits.size() < static_cast<std::size_t>(e) + 1)
                digits += '0';
            t = digits.substr(0, static_cast<std::size_t>(e) + 1) + "." + digits.substr(static_cast<std::size_t>(e) + 1);
        } else {
            t = std::string(graphlink ? "0." : ".") + std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
        }
    } else {
        std::string exp = std::to_string(e < 0 ? -e : e);
        if (graphlink)
            exp.insert(0, exp.size() < 3 ? 3 - exp.size() : 0, '0');
        t = digits.substr(0, 1) + "." + digits.substr(1) + EXPONENT + (e < 0 ? MINUS : "") + exp;
    }
    out->text = negative ? MINUS + t : t;
    out->level = negative ? LV_NEG : LV_LEAF;
    out->shape = SH_FLOAT;
    *p = low - 1;
    return true;
}

bool reader::leaf_or_number(long* p, uint8_t tag, node* out)
{
    const long at = *p;
    uint8_t v = 0;
    const uint8_t* mag = nullptr;
    std::size_t len = 0;
    std::string num, den;
    out->level = LV_LEAF;
    if (tag >= 0x01 && tag <= T_LETTER_LAST) {
        out->text = tag_of(TAGS_PRIMARY, tag).text;
        out->shape = SH_NAME;
        *p = at - 1;
        return true;
    }
    switch (tag) {
    case T_NAME:
        out->shape = SH_NAME;
        return zero_ended(p, at, &out->text, false);
    case T_SYSVAR: {
        if (!byte(at - 1, &v))
            return false;
        const tag_row& t = tag_of(TAGS_SYSVAR, v);
        if (t.text == nullptr)
            return fail(LIST_UNKNOWN_TAG, at - 1);
        out->text = t.text;
        out->shape = SH_NAME;
        *p = at - 2;
        return true;
    }
    case T_ARB_REAL:
    case T_ARB_INT:
        if (!byte(at - 1, &v))
            return false;
        out->text = std::string(tag == T_ARB_REAL ? "@" : "@n") + std::to_string(v);
        out->shape = SH_NAME;
        *p = at - 2;
        return true;
    case T_POSINT:
    case T_NEGINT:
        if (!integer(p, at - 1, &num, &mag, &len))
            return false;
        out->text = tag == T_NEGINT ? MINUS + num : num;
        out->level = tag == T_NEGINT ? LV_NEG : LV_LEAF;
        out->shape = SH_INT;
        return true;
    case T_POSFRAC:
    case T_NEGFRAC:
        if (!integer(p, at - 1, &num, &mag, &len) || !integer(p, *p, &den, &mag, &len))
            return false;
        out->text = (tag == T_NEGFRAC ? MINUS : "") + num + "/" + den;
        out->level = LV_FRACTION;
        return true;
    case T_FLOAT:
        return real(p, at, out);
    case T_STRING:
        if (!zero_ended(p, at - 1, &out->text, true))
            return false;
        out->text = "\"" + out->text + "\"";
        return true;
    case T_NOTHING:
        out->text.clear();
        *p = at - 1;
        return true;
    default:
        break;
    }
    const tag_row& t = tag_of(TAGS_PRIMARY, tag);
    out->text = t.text;
    out->level = t.level;
    out->shape = SH_CONST;
    *p = at - 1;
    return true;
}

// Expressions up to the end tag, the first nearest the tag.
bool reader::tail(long* p, long at, const tag_row& t, std::vector<node>* args)
{
    for (;;) {
        uint8_t v = 0;
        if (!byte(*p, &v))
            return false;
        if (v == T_END)
            break;
        if (args->size() >= t.tail_max)
            return fail(LIST_NO_END_TAG, *p);
        args->emplace_back();
        if (!expr(p, &args->back()))
            return false;
    }
    if (args->size() < t.tail_min)
        return fail(LIST_TOO_FEW, at);
    (*p)--;
    return true;
}

bool reader::operands(long* p, long at, const tag_row& t, std::vector<node>* args)
{
    if (t.operands == OP_TAIL)
        return tail(p, at, t, args);
    for (unsigned i = 0; i < t.fixed; i++) {
        args->emplace_back();
        if (!expr(p, &args->back()))
            return false;
    }
    return true;
}

bool reader::infix(const tag_row& t, bool ext_tag, uint8_t tag, node left, node right, node* out)
{
    const int P = t.level;
    const bool pow = !ext_tag && (tag == T_POW || tag == T_POWELT);
    const bool div = !ext_tag && (tag == T_DIV || tag == T_DIVELT);
    const bool append = ext_tag && tag == X_APPEND;
    bool wrap_left = pow ? left.level >= P : left.level > P;
    bool wrap_right = pow ? right.level > P : right.level >= P;
    // & never brackets another & (a left one needs none: it binds as tight).
    if (append)
        wrap_right = wrap_right && !right.append;
    // The link software's own brackets, also where precedence needs none.
    if (div && (right.shape == SH_CALL || right.shape == SH_CONST || right.shape == SH_FLOAT))
        wrap_right = true;
    if (pow && (left.shape == SH_CALL || left.shape == SH_FLOAT))
        wrap_left = true;
    out->text = (wrap_left ? bracket(left) : std::move(left.text));
    out->text += t.text;
    out->text += (wrap_right ? bracket(right) : right.text);
    out->level = P;
    out->shape = SH_OTHER;
    out->append = append;
    if (ext_tag && tag == X_POLAR) {
        out->text = "(" + out->text + ")";
        out->level = LV_LEAF;
    }
    return true;
}

// Tags after E3 that the reader treats by their value.
bool reader::ext(long* p, long at, node* out)
{
    uint8_t x = 0;
    if (!byte(at - 1, &x))
        return false;
    const tag_row& t = tag_of(TAGS_EXT, x);
    *p = at - 2;
    if (x == X_BIN || x == X_HEX) {
        uint8_t v = 0;
        const uint8_t* mag = nullptr;
        std::size_t len = 0;
        if (!byte(*p, &v))
            return false;
        if (v != T_POSINT)
            return fail(LIST_BAD_ENTRY, *p);
        if (!integer(p, *p - 1, nullptr, &mag, &len))
            return false;
        out->text = (x == X_BIN ? "0b" : "0h") + in_base(mag, len, x == X_BIN ? 1 : 4);
        out->shape = SH_INT;
        return true;
    }
    if (x == X_LOGBASE) {
        std::vector<node> args;
        if (!operands(p, at, t, &args))
            return false;
        out->text = args[0].text + t.text + args[1].text + ")";
        out->level = LV_LOOSEST;
        return true;
    }
    if (x == X_V_AUGMENT) {
        std::vector<node> args;
        if (!operands(p, at, t, &args))
            return false;
        out->text = t.text + join(args, ";") + ")";
        out->level = LV_CALL;
        out->shape = SH_CALL;
        return true;
    }
    return composite(p, at - 1, x, t, true, out);
}

// A tag from a table, read by its kind.
bool reader::composite(long* p, long at, uint8_t tag, const tag_row& t, bool ext_tag, node* out)
{
    std::vector<node> args;
    switch (t.kind) {
    case TK_FUNCTION:
        if (!operands(p, at, t, &args))
            return false;
        out->text = t.text + join(args, ",") + ")";
        out->level = LV_CALL;
        out->shape = SH_CALL;
        return true;
    case TK_INFIX: {
        if (!operands(p, at, t, &args))
            return false;
        node& nearest = args[0];
        node& deeper = args[1];
        return t.top_left ? infix(t, ext_tag, tag, std::move(nearest), std::move(deeper), out)
                          : infix(t, ext_tag, tag, std::move(deeper), std::move(nearest), out);
    }
    case TK_PREFIX:
    case TK_POSTFIX: {
        const bool prefix = t.kind == TK_PREFIX;
        if (!operands(p, at, t, &args))
            return false;
        node& a = args[0];
        const std::string operand = a.level > t.level ? bracket(a) : a.text;
        out->text = prefix ? t.text + operand : operand + t.text;
        out->level = t.level;
        return true;
    }
    case TK_CONSTANT:
    case TK_LEAF:
        out->text = t.text;
        out->level = t.level;
        out->shape = t.kind == TK_CONSTANT ? SH_CONST : SH_NAME;
        *p = at - 1;
        return true;
    default:
        break;
    }
    // What is left has no reading of its own kind: parser-internal tags,
    // type tags, and the ones only the data editor makes.
    return fail(LIST_UNKNOWN_TAG, at);
}

// A list: {a,b}, or a matrix [[a,b][c,d]] where every element is a list.
bool reader::list_entry(long* p, long at, const tag_row& t, node* out)
{
    std::vector<node> args;
    if (!tail(p, at, t, &args))
        return false;
    bool rows = !args.empty();
    for (const node& a : args)
        rows = rows && a.shape == SH_LIST;
    if (rows) {
        out->text = "[";
        for (const node& a : args)
            out->text += "[" + join_items(a.items) + "]";
        out->text += "]";
        out->shape = SH_MATRIX;
        if (args.size() == 1)
            out->items = std::move(args[0].items); // a vector's one row
        return true;
    }
    out->text = "{" + join(args, ",") + "}";
    out->shape = SH_LIST;
    for (node& a : args)
        out->items.push_back(std::move(a.text));
    return true;
}

// An entry nearest the tag, then a tail: a subscript (p[i], m[r,c]) or a
// user function's call (f(x), f'(x)), the name nearest the tag.
bool reader::object_entry(long* p, long at, uint8_t tag, const tag_row& t, node* out)
{
    node object;
    std::vector<node> args;
    if (!expr(p, &object))
        return false;
    if (tag != T_SUBSCRIPT && object.shape != SH_NAME)
        return fail(LIST_BAD_ENTRY, at - 1);
    if (!tail(p, at, t, &args))
        return false;
    if (tag == T_SUBSCRIPT) {
        out->text = (object.level > LV_POSTFIX ? bracket(object) : object.text) + "[" + join(args, ",") + "]";
        out->level = LV_POSTFIX;
        return true;
    }
    out->text = object.text + (tag == T_FDASH ? "'(" : "(") + join(args, ",") + ")";
    out->level = LV_CALL;
    out->shape = SH_CALL;
    return true;
}

// A vector in polar, cylindrical or spherical form: a one-row matrix below,
// printed [r,∠θ], [r,∠θ,z] or [r,∠θ,∠φ].
bool reader::vector_entry(long* p, long at, uint8_t tag, node* out)
{
    node m;
    if (!expr(p, &m))
        return false;
    const std::size_t want = tag == T_VEC_POLAR ? 2 : 3;
    if (m.shape != SH_MATRIX || m.items.size() != want)
        return fail(LIST_BAD_ENTRY, at - 1);
    const char* const angle = "\xE2\x88\xA0"; // ∠
    out->text = "[" + m.items[0] + "," + angle + m.items[1];
    if (want == 3)
        out->text += std::string(",") + (tag == T_VEC_SPHERE ? angle : "") + m.items[2];
    out->text += "]";
    return true;
}

bool reader::expr(long* p, node* out)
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
        return leaf_or_number(p, tag, out);
    if (tag == T_EXT) {
        uint8_t x = 0;
        if (!byte(at - 1, &x))
            return false;
        if (tag_of(TAGS_EXT, x).text != nullptr)
            return ext(p, at, out);
        return fail(LIST_UNKNOWN_TAG, at - 1);
    }
    const tag_row& t = tag_of(TAGS_PRIMARY, tag);
    *p = at - 1;
    std::vector<node> args;
    switch (tag) {
    case T_LOCALVAR:
        return expr(p, out);
    case T_LIST:
        return list_entry(p, at, t, out);
    case T_SUBSCRIPT:
    case T_USERFUNC:
    case T_FDASH:
        return object_entry(p, at, tag, t, out);
    case T_COMPLEX:
        if (!operands(p, at, t, &args))
            return false;
        out->text = args[1].text + "+" + args[0].text + tag_of(TAGS_PRIMARY, 0x26).text;
        out->level = 9;
        return true;
    case T_DMS: {
        if (!tail(p, at, t, &args))
            return false;
        static const char* const marks[3] = {"\xC2\xB0", "'", "\""};
        for (std::size_t i = 0; i < args.size(); i++)
            out->text += args[i].text + marks[i];
        return true;
    }
    default:
        break;
    }
    if (tag >= T_VEC_POLAR && tag <= T_VEC_SPHERE)
        return vector_entry(p, at, tag, out);
    if (t.text == nullptr || t.kind == TK_STRUCTURAL || t.kind == TK_OTHER || t.kind == TK_COMMAND)
        return fail(LIST_UNKNOWN_TAG, at);
    return composite(p, at, tag, t, false, out);
}

// The command whose E4 is at *p.
bool reader::command(long* p, std::string* line)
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
    std::vector<node> args;
    if (!operands(p, at - 1, t, &args))
        return false;
    *line += t.text;
    const bool takes = t.operands == OP_TAIL || t.fixed > 0;
    if (!takes)
        return true;
    const bool one_space = code == C_IF || code == C_IFTHEN || code == C_ELSEIF || code == C_WHILE;
    if (style_ == LIST_GRAPHLINK)
        *line += one_space ? " " : "  ";
    else if (!args.empty())
        *line += " ";
    if (code == C_DEFINE)
        *line += args[0].text + "=" + args[1].text;
    else
        *line += join(args, ",");
    if (code == C_IFTHEN || code == C_ELSEIF)
        *line += " Then";
    return true;
}

bool reader::statement(long* p, std::string* line)
{
    const long at = *p;
    const uint8_t v = b_[at];
    uint8_t n = 0;
    switch (v) {
    case T_NEWLINE:
    case T_NEXTEXPR:
        if (!byte(at - 1, &n))
            return false;
        *line += v == T_NEWLINE ? (style_ == LIST_GRAPHLINK ? "\r\n" : "\n") : ":";
        line->append(n, ' ');
        *p = at - 2;
        return true;
    case T_COMMENT: {
        std::string text;
        if (!byte(at - 1, &n) || !zero_ended(p, at - 2, &text, true))
            return false;
        *line += "\xC2\xA9"; // ©
        line->append(n, ' ');
        *line += text;
        return true;
    }
    case T_COMMAND:
        return command(p, line);
    default: {
        node e;
        if (!expr(p, &e))
            return false;
        *line += e.text;
        return true;
    }
    }
}

listing reader::run()
{
    listing out;
    const char* const eol = style_ == LIST_GRAPHLINK ? "\r\n" : "\n";
    if (size_ < 1 + TRAILER_LEN + 1 || b_[0] != T_ENDSTACK) {
        out.status = LIST_NOT_BODY;
        out.at = 0;
        return out;
    }
    // The parameters: from the top down to the end tag, the first one first.
    long p = static_cast<long>(size_) - 1 - static_cast<long>(TRAILER_LEN);
    std::vector<node> params;
    for (;;) {
        uint8_t v = 0;
        if (!byte(p, &v))
            break;
        if (v == T_END)
            break;
        params.emplace_back();
        if (!expr(&p, &params.back()))
            break;
    }
    std::string text;
    if (status_ == LISTED) {
        text = "(" + join(params, ",") + ")" + eol;
        p--;
        while (status_ == LISTED && p >= 1)
            statement(&p, &text);
        if (status_ == LISTED && p != 0)
            fail(LIST_RUNS_OFF, 0);
    }
    out.status = status_;
    out.at = at_;
    if (status_ == LISTED)
        out.text = std::move(text) + eol;
    return out;
}

// A body stored as text: the text up to its first NUL, lines split at CR.
listing list_text(const uint8_t* data, std::size_t size, int style)
{
    listing out;
    const void* nul = std::memchr(data, 0x00, size);
    if (nul == nullptr) {
        out.status = LIST_NOT_BODY;
        out.at = static_cast<long>(size) - 1;
        return out;
    }
    const std::size_t n = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - data);
    const char* const eol = style == LIST_GRAPHLINK ? "\r\n" : "\n";
    std::size_t start = 0;
    for (std::size_t i = 0; i <= n; i++) {
        if (i < n && data[i] != 0x0D)
            continue;
        ti_bytes_to_utf8(data + start, i - start, &out.text);
        out.text += eol;
        start = i + 1;
    }
    return out;
}

// The link software's names for the calculator's characters outside ASCII.
struct escape {
    uint8_t byte;
    const char* name;
};
const escape escapes[] = {
    {0x0E, "lock"},     {0x0F, "check"},   {0x10, "block"},    {0x11, "from"},     {0x12, "to"},
    {0x13, "up"},       {0x14, "down"},    {0x15, "leftarrow"}, {0x16, "->"},      {0x17, "uparrow"},
    {0x18, "downarrow"}, {0x19, "left"},   {0x1A, "right"},    {0x1B, "shift"},    {0x1C, "union"},
    {0x1D, "intersect"}, {0x1E, "subset"}, {0x1F, "element"},  {0x7F, "option"},   {0x80, "alpha"},
    {0x81, "beta"},     {0x82, "Gamma"},   {0x83, "gamma"},    {0x84, "Delta"},    {0x85, "delta"},
    {0x86, "epsilon"},  {0x87, "zeta"},    {0x88, "theta"},    {0x89, "lambda"},   {0x8A, "xi"},
    {0x8B, "Pi"},       {0x8C, "pi"},      {0x8D, "rho"},      {0x8E, "Sigma"},    {0x8F, "sigma"},
    {0x90, "tau"},      {0x91, "phi"},     {0x92, "psi"},      {0x93, "Omega"},    {0x94, "omega"},
    {0x95, "ee"},       {0x96, "e"},       {0x97, "i"},        {0x98, "r"},        {0x99, "t"},
    {0x9A, "xmean"},    {0x9B, "ymean"},   {0x9C, "<="},       {0x9D, "!="},       {0x9E, ">="},
    {0x9F, "/_"},       {0xA0, "..."},     {0xA8, "root"},     {0xA9, "(C)"},      {0xAD, "(-)"},
    {0xAF, "^-"},       {0xB0, "o"},       {0xB1, "^+"},       {0xB2, "^2"},       {0xB3, "^3"},
    {0xB4, "^-1"},      {0xB5, "mu"},      {0xB8, "^x"},       {0xBC, "diff"},     {0xBD, "integral"},
    {0xBE, "infinity"}, {0xD7, "x"},       {0xDF, "ss"},       {0xE4, "a.."},      {0xE9, "e'"},
    {0xF7, "/"},
};

const char* escape_name(uint8_t b)
{
    for (const escape& e : escapes)
        if (e.byte == b)
            return e.name;
    return nullptr;
}

// The calculator's character in the link software's text: ASCII as it is, a
// named character as \name\ (bare where bracketed is false), and one with no
// name known as its byte, but for the control codes 01-0D, which would act
// on a terminal or break the lines: those as \xNN\.
void put_link_char(uint8_t b, bool bracketed, std::string* out)
{
    const char* name = b >= 0x20 && b < 0x7F ? nullptr : escape_name(b);
    if (name == nullptr && b < 0x20) {
        static const char hex[] = "0123456789ABCDEF";
        *out += "\\x";
        *out += hex[b >> 4];
        *out += hex[b & 0xF];
        *out += '\\';
        return;
    }
    if (name == nullptr) {
        *out += static_cast<char>(b);
        return;
    }
    if (bracketed)
        *out += '\\';
    *out += name;
    if (bracketed)
        *out += '\\';
}

// UTF-8 listing text in the link software's characters.
std::string to_graphlink(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const uint8_t c = static_cast<uint8_t>(utf8[i]);
        // ASCII stands for itself, but for x and y under a bar (x̅, y̅).
        const bool bar = i + 1 < utf8.size() && static_cast<uint8_t>(utf8[i + 1]) >= 0x80;
        if (c < 0x80 && !bar) {
            out += static_cast<char>(c);
            i++;
            continue;
        }
        std::size_t len = 0;
        int b = utf8_char_to_ti(utf8, i, &len);
        if (b < 0 && utf8.compare(i, 3, "\xE1\xB5\x8D") == 0) { // ᵍ, the gradian mark, is drawn at 0xAA
            b = 0xAA;
            len = 3;
        }
        if (b < 0) { // not from the table: keep the byte
            out += static_cast<char>(c);
            i++;
            continue;
        }
        put_link_char(static_cast<uint8_t>(b), true, &out);
        i += len;
    }
    return out;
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
    if ((data[size - 1] & TEXT_FORM_BIT) != 0)
        out = list_text(data, size, style);
    else
        out = reader(data, size, style).run();
    if (out.status == LISTED && style == LIST_GRAPHLINK) {
        out.text = to_graphlink(out.text);
        if ((data[size - 1] & TEXT_FORM_BIT) == 0)
            out.text += "\r\n"; // the link software ends a tokenized body with an empty line
    }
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

std::string graphlink_start(const char folder[8], const char name[8], const char* extension)
{
    std::string out = "\\START92\\\r\n\\COMMENT=\r\n\\NAME=";
    for (std::size_t i = 0; i < 8 && name[i] != '\0'; i++) // as stored, as the link software writes it
        if (static_cast<uint8_t>(name[i]) < 0x20)
            put_link_char(static_cast<uint8_t>(name[i]), true, &out);
        else
            out += name[i];
    out += "\r\n\\FILE=";
    for (std::size_t i = 0; i < 8 && folder[i] != '\0'; i++)
        put_link_char(static_cast<uint8_t>(folder[i]), false, &out);
    out += '.';
    for (std::size_t i = 0; i < 8 && name[i] != '\0'; i++)
        put_link_char(static_cast<uint8_t>(name[i]), false, &out);
    out += '.';
    out += extension;
    out += "\r\n";
    return out;
}

std::string graphlink_end()
{
    return "\\STOP92\\\r\n";
}
