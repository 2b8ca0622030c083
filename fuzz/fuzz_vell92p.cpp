// libFuzzer target: arbitrary bytes as a variable file (one entry, or any
// layout with folder entries and groups), run through the whole
// tool (load, checks, top scan, either lock step, save) with a switch set
// chosen by the first input byte.  Beyond the sanitizers' findings it checks
// that whatever protect writes, unprotect with the same passcode turns back
// into the very data that went in, and that list with that passcode shows
// what it showed before.  Every input is listed too, as a file in both
// styles and as a body of its own; what lists is tokenized again, and the
// listing of that must be a text that tokenizes to itself (it is the
// listing it came from wherever that was the calculator's own: names stored
// with capitals or strings holding " are not); and the input is tokenized
// as a text of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline.h"
#include "list.h"
#include "listing.h"
#include "ti92p.h"
#include "ti9x.h"
#include "tokenize.h"
#include "vell92p.h"

namespace {

// A one-entry file's bytes around its data: the header and the footer.
const size_t one_entry_overhead = 88 + 3;

// Larger inputs than the largest variable file only exercise the refusal.
const size_t max_input = 3 * (one_entry_overhead + TI92P_MAX_VALUE);

// The folder for the target's three files: VELL92P_FUZZ_DIR, which whoever
// runs the target makes and removes, or else the working folder.
std::string workdir()
{
    static const std::string dir = [] {
        const char* d = std::getenv("VELL92P_FUZZ_DIR");
        return std::string(d != nullptr && *d != '\0' ? d : ".");
    }();
    return dir;
}

int run(std::vector<std::string> words)
{
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    words.insert(words.begin(), "vell92p");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    return vell92p_main(static_cast<int>(words.size()), argv.data(), sink, sink);
}

bool write_bytes(const std::string& path, const uint8_t* data, size_t len)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, len, f) == len;
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::vector<uint8_t> b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return b;
    for (int c; (c = std::fgetc(f)) != EOF;)
        b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return b;
}

// What the tool reads as a one-entry file: an entry count of 1 and a stated
// end at the file's end or beyond.
bool is_one_entry(const uint8_t* data, size_t size)
{
    if (size < one_entry_overhead + 1)
        return false;
    const uint32_t stated = static_cast<uint32_t>(data[76] | data[77] << 8 | data[78] << 16) |
                            static_cast<uint32_t>(data[79]) << 24;
    return (data[58] | data[59] << 8) == 1 && stated >= size;
}

