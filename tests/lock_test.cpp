// The top of a program as its structure gives it, and the block put in and
// taken out there: names whose bytes are also tags, each kind of parameter,
// programs and functions, and what the walk refuses.
#include "lock.h"

#include <gtest/gtest.h>

#include "support.h"
#include "ti92p.h"

namespace {

// A parameter: a one-letter name a-z is one tag byte, any other name is
// 00, its bytes, 00.
bytes param(const std::string& name)
{
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return {static_cast<uint8_t>(name[0] >= 'r' ? 0x02 + (name[0] - 'r') : 0x0B + (name[0] - 'a'))};
    bytes b = {0x00};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0x00);
    return b;
}

// A body (with tag bytes in it), the command, the end tag (the top), the
// parameters (the first nearest the top) and the trailer.
bytes with_params(uint8_t command, const std::vector<std::string>& params, size_t* top)
{
    bytes d = {0xE9, 0xE5, 0xE4, 0x00, 0xE8, 0xE6, 0xE5, 0x00, 0xE8, command, 0xE4, 0xE5};
    *top = d.size() - 1;
    for (const std::string& p : params) {
        const bytes b = param(p);
        d.insert(d.end(), b.begin(), b.end());
    }
    d.insert(d.end(), {0x00, 0x01, 0x00});
    return d;
}

ti92p_var var_of(const bytes& data)
{
    ti92p_var v;
    v.value.assign(data.begin(), data.end());
    v.signature = 0xDC;
    return v;
}

bytes data_of(const ti92p_var& v)
{
    return bytes(v.value.begin(), v.value.end());
}

const uint8_t PRGM = 0x19, FUNC = 0x17;

struct top_case {
    std::string what;
    bytes data;
    uint8_t type;
    long top; // -1: the walk does not understand the bytes
    bool command;
};

std::vector<top_case> top_cases()
{
    std::vector<top_case> rows;
    size_t top = 0;
    bytes d = with_params(PRGM, {}, &top);
    rows.push_back({"a program without parameters", d, TYPE_PROGRAM, static_cast<long>(top), true});
    d = with_params(FUNC, {}, &top);
    rows.push_back({"a function without parameters", d, TYPE_FUNCTION, static_cast<long>(top), true});
    d = with_params(FUNC, {"x", "a", "q", "r", "z"}, &top);
    rows.push_back({"one-letter names", d, TYPE_FUNCTION, static_cast<long>(top), true});
    d = with_params(FUNC, {"abcdefgh", "\xE5\xE5\xE5\xE5\xE5\xE5\xE5\xE5"}, &top);
    rows.push_back({"eight-character names", d, TYPE_FUNCTION, static_cast<long>(top), true});
    // Names holding each byte that is also a tag, first, in the middle, last.
    for (uint8_t b = 0xE4; b <= 0xE9; b++) {
        const std::string letter(1, static_cast<char>(b));
        const std::vector<std::vector<std::string>> lists = {
            {letter, "y", "n" + letter}, {"x", "a" + letter + "b", "y"}, {"x", "y", letter + letter}};
        const char* where[] = {"first", "middle", "last"};
        for (int i = 0; i < 3; i++) {
            d = with_params(FUNC, lists[static_cast<size_t>(i)], &top);
            rows.push_back({"a name with byte " + std::to_string(b) + ", " + where[i], d, TYPE_FUNCTION,
                            static_cast<long>(top), true});
        }
    }
    d = with_params(FUNC, {"x"}, &top);
    rows.push_back({"a Func command in a program", d, TYPE_PROGRAM, static_cast<long>(top), false});
    d = with_params(PRGM, {"x"}, &top);
    rows.push_back({"a Prgm command in a function", d, TYPE_FUNCTION, static_cast<long>(top), false});
    // A one-line function: its body is one expression, no Func command.
    rows.push_back({"a one-line function", {0xE9, 0x08, 0x08, 0x8F, 0xE5, 0x08, 0x00, 0x01, 0x00}, TYPE_FUNCTION, 4,
                    false});
    // q's other code, 0x01, is a one-letter parameter too.
    rows.push_back({"the other code of q", {0xE9, 0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x01, 0x00, 0x01, 0x00}, TYPE_PROGRAM, 5,
                    true});
    rows.push_back({"the command's byte without the E4 above it",
                    {0xE9, 0x00, 0xE8, 0x19, 0x20, 0xE5, 0x00, 0x01, 0x00}, TYPE_PROGRAM, 5, false});
    // A variable of another type takes either command.
    d = with_params(FUNC, {"x"}, &top);
    rows.push_back({"a Func command in a string", d, 0x0C, static_cast<long>(top), true});
    d = with_params(PRGM, {}, &top);
    rows.push_back({"a Prgm command in a string", d, 0x0C, static_cast<long>(top), true});
    rows.push_back({"a name of nine bytes", with_params(FUNC, {"abcdefghi"}, &top), TYPE_FUNCTION, -1, false});
    rows.push_back({"an empty name", with_params(FUNC, {""}, &top), TYPE_FUNCTION, -1, false});
    rows.push_back({"a byte no parameter begins with", {0xE9, 0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x20, 0x00, 0x01, 0x00},
                    TYPE_PROGRAM, -1, false});
    rows.push_back({"a name never closed", {0xE9, 0x19, 0xE4, 0xE5, 'a', 'b', 0x00, 0x00, 0x01, 0x00}, TYPE_PROGRAM,
                    -1, false});
    rows.push_back({"no room below the top", {0xE9, 0xE4, 0xE5, 0x00, 0x01, 0x00}, TYPE_PROGRAM, -1, false});
    rows.push_back({"only the trailer", {0xE9, 0x00, 0x01, 0x00}, TYPE_PROGRAM, -1, false});
    return rows;
}

