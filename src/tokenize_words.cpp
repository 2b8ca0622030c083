#include "tokenize_words.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "charset.h"
#include "names.h"

namespace {

// Tags the calculator's tokenizer never writes: the second code of q, the
// simplifier's own forms, and ℯ^( (it stores a power of ℯ).
bool never_written(int table, unsigned b)
{
    return table == TAGS_PRIMARY && (b == 0x01 || b == 0x7F || (b >= 0x41 && b <= 0x43) || b == 0x4A || b == 0x52);
}

std::string trimmed(const char* utf8)
{
    std::string s = utf8;
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

struct word_table {
    std::unordered_map<std::string, word_meaning> words;
    std::vector<std::pair<std::string, uint8_t>> symbol_sysvars; // longest first

    void add(int table, unsigned b)
    {
        const tag_row& t = tag_of(table, static_cast<uint8_t>(b));
        if (t.text == nullptr || t.text[0] == '\0' || std::strstr(t.text, "\xE2\x9F\xA8") != nullptr ||
            never_written(table, b))
            return;
        std::string ti;
        if (!utf8_to_ti(trimmed(t.text), &ti) || ti.empty())
            return;
        ti = name_fold(ti);
        const uint8_t first = static_cast<uint8_t>(ti[0]);
        const tag_ref ref{static_cast<uint8_t>(table), static_cast<uint8_t>(b)};
        if (table == TAGS_COMMAND) {
            words[ti].commands.push_back(ref);
        } else if (table == TAGS_SYSVAR) {
            words[ti].sysvar = static_cast<int>(b);
            bool symbol = false;
            for (char c : ti)
                symbol = symbol || !(name_letter(static_cast<uint8_t>(c)) || (c >= '0' && c <= '9'));
            if (symbol)
                symbol_sysvars.emplace_back(ti, static_cast<uint8_t>(b));
        } else if (t.kind == TK_FUNCTION && ti.back() == '(') {
            words[ti].functions.push_back(ref);
        } else if (t.kind == TK_CONSTANT && name_letter(first)) {
            words[ti].constant = static_cast<int>(b);
        } else if (t.kind == TK_INFIX && table == TAGS_PRIMARY && name_letter(first)) {
            words[ti].infix = static_cast<int>(b);
        } else if (t.kind == TK_PREFIX && table == TAGS_PRIMARY && name_letter(first)) {
            words[ti].negation = true;
        } else if (t.kind == TK_POSTFIX && table == TAGS_EXT && first == 0x12) { // ▸
            words[ti].conversion = static_cast<int>(b);
        }
    }

    word_table()
    {
        for (int table : {TAGS_PRIMARY, TAGS_EXT, TAGS_COMMAND, TAGS_SYSVAR})
            for (unsigned b = 0; b < 256; b++)
                add(table, b);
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

const word_meaning* word_lookup(const std::string& folded)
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
