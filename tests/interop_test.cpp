// The TI file library that link programs use must read every file this tool
// writes: no error, no checksum complaint, and the new name and folder seen.
#include <gtest/gtest.h>

#include "support.h"
#include "ti9x.h"
#include "vell92p.h"

#ifdef VELL92P_HAVE_TIFILES
#include <glib.h>
// The library's headers are C99 and use the restrict keyword.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

namespace {

int warnings = 0;

void count_warnings(const gchar*, GLogLevelFlags level, const gchar*, gpointer)
{
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
        warnings++;
}

int run_tool(const temp_dir& dir, const std::vector<std::string>& words)
{
    return run_in_process(words, dir / "log");
}

struct interop_case {
    const char* what;
    std::string filetype;
    std::string extension; // the library tells the model by it
    std::vector<std::string> args; // after the input file
    const char* folder;            // as the library must see them
    const char* name;
    bool unprotect = false; // protect first, then take the block out with args
};

TEST(Interop, LibraryReadsEveryFileWeWrite)
{
    tifiles_library_init();
    g_log_set_default_handler(count_warnings, nullptr);
    const interop_case cases[] = {
        {"protected", "**TI92P*", ".9xp", {}, "main", "prog"},
        {"with a passcode", "**TI92P*", ".9xp", {"/C", "secret"}, "main", "prog"},
        {"renamed", "**TI92P*", ".9xp", {"/V", "fresh", "/F", "work"}, "work", "fresh"},
        {"eight-character names", "**TI92P*", ".9xp", {"/V", "abcdefgh", "/F", "ijklmnop"}, "ijklmnop", "abcdefgh"},
        {"TI-89", "**TI89**", ".89p", {"/V", "x89"}, "main", "x89"},
        {"TI-92", "**TI92**", ".92p", {"/F", "f92"}, "f92", "prog"},
        {"protected, then unprotected", "**TI92P*", ".9xp", {"/U"}, "main", "prog", true},
    };
    for (const interop_case& c : cases) {
        temp_dir dir;
        file_spec s;
        s.filetype = c.filetype;
        write_file(dir / "in", make_file(s));
        const std::string out = dir / ("out" + c.extension);
        std::string in = dir / "in";
        if (c.unprotect) {
            ASSERT_EQ(0, run_tool(dir, {in, "/O", dir / "mid"}));
            in = dir / "mid";
        }
        std::vector<std::string> words = {in, "/O", out};
        words.insert(words.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(0, run_tool(dir, words)) << c.what;

        warnings = 0;
        const CalcModel model = tifiles_file_get_model(out.c_str());
        ASSERT_NE(CALC_NONE, model) << c.what;
        FileContent* content = tifiles_content_create_regular(model);
        ASSERT_EQ(0, tifiles_file_read_regular(out.c_str(), content)) << c.what;
        EXPECT_EQ(content->stored_checksum, content->checksum) << c.what;
        ASSERT_EQ(1u, content->num_entries) << c.what;
        const VarEntry* e = content->entries[0];
        EXPECT_STREQ(c.folder, e->folder) << c.what;
        EXPECT_STREQ(c.name, e->name) << c.what;
        // The library's data runs from the size field through the signature byte.
        const bytes file = read_file(out);
        EXPECT_EQ(bytes(file.begin() + 86, file.end() - 2), bytes(e->data, e->data + e->size)) << c.what;
        EXPECT_EQ(0, warnings) << c.what;
        tifiles_content_delete_regular(content);
    }
    tifiles_library_exit();
}

// Protected groups and single files after a folder entry: every variable is
// there with its folder, name and data, and no checksum is wrong.
TEST(Interop, LibraryReadsProtectedGroupsAndFolderEntryFiles)
{
    tifiles_library_init();
    g_log_set_default_handler(count_warnings, nullptr);
    bytes func = {0xE9, 0x00, 0xE8, 0x17, 0xE4, 0xE5, 0x08, 0x00, 0x01, 0x00, 0xDC};
    layout_item prog;
    prog.name = "prog";
    prog.data = program_block_data();
    layout_item fn;
    fn.name = "fn";
    fn.type = 0x13;
    fn.data = func;
    layout_item str;
    str.name = "str";
    str.type = 0x0C;
    str.data = {0x00, 'h', 'i', 0x00, 0x2D};
    layout_spec single;
    single.items = {folder_item("work", 1), prog};
    layout_spec group;
    group.items = {folder_item("main", 0), folder_item("tools", 2), prog, str, folder_item("more", 1), fn};
    struct row {
        const char* what;
        layout_spec layout;
        const char* extension;
        std::vector<std::pair<std::string, std::string>> names; // folder, name of each variable
    };
    const row rows[] = {
        {"a single program after a folder entry", single, ".89p", {{"work", "prog"}}},
        {"a group", group, ".89g", {{"tools", "prog"}, {"tools", "str"}, {"more", "fn"}}},
    };
    for (const row& r : rows) {
        temp_dir dir;
        write_file(dir / "in", make_layout(r.layout));
        const std::string out = dir / (std::string("out") + r.extension);
        ASSERT_EQ(0, run_tool(dir, {dir / "in", "/C", "pw", "/O", out})) << r.what;
        ti9x_file ours;
        const bytes written = read_file(out);
        ASSERT_EQ(TI9X_OK, ti9x_parse(written.data(), written.size(), &ours)) << r.what;
        const std::vector<std::size_t> vars = ti9x_variables(ours);

        warnings = 0;
        const CalcModel model = tifiles_file_get_model(out.c_str());
        ASSERT_NE(CALC_NONE, model) << r.what;
        FileContent* content = tifiles_content_create_regular(model);
        ASSERT_EQ(0, tifiles_file_read_regular(out.c_str(), content)) << r.what;
        ASSERT_EQ(r.names.size(), content->num_entries) << r.what;
        for (size_t i = 0; i < r.names.size(); i++) {
            const VarEntry* e = content->entries[i];
            EXPECT_STREQ(r.names[i].first.c_str(), e->folder) << r.what << i;
            EXPECT_STREQ(r.names[i].second.c_str(), e->name) << r.what << i;
            // The library's data is the size field and the data.
            const bytes data = ti9x_block_data(ours.blocks[static_cast<size_t>(ours.entries[vars[i]].block)]);
            bytes want = {static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
            want.insert(want.end(), data.begin(), data.end());
            EXPECT_EQ(want, bytes(e->data, e->data + e->size)) << r.what << i;
        }
        EXPECT_EQ(0, warnings) << r.what;
        tifiles_content_delete_regular(content);
    }
    tifiles_library_exit();
}

} // namespace

#else

TEST(Interop, LibraryReadsEveryFileWeWrite)
{
    GTEST_SKIP() << "libtifiles (libtifiles-dev) was not found when this was built";
}

#endif