// The body's listing tokenized: where it tokenizes, listing the result
// gives a text that tokenizes back to the same bytes.
void round_trip(const uint8_t* data, size_t size, int style)
{
    const listing l = list_body(data, size, style);
    if (l.status != LISTED || size < 4 || (data[size - 1] & 0x08) != 0)
        return;
    const std::string text = style == LIST_GRAPHLINK ? "\\START92\\\r\n\\NAME=f\r\n" + l.text + "\\STOP92\\\r\n" : l.text;
    tokenize_trailer trailer;
    trailer.flag1 = data[size - 1];
    trailer.flag2 = data[size - 2];
    trailer.in_use = data[size - 3];
    const tokenized t = tokenize_text(text, trailer);
    if (t.status != TOKENIZED)
        return;
    const listing again = list_body(t.data.data(), t.data.size() - 1, LIST_PLAIN);
    if (again.status != LISTED)
        std::abort();
    const tokenized twice = tokenize_text(again.text, trailer);
    if (twice.status != TOKENIZED || twice.data != t.data)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > max_input)
        return 0;
    const uint8_t flags = data[0];
    data++, size--;
    // With the top bit set, the bytes up to the next 0xFF are more arguments,
    // separated by NUL bytes: any switch text at all.  They come after the
    // tool's own /O, which therefore wins and keeps every write in the folder.
    std::vector<std::string> extra;
    if (flags & 0x80) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size < 256 ? size : 256));
        if (end == nullptr)
            return 0;
        std::string word;
        for (const uint8_t* p = data; p < end; p++) {
            if (*p == 0) {
                extra.push_back(word);
                word.clear();
            } else {
                word += static_cast<char>(*p);
            }
        }
        extra.push_back(word);
        size -= static_cast<size_t>(end + 1 - data);
        data = end + 1;
    }
    const std::string dir = workdir();
    const std::string in = dir + "/in", out = dir + "/out", back = dir + "/back";
    std::remove(out.c_str());
    if (!write_bytes(in, data, size))
        std::abort();

    // The switch set: mode, passcode, renaming, and an odd argument or two.
    std::vector<std::string> pass;
    if (flags & 0x02)
        pass = {"/C", std::string(1, static_cast<char>('a' + (flags >> 4)))};
    if (flags & 0x04)
        pass = {"/Cpasscode-longer-than-eight"};
    if (flags & 0x40)
        pass = {"/C", ""};
    std::vector<std::string> words = {in, flags & 0x01 ? "/U" : "/P", "/O", out};
    words.insert(words.end(), pass.begin(), pass.end());
    if (flags & 0x08)
        words.insert(words.end(), {"/V", "renamed!", "/Ffolder", "", "/x"});
    words.insert(words.end(), extra.begin(), extra.end());
    const int status = run(words);
    for (int style : {LIST_PLAIN, LIST_GRAPHLINK})
        round_trip(data, size, style);
    (void)tokenize_text(std::string(reinterpret_cast<const char*>(data), size));
    run({"list", flags & 0x10 ? "--graphlink" : "-q", "-c", "pw", in});

    // Protected (an extra --help or --version ends the run with 0 and no file):
    // unprotect must give back the data as it was.
    // The file read back by the tool's own loader.
    const bool protected_now = status == VELL_OK && !(flags & 0x01) && !var_open(out).blocks.empty();
    if (protected_now && (flags & 0x02) && !(flags & 0x04) && !(flags & 0x40)) {
        // The passcode opens the new block: the listing is what it was.
        request rq;
        uint8_t passcode[9] = {static_cast<uint8_t>('a' + (flags >> 4))};
        const list_result before = list_file(rq, in, passcode), after = list_file(rq, out, passcode);
        if (before.vars.size() != after.vars.size())
            std::abort();
        for (size_t i = 0; i < before.vars.size(); i++)
            if (before.vars[i].what != after.vars[i].what || before.vars[i].text != after.vars[i].text)
                std::abort();
    }
    if (protected_now) {
        std::vector<std::string> undo = {out, "/U", "/O", back};
        undo.insert(undo.end(), pass.begin(), pass.end());
        undo.insert(undo.end(), extra.begin(), extra.end());
        if (run(undo) != VELL_OK)
            std::abort();
        // A file in the general layout comes back with every variable's data
        // as it was, and the same length (names may have been changed); a
        // one-entry file with the same data (its size fields and checksum
        // may have been put right).
        ti9x_file layout, again;
        if (ti9x_parse(data, size, &layout) == TI9X_OK && !is_one_entry(data, size)) {
            const std::vector<uint8_t> got = read_bytes(back);
            if (got.size() != size || ti9x_parse(got.data(), got.size(), &again) != TI9X_OK ||
                again.blocks.size() != layout.blocks.size())
                std::abort();
            for (size_t i = 0; i < layout.blocks.size(); i++)
                if (ti9x_block_data(again.blocks[i]) != ti9x_block_data(layout.blocks[i]))
                    std::abort();
        } else if (is_one_entry(data, size)) {
            const ti9x_file a = var_open(in), b = var_open(back);
            if (a.blocks.size() != 1 || b.blocks.size() != 1 || a.blocks[0].var.value != b.blocks[0].var.value)
                std::abort();
        }
    }
    // Nothing of the run stays behind.
    for (const std::string& f : {in, out, back})
        std::remove(f.c_str());
    return 0;
}
