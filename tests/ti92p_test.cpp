// A variable's data as the tool's loader reads it from a one-entry file, the
// one save, the fixup and the splices.
#include "ti92p.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support.h"
#include "ti9x.h"

namespace {

const ti92p_var& var_of(const ti9x_file& f)
{
    return f.blocks.at(0).var;
}

bytes value_of(const ti92p_var& v)
{
    return bytes(v.value.begin(), v.value.end());
}

TEST(Load, ReadsEveryFieldInItsByteOrder)
{
    temp_dir dir;
    file_spec s;
    s.folder = "folder12"; // all eight characters: no terminator
    bytes f = make_file(s);
    f[72] = 0x13; // the type byte
    write_file(dir / "p.9xp", f);

    const ti9x_file file = var_open(dir / "p.9xp");
    ASSERT_EQ(1u, file.blocks.size());
    EXPECT_STREQ("TI-92 Plus", ti9x_model(file));
    EXPECT_EQ(0, std::memcmp(ti9x_folder_of(file, 0), "folder12", 8));
    EXPECT_EQ(0, std::memcmp(file.entries[0].name, "prog\0\0\0\0", 8));
    EXPECT_EQ(0x13, file.entries[0].type);
    EXPECT_EQ(f.size(), file.filesize);
    const ti92p_var& v = var_of(file);
    EXPECT_EQ(program_data().size() + 1, v.size); // big-endian on disk
    EXPECT_EQ(program_data(), value_of(v));
    EXPECT_EQ(0xDC, v.signature);
    EXPECT_EQ(f[f.size() - 2] | f[f.size() - 1] << 8, v.checksum);
}

// Whatever the size field holds, the data is found by the file's length, and a
// save with no change in between gives back the same bytes.
TEST(Load, SaveReproducesTheFileWhateverItsSizeFieldHolds)
{
    temp_dir dir;
    const uint16_t sizes[] = {22 /* right */, 0, 1, 0x1234, 0xFFFF};
    for (uint16_t size : sizes) {
        bytes f = make_file();
        f[86] = static_cast<uint8_t>(size >> 8);
        f[87] = static_cast<uint8_t>(size);
        f[78] = 0x99; // a filesize that lies too
        write_file(dir / "in.9xp", f);
        const ti9x_file file = var_open(dir / "in.9xp");
        ASSERT_EQ(1u, file.blocks.size()) << size;
        EXPECT_EQ(size, var_of(file).size);
        EXPECT_EQ(program_data(), value_of(var_of(file)));
        // Saved, the size field is the data's length; a second save writes
        // the same bytes again.
        ASSERT_EQ(VAR_SAVE_OK, var_save(file, dir / "out.9xp"));
        EXPECT_EQ(make_file(), read_file(dir / "out.9xp")) << size;
        ASSERT_EQ(VAR_SAVE_OK, var_save(file, dir / "out.9xp"));
        EXPECT_EQ(make_file(), read_file(dir / "out.9xp")) << size;
    }
}

// A file cut anywhere up to header plus footer holds no data and is refused;
// one more byte makes a variable of one data byte.
TEST(Load, FileCutAtEveryLengthUpTo91IsEmpty)
{
    temp_dir dir;
    const bytes f = make_file();
    for (size_t len = 0; len <= 92; len++) {
        write_file(dir / "cut", bytes(f.begin(), f.begin() + static_cast<long>(len)));
        const ti9x_file file = var_open(dir / "cut");
        if (len < 92) {
            EXPECT_TRUE(file.blocks.empty()) << len;
        } else {
            ASSERT_EQ(1u, file.blocks.size());
            EXPECT_EQ(1u, var_of(file).value.size());
        }
    }
}

TEST(Load, RefusesWhatIsNotAVariableFile)
{
    temp_dir dir;
    // The largest variable a file can hold loads; one byte more does not.
    file_spec s;
    s.data.assign(TI92P_MAX_VALUE, 0x20);
    write_file(dir / "max", make_file(s));
    const ti9x_file max = var_open(dir / "max");
    ASSERT_EQ(1u, max.blocks.size());
    EXPECT_EQ(TI92P_MAX_VALUE, var_of(max).value.size());
    s.data.push_back(0x20);
    write_file(dir / "over", make_file(s));

    // A 200 MB file is refused by its length, without being read.
    write_file(dir / "huge", make_file());
    fs::resize_file(dir / "huge", 200u << 20);

    const std::string refused[] = {
        dir / "over",
        dir / "huge",
        dir / "missing",
        dir.path.string(), // a directory
        "",
#ifndef _WIN32
        "/dev/zero",
        "/dev/null",
#endif
    };
    for (const std::string& name : refused)
        EXPECT_TRUE(var_open(name).blocks.empty()) << name;
}

TEST(Fixup, BringsSizeAndChecksumUpToDate)
{
    temp_dir dir;
    bytes f = make_file();
    f[87] = 0x77, f[76] = 0x01, f[f.size() - 1] ^= 0xFF; // size, filesize, checksum all stale
    write_file(dir / "stale", f);
    ti9x_file file = var_open(dir / "stale");
    ti92p_var& v = file.blocks.at(0).var;
    EXPECT_FALSE(var_checksum_matches(v));
    var_fixup(v);
    EXPECT_EQ(v.value.size() + 1, v.size);
    EXPECT_TRUE(var_checksum_matches(v));
    ASSERT_EQ(VAR_SAVE_OK, var_save(file, dir / "fixed"));
    EXPECT_EQ(make_file(), read_file(dir / "fixed"));
}

TEST(Fixup, ChecksumWrapsAndFollowsTheHeldSize)
{
    ti92p_var v;
    v.value.assign(300, 0xFF);
    v.signature = 0xDC;
    var_fixup(v);
    // 0x01 + 0x2D (size 301) + 300 * 0xFF + 0xDC = 0x12BDE, of which the low 16 bits stay.
    EXPECT_EQ(301, v.size);
    EXPECT_EQ(0x2BDE, v.checksum);
    // var_checksum sums the size held, not one made from the data's length.
    v.size = 0x0203;
    var_checksum(v);
    EXPECT_EQ(static_cast<uint16_t>(0x2BDE - 0x01 - 0x2D + 0x02 + 0x03), v.checksum);
}

// ---- splices ----------------------------------------------------------------

struct splice_case {
    const char* what;
    bool insert;
    int32_t posv;
    uint16_t len;
    int result;
    bytes expect; // the data afterwards, when result is 0
};

TEST(Splice, Table)
{
    const bytes base = {1, 2, 3, 4, 5};
    const uint8_t ins[] = {0xA, 0xB, 0xC};
    const splice_case cases[] = {
        {"insert at 0 goes before all data", true, 0, 2, 0, {0xA, 0xB, 1, 2, 3, 4, 5}},
        {"insert in the middle", true, 2, 3, 0, {1, 2, 0xA, 0xB, 0xC, 3, 4, 5}},
        {"insert at the length appends", true, 5, 1, 0, {1, 2, 3, 4, 5, 0xA}},
        {"insert at -1 appends", true, -1, 2, 0, {1, 2, 3, 4, 5, 0xA, 0xB}},
        {"insert at -2 goes before the last byte", true, -2, 1, 0, {1, 2, 3, 4, 0xA, 5}},
        {"insert of nothing changes no data", true, 3, 0, 0, base},
        {"insert one past the end", true, 6, 1, VAR_SPLICE_RANGE, {}},
        {"insert before the start", true, -7, 1, VAR_SPLICE_RANGE, {}},
        {"delete from 0", false, 0, 2, 0, {3, 4, 5}},
        {"delete from the middle", false, 1, 3, 0, {1, 5}},
        {"delete the last byte by -2", false, -2, 1, 0, {1, 2, 3, 4}},
        {"delete of nothing", false, 2, 0, 0, base},
        {"delete everything", false, 0, 5, 0, {}},
        {"delete ending one past the data", false, 3, 3, VAR_SPLICE_RANGE, {}},
        {"delete before the start", false, -8, 1, VAR_SPLICE_RANGE, {}},
        // Position and length must not wrap where long has 32 bits.
        {"insert far past the end", true, INT32_MAX, 2, VAR_SPLICE_RANGE, {}},
        {"delete far past the end", false, INT32_MAX, 2, VAR_SPLICE_RANGE, {}},
        {"delete from far before the start", false, INT32_MIN, 2, VAR_SPLICE_RANGE, {}},
    };
    for (const splice_case& c : cases) {
        ti92p_var v;
        v.value.assign(base.begin(), base.end());
        v.signature = 0xDC;
        v.size = 0x4242; // stale on purpose
        v.checksum = 0x1234;
        const int rc = c.insert ? var_insert_data(v, c.posv, c.len, ins) : var_delete_data(v, c.posv, c.len);
        EXPECT_EQ(c.result, rc) << c.what;
        if (rc == 0) {
            EXPECT_EQ(c.expect, value_of(v)) << c.what;
            EXPECT_EQ(v.value.size() + 1, v.size) << c.what;
            EXPECT_TRUE(var_checksum_matches(v)) << c.what;
        } else {
            // Refused: the variable is exactly as it was, size and checksum included.
            EXPECT_EQ(base, value_of(v)) << c.what;
            EXPECT_EQ(0x4242, v.size) << c.what;
            EXPECT_EQ(0x1234, v.checksum) << c.what;
        }
    }
}

TEST(Splice, InsertThenDeleteRestoresEverything)
{
    temp_dir dir;
    write_file(dir / "p", make_file());
    ti9x_file file = var_open(dir / "p");
    ti92p_var& v = file.blocks.at(0).var;
    const uint16_t sum = v.checksum;
    bytes run(96, 0x5A);
    ASSERT_EQ(0, var_insert_data(v, 7, 96, run.data()));
    EXPECT_EQ(program_data().size() + 96, v.value.size());
    ASSERT_EQ(0, var_delete_data(v, 7, 96));
    EXPECT_EQ(program_data(), value_of(v));
    EXPECT_EQ(sum, v.checksum);
    ASSERT_EQ(VAR_SAVE_OK, var_save(file, dir / "q"));
    EXPECT_EQ(make_file(), read_file(dir / "q"));
}

TEST(Splice, RefusesToGrowPastTheLargestVariable)
{
    ti92p_var v;
    v.value.assign(TI92P_MAX_VALUE - 3, 0);
    const uint8_t run[4] = {};
    EXPECT_EQ(VAR_SPLICE_MEMORY, var_insert_data(v, 0, 4, run));
    EXPECT_EQ(TI92P_MAX_VALUE - 3, v.value.size());
    EXPECT_EQ(VAR_SPLICE_OK, var_insert_data(v, 0, 3, run));
    EXPECT_EQ(TI92P_MAX_VALUE, v.value.size());
    EXPECT_EQ(0xFFFF, v.size);
}

} // namespace
