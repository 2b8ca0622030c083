// The tokenizer: the rules of the calculator's tokenizer one fixture each,
// implied multiplication, the texts it refuses and where, and every real
// tokenized program listed in both styles (and the link software's own
// export texts) tokenized back to its stored bytes.
#include "tokenize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "charset.h"
#include "listing.h"
#include "names.h"
#include "support.h"
#include "tokenize_lines.h"
#include "ti9x.h"

namespace {

// The same format as the expected strings of the tables: upper-case pairs parted by one space,
// none at the end, and an empty string for no bytes. Comparing strings rather than vectors makes a
// failed expectation print both sides in readable form.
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

// The trailer a real variable's data ends with.
tokenize_trailer trailer_of(const std::vector<uint8_t>& data)
{
    // Counts back from the DC tag at n - 1: data ending 00 01 00 DC gives in_use 00, flag2 01 and
    // flag1 00. The data must hold at least four bytes, or n - 4 wraps round; programs_of drops
    // anything shorter than six. A listing does not carry these three bytes, so a byte for byte
    // comparison has to hand them to tokenize_text, which otherwise writes its default 00 01 00.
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
    // Each entry of unfilled is the offset of the first byte of a two-byte displacement, and the
    // equal lengths tested above let it index want as well. Copying the stored pair over takes
    // just those two bytes out of the comparison; an Exit in the wrong place still fails, since
    // its tag must match.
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
std::vector<corpus_program> programs_of(const std::string& set, bool text_form)
{
    // Walks a corpus folder and collects the wanted variables of the TI files in it: text_form
    // picks those stored as text, otherwise the tokenized ones. A folder that is not there gives
    // an empty list, so the corpus tests can run without the data. Files that do not start with
    // the signature or do not parse are passed over without a failure.
    std::vector<corpus_program> out;
    // Keyed on the data alone: the same program in two files of the set, even under two names, is
    // taken once, from whichever file sorts first.
    std::set<std::vector<uint8_t>> seen;
    const fs::path root = shared(set);
    if (!fs::exists(root))
        return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(e.path());
    // Directory iteration has no fixed order. Sorting the paths keeps the choice among duplicates
    // and the order of the messages the same from run to run.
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
            // A negative block cannot index f.blocks. The test must come before the cast to an
            // unsigned index below, where -1 would become a huge number.
            if (e.block < 0 || (e.type != 0x12 && e.type != 0x13))
                continue;
            std::vector<uint8_t> d = ti9x_block_data(f.blocks[static_cast<std::size_t>(e.block)]);
            // The size test stands first since the later ones read d.back() and d[size - 2]. That
            // second-last byte is flag 1, whose bit 0x08 marks a variable stored as text. insert
            // comes last and reports false for bytes met before, so it both records and filters.
            if (d.size() < 6 || d.back() != 0xDC || ((d[d.size() - 2] & 0x08) != 0) != text_form || !seen.insert(d).second)
                continue;
            // strnlen stops at eight because a name of the full eight characters need not have a
            // closing NUL.
            out.push_back({p.string(), std::string(e.name, strnlen(e.name, 8)), d});
        }
    }
    return out;
}

// programs counts those the listing could read and exact those that came back byte for byte, so
// exact is at most programs; unlisted ones are in neither. lines and exact_lines split the same
// way, by program: one wrong byte keeps all lines of its program out of exact_lines.
struct round_trip {
    std::size_t programs = 0, exact = 0, unlisted = 0, lines = 0, exact_lines = 0;
};

