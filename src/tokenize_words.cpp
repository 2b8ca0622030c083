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
// rows, without a node or a string on the heap, and looked up by a cheap
// hash of the word's bytes.
constexpr std::size_t WORDS_MAX = std::size(words_68k);
constexpr std::size_t SLOTS = 2048; // a power of two, over twice the words
static_assert(SLOTS >= 2 * WORDS_MAX, "the word table needs room");

struct word_table {
    std::string_view keys[WORDS_MAX];
    word_meaning meanings[WORDS_MAX];
    uint16_t slots[SLOTS] = {}; // 0: empty, else the word's index + 1
    std::size_t count = 0;
    std::pair<std::string_view, uint8_t> symbol_sysvars[WORDS_MAX]; // longest first
    std::size_t symbols = 0;

    const word_meaning* find(std::string_view key) const
    {
        for (uint32_t i = word_hash(key) >> 21;; i = (i + 1) & (SLOTS - 1)) {
            const unsigned s = slots[i];
            if (s == 0)
                return nullptr;
            const std::string_view k = keys[s - 1];
            if (k.size() == key.size() && k[0] == key[0] && std::memcmp(k.data(), key.data(), k.size()) == 0)
                return &meanings[s - 1];
        }
    }

    word_meaning& entry(std::string_view key)
    {
        uint32_t i = word_hash(key) >> 21;
        for (; slots[i] != 0; i = (i + 1) & (SLOTS - 1))
            if (keys[slots[i] - 1] == key)
                return meanings[slots[i] - 1];
        keys[count] = key;
        slots[i] = static_cast<uint16_t>(++count);
        return meanings[count - 1];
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