TEST(Top, WalkTable)
{
    for (const top_case& c : top_cases()) {
        ti92p_var v = var_of(c.data);
        const long top = lock_walk_top(v);
        EXPECT_EQ(c.top, top) << c.what;
        EXPECT_EQ(c.command, lock_has_command(v, top, c.type)) << c.what;
    }
}

// Where the walk finds a top with its command, the block goes in directly
// below the command, and unprotect takes it out again byte for byte.
TEST(Top, BlockGoesBelowTheCommandAndComesOut)
{
    const bytes pass = pass8("pw");
    uint8_t code[9] = {'p', 'w'};
    for (const top_case& c : top_cases()) {
        if (!c.command)
            continue;
        ti92p_var v = var_of(c.data);
        ASSERT_EQ(VAR_SPLICE_OK, lock_protect(v, c.top, code)) << c.what;
        bytes want = c.data;
        const bytes block = lock_block(pass.data());
        want.insert(want.begin() + (c.top - 2), block.begin(), block.end());
        EXPECT_EQ(want, data_of(v)) << c.what;
        const long top = lock_walk_top(v);
        EXPECT_EQ(c.top + 96, top) << c.what;
        EXPECT_EQ(1, lock_count_blocks(v, top)) << c.what;
        EXPECT_EQ(0, lock_unprotect(v, top, code)) << c.what;
        EXPECT_EQ(c.data, data_of(v)) << c.what;
    }
}

// Files protected by the old byte scan, which stopped inside a name that
// holds 0xE5: the block sits where that scan put it, and still comes out.
TEST(Top, BlocksWhereTheOldScanPutThemStillComeOut)
{
    const bytes pass = pass8("old");
    uint8_t code[9] = {'o', 'l', 'd'};
    for (const std::vector<std::string>& params :
         std::vector<std::vector<std::string>>{{"\xE5"}, {"x", "a\xE5"}, {"\xE4z"}}) {
        size_t top = 0;
        const bytes original = with_params(FUNC, params, &top);
        ti92p_var v = var_of(original);
        const long old_top = lock_old_top(v);
        ASSERT_NE(static_cast<long>(top), old_top);
        // As the old version protected it.
        bytes old = original;
        const bytes block = lock_block(pass.data());
        old.insert(old.begin() + (old_top - 2), block.begin(), block.end());
        v = var_of(old);
        const long walk = lock_walk_top(v);
        EXPECT_EQ(1, lock_count_blocks(v, walk));
        uint8_t wrong[9] = {'n', 'o'};
        EXPECT_EQ(UNLOCK_BAD_PASSCODE, lock_unprotect(v, walk, wrong));
        EXPECT_EQ(0, lock_unprotect(v, walk, code));
        EXPECT_EQ(original, data_of(v));
    }
}

// The old scan's place, pinned: the first byte from the end, at index 2 or
// above, that is 0xE5 or sits just above an 0xE4.
TEST(Top, TheOldScanStopsAboveAnE4OrAtAnE5)
{
    const struct {
        const char* what;
        bytes data;
        long old_top;
    } rows[] = {
        {"above an E4", {0xE9, 0x19, 0xE4, 0x41, 0x00, 0x01, 0x00}, 3},
        {"at an E5", {0xE9, 0x20, 0x20, 0xE5, 0x41, 0x00, 0x01}, 3},
        {"an E4 at index 0 does not count", {0xE4, 0x20, 0x20}, -1},
        {"an E5 at index 1 does not count", {0xE9, 0xE5, 0x20}, -1},
        {"neither", {0xE9, 0x20, 0x20, 0x20}, -1},
    };
    for (const auto& r : rows) {
        ti92p_var v = var_of(r.data);
        EXPECT_EQ(r.old_top, lock_old_top(v)) << r.what;
    }
}

// A place found by the old scan counts only where every fixed byte of the
// block is there: one changed byte, first or last, and there is no block.
TEST(Top, AnOldPlaceNeedsTheWholeBlock)
{
    const bytes pass = pass8("old");
    uint8_t code[9] = {'o', 'l', 'd'};
    for (size_t changed : {size_t(0), size_t(95)}) {
        size_t top = 0;
        bytes d = with_params(FUNC, {"\xE5"}, &top);
        ti92p_var v = var_of(d);
        const long old_top = lock_old_top(v);
        bytes block = lock_block(pass.data());
        block[changed] ^= 0x40;
        d.insert(d.begin() + (old_top - 2), block.begin(), block.end());
        v = var_of(d);
        EXPECT_EQ(0, lock_count_blocks(v, lock_walk_top(v))) << changed;
        EXPECT_EQ(UNLOCK_NO_BLOCK, lock_unprotect(v, lock_walk_top(v), code)) << changed;
    }
}

} // namespace