// Lists each program, tokenizes the listing and compares the result with the stored data. Programs
// the listing cannot read are counted and left out. For the rest a failure is appended to *misses,
// either the refusal with its place and source line or the bytes around the first difference, and
// the loop goes on, so one run reports them all.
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
        // Shows up to 12 bytes either side of k: for k = 40 that is bytes 28 to 51, for k = 5
        // bytes 0 to 16. k is unsigned, so k - 12 is taken only when it cannot wrap, and each end
        // is held to its own vector's length.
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
    // Each set goes through both listing styles, as a graphlink text takes the export path of the
    // tokenizer and a plain one does not. A set with no programs, such as one not present, is
    // skipped and fails nothing.
    for (const char* set : {"corpus", "corpus-layouts", "corpus-listing", "corpus-refused"}) {
        const auto progs = programs_of(set, false);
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

// The bytes of the statements that stand between Prgm and EndPrgm (in
// memory order, as hex), or the refusal.
std::string body_of(const std::string& lines, const std::string& params = "")
{
    const tokenized empty = tokenize_text("(" + params + ")\nPrgm\nEndPrgm\n");
    const tokenized t = tokenize_text("(" + params + ")\nPrgm\n" + lines + "\nEndPrgm\n");
    if (t.status != TOKENIZED)
        return "?" + std::to_string(t.line) + ":" + std::to_string(t.column) + ": " + t.message;
    // With no parameters the empty program is E9 12 E4 00 E8 19 E4 E5 00 01 00 DC, 12 bytes. Less
    // its first three it is the tail that follows the statements, beginning with the 00 E8 of the
    // last line break. For Disp "Hi" the whole is 22 bytes: 5 go at the front (E9 12 E4 00 E8), 12
    // - 3 = 9 at the end, and the 8 of the statement remain.
    const std::size_t tail = empty.data.size() - 3;
    return hex(std::vector<uint8_t>(t.data.begin() + 5, t.data.end() - static_cast<long>(tail)));
}

std::string data_of(const std::string& text, const tokenize_trailer& trailer = tokenize_trailer())
{
    const tokenized t = tokenize_text(text, trailer);
    if (t.status != TOKENIZED)
        return "?" + std::to_string(t.line) + ":" + std::to_string(t.column) + ": " + t.message;
    return hex(t.data);
}

struct rule_case {
    const char* shows;
    const char* text;   // the lines between Prgm and EndPrgm
    const char* params; // the program's parameters
    const char* bytes;  // memory order
};

// Grouping shows in where the tags stand. a-b-c is 0B 0C 8D 0D 8D, the first 8D joining a and b
// before c is met, while 2^3^4 is 04 01 1F 03 01 1F 93 02 01 1F 93, its first 93 joining 3 and 4.
// A number's value bytes run from low to high with their count after them, so 256 is 00 01 02 1F,
// and 0, with no value bytes, is 00 1F.
TEST(Tokenize, TheCalculatorsRules)
{
    // Low addresses come first, so the bytes run against the text: the last statement stands
    // first, while an operation's tag follows its operands. 5→x is 05 01 1F 08 80: 5 as its value
    // byte, a count of 1 and the tag 1F, then x as 08, then the store tag 80. Between statements
    // the indent byte goes before E8 for a new line or E7 for a colon, so 02 E8 parts a line from
    // the one below it that is indented by two spaces.
    const rule_case rows[] = {
        {"store: the destination nearest the tag", "5→x", "", "05 01 1F 08 80"},
        {"implied multiplication of a number and a name", "2x", "", "02 01 1F 08 8F"},
        {"implied multiplication before a bracket", "2(a+b)", "", "02 01 1F 0B 0C 8B 8F"},
        {"implied multiplication before a function", "3sin(x)", "", "03 01 1F 08 45 8F"},
        {"implied multiplication binds as * does", "2x^2", "", "02 01 1F 02 01 1F 08 93 8F"},
        {"xy is one name", "xy", "", "00 78 79 00"},
        {"f(x) is a call", "f(x)", "", "E5 08 10 DA"},
        {"negation is never folded into a literal", "\xE2\x88\x92" "3", "", "03 01 1F 7A"},
        {"a negative float is a float then NEG", "\xE2\x88\x92" ".5", "", "3F FF 50 00 00 00 00 00 00 23 7A"},
        {"but −∞ is a constant of its own", "\xE2\x88\x92\xE2\x88\x9E", "", "27"},
        {"ℯ^(x) is a power of ℯ", "\xE2\x84\xAF^(x)", "", "08 25 93"},
        {"# binds tighter than a subscript", "#(\"col\"&s)[i]", "",
         "E5 13 00 63 6F 6C 00 2D 03 14 E3 01 E3 D5"},
        {"^ is right-associative", "2^3^4", "", "04 01 1F 03 01 1F 93 02 01 1F 93"},
        {"- is left-associative", "a-b-c", "", "0B 0C 8D 0D 8D"},
        {"& nests to the right", "\"a\"&\"b\"&\"c\"", "", "00 61 00 2D 00 62 00 2D 00 63 00 2D 14 E3 14 E3"},
        {"relations are top=left", "r>s", "", "03 02 89"},
        {"augment with ; is the other tag", "augment(a;b)", "", "0C 0B 35 E3"},
        {"augment with , is the primary tag", "augment(a,b)", "", "0C 0B AD"},
        {"a function word before ⁻¹( is its inverse", "tan\xE2\x81\xBB\xC2\xB9(x)", "", "08 3D"},
        {"° is a DMS of one operand", "180\xC2\xB0", "", "E5 B4 01 1F CD"},
        {"° takes only the operand before it", "a+b\xC2\xB0", "", "0B E5 0C CD 8B"},
        {"a name may hold . and µ", "tistat.fcdf(\xC2\xB5)", "",
         "E5 00 B5 00 00 74 69 73 74 61 74 2E 66 63 64 66 00 DA"},
        {"names are stored in lower case", "AB\xE2\x86\x92X", "", "00 61 62 00 08 80"},
        {"command and function words in any case", "DISP SIN(x)", "", "E5 08 45 7A E4"},
        {"a command's word before ( is a user function's call", "delvar(x)", "", "E5 08 00 64 65 6C 76 61 72 00 DA"},
        {"spaces are free outside strings", "Disp  x + 1 ,\" a \"", "", "E5 00 20 61 20 00 2D 08 01 01 1F 8B 7A E4"},
        {"the indent of a line and after :", "1\n  2:   3", "",
         "03 01 1F 03 E7 02 01 1F 02 E8 01 01 1F"},
        {"a comment: indent byte 0, its spaces its own", "\xC2\xA9 hi", "", "00 20 68 69 00 00 E6"},
        {"an empty line is a separator alone", "1\n\n2", "", "02 01 1F 00 E8 00 E8 01 01 1F"},
        {"If with Then, and the one-statement If", "If a Then\nIf b:c\nEndIf", "",
         "10 E4 00 E8 0D 00 E7 0C 3A E4 00 E8 0B 3B E4"},
        {"Else is 87 inside Try", "Try\nElse\nEndTry", "", "14 E4 00 E8 87 E4 00 E8 1F E4"},
        {"EndFor points at its For", "For i,1,3\nEndFor", "", "0E 00 0E E4 00 E8 E5 03 01 1F 01 01 1F 13 74 E4"},
        {"Exit and Cycle are 00 00 until they first run", "Loop\nExit\nCycle\nEndLoop", "",
         "12 00 11 E4 00 E8 00 00 07 E4 00 E8 00 00 16 E4 00 E8 18 E4"},
        {"parameters are local; a Local name only after its Local", "Local a,x\nx+a\xE2\x86\x92" "a", "a",
         "08 F0 0B F0 8B 0B F0 80 00 E8 E5 08 0B F0 7D E4"},
        {"in expr→f(a), a is local inside expr only", "a^2\xE2\x86\x92" "f(a)\na", "",
         "0B 00 E8 02 01 1F 0B F0 93 E5 0B 10 DA 80"},
        {"Define f(x)=Func: its block follows, a function with its own locals", "Local a\nDefine f(x)=Func\nReturn a+x\nEndFunc\na", "",
         "0B F0 00 E8 0F E4 00 E8 E5 0B 08 F0 8B 52 E4 00 E8 17 E4 E5 08 10 DA 86 E4 00 E8 E5 0B 7D E4"},
        {"Define f(x)=value: the value sees x, not the program's locals", "Local a\nDefine f(x)=a+x", "",
         "0B 08 F0 8B E5 08 10 DA 86 E4 00 E8 E5 0B 7D E4"},
        {"a string holds what it holds", "\"a:b\xC2\xA9\"", "", "00 61 3A 62 A9 00 2D"},
        {"0b and 0h literals", "0b101+0hFF", "", "05 01 1F 2B E3 FF 01 1F 2C E3 8B"},
        {"a matrix, and a row with ;", "[[1,2][3,4]]\n[1,2;3,4]", "",
         "E5 E5 04 01 1F 03 01 1F D9 E5 02 01 1F 01 01 1F D9 D9 00 E8 "
         "E5 E5 04 01 1F 03 01 1F D9 E5 02 01 1F 01 01 1F D9 D9"},
        {"system variables", "xmin+\xCE\xA3x\xC2\xB2", "", "26 1C 04 1C 8B"},
        {"an omitted argument", "f(,x)", "", "E5 08 2E 10 DA"},
        {"an integer in the fewest bytes, the most significant first", "0:255:256:007:999999999:1000000000:4294967296", "",
         "00 00 00 00 01 05 1F 00 E7 00 CA 9A 3B 04 1F 00 E7 FF C9 9A 3B 04 1F 00 E7 07 01 1F 00 E7 00 01 02 1F 00 E7 FF 01 "
         "1F 00 E7 00 1F"},
        {"x̅ and y̅ are one character each, x and y before others themselves", "x\xCC\x85+y\xCC\x85" "x+xy", "",
         "01 1C 02 1C 08 8F 8B 00 78 79 00 8B"},
        {"a long line folds its capitals, and keeps a bar on its letter", "ABCDEFGH+IJ\nabcdefgx\xCC\x85", "",
         "00 61 62 63 64 65 66 67 00 01 1C 8F 00 E8 00 61 62 63 64 65 66 67 68 00 00 69 6A 00 8B"},
    };
    for (const rule_case& r : rows)
        EXPECT_EQ(r.bytes, body_of(r.text, r.params)) << r.shows << ": " << r.text;
}

TEST(Tokenize, WholeProgramsTheirTrailerAndWrappers)
{
    // A function (its parameter local from the start), a one-line function
    // (its parameters local too), and flag 1's 40: no wrappers at all.
    EXPECT_EQ("E9 0F E4 00 E8 E5 02 01 1F 08 F0 93 52 E4 00 E8 17 E4 E5 08 00 00 00 DC",
              data_of("(x)\nFunc\nReturn x^2\nEndFunc\n", tokenize_trailer{0, 0, 0}));
    // No Func and no block: the expression is the body. x is wrapped (08 F0) though no Local names
    // it, and the trailer is the default.
    EXPECT_EQ("E9 02 01 1F 08 F0 93 E5 08 00 01 00 DC", data_of("(x)\nx^2\n"));
    // With 0x40 in flag 1 both uses of the local a stay bare, 0B 0B 80, where the default flags
    // would give 0B F0 0B F0 80. Flag 1 lies next to the DC tag, so the first value of the trailer
    // comes out last: 00 00 40.
    EXPECT_EQ("E9 12 E4 00 E8 0B 0B 80 00 E8 E5 0B 7D E4 00 E8 19 E4 E5 00 00 40 DC",
              data_of("()\nPrgm\nLocal a\n" "a\xE2\x86\x92" "a\nEndPrgm\n", tokenize_trailer{0x40, 0, 0}));
    const tokenized f = tokenize_text("(x)\nx^2\n"), p = tokenize_text("()\nPrgm\nEndPrgm\n");
    EXPECT_TRUE(f.function);
    EXPECT_FALSE(p.function);
}

TEST(Tokenize, EveryFormOfTheTextGivesTheSameBytes)
{
    // The reference holds a leading zero, an exponent with a negative sign and an indent of two,
    // the places where the spellings below part.
    const std::string want = data_of("(a)\nPrgm\nDisp 0.5,1.25\xF0\x9D\x96\xA4\xE2\x88\x92" "10\n  a\xE2\x86\x92" "b\nEndPrgm\n");
    // Good data begins with E9 and a refusal with "?". Stopping here keeps the forms from being
    // compared with an error text, which could match if all were refused alike.
    ASSERT_EQ('E', want[0]) << want;
    // In order: CR LF line ends; a byte order mark, a zero dropped in .5 and one added in the
    // exponent; a colon before each line, a lower-case command and a plain hyphen in the exponent;
    // loose spaces, a tab after the indent and empty lines at the end; an export with its
    // backslash names; and a folder\name line on top. The colon and the tab add nothing to the
    // indent byte, or the bytes would differ.
    const char* const forms[] = {
        "(a)\r\nPrgm\r\nDisp 0.5,1.25\xF0\x9D\x96\xA4\xE2\x88\x92" "10\r\n  a\xE2\x86\x92" "b\r\nEndPrgm\r\n",
        "\xEF\xBB\xBF(a)\nPrgm\nDisp .5,1.25\xF0\x9D\x96\xA4\xE2\x88\x92" "010\n  a\xE2\x86\x92" "b\nEndPrgm",
        ":(a)\n:Prgm\n:disp .5,1.25\xF0\x9D\x96\xA4-10\n:  a\xE2\x86\x92" "b\n:EndPrgm\n",
        "(a)\nPrgm\nDisp 0.5 , 1.25\xF0\x9D\x96\xA4\xE2\x88\x92" "10\n  \ta \xE2\x86\x92 b\nEndPrgm\n\n\n",
        "\\START92\\\r\n\\COMMENT=\r\n\\NAME=p\r\n\\FILE=main.p.89p\r\n(a)\r\nPrgm\r\nDisp  0.5,1.25\\ee\\\\(-)\\010\r\n"
        "  a\\->\\b\r\nEndPrgm\r\n\r\n\\STOP92\\\r\n",
        "main\\p\n(a)\nPrgm\nDisp .5,1.25\xF0\x9D\x96\xA4\xE2\x88\x92" "10\n  a\xE2\x86\x92" "b\nEndPrgm\n",
    };
    for (const char* f : forms)
        EXPECT_EQ(want, data_of(f)) << f;
}

TEST(Tokenize, TheNamesAndProgramsATextGives)
{
    const text_split g = split_text("\\START92\\\r\n\\COMMENT=\r\n\\NAME=ph\x91\r\n\\FILE=me575.ph\\phi\\.89f\r\n(x)\r\nx\r\n"
                                    "\\STOP92\\\r\n");
    ASSERT_EQ(1u, g.programs.size());
    EXPECT_EQ("ph\xCF\x86", g.programs[0].name);
    EXPECT_EQ("me575", g.programs[0].folder);
    EXPECT_EQ("89f", g.programs[0].extension);
    const text_split two = split_text("main\\hello\n()\nPrgm\nEndPrgm\n\nwork\\okay\n()\nPrgm\nEndPrgm\n");
    ASSERT_EQ(2u, two.programs.size());
    EXPECT_EQ("hello", two.programs[0].name);
    EXPECT_EQ("work", two.programs[1].folder);
    EXPECT_EQ(6u, two.programs[1].first);
    // Inside a program, a name alone and a bracket below an empty line are statements.
    EXPECT_EQ(1u, split_text("()\nPrgm\n\nabc\n(a+b)\nEndPrgm\n").programs.size());
}

struct refusal_case {
    const char* text;
    long line, column;
    const char* message; // what the message begins with
};

TEST(Tokenize, RefusesWhatDoesNotReadWithItsPlace)
{
    const std::string deep = std::string(2100, '(') + "1" + std::string(2100, ')');
    // Where a row points: an unclosed bracket or string to its opening sign, as column 9 in Disp
    // sin(x, where the characters before it fill 1 to 8; a block closed by the wrong word to that
    // word, with the opener's line in the message; a For whose text just ends to the For itself; a
    // cut export to one past its last character, as 6, 2 after a lone P.
    const refusal_case rows[] = {
        {"()\nPrgm\nDisp sin(x\nEndPrgm", 3, 9, "this bracket is not closed"},
        {"(x)\nFunc\nIf x>1 Then\nReturn x\nEndFunc", 5, 1, "EndFunc closes no open block here: the If of line 3"},
        {"()\nPrgm\nWhile 1\nEndPrgm", 4, 1, "EndPrgm closes no open block here: the While of line 3 needs its EndWhile"},
        {"()\nPrgm\nFor i,1,2", 3, 1, "this For has no EndFor"},
        {"()\nPrgm\nDisp \"a\"b\"\nEndPrgm", 3, 9, "a string cannot hold \""},
        {"()\nPrgm\nDisp \"ab\nEndPrgm", 3, 6, "this string has no closing \""},
        {"()\nPrgm\nabcdefghi\xE2\x86\x92x\nEndPrgm", 3, 1, "a name holds at most 8 characters"},
        {"()\nPrgm\nsin x\nEndPrgm", 3, 1, "this word cannot stand here"},
        {"()\nPrgm\n99\xF0\x9D\x96\xA4" "999\nEndPrgm", 3, 1, "this number is out of the calculator's range"},
        {"()\nPrgm\nDisp \"\xE2\x98\x83\"\nEndPrgm", 3, 7, "the calculator has no such character"},
        {"()\nPrgm\nDisp \"\xFF\"\nEndPrgm", 3, 7, "the text is not UTF-8 here"},
        {"()\nPrgm\nDisp \"a\tb\"\nEndPrgm", 3, 8, "a tab has no form on the calculator"},
        {"()\nPrgm\na\xE2\x88\x92" "b\nEndPrgm", 3, 2, "a negation stands after an operand"},
        {"()\nPrgm\nElse\nEndPrgm", 3, 1, "Else stands in no If"},
        {"()\nPrgm\nDisp x y,\nEndPrgm", 3, 10, "an argument is missing"},
        {"()\nPrgm\nEndPrgm\nDisp x", 4, 1, "nothing may follow EndPrgm"},
        {"(x)\nx+1\nx", 3, 1, "a one-line function is one expression"},
        {"(x+1)\nx", 1, 1, "each parameter is a name"},
        {"Disp x", 1, 1, "the first line holds the parameters"},
        {"", 1, 1, "there is no program here"},
        {"\\START92\\\r\n\\NAME=p\r\n()\r\nPrgm\r\nDisp \"\\theta\\->\\\"\r\nEndPrgm\r\n\\STOP92\\\r\n", 5, 13,
         "these backslashes read two ways"},
        {"\xFF\xFE(\0)\0", 1, 1, "the text is in UTF-16"},
        // An export is whole: cut short anywhere, it is refused at its end.
        {"\\START92\\\r\n\\COMMENT=\r\n\\NAME=p\r\n\\FILE=main.p.89p\r\n()\r\nP", 6, 2,
         "the export is cut short: its \\STOP92\\ line is missing"},
        {"\\START92\\\r\n\\COMMENT=\r\n\\NA", 3, 4, "the export is cut short in its header"},
        {"\\STA", 1, 5, "the export is cut short in its \\START92\\ line"},
        {"\\START92\\\r\n()\r\nPrgm\r\n\\START92\\\r\n()\r\nPrgm\r\nEndPrgm\r\n\\STOP92\\\r\n", 4, 1,
         "this \\START92\\ begins before the export above it ends"},
        {"\\START92\\\r\n(x)\r\nx\r\n\\STOP92\\\r\n\r\nx+1\r\n", 6, 1, "nothing but another export may follow"},
        // What a computer's keyboard puts for the calculator's signs: told, and what to write instead.
        {"()\nPrgm\n1->a\nEndPrgm", 3, 2, "-> is no operator: write \xE2\x86\x92 to store (\\->\\ in the link software's export)"},
        {"\\START92\\\r\n()\r\nPrgm\r\n1->a\r\nEndPrgm\r\n\\STOP92\\\r\n", 4, 2, "-> is no operator: write \\->\\ to store"},
        {"()\nPrgm\nIf a>=b\nEndPrgm", 3, 5, ">= is no operator: write \xE2\x89\xA5"},
        {"()\nPrgm\na<=b\nEndPrgm", 3, 2, "<= is no operator: write \xE2\x89\xA4"},
        {"()\nPrgm\na<>b\nEndPrgm", 3, 2, "<> is no operator: write \xE2\x89\xA0"},
        {"()\nPrgm\na/=b\nEndPrgm", 3, 2, "/= is no operator: write \xE2\x89\xA0"},
        {"()\nPrgm\n1\xE1\xB4\x87" "5\nEndPrgm", 3, 2,
         "the calculator has no such character: the calculator's exponent mark is \xF0\x9D\x96\xA4"},
        {"()\nPrgm\nx\xC2\xB2\nEndPrgm", 3, 2, "\xC2\xB2 is only a character on the calculator, not a power: write ^2"},
        {"()\nPrgm\nDisp 2\xC3\x97" "3\nEndPrgm", 3, 7, "\xC3\x97 is no operator on the calculator: write *"},
        {"()\nPrgm\n(6\xC3\xB7" "2)\nEndPrgm", 3, 3, "\xC3\xB7 is no operator on the calculator: write /"},
        {"()\nPrgm\nDisp \xE2\x80\x9Chi\xE2\x80\x9D\nEndPrgm", 3, 6,
         "the calculator has no such character: a typographic quote stands here; write \" instead"},
        {"()\nPrgm\nDisp \"it\xE2\x80\x99s\"\nEndPrgm", 3, 9, "the calculator has no such character: a typographic quote stands here; write '"},
        {"()\nPrgm\n1\xE2\x80\x93" "2\nEndPrgm", 3, 2, "the calculator has no such character: a dash stands here; write -"},
        {"()\nPrgm\na\xC2\xA0+b\nEndPrgm", 3, 2, "the calculator has no such character: a space that does not break"},
        // Then apart from its If, and an EndIf that may be meant for an If without Then.
        {"()\nPrgm\nIf a\nThen\nDisp 1\nEndIf\nEndPrgm", 4, 1, "this Then stands apart from its If (line 3)"},
        {"()\nPrgm\nIf a:Then\nEndIf\nEndPrgm", 3, 6, "this Then stands apart from its If (line 3)"},
        {"()\nPrgm\nThen\nEndPrgm", 3, 1, "Then stands only right after an If's condition"},
        {"()\nPrgm\nIf a\nDisp 1\nEndIf\nEndPrgm", 5, 1,
         "EndIf closes no open block here: if it is to end the If of line 3, write Then after that If's condition"},
        {"()\nPrgm\nWhile x\nIf a\nDisp 1\nEndWhile\nEndIf\nEndPrgm", 7, 1,
         "EndIf closes no open block here: the Prgm of line 2 needs its EndPrgm first"},
        // A folder\name line whose name the calculator cannot hold is refused at that name.
        {"main\\abcdefghi\n()\nPrgm\nEndPrgm", 1, 6, "this name is too long: a name holds at most 8 characters"},
        {"()\nPrgm\nEndPrgm\n\nsin\\a\n()\nPrgm\nEndPrgm", 5, 1, "the calculator keeps this name for itself"},
    };
    for (const refusal_case& r : rows) {
        const tokenized t = tokenize_text(r.text);
        EXPECT_NE(TOKENIZED, t.status) << r.text;
        EXPECT_EQ(r.line, t.line) << r.text;
        EXPECT_EQ(r.column, t.column) << r.text;
        // find returning 0 means the message begins with the expected words; what follows them is
        // left free.
        EXPECT_EQ(0u, t.message.find(r.message)) << r.text << "\n" << t.message;
        // A refused text must hand out no bytes, so that a caller cannot take half a program for a
        // whole one.
        EXPECT_TRUE(t.data.empty());
    }
    const tokenized d = tokenize_text("()\nPrgm\n" + deep + "\nEndPrgm");
    EXPECT_EQ(3, d.line);
    EXPECT_EQ("it is nested deeper than a listing follows", d.message);
    // Too large: refused at the line that passes the limit.  Each line of a
    // string of 98 characters stores 101 bytes and a line break 2; the
    // trailer, the parameters' end and Prgm take 7: line 639 passes 65,535.
    std::string big = "()\nPrgm\n";
    for (int i = 0; i < 700; i++)
        big += "\"" + std::string(98, 'a') + "\"\n";
    const tokenized large = tokenize_text(big + "EndPrgm\n");
    EXPECT_EQ(TOK_TOO_LARGE, large.status);
    EXPECT_EQ(639, large.line);
    EXPECT_EQ(1, large.column);
    EXPECT_EQ("\"" + std::string(98, 'a') + "\"", large.source_line);
    // The 8 skips the two head lines in big, and 101 * 636 takes 636 whole lines. Their 65,508
    // bytes and the 12 of an empty program make 65,520, under the limit, so this one must
    // tokenize: the pair holds the limit from both sides.
    EXPECT_EQ(TOKENIZED, tokenize_text("()\nPrgm\n" + big.substr(8, 101 * 636) + "EndPrgm\n").status);
}

// One line in the calculator's characters: every character the character
// set has (and ᵍ, drawn at 0xAA), after every count of ASCII before it that
// the blocks of eight the reading takes split apart, folded as names are;
// and the bytes that are no character, refused at their column.
TEST(Tokenize, ReadsEveryCharacterWhereverItStandsInTheLine)
{
    // A character as the text spells it and the byte it must decode to; a byte may have more than
    // one row, as 0xAA has.
    struct spelled {
        std::string utf8;
        uint8_t byte;
    };
    std::vector<spelled> chars;
    // Bytes 1 to 255, each in the UTF-8 that ti_char_utf8 gives it. For 1 that is not the raw
    // control byte, as \x01 itself is among the refused below.
    for (int b = 1; b < 256; b++)
        chars.push_back({ti_char_utf8(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)});
    chars.push_back({"\xE1\xB5\x8D", 0xAA});
    // The longest line decodes to 17 + 1 + 2 = 20 characters, well inside 64. decode_line fills
    // both arrays in step, ti as written and folded with the case folding of names applied, and n
    // is the count for both.
    char ti[64], folded[64];
    std::size_t n = 0;
    bool tab = false;
    uint32_t col = 0;
    std::string why;
    // 0 to 17 characters put the tested one at every place within a block of eight, twice over,
    // and so also across the join between two blocks, where a spelling of several bytes is split.
    for (std::size_t before = 0; before <= 17; before++) {
        const std::string lead = std::string("AbCdEfGhIjKlMnOpQrS").substr(0, before);
        for (const spelled& c : chars) {
            const std::string line = lead + c.utf8 + "Zz";
            ASSERT_TRUE(decode_line(line, false, ti, folded, &n, &tab, &col, &why)) << before << " " << c.utf8 << why;
            // n counts calculator characters and not UTF-8 bytes: x with its bar is three bytes of
            // text and still adds one.
            ASSERT_EQ(before + 3, n) << before << " " << c.utf8;
            EXPECT_EQ(c.byte, static_cast<uint8_t>(ti[before])) << before << " " << c.utf8;
            EXPECT_EQ(name_fold_byte(c.byte), static_cast<uint8_t>(folded[before])) << before << " " << c.utf8;
            EXPECT_EQ(lead + std::string(1, static_cast<char>(c.byte)) + "Zz", std::string(ti, n));
            // Checks the neighbours too: AbC before the character must fold to abc, and Zz after
            // it to zz.
            EXPECT_EQ(name_fold(lead) + std::string(1, static_cast<char>(name_fold_byte(c.byte))) + "zz",
                      std::string(folded, n));
        }
    }
    // The message tells two kinds apart. Bytes with the shape of UTF-8 but no calculator
    // character, overlong forms among them, get the first; a stray continuation byte, a bad lead
    // byte or a sequence cut short gets the second.
    const struct {
        const char* bytes;
        const char* why;
    } bad[] = {
        {"\xC1\x81", "the calculator has no such character"},         // A, in two bytes
        {"\xE0\x8F\x80", "the calculator has no such character"},     // π, in three
        {"\xED\xA0\x80", "the calculator has no such character"},     // half a pair
        {"\xE2\x81\xBB" "x", "the calculator has no such character"}, // ⁻ without its ¹
        {"\xCC\x85", "the calculator has no such character"},         // a bar over no x or y
        {"\x01", "the calculator has no such character: a control character stands here; delete it"},
        {"\x7F", "the calculator has no such character: a control character stands here; delete it"},
        {"\xF8\x80\x80\x80", "the text is not UTF-8 here"},
        {"\x80", "the text is not UTF-8 here"},
        {"\xE2\x86", "the text is not UTF-8 here"}, // cut at the line's end
        {"\xE2\x41\x41", "the text is not UTF-8 here"},
    };
    for (std::size_t before = 0; before <= 17; before++)
        for (const auto& b : bad) {
            // q is neither x nor y, so the lone bar finds no letter it belongs on, however long
            // the lead is.
            const std::string line = std::string(before, 'q') + b.bytes;
            EXPECT_FALSE(decode_line(line, false, ti, folded, &n, &tab, &col, &why)) << before << " " << b.why;
            EXPECT_EQ(before + 1, col) << before << " " << b.why;
            EXPECT_EQ(b.why, why) << before;
        }
}

// An export cut at every length is its whole program or a refusal: the
// program from where its \STOP92\ line is whole (its line break may be
// missing), a refusal before.
void every_cut(const std::string& exported)
{
    const tokenized whole = tokenize_text(exported);
    ASSERT_EQ(TOKENIZED, whole.status) << whole.message;
    const std::string end = "\\STOP92\\";
    // The offset just past the last \STOP92\, so the two characters of the final line break are
    // not part of what a whole export needs.
    const std::size_t stop = exported.rfind(end) + end.size();
    // Runs up to and including the full length and tokenizes once for each cut, so the work grows
    // with the square of the export's size.
    for (std::size_t n = 0; n <= exported.size(); n++) {
        const tokenized t = tokenize_text(exported.substr(0, n));
        if (n < stop) {
            EXPECT_NE(TOKENIZED, t.status) << n << ": " << exported.substr(0, n);
            EXPECT_TRUE(t.data.empty()) << n;
        } else {
            // Three lengths get here for an export that ends in CR LF: without it, with the CR
            // alone, and whole.
            EXPECT_EQ(hex(whole.data), hex(t.data)) << n << ": " << t.message;
        }
    }
}

TEST(Tokenize, AnExportCutShortIsRefused)
{
    every_cut("\\START92\\\r\n\\COMMENT=\r\n\\NAME=p\r\n\\FILE=main.p.89p\r\n()\r\nPrgm\r\nDisp \"Hi\"\r\nEndPrgm\r\n"
              "\r\n\\STOP92\\\r\n");
    const std::string real = shared("corpus-listing/dapperfu_TI-89/me572__iwi.TXT");
    if (fs::exists(real))
        every_cut(slurp(real));
}

// What the listing reads, the tokenizer writes, and the other way round: at
// the nesting cap, and with more arguments than a byte can count.
TEST(Tokenize, TakesWhatTheListingReadsBack)
{
    // Six depths across the cap: n calls of ord around x must tokenize up to LIST_MAX_DEPTH - 1
    // and be refused from LIST_MAX_DEPTH on. The first expectation ties the tokenizer to
    // list_body, the second fixes the exact edge, so a change to the depth counting on one side
    // alone shows here.
    for (int n = LIST_MAX_DEPTH - 3; n <= LIST_MAX_DEPTH + 2; n++) {
        std::string nested;
        for (int i = 0; i < n; i++)
            nested += "ord(";
        nested += "x" + std::string(static_cast<std::size_t>(n), ')');
        const tokenized t = tokenize_text("()\nPrgm\nDisp " + nested + "\nEndPrgm\n");
        // The status is tested first because a refused text has no data, and size() - 1 of an
        // empty vector would wrap.
        const bool listed = t.status == TOKENIZED && list_body(t.data.data(), t.data.size() - 1, LIST_PLAIN).status == LISTED;
        EXPECT_EQ(t.status == TOKENIZED, listed) << n;
        EXPECT_EQ(n < LIST_MAX_DEPTH, t.status == TOKENIZED) << n << ": " << t.message;
    }
    // Chains: an operator's operands lie one entry below it, so the first
    // operand of a chain lies as deep as the chain is long.
    const auto times = [](const char* s, int n) {
        std::string r;
        for (int i = 0; i < n; i++)
            r += s;
        return r;
    };
    // Each entry builds a chain from n repeats of one operator: left and right grouping, postfix
    // signs, subscripts, indirection, and chains inside a bracket or stored to a local.
    const std::vector<std::function<std::string(int)>> chains = {
        [&](int n) { return times("1+", n) + "1"; },
        [&](int n) { return times("\"a\"&", n) + "\"b\"\u2192s"; },
        [&](int n) { return times("2^", n) + "2"; },
        [&](int n) { return times("a and ", n) + "b"; },
        [&](int n) { return "x" + times("!", n); },
        [&](int n) { return "a" + times("[1]", n); },
        [&](int n) { return times("#", n) + "x"; },
        [&](int n) { return "[1+" + times("1+", n) + "1,\u22202]"; },
        [&](int n) { return "Local q:q+" + times("q+", n) + "1\u2192q"; },
    };
    // The extra parts of a chain, such as a store or a bracket around it, can shift the exact cap
    // from one to the next. So only n = LIST_MAX_DEPTH - 8 is required to tokenize; nearer the cap
    // either outcome passes, provided that accepted data can be listed and a refusal gives depth
    // as its reason.
    for (std::size_t c = 0; c < chains.size(); c++)
        for (int n = LIST_MAX_DEPTH - 8; n <= LIST_MAX_DEPTH + 1; n++) {
            const tokenized t = tokenize_text("()\nPrgm\n" + chains[c](n) + "\nEndPrgm\n");
            if (n == LIST_MAX_DEPTH - 8) {
                EXPECT_EQ(TOKENIZED, t.status) << c << ": " << t.message;
            }
            if (t.status == TOKENIZED)
                EXPECT_EQ(LISTED, list_body(t.data.data(), t.data.size() - 1, LIST_PLAIN).status) << c << ", " << n;
            else
                EXPECT_EQ("it is nested deeper than a listing follows", t.message) << c << ", " << n;
        }
    // A chain far past the cap is refused at the operator that goes past it,
    // with no deeper reading (nor a stack to match it).
    const tokenized far = tokenize_text("()\nPrgm\n" + times("1+", 50000) + "1\nEndPrgm\n");
    EXPECT_EQ(TOK_SYNTAX, far.status);
    EXPECT_EQ(3, far.line);
    // The + signs stand at the even columns, the k-th at 2k, so this column is that of the
    // LIST_MAX_DEPTH-th one.
    EXPECT_EQ(2 * LIST_MAX_DEPTH, far.column);
    // 300 arguments, the first without a comma and 299 more, go past the 255 a byte can count.
    std::string many = "x";
    for (int i = 1; i < 300; i++)
        many += ",x";
    for (const std::string& line : {"Disp " + many, "{" + many + "}\u2192l", "f(" + many + ")\u2192y"}) {
        const tokenized t = tokenize_text("()\nPrgm\n" + line + "\nEndPrgm\n");
        ASSERT_EQ(TOKENIZED, t.status) << t.message;
        const listing back = list_body(t.data.data(), t.data.size() - 1, LIST_PLAIN);
        ASSERT_EQ(LISTED, back.status);
        // Looks for just the first 40 characters of the line, since the listing holds the
        // program's other lines around it.
        EXPECT_NE(std::string::npos, back.text.find(line.substr(0, 40)));
    }
}

// --- The command line ------------------------------------------------------

const char* const hello_text = "()\nPrgm\nDisp \"Hi\"\nEndPrgm\n";
// Its data, as the calculator stores it (the trailer's flag 2 01).
const bytes hello_data = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0xE5, 0x00, 'H',  'i',  0x00, 0x2D, 0x7A, 0xE4,
                          0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x01, 0x00, 0xDC};

