// --info: a table of files of every kind, checked against the exact text and
// JSON, the JSON parsed back; and the names' character set.
#include "info.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "charset.h"
#include "support.h"
#include "vell92p.h"

namespace {

// Must be declared after temp_dir, as the tests here do: locals are destroyed in reverse order, so
// the process has left the folder by the time temp_dir goes. The current folder belongs to the
// whole process, not to this object.
struct in_folder {
    fs::path was;
    // The old folder is stored in the initializer list, before the body changes it; the other way
    // round, the destructor would return to the wrong place.
    explicit in_folder(const fs::path& p) : was(fs::current_path()) { fs::current_path(p); }
    ~in_folder() { fs::current_path(was); }
};

int run(const std::vector<std::string>& words, std::string* printed)
{
    // The path is relative, so the captured output lands in the folder that in_folder made
    // current.
    return run_in_process(words, "stdout.txt", printed);
}

// The fixtures, written into the current folder.
void write_fixtures()
{
    const bytes pw = pass8("pw");
    write_file("one.9xp", make_file());
    write_file("once.9xp", make_file(locked(file_spec{}, pw)));
    // The inner call adds a 96-byte block and the outer one a second, placed 96 bytes further on,
    // at 13 + 96 = 109. The sizes in the table follow from this: 20 bytes plain, 116 once locked,
    // 212 twice.
    write_file("twice.9xp", make_file(locked(locked(file_spec{}, pw), pw, 13 + 96)));
    file_spec text;
    // A file_spec holds the data without its last byte: these five bytes are reported as size 6,
    // and the ten of junk as 11. A var_item takes the data whole, so the 13 bytes in fold are
    // reported as 13.
    text.data = {0x28, 'x', 0x29, 0x00, 0x08};
    write_file("text.9xp", make_file(text));
    file_spec stale;
    stale.stale = true;
    write_file("badsum.9xp", make_file(stale));
    file_spec junk; // no tag 0xFF
    // The 0xFF stands at index 1, counted from 0, which is the byte the report must name. The end
    // of the data is still good enough for the top to be found, so the two findings are
    // independent.
    junk.data = {0xE9, 0xFF, 0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x00};
    write_file("junk.9xp", make_file(junk));
    // A function named θ with a parameter named å, after a folder entry.
    layout_spec fold;
    fold.items = {folder_item("work", 1),
                  var_item("\x88", {0xE9, 0x00, 0xE8, 0x17, 0xE4, 0xE5, 0x00, 0xE5, 0x00, 0x00, 0x01, 0x00, 0xDC}, 0x13)};
    write_file("fold.89f", make_layout(fold));
    layout_spec group;
    // The last argument of var_item is the attribute: 1 is shown as locked and 3 as archived. The
    // type 0x2A and attribute 7 of odd have no name, so the report must fall back to the bare
    // numbers.
    group.items = {folder_item("main", 0), folder_item("tools", 3),
                   var_item("prog", program_block_data(), 0x12, 1),
                   var_item("str", {0x00, 'h', 'i', 0x00, 0x2D}, 0x0C, 3),
                   var_item("odd", {0x01, 0x02}, 0x2A, 7)};
    write_file("group.89g", make_layout(group));
}

// The order matters: the JSON test picks files by position, such as 2 for twice.9xp and 7 for
// group.89g. The last name is deliberately not written by write_fixtures.
const std::vector<std::string> fixture_names = {"one.9xp",  "once.9xp", "twice.9xp", "text.9xp", "badsum.9xp",
                                                "junk.9xp", "fold.89f", "group.89g", "missing.9xp"};

// Columns are as wide as their longest cell plus two spaces, counted in characters and not bytes.
// The cell with θ has 6 characters in 7 bytes and is followed by 6 spaces, which makes 12, the
// same as the 10 characters of tools\prog and its 2 spaces.
const char expected_text[] =
    "FILE        LAYOUT        MODEL       VARIABLE    TYPE      SIZE  ATTRIBUTE  FORM       TOP    BLOCKS  CHECKSUM  SOURCE\n"
    "one.9xp     one entry     TI-92 Plus  main\\prog   program     20  none       tokenized  found       0  ok        listable\n"
    "once.9xp    one entry     TI-92 Plus  main\\prog   program    116  none       tokenized  found       1  ok        with passcode\n"
    "twice.9xp   one entry     TI-92 Plus  main\\prog   program    212  none       tokenized  found       2  ok        with passcode\n"
    "text.9xp    one entry     TI-92 Plus  main\\prog   program      6  none       text       -           -  ok        listable\n"
    "badsum.9xp  one entry     TI-92 Plus  main\\prog   program     20  none       tokenized  found       0  WRONG     listable\n"
    "junk.9xp    one entry     TI-92 Plus  main\\prog   program     11  none       tokenized  found       0  ok        unreadable at byte 1\n"
    "fold.89f    folder entry  TI-89       work\\\xCE\xB8      function    13  none       tokenized  found       0  ok        listable\n"
    "group.89g   group of 3    TI-89       tools\\prog  program     20  locked     tokenized  found       0  ok        listable\n"
    "group.89g   group of 3    TI-89       tools\\str   string       5  archived   -          -           -  ok        -\n"
    "group.89g   group of 3    TI-89       tools\\odd   0x2A         2  7          -          -           -  ok        -\n"
    "missing.9xp: no such file\n";

TEST(Info, TextTable)
{
    temp_dir dir;
    in_folder here(dir.path);
    write_fixtures();
    std::vector<std::string> args = {"--info"};
    args.insert(args.end(), fixture_names.begin(), fixture_names.end());
    std::string printed;
    EXPECT_EQ(2, run(args, &printed)); // one file could not be read
    EXPECT_EQ(expected_text, printed);
    // Nothing was changed or written.
    EXPECT_EQ(make_file(), read_file("one.9xp"));
    // Asking about an absent file must not create it.
    EXPECT_FALSE(fs::exists("missing.9xp"));
}

TEST(Info, JsonDocument)
{
    temp_dir dir;
    in_folder here(dir.path);
    write_fixtures();
    std::vector<std::string> args = {"--info", "--json"};
    args.insert(args.end(), fixture_names.begin(), fixture_names.end());
    std::string printed;
    EXPECT_EQ(2, run(args, &printed));
    const nlohmann::json doc = nlohmann::json::parse(printed);
    const nlohmann::json& files = doc.at("files");
    // An ASSERT, because the fixed indexes below, up to 8, are valid only if there is one element
    // for each name. The unreadable file has its element too.
    ASSERT_EQ(fixture_names.size(), files.size());
    // The whole object is compared, so a missing or an additional key fails; the order of keys
    // does not matter. The type code 18 is the 0x12 of a program in decimal.
    EXPECT_EQ(nlohmann::json::parse(R"({"file": "twice.9xp", "readable": true, "layout": "one entry", "entries": 1,
        "signature": "**TI92P*", "model": "TI-92 Plus", "variables": [{"folder": "main", "name": "prog",
        "type": "program", "type_code": 18, "size": 212, "attribute": "none", "attribute_code": 0,
        "form": "tokenized", "top": true, "lock_blocks": 2, "checksum_ok": true, "listable": true}]})"),
              files[2]);
    const nlohmann::json& junk = files[5]["variables"][0]; // unreadable
    EXPECT_EQ(false, junk["listable"]);
    EXPECT_EQ(1, junk["listing_byte"]);
    EXPECT_EQ("a byte that is no tag stands where a tag belongs", junk["listing_problem"]);
    // What does not apply to a variable is null here, where the text table has a dash; false is
    // kept for a program that was examined and could not be listed.
    EXPECT_TRUE(files[7]["variables"][1]["listable"].is_null()); // a string
    EXPECT_EQ("text", files[3]["variables"][0]["form"]);
    EXPECT_TRUE(files[3]["variables"][0]["top"].is_null());
    EXPECT_FALSE(files[4]["variables"][0]["checksum_ok"]);
    EXPECT_EQ("folder entry", files[6]["layout"]);
    EXPECT_EQ("work", files[6]["variables"][0]["folder"]);
    EXPECT_EQ("\xCE\xB8", files[6]["variables"][0]["name"]); // θ
    const nlohmann::json& group = files[7];
    EXPECT_EQ("group", group["layout"]);
    // Folder entries count here: main and tools plus three variables make 5, while the variables
    // array below holds 3.
    EXPECT_EQ(5, group["entries"]);
    ASSERT_EQ(3u, group["variables"].size());
    EXPECT_EQ("locked", group["variables"][0]["attribute"]);
    EXPECT_EQ("archived", group["variables"][1]["attribute"]);
    EXPECT_EQ(3, group["variables"][1]["attribute_code"]);
    EXPECT_EQ("0x2A", group["variables"][2]["type"]);
    EXPECT_TRUE(group["variables"][2]["form"].is_null());
    EXPECT_TRUE(group["variables"][2]["lock_blocks"].is_null());
    EXPECT_EQ(nlohmann::json::parse(R"({"file": "missing.9xp", "readable": false,
        "error": "no such file"})"),
              files[8]);
}

