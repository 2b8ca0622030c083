// The variable-file module: load, save, fixup and the splices.
#include "ti92p.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace {

bytes value_of(const ti92p_var& v)
{
    return bytes(v.value, v.value + v.value_size);
}

TEST(Load, ReadsEveryFieldInItsByteOrder)
{
    temp_dir dir;
    file_spec s;
    s.folder = "folder12"; // all eight characters: no terminator
    bytes f = make_file(s);
    f[72] = 0x12, f[73] = 0x34, f[74] = 0x56, f[75] = 0x78; // type, little-endian
    write_file(dir / "p.9xp", f);

    ti92p_var v = var_open(dir / "p.9xp");
    ASSERT_FALSE(var_is_empty(v));
    EXPECT_EQ(0, std::memcmp(v.header.filetype, "**TI92P*", 8));
    EXPECT_EQ(0, std::memcmp(v.header.folder, "folder12", 8));
    EXPECT_EQ(0, std::memcmp(v.header.name, "prog\0\0\0\0", 8));
    EXPECT_EQ(0x78563412u, v.header.type);
    EXPECT_EQ(f.size(), v.header.filesize);
    EXPECT_EQ(program_data().size() + 1, v.header.size); // big-endian on disk
    EXPECT_EQ(program_data(), value_of(v));
    EXPECT_EQ(0xDC, v.footer.signature);
    EXPECT_EQ(f[f.size() - 2] | f[f.size() - 1] << 8, v.footer.checksum);
    var_close(v);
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
        ti92p_var v = var_open(dir / "in.9xp");
        ASSERT_FALSE(var_is_empty(v)) << size;
        EXPECT_EQ(size, v.header.size);
        EXPECT_EQ(program_data(), value_of(v));
        ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "out.9xp"));
        EXPECT_EQ(f, read_file(dir / "out.9xp")) << size;
        // A second save of the same record writes the same bytes again.
        ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "out.9xp"));
        EXPECT_EQ(f, read_file(dir / "out.9xp")) << size;
        var_close(v);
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
        ti92p_var v = var_open(dir / "cut");
        if (len < 92) {
            EXPECT_TRUE(var_is_empty(v)) << len;
            EXPECT_EQ(nullptr, v.value) << len;
        } else {
            EXPECT_EQ(1, v.value_size);
        }
        var_close(v);
    }
}

TEST(Load, RefusesWhatIsNotAVariableFile)
{
    temp_dir dir;
    // The largest variable a file can hold loads; one byte more does not.
    file_spec s;
    s.data.assign(TI92P_MAX_VALUE, 0x20);
    write_file(dir / "max", make_file(s));
    ti92p_var v = var_open(dir / "max");
    EXPECT_EQ(TI92P_MAX_VALUE, v.value_size);
    var_close(v);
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
    for (const std::string& name : refused) {
        ti92p_var r = var_open(name);
        EXPECT_TRUE(var_is_empty(r)) << name;
        EXPECT_EQ(nullptr, r.value) << name;
        var_close(r);
    }
}

TEST(Fixup, BringsSizeChecksumAndFilesizeUpToDate)
{
    temp_dir dir;
    bytes f = make_file();
    f[87] = 0x77, f[76] = 0x01, f[f.size() - 1] ^= 0xFF; // size, filesize, checksum all stale
    write_file(dir / "stale", f);
    ti92p_var v = var_open(dir / "stale");
    var_fixup(v);
    EXPECT_EQ(v.value_size + 1, v.header.size);
    EXPECT_EQ(v.value_size + 91u, v.header.filesize);
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "fixed"));
    EXPECT_EQ(make_file(), read_file(dir / "fixed"));
    var_close(v);
}

TEST(Fixup, ChecksumWrapsAndFollowsTheHeldSize)
{
    uint8_t data[300];
    std::memset(data, 0xFF, sizeof data);
    ti92p_var v = EMPTY_TI92P_VAR;
    v.value = data;
    v.value_size = sizeof data;
    v.footer.signature = 0xDC;
    var_fixup(v);
    // 0x01 + 0x2D (size 301) + 300 * 0xFF + 0xDC = 0x12BDE, of which the low 16 bits stay.
    EXPECT_EQ(301, v.header.size);
    EXPECT_EQ(0x2BDE, v.footer.checksum);
    // var_checksum sums the size held, not one made from value_size.
    v.header.size = 0x0203;
    var_checksum(v);
    EXPECT_EQ(static_cast<uint16_t>(0x2BDE - 0x01 - 0x2D + 0x02 + 0x03), v.footer.checksum);
}