// The data of a one-entry file, after its size, to the checksum.
bytes data_in(const bytes& file)
{
    // 91 is the 88 bytes before the data, the two of the checksum after it and at least one of
    // data. A shorter file gives no bytes, which fails the comparison in the caller instead of
    // forming a range that runs backwards.
    return file.size() < 91 ? bytes() : bytes(file.begin() + 88, file.end() - 2);
}

void write_text(const fs::path& p, const std::string& text)
{
    // Built from iterators and not from c_str(), so the NUL bytes in control.txt and in the UTF-16
    // and UTF-32 texts are kept.
    write_file(p, bytes(text.begin(), text.end()));
}

// One run of the command line. {d} in a string stands for the folder made for the row and {big}
// for the group text shared by all; both are put in before running and before comparing.
struct cli_case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* out;    // null: not compared
    const char* err;
    const char* wrote;  // the file it writes ("" for none), holding hello_data where it is one entry
    const char* input = nullptr; // the file of the folder given as standard input
};

// Standard input read from a file for a while, then from nothing again.
struct stdin_from {
    // An empty path leaves standard input alone, and the destructor then does nothing either. The
    // runs share the test's process, so the stream is redirected here rather than for a child.
    explicit stdin_from(const std::string& path) : on(!path.empty())
    {
        if (on) {
            EXPECT_NE(nullptr, std::freopen(path.c_str(), "rb", stdin)) << path;
        }
    }
    ~stdin_from()
    {
        // Pointing the stream at the null device keeps a later run from reading on in the row's
        // file. The input the tests started with is not restored.
        if (!on)
            return;
#ifdef _WIN32
        (void)std::freopen("NUL", "rb", stdin);
#else
        (void)std::freopen("/dev/null", "rb", stdin);
#endif
    }
    bool on;
};