// Another calculator's file is read by the one loader, as every subcommand
// reads it: not readable, its signature named.
TEST(Info, AnotherCalculatorsFileIsNotReadable)
{
    temp_dir dir;
    in_folder here(dir.path);
    file_spec foreign;
    foreign.filetype = "**TI83F*";
    write_file("f.8xp", make_file(foreign));
    std::string printed;
    // The subcommand spelling, without dashes. The failure is reported inside a well-formed JSON
    // document as well as by the status.
    EXPECT_EQ(2, run({"info", "--json", "f.8xp"}, &printed));
    EXPECT_EQ(nlohmann::json::parse(R"({"file": "f.8xp", "readable": false, "error":
        "f.8xp is not a TI-89, TI-92 Plus or TI-92 file: its signature, **TI83F*, is another calculator's."})"),
              nlohmann::json::parse(printed).at("files").at(0));
}

// --info alone, or with files that all read, and as a long option it
// changes nothing else: a file named --info elsewhere is just an argument.
TEST(Info, StatusesAndPlace)
{
    temp_dir dir;
    in_folder here(dir.path);
    write_fixtures();
    std::string printed;
    EXPECT_EQ(0, run({"--info", "one.9xp", "group.89g"}, &printed));
    EXPECT_EQ(1, run({"--info"}, &printed));
    // The exact comparison also depends on run replacing the string, since it still held the
    // previous table before this call.
    EXPECT_EQ("USAGE: vell92p --info [--json] FileName...\n", printed);
    // Here --info comes after a file name, so the ordinary protection must run, and its message is
    // looked for instead of a table.
    EXPECT_EQ(0, run({"one.9xp", "/O", "out.9xp", "--info"}, &printed));
    EXPECT_NE(std::string::npos, printed.find("has been protected"));
}

