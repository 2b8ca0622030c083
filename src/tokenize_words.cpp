#include "tokenize_words.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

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

struct word_table {
    std::unordered_map<std::string_view, word_meaning> words;
    std::vector<std::pair<std::string, uint8_t>> symbol_sysvars; // longest first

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
            words[key].commands.push_back(ref);
        } else if (r.table == TAGS_SYSVAR) {
            words[key].sysvar = r.byte;
            if (symbol_in(key))
                symbol_sysvars.emplace_back(std::string(key), r.byte);
        } else if (function) {
            words[key].functions.push_back(ref);
        } else if (t.kind == TK_CONSTANT && word) {
            words[key].constant = r.byte;
        } else if (t.kind == TK_INFIX && r.table == TAGS_PRIMARY && word) {
            words[key].infix = r.byte;
        } else if (t.kind == TK_PREFIX && r.table == TAGS_PRIMARY && word) {
            words[key].negation = true;
        } else if (t.kind == TK_POSTFIX && r.table == TAGS_EXT && first == 0x12) { // ▸
            words[key].conversion = r.byte;
        }
    }

    word_table()
    {
        words.reserve(std::size(words_68k));
        for (const word_row& r : words_68k)
            add(r);
        std::stable_sort(symbol_sysvars.begin(), symbol_sysvars.end(),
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
    const auto& w = table().words;
    const auto it = w.find(folded);
    return it == w.end() ? nullptr : &it->second;
}

int symbol_sysvar(const std::string& s, std::size_t at, std::size_t* len)
{
    for (const auto& v : table().symbol_sysvars)
        if (s.compare(at, v.first.size(), v.first) == 0) {
            *len = v.first.size();
            return v.second;
        }
    return -1;
}