TEST(TokenizeCommand, Table)
{
    const char* const same_refused = "vell92p: {d}/same.txt:6:6: main\\hello is named twice: the program at line 1 has "
                                     "that name already\n  Main\\HELLO\n       ^\n";
    // Each row runs in a folder of its own, filled afresh below, so rows do not depend on their
    // order. The name printed is folded to lower case, as Hi becomes hi, and the model is the
    // TI-92 Plus where neither the text nor the output's name gives one.
    const cli_case rows[] = {
        {"beside the input, named by it", {"tokenize", "{d}/hello.txt"}, 0,
         "{d}/hello.txt: main\\hello tokenized as a TI-92 Plus program (the name from the file's name), saved to "
         "{d}/hello.9xp\n",
         "", "hello.9xp"},
        {"never replacing without -f", {"tokenize", "{d}/hello.txt", "-o", "{d}/old.9xp"}, 7, "",
         "vell92p: {d}/hello.txt was not saved: {d}/old.9xp exists (give -f to replace it)\n", ""},
        {"replacing with -f", {"tokenize", "-f", "-q", "{d}/hello.txt", "-o", "{d}/old.9xp"}, 0, "", "", "old.9xp"},
        {"the name and folder given, the model by -o", {"tokenize", "--name", "Hi", "--folder", "w", "-o", "{d}/x.89p", "{d}/hello.txt"}, 0,
         "{d}/hello.txt: w\\hi tokenized as a TI-89 program (the name given, the model from the output's name), saved to {d}/x.89p\n",
         "", "x.89p"},
        {"a name the calculator cannot hold", {"tokenize", "{d}/my-prog.txt"}, 10, "",
         "vell92p: {d}/my-prog.txt: 'my-prog' (the file's name) is not a name the calculator can hold: it holds a "
         "character the calculator does not allow in names (letters, digits and _ only)\n"
         "vell92p: give the program's name with --name NAME\n",
         ""},
        {"--model against -o", {"tokenize", "--model", "89", "-o", "{d}/x.9xp", "{d}/hello.txt"}, 10, "",
         "vell92p: --model 89 writes a TI-89 file, but {d}/x.9xp names a TI-92 Plus file\n"
         "vell92p: give -o with the TI-89's extension, or leave --model out\n",
         ""},
        {"-o - is standard output, the report going to standard error", {"tokenize", "-o", "-", "{d}/hello.txt"}, 0,
         nullptr,
         "{d}/hello.txt: main\\hello tokenized as a TI-92 Plus program (the name from the file's name), saved to -\n",
         "log"},
        {"never over the text through a link to it", {"tokenize", "-f", "{d}/linked.txt"}, 7, "",
         "vell92p: {d}/linked.txt: the result would replace the text it is made from\nvell92p: give -o FILE\n",
         "linked.txt"},
        {"one output for two inputs", {"tokenize", "-f", "-d", "{d}/sub", "{d}/hello.txt", "{d}/a/hello.txt"}, 7,
         "{d}/hello.txt: main\\hello tokenized as a TI-92 Plus program (the name from the file's name), saved to "
         "{d}/sub/hello.9xp\n",
         "vell92p: {d}/a/hello.txt could not be saved to {d}/sub/hello.9xp: this run has written that file already\n",
         "sub/hello.9xp"},
        {"one input by two names", {"tokenize", "-f", "{d}/hello.txt", "{d}/./hello.txt"}, 7,
         "{d}/hello.txt: main\\hello tokenized as a TI-92 Plus program (the name from the file's name), saved to "
         "{d}/hello.9xp\n",
         "vell92p: {d}/./hello.txt could not be saved to {d}/./hello.9xp: this run has written that file already\n",
         "hello.9xp"},
        {"-d with a slash at its end", {"tokenize", "-d", "{d}/sub/", "{d}/hello.txt"}, 0,
         "{d}/hello.txt: main\\hello tokenized as a TI-92 Plus program (the name from the file's name), saved to "
         "{d}/sub/hello.9xp\n",
         "", "sub/hello.9xp"},
        {"-o a folder with a slash at its end", {"tokenize", "-o", "{d}/sub/", "{d}/hello.txt"}, 0,
         "{d}/hello.txt: main\\hello tokenized as a TI-92 Plus program (the name from the file's name), saved to "
         "{d}/sub/hello.9xp\n",
         "", "sub/hello.9xp"},
        {"a file that is not there", {"tokenize", "{d}/missing.txt"}, 2, "", "vell92p: {d}/missing.txt: no such file\n", ""},
        {"a group past 8 MiB", {"tokenize", "-o", "{d}/h.89g", "{big}"}, 8, "",
         "vell92p: {big} could not be saved to {d}/h.89g: the file would pass the 8 MiB (8388608 bytes) that link "
         "software reads\n",
         ""},
        {"an unknown model", {"tokenize", "--model", "83", "{d}/hello.txt"}, 10, "",
         "vell92p: '83' (--model) is not a calculator this tool writes for\n"
         "vell92p: give --model 89, --model 92p (the TI-92 Plus) or --model 92\n",
         ""},
        {"text that does not parse", {"tokenize", "{d}/bad.txt"}, 13, "",
         "vell92p: {d}/bad.txt:3:6: this string has no closing \"\n  Disp\t\"Hi\n      \t^\n", ""},
        {"several programs, one file", {"tokenize", "{d}/two.txt"}, 10, "",
         "vell92p: {d}/two.txt holds 2 programs, and one file holds one\n"
         "vell92p: give -o NAME.9xg for a group of them all\n",
         ""},
        {"two programs named alike, whatever their case", {"tokenize", "-o", "{d}/g.89g", "{d}/same.txt"}, 13, "",
         same_refused, ""},
        {"protect of two programs named alike", {"protect", "-c", "pw", "-o", "{d}/g.89g", "{d}/same.txt"}, 13, "",
         same_refused, ""},
        {"two exports named alike", {"tokenize", "-o", "{d}/g.89g", "{d}/exports.txt"}, 13, "",
         "vell92p: {d}/exports.txt:7:7: main\\p is named twice: the program at line 2 has that name already\n"
         "  \\NAME=p\n        ^\n",
         ""},
        {"--name for several programs", {"tokenize", "--name", "zz", "-o", "{d}/g.89g", "{d}/two.txt"}, 10, "",
         "vell92p: {d}/two.txt holds 2 programs, and --name names one\n"
         "vell92p: leave --name out: each program takes the name its text gives it\n",
         ""},
        {"--folder that would give two programs one name", {"tokenize", "--folder", "zz", "-o", "{d}/g.89g", "{d}/apart.txt"}, 10,
         "",
         "vell92p: {d}/apart.txt: --folder zz would give the programs at lines 1 and 6 one name, zz\\a\n"
         "vell92p: leave --folder out: each program keeps the folder its text gives it\n",
         ""},
        {"--folder for every program of a group", {"tokenize", "--folder", "zz", "-o", "{d}/g.89g", "{d}/two.txt"}, 0,
         "{d}/two.txt: 2 programs tokenized into a TI-89 group (the name from the text, the model from the output's "
         "name), saved to {d}/g.89g\n  zz\\a: program\n  zz\\b: function\n",
         "", ""},
        {"several programs, a group", {"tokenize", "-o", "{d}/g.89g", "{d}/two.txt"}, 0,
         "{d}/two.txt: 2 programs tokenized into a TI-89 group (the name from the text, the model from the output's "
         "name), saved to {d}/g.89g\n  main\\a: program\n  work\\b: function\n",
         "", "g.89g"},
        {"a control byte in the line is shown escaped, the caret under it", {"tokenize", "{d}/control.txt"}, 13, "",
         "vell92p: {d}/control.txt:3:8: the calculator has no such character: a control character stands here; delete it\n"
         "  Disp\t\"a\\x00b\"\n      \t  ^\n",
         ""},
        {"an export's folder the calculator cannot hold", {"tokenize", "{d}/badfolder.txt"}, 10, "",
         "vell92p: {d}/badfolder.txt: 'evil/dir' (the folder of the export's \\FILE= line) is not a name the calculator "
         "can hold: it holds a character the calculator does not allow in names (letters, digits and _ only)\n"
         "vell92p: give the program's folder with --folder FOLDER\n",
         ""},
        {"an export's folder the calculator cannot hold, and --folder", {"tokenize", "--folder", "w", "-o", "{d}/w.89f", "{d}/badfolder.txt"}, 0,
         "{d}/badfolder.txt: w\\p tokenized as a TI-89 function (the name from the text, the model from the text), saved "
         "to {d}/w.89f\n",
         "", ""},
        {"an export cut short", {"tokenize", "{d}/cut.txt"}, 13, "",
         "vell92p: {d}/cut.txt:6:3: the export is cut short: its \\STOP92\\ line is missing\n  Pr\n    ^\n", ""},
        {"the export's name and model", {"tokenize", "-d", "{d}/sub", "{d}/export.txt"}, 0,
         "{d}/export.txt: me\\p tokenized as a TI-89 function (the name from the text, the model from the text), saved "
         "to {d}/sub/p.89f\n",
         "", "sub/p.89f"},
        {"protect takes a text", {"protect", "-c", "pw", "{d}/hello.txt"}, 0,
         "{d}/hello.txt: main\\hello tokenized and protected, saved to {d}/hello-locked.9xp\n", "", "hello-locked.9xp"},
        {"protect names a text whose file's name the calculator cannot hold", {"protect", "-c", "pw", "--name", "hi", "{d}/my-prog.txt"}, 0,
         "{d}/my-prog.txt: main\\hi tokenized and protected, saved to {d}/my-prog-locked.9xp\n", "", "my-prog-locked.9xp"},
        {"protect never replaces the text, forced or not", {"protect", "-f", "-c", "pw", "-o", "{d}/hello.txt", "{d}/hello.txt"}, 7,
         "", "vell92p: {d}/hello.txt could not be saved to {d}/hello.txt: the result would replace the text it is made from\n",
         "hello.txt"},
        {"protect --in-place of a text writes beside it", {"protect", "--in-place", "-c", "pw", "{d}/hello.txt"}, 0,
         "{d}/hello.txt: main\\hello tokenized and protected, saved to {d}/hello.9xp\n", "", "hello.txt"},
        {"protect takes a variable stored as text", {"protect", "-c", "pw", "{d}/text.9xp"}, 0,
         "{d}/text.9xp: main\\prog tokenized and protected, saved to {d}/text-locked.9xp\n", "", "text-locked.9xp"},
        {"--in-place replaces a variable file that holds a text: it is the input", {"protect", "--in-place", "-c", "pw", "{d}/text.9xp"}, 0,
         "{d}/text.9xp: main\\prog tokenized and protected, saved to {d}/text.9xp\n", "", "text.9xp"},
        {"the classic syntax keeps refusing it", {"{d}/text.9xp", "/O", "{d}/x.9xp"}, 3, nullptr,
         "vell92p: {d}/text.9xp: main\\prog is stored as text: run it once on the calculator and send it again\n"
         "vell92p: 'vell92p protect {d}/text.9xp' tokenizes a program stored as text, then protects it\n",
         ""},
        {"list prints a text as it reads once tokenized", {"list", "{d}/messy.txt"}, 0, "()\nPrgm\n  Disp 2*x\nEndPrgm\n", "", ""},
        {"info tells where a text does not tokenize, as of a program it cannot list", {"info", "{d}/bad.txt"}, 0,
         nullptr, "", ""},
        // A text in another encoding is refused alike, with its reason, by every subcommand.
        {"tokenize: a text in UTF-16", {"tokenize", "{d}/u16.txt"}, 2, "",
         "vell92p: {d}/u16.txt is a text in UTF-16: save it as UTF-8\n", ""},
        {"protect: a text in UTF-16", {"protect", "-c", "pw", "{d}/u16.txt"}, 2, "",
         "vell92p: {d}/u16.txt is a text in UTF-16: save it as UTF-8\n", ""},
        {"list: a text in UTF-32", {"list", "{d}/u32.txt"}, 2, "",
         "vell92p: {d}/u32.txt is a text in UTF-32: save it as UTF-8\n", ""},
        {"info: a text in UTF-16", {"info", "{d}/u16.txt"}, 2,
         "{d}/u16.txt: {d}/u16.txt is a text in UTF-16: save it as UTF-8.\n",
         "vell92p: {d}/u16.txt is a text in UTF-16: save it as UTF-8\n", ""},
        // -o of the other kind's file is refused, as a --model it contradicts is.
        {"a function's text, -o a program's file", {"tokenize", "-o", "{d}/f.89p", "{d}/fn.txt"}, 10, "",
         "vell92p: {d}/fn.txt holds a function, but {d}/f.89p names a program's file\n"
         "vell92p: give -o with .89f, a function's extension\n",
         ""},
        {"a program's text, -o a function's file", {"tokenize", "-o", "{d}/h.9xf", "{d}/hello.txt"}, 10, "",
         "vell92p: {d}/hello.txt holds a program, but {d}/h.9xf names a function's file\n"
         "vell92p: give -o with .9xp, a program's extension\n",
         ""},
        {"protect: a function's text, -o a program's file", {"protect", "-c", "pw", "-o", "{d}/f.9xp", "{d}/fn.txt"}, 10,
         "",
         "vell92p: {d}/fn.txt holds a function, but {d}/f.9xp names a program's file\n"
         "vell92p: give -o with .9xf, a function's extension\n",
         ""},
        {"of a long line, the part about the place", {"tokenize", "{d}/long.txt"}, 13, "",
         "vell92p: {d}/long.txt:3:218: expected ) here\n"
         "  ...1:Disp 1:Disp 1:Disp 1:Disp 1:Disp 1:Disp 1:Disp 1:Disp 1:Disp 1:Disp (1:Disp 2:Disp 2:Disp 2:Disp 2:Disp "
         "2:Disp 2:Disp 2:Disp 2:Disp 2:Disp 2:D...\n"
         "                                                                             ^\n",
         ""},
        {"a name given twice in a text", {"tokenize", "-o", "{d}/g.89g", "{d}/dup.txt"}, 13, "",
         "vell92p: {d}/dup.txt:6:6: main\\a is named twice: the program at line 1 has that name already\n"
         "  main\\a\n       ^\n",
         ""},
        // Standard input, a text or a variable file alike, named by what it holds.
        {"protect: a text on standard input", {"protect", "-c", "pw", "-d", "{d}/sub", "-"}, 0,
         "-: main\\hey tokenized and protected, saved to {d}/sub/hey-locked.9xp\n", "", "sub/hey-locked.9xp",
         "named.txt"},
        {"protect: a variable file on standard input", {"protect", "-c", "pw", "-d", "{d}/sub", "-"}, 0,
         "-: main\\prog tokenized and protected, saved to {d}/sub/prog-locked.9xp\n", "", "sub/prog-locked.9xp",
         "text.9xp"},
        {"protect: standard input with no name", {"protect", "-c", "pw", "-"}, 10, "",
         "vell92p: -: standard input gives the program no name\nvell92p: give the program's name with --name NAME\n", "",
         "hello.txt"},
        {"unprotect: a protected file on standard input", {"unprotect", "-c", "pw", "-d", "{d}/sub", "-"}, 0,
         "-: main\\hello unprotected, saved to {d}/sub/hello-unlocked.9xp\n", "", "sub/hello-unlocked.9xp",
         "locked.9xp"},
        {"list: standard input", {"list", "-"}, 0, "()\nPrgm\nDisp \"Hi\"\nEndPrgm\n", "", "", "named.txt"},
        {"info: standard input", {"info", "--json", "-"}, 0, nullptr, "", "", "text.9xp"},
#ifndef _WIN32
        {"standard input that goes on past what a variable file holds", {"protect", "-c", "pw", "-o", "{d}/x.9xp", "-"},
         2, "", "vell92p: - holds more than 16777216 bytes: too many for a variable file\n", "", "/dev/zero"},
#endif
        {"standard input twice", {"protect", "-c", "pw", "-", "-"}, 10, "",
         "vell92p: - (standard input) was given twice: it can be read once\nvell92p: give - once\n", ""},
        {"standard input, the passcode file too", {"list", "--passcode-file", "/dev/stdin", "-"}, 10, "",
         "vell92p: the passcode file /dev/stdin is standard input, which - reads as a file\n"
         "vell92p: give the passcode with -c PASS or VELL92P_PASSCODE, or the file by its name\n",
         ""},
        {"standard input in place", {"protect", "-c", "pw", "--in-place", "-"}, 10, "",
         "vell92p: standard input (-) cannot be replaced in place\nvell92p: give -o FILE or -o -\n", ""},
#ifndef _WIN32 // a backslash is a folder's separator there
        // A file's name as list's folder\name line: both parts held, or refused.
        {"a file named folder\\name", {"tokenize", "-d", "{d}/sub", "{d}/wk\\pr.txt"}, 0,
         "{d}/wk\\pr.txt: wk\\pr tokenized as a TI-92 Plus program (the name from the file's name), saved to "
         "{d}/sub/pr.9xp\n",
         "", "sub/pr.9xp"},
        {"a file named folder\\name whose folder cannot be held", {"protect", "-c", "pw", "{d}/w-k\\pr.txt"}, 10, "",
         "vell92p: {d}/w-k\\pr.txt: 'w-k' (the folder in the file's name) is not a name the calculator can hold: it "
         "holds a character the calculator does not allow in names (letters, digits and _ only)\n"
         "vell92p: give the program's name and folder with --name NAME and --folder FOLDER\n",
         ""},
        {"the folder given for it", {"tokenize", "--folder", "xy", "-o", "{d}/x.9xp", "{d}/w-k\\pr.txt"}, 0,
         "{d}/w-k\\pr.txt: xy\\pr tokenized as a TI-92 Plus program (the name from the file's name, the model from "
         "the output's name), saved to {d}/x.9xp\n",
         "", "x.9xp"},
#endif
    };
    // Made once, as no row changes it. This local hides the shared() helper in the rest of the
    // test.
    temp_dir shared; // a group text whose file would pass 8 MiB: 140 programs of some 60,000 bytes
    {
        std::string big;
        // One Disp line of 1,000 x is 1,006 bytes and a break of 2; 60 of them and the 12 of an
        // empty program are 60,492, below the limit for one program. 140 programs make 8,468,880
        // bytes, over the 8,388,608 a file may have, so the refusal is for the group and not for a
        // member.
        for (int i = 0; i < 140; i++) {
            big += "main\\p" + std::to_string(i) + "\n()\nPrgm\n";
            for (int line = 0; line < 60; line++)
                big += "Disp \"" + std::string(1000, 'x') + "\"\n";
            big += "EndPrgm\n\n";
        }
        write_text(shared / "big.txt", big);
    }
    for (const cli_case& c : rows) {
        // A fresh folder for each row: hello.9xp left by one would make the next refuse without
        // -f.
        temp_dir dir;
        write_text(dir / "hello.txt", hello_text);
        write_text(dir / "linked.txt", hello_text);
        std::error_code no_link; // where links cannot be made, the row that needs one is left out
        // linked.9xp is the default output for linked.txt and a link back to it, so writing there
        // would replace the text. The target is relative to the link's own folder.
        fs::create_symlink("linked.txt", dir.path / "linked.9xp", no_link);
        if (no_link && c.args.back().find("linked") != std::string::npos)
            continue;
        fs::create_directory(dir.path / "a");
        write_text(dir / "a/hello.txt", hello_text);
        write_text(dir / "my-prog.txt", hello_text);
        write_text(dir / "bad.txt", "()\nPrgm\nDisp\t\"Hi\nEndPrgm\n");
        write_text(dir / "messy.txt", ":()\n:prgm\n:  disp 2x\n:endprgm\n");
        write_text(dir / "two.txt", "main\\a\n()\nPrgm\nEndPrgm\n\nwork\\b\n(x)\nx\n");
        write_text(dir / "same.txt", "main\\hello\n()\nPrgm\nEndPrgm\n\nMain\\HELLO\n(x)\nx\n");
        write_text(dir / "apart.txt", "main\\a\n()\nPrgm\nEndPrgm\n\nwork\\a\n(x)\nx\n");
        // Two exports with the same \NAME= and no \FILE= line; the folder falls back to main, so
        // both are main\p.
        write_text(dir / "exports.txt", "\\START92\\\r\n\\NAME=p\r\n(x)\r\nx\r\n\\STOP92\\\r\n\\START92\\\r\n\\NAME=p\r\n()\r\n"
                                        "Prgm\r\nEndPrgm\r\n\\STOP92\\\r\n");
        write_text(dir / "export.txt", "\\START92\\\r\n\\COMMENT=\r\n\\NAME=p\r\n\\FILE=me.p.89f\r\n(x)\r\n\\(-)\\x\r\n\\STOP92\\\r\n");
        write_text(dir / "badfolder.txt", "\\START92\\\r\n\\COMMENT=\r\n\\NAME=p\r\n\\FILE=evil/dir.p.89f\r\n(x)\r\nx\r\n\\STOP92\\\r\n");
        // The length is given because the text holds a NUL: 8 characters for the two head lines,
        // 11 for the Disp line and 8 for the last make 27.
        write_text(dir / "control.txt", std::string("()\nPrgm\nDisp\t\"a\0b\"\nEndPrgm\n", 27));
        write_text(dir / "cut.txt", "\\START92\\\r\n\\COMMENT=\r\n\\NAME=p\r\n\\FILE=me.p.89p\r\n()\r\nPr");
        // Three bytes that are no variable file: what matters is that the output exists. With -f
        // the data read back afterwards must be the new program's.
        write_file(dir / "old.9xp", {1, 2, 3});
        write_text(dir / "named.txt", std::string("main\\hey\n") + hello_text);
        write_text(dir / "fn.txt", "(x)\nx+1\n");
        if (c.input != nullptr && std::string(c.input) == "locked.9xp") {
            std::string o, e;
            // Protected by the tool itself with the passcode the row gives, and made for that row
            // alone. Without the file the row has nothing to test, so a failure ends the test.
            ASSERT_EQ(0, run_in_process({"protect", "-q", "-c", "pw", "-o", dir / "locked.9xp", dir / "hello.txt"},
                                        dir / "log", &o, &e))
                << e;
        }
        write_text(dir / "dup.txt", "main\\a\n()\nPrgm\nEndPrgm\n\nmain\\a\n(x)\nx\n");
        std::string long_line;
        // 30 times 7 characters fill columns 1 to 210, and Disp (1 takes 211 to 217, so the colon
        // that stands where ) is due is at 218. Another 210 characters begin there, so the line
        // shown in the message has to be cut at both ends.
        for (int i = 0; i < 30; i++)
            long_line += "Disp 1:";
        long_line += "Disp (1";
        for (int i = 0; i < 30; i++)
            long_line += ":Disp 2";
        write_text(dir / "long.txt", "()\nPrgm\n" + long_line + "\nEndPrgm\n");
        std::string u16 = "\xFF\xFE", u32("\xFF\xFE\0\0", 4); // the text, past 92 bytes in UTF-16
        // ASCII in little-endian order is the character and then one zero byte, or three. The 56
        // characters make 2 + 112 = 114 bytes in UTF-16; hello_text alone would stop at 54.
        for (const char ch : std::string(hello_text) + "and more lines, past 92 bytes\n") {
            u16 += std::string(1, ch) + '\0';
            u32 += std::string(1, ch) + std::string(3, '\0');
        }
        write_text(dir / "u16.txt", u16);
        write_text(dir / "u32.txt", u32);
#ifndef _WIN32
        // A backslash is an ordinary character in file names here, so each is one file whose name
        // reads as a folder and a program.
        write_text(dir / "wk\\pr.txt", hello_text);
        write_text(dir / "w-k\\pr.txt", hello_text);
#endif
        file_spec text;
        // Lines end in 0D. The 08 at the end is the flag bit by which programs_of knows a variable
        // stored as text; the tokenized result must have it cleared, as hello_data has 00 there.
        text.data = {'(', ')', 0x0D, 'P', 'r', 'g', 'm', 0x0D, 'D', 'i', 's', 'p', ' ', '"', 'H', 'i', '"', 0x0D,
                     'E', 'n', 'd', 'P', 'r', 'g', 'm', 0x00, 0x00, 0x00, 0x19, 0xE4, 0xE5, 0x00, 0x01, 0x08};
        write_file(dir / "text.9xp", make_file(text));
        fs::create_directory(dir.path / "sub");
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(substitute_names(a, {{"{d}", dir.path.string()}, {"{big}", (shared / "big.txt")}}));
        std::string out, err;
        int status = -1;
        {
            // The braces end this object right after the run, so standard input is off the row's
            // file before the unprotect and info runs below.
            const stdin_from in(c.input != nullptr ? dir / c.input : std::string());
            status = run_in_process(args, dir / "log", &out, &err);
        }
        const auto sub = [&](const std::string& t) {
            return substitute_names(t, {{"{d}", dir.path.string()}, {"{big}", (shared / "big.txt")}});
        };
        EXPECT_EQ(c.status, status) << c.what;
        if (c.out != nullptr) {
            EXPECT_EQ(sub(c.out), out) << c.what;
        }
        EXPECT_EQ(sub(c.err), err) << c.what;
        const std::string wrote = c.wrote;
        // Rows without a file name end here. Some of them do save a file, as the --folder zz one,
        // and check the report alone.
        if (wrote.empty())
            continue;
        const bytes f = read_file(dir / wrote);
        // A .txt here is the input: it must still hold hello_text, byte for byte. The size test
        // keeps size() - 4 from wrapping.
        if (wrote.size() > 4 && wrote.compare(wrote.size() - 4, 4, ".txt") == 0) { // the text, as it was
            EXPECT_EQ(hello_text, std::string(f.begin(), f.end())) << c.what;
            continue;
        }
        // These outputs hold the hello program unprotected in a single entry, so data_in can take
        // its data straight from the file. The log is among them because with -o - it receives the
        // variable file.
        if (wrote == "hello.9xp" || wrote == "old.9xp" || wrote == "sub/hello.9xp" || wrote == "log" ||
            wrote == "sub/hello-unlocked.9xp") {
            EXPECT_EQ(hex(hello_data), hex(data_in(f))) << c.what;
        }
        // Protected data cannot be compared directly, so the tool's own unprotect opens it with
        // the same passcode. The protect rows that reach this point start from a text of the hello
        // program, so the result must be hello_data whatever name it was given.
        if (c.args[0] == "protect") { // unprotected, the tokenized program
            std::string o2, e2;
            EXPECT_EQ(0, run_in_process({"unprotect", "-c", "pw", "-o", dir / "back", dir / wrote},
                                        dir / "log", &o2, &e2))
                << e2;
            EXPECT_EQ(hex(hello_data), hex(data_in(read_file(dir / "back")))) << c.what;
        }
        // For a group, info confirms that both programs went in; for the export, that the name and
        // folder came from its header and the TI-89 from its extension.
        if (wrote == "g.89g" || wrote == "sub/p.89f") {
            std::string o2, e2;
            EXPECT_EQ(0, run_in_process({"info", dir / wrote}, dir / "log", &o2, &e2)) << e2;
            EXPECT_NE(std::string::npos, o2.find(wrote == "g.89g" ? "group of 2  TI-89  main\\a" : "one entry  TI-89  me\\p"))
                << o2;
        }
    }
}

