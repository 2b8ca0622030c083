// The tokenizer: the rules of the calculator's tokenizer one fixture each,
// implied multiplication, the texts it refuses and where, and every real
// tokenized program listed in both styles (and the link software's own
// export texts) tokenized back to its stored bytes.
#include "tokenize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "listing.h"
#include "support.h"
#include "ti9x.h"

namespace {

std::string hex(const std::vector<uint8_t>& b)
{
    std::string out;
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

std::string shared(const std::string& rel)
{
    return std::string(VELL92P_SHARED_DIR) + "/" + rel;
}

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The trailer a real variable's data ends with.
tokenize_trailer trailer_of(const std::vector<uint8_t>& data)
{
    tokenize_trailer t;
    const std::size_t n = data.size();
    t.flag1 = data[n - 2];
    t.flag2 = data[n - 3];
    t.in_use = data[n - 4];
    return t;
}

// Whether the tokenized bytes are the stored ones, but for the Exit and
// Cycle displacements it leaves 00 00 that the calculator filled.
bool same_bytes(const tokenized& t, const std::vector<uint8_t>& want)
{
    if (t.data.size() != want.size())
        return false;
    std::vector<uint8_t> got = t.data;
    for (std::size_t at : t.unfilled) {
        got[at] = want[at];
        got[at + 1] = want[at + 1];
    }
    return got == want;
}

struct corpus_program {
    std::string file;
    std::string name;
    std::vector<uint8_t> data; // ending in DC
};

// Every distinct tokenized program and function of the shared corpora.
std::vector<corpus_program> tokenized_programs(const std::string& set)
{
    std::vector<corpus_program> out;
    std::set<std::vector<uint8_t>> seen;
    const fs::path root = shared(set);
    if (!fs::exists(root))
        return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        const std::string b = slurp(p.string());
        if (b.compare(0, 4, "**TI") != 0)
            continue;
        ti9x_file f;
        if (ti9x_parse(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &f) != TI9X_OK)
            continue;
        for (std::size_t i = 0; i < f.entries.size(); i++) {
            const ti9x_entry& e = f.entries[i];
            if (e.block < 0 || (e.type != 0x12 && e.type != 0x13))
                continue;
            std::vector<uint8_t> d = ti9x_block_data(f.blocks[static_cast<std::size_t>(e.block)]);
            if (d.size() < 6 || d.back() != 0xDC || (d[d.size() - 2] & 0x08) != 0 || !seen.insert(d).second)
                continue;
            out.push_back({p.string(), std::string(e.name, strnlen(e.name, 8)), d});
        }
    }
    return out;
}

struct round_trip {
    std::size_t programs = 0, exact = 0, unlisted = 0, lines = 0, exact_lines = 0;
};

round_trip round_trip_of(const std::vector<corpus_program>& progs, int style, std::string* misses)
{
    round_trip r;
    for (const corpus_program& p : progs) {
        const listing l = list_body(p.data.data(), p.data.size() - 1, style);
        if (l.status != LISTED) {
            r.unlisted++;
            continue;
        }
        r.programs++;
        const std::string text = style == LIST_GRAPHLINK ? "\\START92\\\r\n\\COMMENT=\r\n\\NAME=x\r\n\\FILE=main.x.89p\r\n" +
                                                               l.text + "\\STOP92\\\r\n"
                                                         : l.text;
        const tokenized t = tokenize_text(text, trailer_of(p.data));
        const std::size_t n = static_cast<std::size_t>(std::count(l.text.begin(), l.text.end(), '\n'));
        r.lines += n;
        if (t.status == TOKENIZED && same_bytes(t, p.data)) {
            r.exact++;
            r.exact_lines += n;
            continue;
        }
        *misses += p.file + " " + p.name + ": ";
        if (t.status != TOKENIZED) {
            *misses += std::to_string(t.line) + ":" + std::to_string(t.column) + ": " + t.message + "\n  " +
                       t.source_line + "\n";
            continue;
        }
        std::size_t k = 0;
        while (k < t.data.size() && k < p.data.size() && t.data[k] == p.data[k])
            k++;
        const std::size_t from = k > 12 ? k - 12 : 0;
        *misses += "differs at byte " + std::to_string(k) + "\n  want " +
                   hex(std::vector<uint8_t>(p.data.begin() + static_cast<long>(from),
                                            p.data.begin() + static_cast<long>(std::min(p.data.size(), k + 12)))) +
                   "\n  got  " +
                   hex(std::vector<uint8_t>(t.data.begin() + static_cast<long>(from),
                                            t.data.begin() + static_cast<long>(std::min(t.data.size(), k + 12)))) +
                   "\n";
    }
    return r;
}

TEST(TokenizeCorpus, EveryListedProgramTokenizesBackToItsBytes)
{
    for (const char* set : {"corpus", "corpus-layouts", "corpus-listing", "corpus-refused"}) {
        const auto progs = tokenized_programs(set);
        if (progs.empty())
            continue;
        for (int style : {LIST_PLAIN, LIST_GRAPHLINK}) {
            std::string misses;
            const round_trip r = round_trip_of(progs, style, &misses);
            std::printf("[ tokenize ] %s, %s: %zu of %zu programs, %zu of %zu lines byte for byte (%zu not listable)\n",
                        set, style == LIST_PLAIN ? "plain" : "graphlink", r.exact, r.programs, r.exact_lines, r.lines,
                        r.unlisted);
            EXPECT_EQ(r.programs, r.exact) << misses;
        }
    }
}

} // namespace