// A group of two is a group; a variable of one data byte is told by its
// entry and block alone; a broken file says what is wrong with it.
TEST(Info, SmallGroupsShortVariablesAndBrokenFiles)
{
    temp_dir dir;
    in_folder here(dir.path);
    layout_spec pair;
    pair.items = {var_item("a", program_block_data(), 0x12), var_item("b", {0x41}, 0x2A)};
    bytes p = make_layout(pair);
    // The last byte of the file belongs to the checksum of the last variable. Flipping a bit
    // leaves the layout intact, so b is still listed, marked WRONG.
    p[p.size() - 1] ^= 0x01; // b's checksum
    write_file("pair.89g", p);
    bytes broken = p;
    // The offset is the 0x3C header, two 16-byte entries, 6 bytes between table and first block,
    // then 5 to the low byte of the size. It goes from 20 to 19, so a ends one byte before b
    // begins.
    broken[0x3C + 16 * 2 + 6 + 5]--; // a's size, one short: a gap before b
    write_file("broken.89g", broken);
    std::string printed;
    EXPECT_EQ(2, run({"--info", "pair.89g", "broken.89g"}, &printed));
    EXPECT_EQ("FILE      LAYOUT      MODEL  VARIABLE  TYPE     SIZE  ATTRIBUTE  FORM       TOP    BLOCKS  CHECKSUM  SOURCE\n"
              "pair.89g  group of 2  TI-89  \\a        program    20  none       tokenized  found       0  ok        listable\n"
              "pair.89g  group of 2  TI-89  \\b        0x2A        1  none       -          -           -  WRONG     -\n"
              "broken.89g: broken.89g is not a TI-92+ program or function. A variable's size disagrees with its "
              "entries: its block does not end where the next block or the stated end of the file begins.\n",
              printed);
}

TEST(Charset, NamesBecomeUtf8)
{
    const struct {
        const char* ti;
        const char* utf8;
    } rows[] = {
        {"prog", "prog"},
        {"\x88", "\xCE\xB8"},                      // θ
        {"\x80\x8C\x93", "\xCE\xB1\xCF\x80\xCE\xA9"}, // α π Ω
        {"\xE4\xE5\xE9", "\xC3\xA4\xC3\xA5\xC3\xA9"}, // ä å é
        {"\x9A", "x\xCC\x85"},                     // x̅: x and a combining overline
        {"\x9C\x9E", "\xE2\x89\xA4\xE2\x89\xA5"},     // ≤ ≥
        {"a\x01", "a\xE2\x90\x81"},                // a control byte: its picture ␁
        {"\x95\xAD", "\xF0\x9D\x96\xA4\xE2\x88\x92"}, // 𝖤 −
        {"\xB4\x7F", "\xE2\x81\xBB\xC2\xB9\xE2\x97\x86"}, // ⁻¹ ◆
    };
    // The 8 is the width of a name field. Shorter names end at their zero byte, so the same call
    // serves names of one character and of eight.
    for (const auto& r : rows)
        EXPECT_EQ(r.utf8, ti_to_utf8(r.ti, 8)) << r.utf8;
    // A name that fills the field has no zero byte, so the length must stop the reading: i and j
    // are dropped.
    EXPECT_EQ("abcdefgh", ti_to_utf8("abcdefghij", 8)); // at most the field
}

TEST(Charset, EveryCharacterComesBackAsItsByte)
{
    // Zero is left out because it ends a name and so cannot be a character of one.
    for (int b = 1; b < 256; b++) {
        const char c = static_cast<char>(b);
        std::string ti;
        ASSERT_TRUE(utf8_to_ti(ti_to_utf8(&c, 1), &ti)) << b;
        EXPECT_EQ(std::string(1, c), ti) << b;
        // Between other letters, the way back must find where a sequence ends. Byte 0x9A becomes x
        // and a combining overline, so after the leading plain x the converter meets a second x
        // that must be joined with the overline into one byte.
        ASSERT_TRUE(utf8_to_ti("x" + ti_to_utf8(&c, 1) + "y", &ti)) << b;
        EXPECT_EQ("x" + std::string(1, c) + "y", ti) << b;
    }
    std::string ti;
    EXPECT_FALSE(utf8_to_ti("\xE2\x82\xAC", &ti)); // € is none of the calculator's
}

} // namespace