#ifndef _WIN32 // no control bytes in Windows file names
// Terminal control bytes in a text's file name, and in a name taken from
// it, are shown escaped in what tokenize says, and in what list and protect
// say of the same text; the text's own line under the place stands as it is.
TEST(TokenizeCommand, ControlBytesInANameAreShownEscaped)
{
    temp_dir dir;
    write_text(dir / "t\x07.txt", hello_text);
    write_text(dir / "b\x1b.txt", "main\\p\n()\nPrgm\nDisp\t\"Hi\nEndPrgm\n");
    // The file name is escaped to \x1b, but the quoted source line keeps its tab. The line below
    // repeats that tab after six spaces, two for the margin and four for Disp, so the caret falls
    // under the quote at column 6 at any tab width.
    const std::string refused = "vell92p: {d}/b\\x1b.txt:4:6: this string has no closing \"\n  Disp\t\"Hi\n      \t^\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } rows[] = {
        {{"tokenize", "--name", "hi", "{d}/t\x07.txt"}, 0,
         "{d}/t\\x07.txt: main\\hi tokenized as a TI-92 Plus program (the name given), saved to {d}/hi.9xp\n", ""},
        {{"tokenize", "{d}/t\x07.txt"}, 10, "",
         "vell92p: {d}/t\\x07.txt: 't\\x07' (the file's name) is not a name the calculator can hold: it holds a "
         "character the calculator does not allow in names (letters, digits and _ only)\n"
         "vell92p: give the program's name with --name NAME\n"},
        {{"tokenize", "{d}/b\x1b.txt"}, 13, "", refused},
        {{"list", "{d}/b\x1b.txt"}, 13, "", refused},
        {{"protect", "-c", "pw", "{d}/b\x1b.txt"}, 13, "", refused},
    };
    const auto sub = [&](const std::string& t) { return substitute_names(t, {{"{d}", dir.path.string()}}); };
    for (const auto& r : rows) {
        std::vector<std::string> args;
        for (const std::string& a : r.args)
            args.push_back(sub(a));
        std::string out, err;
        EXPECT_EQ(r.status, run_in_process(args, dir / "log", &out, &err)) << r.args[0];
        EXPECT_EQ(sub(r.out), out) << r.args[0];
        EXPECT_EQ(sub(r.err), err) << r.args[0];
    }
}
#endif