TEST(Close, LeavesTheEmptyRecordAndMayBeRepeated)
{
    temp_dir dir;
    write_file(dir / "p", make_file());
    ti92p_var v = var_open(dir / "p");
    var_close(v);
    EXPECT_TRUE(var_is_empty(v));
    EXPECT_EQ(nullptr, v.value);
    var_close(v);
    EXPECT_EQ(0, std::memcmp(&v.header.filetype, EMPTY_TI92P_VAR.header.filetype, 8));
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
        {"insert at value_size appends", true, 5, 1, 0, {1, 2, 3, 4, 5, 0xA}},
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
        ti92p_var v = EMPTY_TI92P_VAR;
        v.value = new uint8_t[base.size()];
        std::memcpy(v.value, base.data(), base.size());
        v.value_size = static_cast<uint16_t>(base.size());
        v.footer.signature = 0xDC;
        v.header.size = 0x4242;        // stale on purpose
        v.header.filesize = 0x10000FF; // likewise
        v.footer.checksum = 0x1234;
        const ti92p_var before = v;

        const int rc = c.insert ? var_insert_data(v, c.posv, c.len, ins) : var_delete_data(v, c.posv, c.len);
        EXPECT_EQ(c.result, rc) << c.what;
        if (rc == 0) {
            EXPECT_EQ(c.expect, value_of(v)) << c.what;
            EXPECT_EQ(v.value_size + 1, v.header.size) << c.what;
            EXPECT_EQ(v.value_size + 91u, v.header.filesize) << c.what;
            ti92p_var fixed = v;
            var_checksum(fixed);
            EXPECT_EQ(fixed.footer.checksum, v.footer.checksum) << c.what;
        } else {
            // Refused: the record is exactly as it was, buffer and checksum included.
            EXPECT_EQ(before.value, v.value) << c.what;
            EXPECT_EQ(base, value_of(v)) << c.what;
            EXPECT_EQ(0, std::memcmp(&before.header, &v.header, sizeof v.header)) << c.what;
            EXPECT_EQ(before.footer.checksum, v.footer.checksum) << c.what;
        }
        var_close(v);
    }
}

TEST(Splice, InsertThenDeleteRestoresEverything)
{
    temp_dir dir;
    write_file(dir / "p", make_file());
    ti92p_var v = var_open(dir / "p");
    const ti92p_header h = v.header;
    const uint16_t sum = v.footer.checksum;
    bytes run(96, 0x5A);
    ASSERT_EQ(0, var_insert_data(v, 7, 96, run.data()));
    EXPECT_EQ(program_data().size() + 96, v.value_size);
    ASSERT_EQ(0, var_delete_data(v, 7, 96));
    EXPECT_EQ(program_data(), value_of(v));
    EXPECT_EQ(0, std::memcmp(&h, &v.header, sizeof h));
    EXPECT_EQ(sum, v.footer.checksum);
    var_close(v);
}

TEST(Splice, RefusesToGrowPastTheLargestVariable)
{
    ti92p_var v = EMPTY_TI92P_VAR;
    v.value_size = TI92P_MAX_VALUE - 3;
    v.value = new uint8_t[v.value_size]();
    const uint8_t run[4] = {};
    EXPECT_EQ(VAR_SPLICE_MEMORY, var_insert_data(v, 0, 4, run));
    EXPECT_EQ(TI92P_MAX_VALUE - 3, v.value_size);
    EXPECT_EQ(VAR_SPLICE_OK, var_insert_data(v, 0, 3, run));
    EXPECT_EQ(TI92P_MAX_VALUE, v.value_size);
    EXPECT_EQ(0xFFFF, v.header.size);
    var_close(v);
}

} // namespace
