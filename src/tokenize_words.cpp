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

struct word_slot {
    const char* key; // null: empty
    uint16_t len;
    uint16_t index;
};

struct word_table {
    word_meaning meanings[WORDS_MAX];
    word_slot slots[SLOTS] = {};
    std::size_t count = 0;
    std::pair<std::string_view, uint8_t> symbol_sysvars[WORDS_MAX]; // longest first
    std::size_t symbols = 0;

    const word_slot* slot(const char* key, std::size_t n) const
    {
        for (uint32_t i = slot_of(key, n);; i = (i + 1) & (SLOTS - 1)) {
            const word_slot& s = slots[i];
            if (s.key == nullptr)
                return &s;
            if (s.len != n || s.key[0] != key[0])
                continue;
            std::size_t k = 1;
            while (k < n && s.key[k] == key[k])
                k++;
            if (k == n)
                return &s;
        }
    }

    const word_meaning* find(std::string_view key) const
    {
        if (key.empty())
            return nullptr;
        const word_slot* s = slot(key.data(), key.size());
        return s->key == nullptr ? nullptr : &meanings[s->index];
    }

    word_meaning& entry(std::string_view key)
    {
        word_slot* s = const_cast<word_slot*>(slot(key.data(), key.size()));
        if (s->key == nullptr)
            *s = {key.data(), static_cast<uint16_t>(key.size()), static_cast<uint16_t>(count++)};
        return meanings[s->index];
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
        const std::size_t n = std::char_traits<char>::length(t.text);
        const bool function = t.kind == TK_FUNCTION && n > 0 && t.text[n - 1] == '(' &&
                              (r.table == TAGS_PRIMARY || r.table == TAGS_EXT);
        const bool word = name_letter(first);
        const tag_ref ref{r.table, r.byte};
        if (r.table == TAGS_COMMAND) {
            push(entry(key).commands, ref);
        } else if (r.table == TAGS_SYSVAR) {
            entry(key).sysvar = r.byte;
            if (symbol_in(key))
                symbol_sysvars[symbols++] = {key, r.byte};
        } else if (function) {
            push(entry(key).functions, ref);
        } else if (t.kind == TK_CONSTANT && word) {
            entry(key).constant = r.byte;
        } else if (t.kind == TK_INFIX && r.table == TAGS_PRIMARY && word) {
            entry(key).infix = r.byte;
        } else if (t.kind == TK_PREFIX && r.table == TAGS_PRIMARY && word) {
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
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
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
    return table().find(folded);
}

int symbol_sysvar(const std::string& s, std::size_t at, std::size_t* len)
{
    const word_table& t = table();
    for (std::size_t i = 0; i < t.symbols; i++) {
        const auto& v = t.symbol_sysvars[i];
        if (s.compare(at, v.first.size(), v.first) == 0) {
            *len = v.first.size();
            return v.second;
        }
    }
    return -1;
}