TEST(TokenizeCommand, InfoOnAText)
{
    temp_dir dir;
    write_text(dir / "hello.txt", hello_text);
    std::string out, err;
    EXPECT_EQ(0, run_in_process({"info", dir / "hello.txt"}, dir / "log", &out, &err)) << err;
    // The 22 is the size of hello_data, and TI-92 Plus the model taken where the text names none.
    EXPECT_NE(std::string::npos, out.find("  text of 4 lines  TI-92 Plus  main\\hello  program    22  none       tokenized  found"))
        << out;
    EXPECT_EQ(0, run_in_process({"info", "--json", dir / "hello.txt"}, dir / "log", &out, &err)) << err;
    EXPECT_NE(std::string::npos, out.find("\"layout\": \"text\",\n      \"lines\": 4,")) << out;
    // One that does not tokenize: its row says where it stops, as a row of
    // a program that cannot be listed says where.
    write_text(dir / "bad.txt", "main\\w\n(x)\nFunc\nReturn sin(x\nEndFunc\n");
    // info exits with 0 although the text does not tokenize, since the report is its result.
    // Column 11 is the bracket: Return and a space fill 1 to 7 and sin 8 to 10.
    EXPECT_EQ(0, run_in_process({"info", dir / "bad.txt"}, dir / "log", &out, &err)) << err;
    EXPECT_NE(std::string::npos, out.find("  text of 5 lines  TI-92 Plus  main\\w    function     -  -          text  -  "
                                          "       -  -         does not tokenize: line 4, column 11: this bracket is "
                                          "not closed\n"))
        << out;
    EXPECT_EQ(0, run_in_process({"info", "--json", dir / "bad.txt"}, dir / "log", &out, &err)) << err;
    EXPECT_NE(std::string::npos, out.find("\"name\": \"w\",\n          \"type\": \"function\",")) << out;
    EXPECT_NE(std::string::npos, out.find("\"tokenizes\": false,\n          \"tokenize_line\": 4,\n          "
                                          "\"tokenize_column\": 11,\n          \"tokenize_problem\": \"this bracket is not "
                                          "closed\"")) << out;
    // A text of one line is told in the singular.
    write_text(dir / "one.txt", "Disp 1\n");
    EXPECT_EQ(0, run_in_process({"info", dir / "one.txt"}, dir / "log", &out, &err)) << err;
    // The two spaces after the word would not match a plural. The text is also one that does not
    // tokenize, as its first line holds no parameters, and it still gets its row.
    EXPECT_NE(std::string::npos, out.find("  text of 1 line  ")) << out;
}

