#include "tokenize_words.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "names.h"

namespace {

struct word_row {
    const char* key; // the calculator's characters, folded
    uint8_t len;
    uint8_t table;
    uint8_t byte;
};

#include "words_68k.inc"

// Tags the calculator's tokenizer never writes: the second code of q, the
// simplifier's own forms, and ℯ^( (it stores a power of ℯ).
bool never_written(int table, unsigned b)
{
    return table == TAGS_PRIMARY && (b == 0x01 || b == 0x7F || (b >= 0x41 && b <= 0x43) || b == 0x4A || b == 0x52);
}

bool ends_in_bracket(const char* text)
{
    const std::size_t n = std::char_traits<char>::length(text);
    return n > 0 && text[n - 1] == '(';
}

bool symbol_in(std::string_view key)
{
    for (char c : key)
        if (!name_letter(static_cast<uint8_t>(c)) && !(c >= '0' && c <= '9'))
            return true;
    return false;
}

// The words in a table of their own, open addressed: made once from the
// rows, without a node or a string on the heap.  A word's slot is found
// by a hash of its length and its first, second and last bytes, and the
// word compared there byte by byte (a word has a handful of them).
constexpr std::size_t WORDS_MAX = std::size(words_68k);
constexpr unsigned SLOT_BITS = 11;
constexpr std::size_t SLOTS = std::size_t(1) << SLOT_BITS; // over twice the words
static_assert(SLOTS >= 2 * WORDS_MAX, "the word table needs room");

inline uint32_t slot_of(const char* key, std::size_t n)
{
    const uint32_t h = static_cast<uint32_t>(n) | static_cast<uint32_t>(static_cast<uint8_t>(key[0])) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(key[n > 1])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(key[n - 1])) << 24;
    return (h * 2654435761u) >> (32 - SLOT_BITS);
}

struct word_key {
    const char* key;
    std::size_t len;
};

struct word_table {
    word_meaning meanings[WORDS_MAX];
    word_key keys[WORDS_MAX];
    uint16_t slots[SLOTS] = {}; // 0: empty, else the word's index and 1
    const word_meaning* single[256] = {}; // the words of one character (most names are), by it
    std::size_t count = 0;
    struct symbol_var {
        const char* key;
        std::size_t len;
        uint8_t byte;
    } symbol_sysvars[WORDS_MAX]; // longest first; a plain array, left as it is until filled
    std::size_t symbols = 0;

    // The slot of the word, or the empty one where it would go.
    uint32_t slot(const char* key, std::size_t n) const
    {
        for (uint32_t i = slot_of(key, n);; i = (i + 1) & (SLOTS - 1)) {
            if (slots[i] == 0)
                return i;
            const word_key& k = keys[slots[i] - 1];
            if (k.len != n || k.key[0] != key[0])
                continue;
            std::size_t j = 1;
            while (j < n && k.key[j] == key[j])
                j++;
            if (j == n)
                return i;
        }
    }

    const word_meaning* find(std::string_view key) const
    {
        if (key.empty())
            return nullptr;
        const unsigned s = slots[slot(key.data(), key.size())];
        return s == 0 ? nullptr : &meanings[s - 1];
    }

    word_meaning& entry(std::string_view key)
    {
        const uint32_t i = slot(key.data(), key.size());
        if (slots[i] == 0) {
            keys[count] = {key.data(), key.size()};
            slots[i] = static_cast<uint16_t>(++count);
            if (key.size() == 1)
                single[static_cast<uint8_t>(key[0])] = &meanings[count - 1];
        }
        return meanings[slots[i] - 1];
    }

    static void push(tag_refs& refs, const tag_ref& r)
    {
        if (refs.n < std::size(refs.at))
            refs.at[refs.n++] = r;
    }

    // What the row's tag is to the tokenizer, if anything.
    void add(const word_row& r)
    {
        const tag_row& t = tag_of(r.table, r.byte);
        if (t.text == nullptr || never_written(r.table, r.byte))
            return;
        const std::string_view key(r.key, r.len);
        const uint8_t first = static_cast<uint8_t>(key[0]);
        const bool function = t.kind == TK_FUNCTION && (r.table == TAGS_PRIMARY || r.table == TAGS_EXT) &&
                              ends_in_bracket(t.text);
        const tag_ref ref{r.table, r.byte};
        if (r.table == TAGS_COMMAND) {
            push(entry(key).commands, ref);
        } else if (r.table == TAGS_SYSVAR) {
            entry(key).sysvar = r.byte;
            if (symbol_in(key))
                symbol_sysvars[symbols++] = {key.data(), key.size(), r.byte};
        } else if (function) {
            push(entry(key).functions, ref);
        } else if (t.kind == TK_CONSTANT && name_letter(first)) {
            entry(key).constant = r.byte;
        } else if (t.kind == TK_INFIX && r.table == TAGS_PRIMARY && name_letter(first)) {
            entry(key).infix = r.byte;
        } else if (t.kind == TK_PREFIX && r.table == TAGS_PRIMARY && name_letter(first)) {
            entry(key).negation = true;
        } else if (t.kind == TK_POSTFIX && r.table == TAGS_EXT && first == 0x12) { // ▸
            entry(key).conversion = r.byte;
        }
    }

    word_table()
    {
        for (const word_row& r : words_68k)
            add(r);
        std::stable_sort(symbol_sysvars, symbol_sysvars + symbols,
                         [](const symbol_var& a, const symbol_var& b) { return a.len > b.len; });
    }
};

const word_table& table()
{
    static const word_table t;
    return t;
}

} // namespace

const word_meaning* word_lookup(std::string_view folded)
{
    const word_table& t = table();
    return folded.size() == 1 ? t.single[static_cast<uint8_t>(folded[0])] : t.find(folded);
}

int symbol_sysvar(const std::string& s, std::size_t at, std::size_t* len)
{
    const word_table& t = table();
    for (std::size_t i = 0; i < t.symbols; i++) {
        const auto& v = t.symbol_sysvars[i];
        if (s.compare(at, v.len, v.key, v.len) == 0) {
            *len = v.len;
            return v.byte;
        }
    }
    return -1;
}