// The link software's own export of each real tokenized program.
TEST(TokenizeCorpus, TheLinkSoftwaresExportTextsTokenizeToTheirPrograms)
{
    const std::string tsv = shared("corpus-listing/expected.tsv");
    if (!fs::exists(tsv))
        GTEST_SKIP() << tsv << " is not here";
    std::istringstream rows(slurp(tsv));
    std::string row;
    // The first row is read and dropped; the columns used below are the binary file, the export's
    // text file and how the variable is stored.
    std::getline(rows, row);
    std::size_t files = 0, exact = 0, lines = 0;
    while (std::getline(rows, row)) {
        std::istringstream cols(row);
        std::string binary, text, storage;
        std::getline(cols, binary, '\t');
        std::getline(cols, text, '\t');
        std::getline(cols, storage, '\t');
        const std::string b = slurp(shared("corpus-listing/" + binary));
        ti9x_file f;
        ASSERT_EQ(TI9X_OK, ti9x_parse(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &f)) << binary;
        const std::vector<uint8_t> want = ti9x_block_data(f.blocks[0]);
        const std::string exported = slurp(shared("corpus-listing/" + text));
        const tokenized t = tokenize_text(exported, trailer_of(want));
        EXPECT_EQ(TOKENIZED, t.status) << text << ":" << t.line << ":" << t.column << ": " << t.message;
        // Data stored as text cannot equal tokenized bytes, so those rows are tested for being
        // accepted and no more.
        if (storage != "tokenized")
            continue;
        files++;
        EXPECT_TRUE(same_bytes(t, want)) << text;
        exact += same_bytes(t, want);
        lines += same_bytes(t, want) ? t.lines : 0;
    }
    std::printf("[ tokenize ] the link software's exports: %zu of %zu programs, %zu lines, byte for byte\n", exact, files,
                lines);
}

// A program stored as text tokenizes (or is refused where its text is at
// fault), and its listing then tokenizes to the same bytes again.
TEST(TokenizeCorpus, ProgramsStoredAsTextTokenizeAndListBackToTheSameBytes)
{
    std::size_t programs = 0, tokenized_ok = 0;
    std::string refused, unlisted;
    for (const char* set : {"corpus", "corpus-layouts", "corpus-listing", "corpus-refused"}) {
        for (const corpus_program& p : programs_of(set, true)) {
            const listing text = list_body(p.data.data(), p.data.size() - 1, LIST_PLAIN);
            ASSERT_EQ(LISTED, text.status) << p.file;
            programs++;
            tokenize_trailer tr = trailer_of(p.data);
            // The 08 bit says the data is text. The new data is tokenized, so the bit has to go,
            // or the trailer would tell list_body the wrong form.
            tr.flag1 = static_cast<uint8_t>(tr.flag1 & ~0x08);
            const tokenized t = tokenize_text(text.text, tr);
            // A refusal is noted and printed but does not fail the test, because a program stored
            // as text may hold mistakes of its own.
            if (t.status != TOKENIZED) {
                refused += p.file + " " + p.name + ":" + std::to_string(t.line) + ":" + std::to_string(t.column) + ": " +
                           t.message + "\n  " + t.source_line + "\n";
                continue;
            }
            tokenized_ok++;
            const listing again = list_body(t.data.data(), t.data.size() - 1, LIST_PLAIN);
            if (again.status != LISTED) {
                unlisted += p.file + " " + p.name + ": " + listing_problem(again.status) + " at " + std::to_string(again.at) + "\n";
                continue;
            }
            const tokenized t2 = tokenize_text(again.text, tr);
            // Both sides come from the tokenizer, so Exit and Cycle displacements are 00 00 in
            // both and same_bytes is not needed. The stored text may be spelled freely; its
            // listing is what must give the bytes again.
            EXPECT_EQ(hex(t.data), hex(t2.data)) << p.file << " " << p.name << "\n" << again.text;
        }
    }
    std::printf("[ tokenize ] programs stored as text: %zu of %zu tokenize\n%s%s", tokenized_ok, programs, refused.c_str(), unlisted.c_str());
}

} // namespace
