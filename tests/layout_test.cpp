// Files in the general layout: a single variable after a folder entry, groups
// of many variables in folders, padding after the stated end, and files whose
// table or blocks do not hold together.  Every row runs the whole tool and
// checks the status, the report and the bytes written.
#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "config.h"
#include "support.h"
#include "ti9x.h"
#include "vell92p.h"

// The allocations that may fail (the nothrow ones) fail at the count given
// here, for the tests of running out of memory; 0: none fails.
int nothrow_allocations_until_failure = 0;
// Counts the nothrow allocations whether they fail or not. A test sets it to 0, runs the tool once
// undisturbed, and learns from it which count to arm for the next run.
int nothrow_allocations_seen = 0;

// Counts down and fails exactly one allocation. Armed with 3, the first two calls leave 2 and 1
// and succeed, the third reaches 0 and fails, and from then on the guard against 0 lets later
// calls succeed. The seen counter is raised first, so the failing call is counted too.
static bool this_allocation_fails()
{
    nothrow_allocations_seen++;
    return nothrow_allocations_until_failure > 0 && --nothrow_allocations_until_failure == 0;
}

// Replaces the library's operator for the whole test program, so allocations made inside the tool
// are counted as well. The memory comes from the ordinary operator new, so the ordinary delete
// releases it.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        // The ordinary operator throws when memory really runs out. The exception must be turned
        // into a null pointer here, because one leaving a noexcept function would end the program.
        return this_allocation_fails() ? nullptr : ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

// The array form needs its own replacement, or nothrow array allocations would go uncounted. It
// forwards to the throwing array form and not to the operator above, so an allocation is counted
// once.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return this_allocation_fails() ? nullptr : ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Comes first on standard output in the runs compared here, so the expected texts of the rows
// leave it out and the tests put it in front.
const char banner[] = "\nVellguard 92+\n by Tarnwick Software at www.tarnwick.example\n";
// The macro expands to a list of bytes, which can initialize an array but not be passed as a
// range; the lambda makes that array and copies it. Rows without /C expect lock blocks made with
// this passcode.
const bytes dflt = [] {
    const uint8_t p[8] = {VELL92P_DEFAULT_PASSCODE_BYTES};
    return bytes(p, p + 8);
}();

std::string substitute(std::string s, const temp_dir& dir)
{
    // The temporary folder is known only when a row runs, so arguments and expected messages are
    // written with these placeholders and go through the same replacement.
    return substitute_names(s, {{"{in}", dir / "in.89g"}, {"{out}", dir / "out.89g"}, {"{dir}", dir.path.string()}});
}

int run(const temp_dir& dir, std::vector<std::string> args, std::string* printed)
{
    // The list was taken by value, so replacing the placeholders in place does not touch the table
    // row it came from.
    for (std::string& a : args)
        a = substitute(a, dir);
    return run_in_process(args, dir / "stdout.txt", printed);
}

// A function with one parameter x, tokenized: its top is at index 5.
bytes function_data()
{
    // The final 0xDC is included, because var_item takes a variable's data whole. In group(),
    // locked_data is given 3 as the place for this data, against 13 for program_block_data().
    return {0xE9, 0x00, 0xE8, 0x17, 0xE4, 0xE5, 0x08, 0x00, 0x01, 0x00, 0xDC};
}

// Ends in 0xDC like tokenized data, so it counts as a program and is then turned down for its
// form. The string below ends in 0x2D, and that last byte is enough for it not to count as a
// program even under a program's type.
const bytes text_form = {0x28, 'x', 0x29, 0x00, 0x08, 0xDC};
const bytes a_string = {0x00, 'h', 'i', 0x00, 0x2D};

// A single program after a folder entry, as TI's link software writes one.
layout_spec single()
{
    layout_spec s;
    // The tests reach into this list by index: 0 is the folder entry, 1 the program.
    s.items = {folder_item("work", 1), var_item("prog", program_block_data())};
    return s;
}

// A group: an empty main first, then two folders, with programs, a function,
// a text-form program and a string, attributes and kept bytes.
layout_spec group(bool locked_too = false, const bytes& pass = dflt)
{
    // The index of an item is also its place in the entry table, and the tests rely on both: 0
    // main, 1 tools, 2 one, 3 txt, 4 str, 5 more, 6 fn. That makes seven entries but four
    // variables.
    layout_spec s;
    s.folder = "main";
    // With locked_too the result is what the tool must write when it protects the plain group, or
    // must read to unprotect it. Attributes and kept bytes are the same in both, so a comparison
    // also shows that they survive.
    layout_item p1 = var_item("one", locked_too ? locked_data(program_block_data(), pass, 13) : program_block_data());
    p1.attr = 1;  // locked on the calculator: not this tool's concern
    p1.extra = 7; // kept as it is
    layout_item f1 = var_item("fn", locked_too ? locked_data(function_data(), pass, 3) : function_data(), 0x13);
    f1.attr = 3; // archived
    // The entry for more states a count of 0 although fn follows it, and the reports still expect
    // more\fn: a variable belongs to the last folder entry before it, whatever that entry's count
    // says.
    s.items = {folder_item("main", 0), folder_item("tools", 3), p1, var_item("txt", text_form),
               var_item("str", a_string, 0x0C), folder_item("more", 0), f1};
    return s;
}

struct layout_case {
    const char* what;
    bytes input;
    std::vector<std::string> args; // after the input file
    int status;
    std::string printed; // after the banner
    // Without a value, the row requires that no output file exists at all, which is stricter than
    // leaving its content unchecked.
    std::optional<bytes> output;
};

// Inputs and expected outputs are both built from layout descriptions. An expected one is usually
// a copy of the input with the changed data put in, so whatever the copy leaves alone must come
// through the tool unchanged. Broken files are made last, by altering finished bytes, since a
// description yields a consistent file.
std::vector<layout_case> cases()
{
    const bytes secret = pass8("secret");
    layout_spec single_locked = single();
    single_locked.items[1].data = locked_data(program_block_data(), dflt, 13);
    // Copied from the locked layout and not from single(), because renaming happens in the same
    // run as protecting.
    layout_spec renamed = single_locked;
    renamed.items[0].name = "new";
    renamed.items[1].name = "fresh";
    layout_spec padded;
    padded.signature = "**TI92P*";
    // There is no folder entry here, so the folder name in the messages is empty and the variable
    // appears as \prog.
    padded.items = {var_item("prog", program_block_data())};
    padded.padding = 3;
    layout_spec padded_locked = padded;
    padded_locked.items[0].data = locked_data(program_block_data(), dflt, 13);
    layout_spec one_string;
    one_string.items = {folder_item("main", 1), var_item("s", a_string, 0x0C)};
    layout_spec one_text;
    one_text.items = {folder_item("main", 1), var_item("t", text_form)};
    layout_spec no_folder_count = group();
    // For a folder entry this field is the count of its variables. The row shows that grouping
    // does not depend on it.
    no_folder_count.items[1].extra = 0;
    layout_spec texts_only;
    texts_only.items = {folder_item("main", 0), var_item("a", text_form), var_item("b", text_form)};
    layout_spec nothing;
    nothing.items = {folder_item("main", 0), var_item("a", a_string, 0x0C), var_item("b", a_string, 0x0C)};
    // A variable of 65,534 data bytes in a group of more than that.
    bytes big = program_block_data();
    // The 20-byte program gets 65,534 - 20 = 65,514 filler bytes after its first two, so its end,
    // where the top is looked for, stays as it was. With a 96-byte block it would need 65,630
    // bytes, over the limit, so it must be left alone.
    big.insert(big.begin() + 2, 65534 - big.size(), 0x20);
    layout_spec large;
    large.items = {folder_item("main", 2), var_item("big", big), var_item("small", program_block_data())};
    layout_spec large_locked = large;
    // Item 2 is small. The big one stays as it is in the expected output, which shows that one
    // variable without room does not stop the others.
    large_locked.items[2].data = locked_data(program_block_data(), dflt, 13);
    // Every reason a variable of a group is left as it was, beside one that
    // is protected.
    layout_spec reasons;
    // The type is a program's unless 0x13 is given. So nodc fails by its last byte, loose by the
    // 0x20 where function_data() has 0x08, and funcprg because a function's data stands under a
    // program's type. A wrong checksum is no reason to refuse: badsum gets a warning and is
    // protected.
    reasons.items = {folder_item("main", 6), var_item("ok", program_block_data()),
                     var_item("nodc", a_string),
                     var_item("loose", {0xE9, 0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x20, 0x00, 0x01, 0x00, 0xDC}),
                     var_item("oneline", {0xE9, 0x08, 0x08, 0x8F, 0xE5, 0x08, 0x00, 0x01, 0x00, 0xDC}, 0x13),
                     var_item("funcprg", function_data()), var_item("badsum", program_block_data())};
    bytes reasons_bytes = make_layout(reasons);
    reasons_bytes[reasons_bytes.size() - 1] ^= 0x01; // the last variable's checksum
    layout_spec reasons_locked = reasons;
    reasons_locked.items[1].data = locked_data(program_block_data(), dflt, 13);
    // This layout is built afresh, without the flipped bit, so the row also requires that
    // protecting a variable stores a checksum that matches its new data.
    reasons_locked.items[6].data = locked_data(program_block_data(), dflt, 13);
    layout_spec foreign = group();
    foreign.signature = "**TI83F*";
    layout_spec big_alone;
    // With big out of room and str no program, nothing is left to protect, and the lack of room
    // decides the status: 8 and not 2.
    big_alone.items = {folder_item("main", 2), var_item("big", big), var_item("str", a_string, 0x0C)};
    layout_spec no_tops;
    no_tops.items = {folder_item("main", 2), var_item("a", function_data()), var_item("b", function_data())};
    layout_spec half_locked = group();
    // Only this program carries a block; fn has none. Taking out the one block must therefore give
    // back exactly the plain group.
    half_locked.items[2].data = locked_data(program_block_data(), secret, 13);
    layout_spec other_pass = group(true, secret);
    // Two passcodes in one group serve two rows. With secret, one comes out, fn stays locked, and
    // the file is saved with status 11. With wrong, neither opens, so nothing is saved and the
    // status is 6.
    other_pass.items[6].data = locked_data(function_data(), pass8("other"), 3);

    // Corruptions of a good group, each refused with its reason.
    const bytes g = make_layout(group());
    // 60 header bytes and 48 for three entries leave 108 bytes, while the header still announces
    // seven entries.
    bytes table_past_end(g.begin(), g.begin() + 0x3C + 16 * 3);
    // The cut falls inside the block of fn, the last one. The stated end now lies past the file
    // too, yet the message must be the one about the block, so blocks are checked before the
    // stated end.
    bytes block_past_end(g.begin(), g.end() - 5);
    // Reads a little-endian offset, so that the corruptions below shift a correct value by a few
    // bytes instead of writing fixed numbers that would depend on the sizes of the test data.
    const auto le32 = [](const bytes& b, size_t at) {
        return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    // The second variable's block begins inside the first.
    bytes overlap = g;
    // An entry starts with the offset of its block. Entry 3 is txt, moved here two bytes back into
    // the block of one.
    put32(overlap, 0x3C + 16 * 3, le32(g, 0x3C + 16 * 3) - 2);
    // A size one byte short leaves a gap before the next block.
    bytes gap = g;
    // 60 header bytes, seven entries of 16, then the 4-byte stated file size and 2 more bytes put
    // the first block at 178.
    const size_t first_block = 0x3C + 16 * 7 + 6;
    // The size is stored high byte first at offsets 4 and 5 of the block. Taking 1 from the low
    // byte turns 20 into 19 without a borrow.
    gap[first_block + 5] = static_cast<uint8_t>(gap[first_block + 5] - 1);
    bytes end_past = g;
    // The stated file size follows the entry table directly. The blocks themselves still fit, so
    // this reaches the check of the end alone.
    put32(end_past, 0x3C + 16 * 7, le32(g, 0x3C + 16 * 7) + 10);
    bytes end_short = g;
    // One byte too small, so the last block ends after the stated end. That is reported as a size
    // that disagrees, not as an end past the file.
    put32(end_short, 0x3C + 16 * 7, le32(g, 0x3C + 16 * 7) - 1);
    // The second variable's block begins on the first one's last byte.
    bytes touch = g;
    // The smallest overlap there is; a comparison that is off by one would let it through although
    // it catches the two bytes above.
    put32(touch, 0x3C + 16 * 3, le32(g, 0x3C + 16 * 3) - 1);
    // A single program after a folder entry, with a gap: not read as one entry.
    bytes single_gap = make_layout(single());
    // The same place as in the group, but after two entries instead of seven: 60 + 32 + 6 + 5 =
    // 103.
    single_gap[0x3C + 16 * 2 + 6 + 5]--;
    // A group of more bytes than a one-entry file can hold, with a gap.
    bytes large_gap = make_layout(large);
    // The first block is big, whose size 65,534 is 0xFFFE, so the low byte goes from 0xFE to 0xFD.
    large_gap[0x3C + 16 * 3 + 6 + 5]--;

    const std::string prefix = "The TI-92+ variable called ";
    // Shared by the two rows whose groups differ in a folder count alone. The lines follow the
    // order of the entries, one for each variable, whether it was changed or not.
    const std::string group_protected = prefix + "'tools\\one' has been protected.\n" + prefix +
                                        "'tools\\txt' was left as it was: in text form (run it on the calculator "
                                        "and then resend it).\n" +
                                        prefix + "'tools\\str' was left as it was: not a program or function.\n" +
                                        prefix + "'more\\fn' has been protected.\n";
    const std::string not_program = "{in} is not a TI-92+ program or function!\n";
    return {
        {"a program after a folder entry", make_layout(single()), {"/O", "{out}"}, 0,
         prefix + "'work\\prog' has been protected.\nIt is now called 'work\\prog' and was saved to {out}\n",
         make_layout(single_locked)},
        {"and back", make_layout(single_locked), {"/U", "/O", "{out}"}, 0,
         prefix + "'work\\prog' has been unprotected.\nIt is now called 'work\\prog' and was saved to {out}\n",
         make_layout(single())},
        {"/V names the variable, /F its folder entry", make_layout(single()), {"/V", "fresh", "/F", "new", "/O", "{out}"},
         0, prefix + "'work\\prog' has been protected.\nIt is now called 'new\\fresh' and was saved to {out}\n",
         make_layout(renamed)},
        {"padding after the stated end is kept", make_layout(padded), {"/O", "{out}"}, 0,
         prefix + "'\\prog' has been protected.\nIt is now called '\\prog' and was saved to {out}\n",
         make_layout(padded_locked)},
        {"a string after a folder entry", make_layout(one_string), {"/O", "{out}"}, 2, not_program, std::nullopt},
        {"a text-form program after a folder entry", make_layout(one_text), {"/O", "{out}"}, 3,
         "{in} is not a tokenized program or function!\n"
         "To make it tokenized, run it on the calculator and then resend it.\n",
         std::nullopt},

        {"a group", make_layout(group()), {"/O", "{out}"}, 0,
         group_protected + "The group of 4 variables, 2 of them protected now, was saved to {out}\n",
         make_layout(group(true))},
        {"a group with a folder count of 0", make_layout(no_folder_count), {"/O", "{out}"}, 0,
         group_protected + "The group of 4 variables, 2 of them protected now, was saved to {out}\n",
         [&] {
             // The expected output keeps the count of 0: the tool must not correct it while it
             // writes the group.
             layout_spec l = group(true);
             l.items[1].extra = 0;
             return make_layout(l);
         }()},
        {"a group unprotected", make_layout(group(true, secret)), {"/U", "/C", "secret", "/O", "{out}"}, 0,
         prefix + "'tools\\one' has been unprotected.\n" + prefix +
             "'tools\\txt' was left as it was: in text form (run it on the calculator and then resend it).\n" +
             prefix + "'tools\\str' was left as it was: not a program or function.\n" + prefix +
             "'more\\fn' has been unprotected.\n"
             "The group of 4 variables, 2 of them unprotected now, was saved to {out}\n",
         make_layout(group())},
        {"only the programs that carry a block are unprotected", make_layout(half_locked),
         {"/U", "/C", "secret", "/O", "{out}"}, 0,
         prefix + "'tools\\one' has been unprotected.\n" + prefix +
             "'tools\\txt' was left as it was: in text form (run it on the calculator and then resend it).\n" +
             prefix + "'tools\\str' was left as it was: not a program or function.\n" + prefix +
             "'more\\fn' was left as it was: not protected.\n"
             "The group of 4 variables, 1 of them unprotected now, was saved to {out}\n",
         make_layout(group())},
        {"a block with another passcode stays, the others come out", make_layout(other_pass),
         {"/U", "/C", "secret", "/O", "{out}"}, 11,
         prefix + "'tools\\one' has been unprotected.\n" + prefix +
             "'tools\\txt' was left as it was: in text form (run it on the calculator and then resend it).\n" +
             prefix + "'tools\\str' was left as it was: not a program or function.\n" + prefix +
             "'more\\fn' was left as it was: its lock block carries another passcode.\n"
             "The group of 4 variables, 1 of them unprotected now, was saved to {out}\n"
             "1 of them stay locked: their lock blocks carry another passcode.\n",
         [&] {
             // The expected file is mixed: one is plain again, while fn still carries its block
             // with the other passcode.
             layout_spec l = group();
             l.items[6].data = locked_data(function_data(), pass8("other"), 3);
             return make_layout(l);
         }()},
        {"no block the passcode opens saves nothing", make_layout(other_pass), {"/U", "/C", "wrong", "/O", "{out}"}, 6,
         "Incorrect PassCode, unprotect aborted!\n"
         "It does not match the lock block of 'tools\\one' in {in}; nothing was saved.\n",
         std::nullopt},
        {"a group with no block", make_layout(group()), {"/U", "/O", "{out}"}, 5,
         prefix + "'tools\\one' was left as it was: not protected.\n" + prefix +
             "'tools\\txt' was left as it was: in text form (run it on the calculator and then resend it).\n" +
             prefix + "'tools\\str' was left as it was: not a program or function.\n" + prefix +
             "'more\\fn' was left as it was: not protected.\n"
             "{in} is a group none of whose programs or functions is protected!\n",
         std::nullopt},
        {"a group of text-form programs only", make_layout(texts_only), {"/O", "{out}"}, 3,
         prefix + "'main\\a' was left as it was: in text form (run it on the calculator and then resend it).\n" +
             prefix + "'main\\b' was left as it was: in text form (run it on the calculator and then resend it).\n" +
             "{in} is not a tokenized program or function!\n"
             "To make it tokenized, run it on the calculator and then resend it.\n",
         std::nullopt},
        {"a group without programs", make_layout(nothing), {"/O", "{out}"}, 2,
         prefix + "'main\\a' was left as it was: not a program or function.\n" + prefix +
             "'main\\b' was left as it was: not a program or function.\n" + not_program +
             "None of the 2 variables of the group can be protected.\n",
         std::nullopt},
        {"/V with a group", make_layout(group()), {"/V", "x", "/O", "{out}"}, 9,
         "{in} is a group of 4 variables: /V and /F name one variable and one folder, so they cannot be used with "
         "it. Nothing was saved.\n",
         std::nullopt},
        {"/F with a group", make_layout(group()), {"/O", "{out}", "/Fx"}, 9,
         "{in} is a group of 4 variables: /V and /F name one variable and one folder, so they cannot be used with "
         "it. Nothing was saved.\n",
         std::nullopt},
        {"a variable of 65,534 bytes in a larger group", make_layout(large), {"/O", "{out}"}, 0,
         prefix +
             "'main\\big' was left as it was: too large: with the 96-byte lock block it would exceed the 65534 data "
             "bytes a variable can hold.\n" +
             prefix + "'main\\small' has been protected.\n" +
             "The group of 2 variables, 1 of them protected now, was saved to {out}\n",
         make_layout(large_locked)},

        {"every reason to leave a variable of a group as it was", reasons_bytes, {"/O", "{out}"}, 0,
         prefix + "'main\\ok' has been protected.\n" + prefix +
             "'main\\nodc' was left as it was: not a program or function.\n" + prefix +
             "'main\\loose' was left as it was: no Prgm/Func at its top (its end is not laid out as a tokenized "
             "program's end).\n" +
             prefix + "'main\\oneline' was left as it was: no Func command at its top (a one-line function).\n" +
             prefix + "'main\\funcprg' was left as it was: no Prgm command at its top.\n" +
             "Warning: the checksum stored for 'main\\badsum' does not match its data; it may be damaged.\n" + prefix +
             "'main\\badsum' has been protected.\n"
             "The group of 6 variables, 2 of them protected now, was saved to {out}\n",
         make_layout(reasons_locked)},
        {"a group under another calculator's signature", make_layout(foreign), {"/O", "{out}"}, 2, not_program,
         std::nullopt},
        {"a group whose one program is too large", make_layout(big_alone), {"/O", "{out}"}, 8,
         prefix +
             "'main\\big' was left as it was: too large: with the 96-byte lock block it would exceed the 65534 data "
             "bytes a variable can hold.\n" +
             prefix + "'main\\str' was left as it was: not a program or function.\n" +
             "No program or function of {in} has room for the 96-byte lock block!\n",
         std::nullopt},
        {"a group none of whose programs has its command", make_layout(no_tops), {"/O", "{out}"}, 4,
         prefix + "'main\\a' was left as it was: no Prgm command at its top.\n" + prefix +
             "'main\\b' was left as it was: no Prgm command at its top.\n" +
             "No program or function of {in} has Prgm/Func at its top!\n",
         std::nullopt},
        {"a group that cannot be saved", make_layout(group()), {"/O", "{dir}/no/such.89g"}, 7,
         "\nThe protected group {in} could not be saved to {dir}/no/such.89g!\n"
         "Reason: No such file or directory.\n",
         std::nullopt},
        {"a stated end before the last block ends", end_short, {"/O", "{out}"}, 2,
         not_program + "A variable's size disagrees with its entries: its block does not end where the next block "
                       "or the stated end of the file begins.\n",
         std::nullopt},
        {"blocks that overlap by one byte", touch, {"/O", "{out}"}, 2, not_program + "Two variables' blocks overlap.\n",
         std::nullopt},
        {"a broken file with a folder entry", single_gap, {"/O", "{out}"}, 2,
         not_program + "A variable's size disagrees with its entries: its block does not end where the next block "
                       "or the stated end of the file begins.\n",
         std::nullopt},
        {"a broken group larger than a one-entry file", large_gap, {"/O", "{out}"}, 2,
         not_program + "A variable's size disagrees with its entries: its block does not end where the next block "
                       "or the stated end of the file begins.\n",
         std::nullopt},
        {"an entry table past the end", table_past_end, {"/O", "{out}"}, 2,
         not_program + "Its entry table runs past the end of the file.\n", std::nullopt},
        {"a block past the end", block_past_end, {"/O", "{out}"}, 2,
         not_program + "A variable's block runs past the end of the file.\n", std::nullopt},
        {"blocks that overlap", overlap, {"/O", "{out}"}, 2, not_program + "Two variables' blocks overlap.\n",
         std::nullopt},
        {"a size that leaves a gap", gap, {"/O", "{out}"}, 2,
         not_program + "A variable's size disagrees with its entries: its block does not end where the next block "
                       "or the stated end of the file begins.\n",
         std::nullopt},
        {"a stated end past the file", end_past, {"/O", "{out}"}, 2,
         not_program + "Its stated file size lies past the end of the file.\n", std::nullopt},
    };
}

TEST(Layouts, Table)
{
    for (const layout_case& c : cases()) {
        // A new folder for each row, so an output left by an earlier row cannot satisfy or spoil
        // the check that a file exists.
        temp_dir dir;
        write_file(dir / "in.89g", c.input);
        std::string printed;
        std::vector<std::string> args = {"{in}"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(c.status, run(dir, args, &printed)) << c.what;
        EXPECT_EQ(banner + substitute(c.printed, dir), printed) << c.what;
        if (c.output)
            EXPECT_EQ(*c.output, read_file(dir / "out.89g")) << c.what;
        else
            EXPECT_FALSE(fs::exists(dir / "out.89g")) << c.what;
        // The input must stay byte for byte the same whether the run succeeded or was refused,
        // since /O names another file.
        EXPECT_EQ(c.input, read_file(dir / "in.89g")) << c.what;
    }
}

// Protect then unprotect gives back every layout byte for byte, whatever
// its undocumented bytes, attributes, comment and padding hold.
TEST(Layouts, RoundTripsByteForByte)
{
    layout_spec odd = group();
    odd.padding = 2;
    // Items 3 and 4 are txt and str, which the tool does not protect. Their odd values show that
    // variables it passes over are copied as they stand.
    odd.items[3].extra = 0xBEEF;
    odd.items[4].attr = 0x42;
    for (const layout_spec& s : {single(), group(), odd}) {
        temp_dir dir;
        bytes in = make_layout(s);
        // Changed in the finished bytes; 40 lies in the header, before the entry table at 60, so
        // no block or checksum is disturbed.
        in[40] = 0xEE; // a stale comment byte
        write_file(dir / "in.89g", in);
        std::string printed;
        // An ASSERT, because the second run reads the file this one writes. The passcode must be
        // the same in both, or the block would not come out.
        ASSERT_EQ(0, run(dir, {"{in}", "/C", "pw", "/O", "{dir}/l"}, &printed));
        ASSERT_EQ(0, run(dir, {(dir / "l"), "/U", "/C", "pw", "/O", "{out}"}, &printed)) << printed;
        EXPECT_EQ(in, read_file(dir / "out.89g"));
    }
}

// Memory that runs out while the file is read, or in the middle of a
// group's run, for a splice: nothing is saved; status 2 or 8.  The same for
// a file of one variable.
TEST(Layouts, OutOfMemoryMidRunSavesNothing)
{
    const std::string prefix = "The TI-92+ variable called ";
    const struct {
        bool last; // the last allocation of a whole run fails, else the first
        bytes input;
        int status;
        std::string printed;
    } rows[] = {
        {false, make_layout(group()), 8, "{in} does not exist!\n{in} cannot be read: out of memory.\n"},
        {true, make_layout(group()), 8,
         prefix + "'tools\\one' has been protected.\n" + prefix +
             "'tools\\txt' was left as it was: in text form (run it on the calculator and then resend it).\n" +
             prefix + "'tools\\str' was left as it was: not a program or function.\n" +
             "{in} (more\\fn) could not be protected: out of memory!\nNothing was saved.\n"},
        {true, make_layout(single()), 8, "{in} (work\\prog) could not be protected: out of memory!\n"},
    };
    for (const auto& r : rows) {
        temp_dir dir;
        write_file(dir / "in.89g", r.input);
        std::string printed;
        nothrow_allocations_seen = 0;
        // The undisturbed run both proves that the input is good and counts the allocations. It
        // writes to another name, so the check for out.89g below sees the failing run alone.
        ASSERT_EQ(0, run(dir, {"{in}", "/O", "{dir}/whole"}, &printed));
        // Both runs do the same work on the same input, so if the first made N nothrow
        // allocations, arming N fails the last one of the second. In the group that falls on fn,
        // after one was already reported as protected; nothing is saved because the file is
        // written once, after the whole group is done.
        nothrow_allocations_until_failure = r.last ? nothrow_allocations_seen : 1;
        const int status = run(dir, {"{in}", "/O", "{out}"}, &printed);
        // Disarmed before the checks, so a count that was not used up cannot fail an allocation in
        // a later run.
        nothrow_allocations_until_failure = 0;
        EXPECT_EQ(r.status, status) << r.last;
        EXPECT_EQ(banner + substitute(r.printed, dir), printed) << r.last;
        EXPECT_FALSE(fs::exists(dir / "out.89g")) << r.last;
    }
}

// Out of memory while a file is read is status 8 in every subcommand, told
// in words that fit it.
TEST(Layouts, OutOfMemoryWhileReadingIsStatus8)
{
    const std::string no_memory = "{in} cannot be read: out of memory";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"protect", "-c", "pw", "{in}"}, "vell92p: " + no_memory + "\n"},
        {{"list", "{in}"}, "vell92p: " + no_memory + "\n"},
        {{"info", "--json", "{in}"}, "vell92p: " + no_memory + "\n"},
        {{"info", "{in}"}, "vell92p: " + no_memory + "\n"}, // its second read: the first measures the columns
    };
    for (const auto& r : rows) {
        temp_dir dir;
        write_file(dir / "in.89g", make_layout(group()));
        std::vector<std::string> args;
        for (const std::string& a : r.args)
            args.push_back(substitute(a, dir));
        std::string out, err;
        nothrow_allocations_seen = 0;
        ASSERT_EQ(0, run_in_process(args, dir / "log"));
        // Two words starting with info pick out the text table, which reads the file twice; with
        // --json there are three words, and list has another name.
        const bool twice = r.args.size() == 2 && r.args[0] == "info";
        // The two reads make the same number of allocations, so half the count belongs to the
        // first, and one more is the first allocation of the second read: of 2 seen, number 2
        // fails. The other rows fail at their first allocation.
        nothrow_allocations_until_failure = twice ? nothrow_allocations_seen / 2 + 1 : 1;
        const int status = run_in_process(args, dir / "log", &out, &err);
        nothrow_allocations_until_failure = 0;
        EXPECT_EQ(8, status) << r.args[0];
        // These subcommands report the failure on standard error with the program's name in front,
        // unlike the older command form, whose message is checked on standard output above.
        EXPECT_EQ(substitute(r.err, dir), err) << r.args[0];
    }
}

// The writer refuses, before it writes anything, data that a 16-bit size
// field cannot state.
TEST(Layouts, TheWriterRefusesDataOverItsSizeField)
{
    temp_dir dir;
    const bytes g = make_layout(group());
    ti9x_file f;
    ASSERT_EQ(TI9X_OK, ti9x_parse(g.data(), g.size(), &f));
    // A reference, so the changes below are made in f itself, which is what the writer is given.
    ti92p_var& v = f.blocks[0].var;
    v.value.assign(65535, 0); // and the last byte: 65,536 data bytes
    // The bytes come back empty instead of holding a size cut to 16 bits, where 65,536 would be
    // stored as 0.
    EXPECT_TRUE(ti9x_bytes(f).empty());
    file_save_error err;
    EXPECT_EQ(VAR_SAVE_TOO_LARGE, var_save(f, dir / "out.89g", &err));
    EXPECT_FALSE(fs::exists(dir / "out.89g"));
    // With the last byte this makes 65,535, the largest number 16 bits can state, so both sides of
    // the limit are tested. The limit for protecting, 65,534, is one lower and belongs to the
    // tool, not to the writer.
    v.value.resize(65534);
    EXPECT_EQ(VAR_SAVE_OK, var_save(f, dir / "out.89g", &err));
    EXPECT_EQ(65535u, ti9x_data_size(f.blocks[0]));
}

// The parser, cut at every length: refused with a reason, never read past.
TEST(Layouts, ParsingACutFileNeverReadsPastIt)
{
    const bytes g = make_layout(group());
    for (size_t len = 0; len < g.size(); len++) {
        ti9x_file f;
        // The cut is copied into a vector of its own size. Passing g with a shorter length would
        // leave readable bytes behind the end, and a memory checker could not notice a read past
        // it.
        const bytes cut(g.begin(), g.begin() + static_cast<long>(len));
        EXPECT_NE(TI9X_OK, ti9x_parse(cut.data(), cut.size(), &f)) << len;
    }
    ti9x_file f;
    ASSERT_EQ(TI9X_OK, ti9x_parse(g.data(), g.size(), &f));
    // Writing the parsed file must give back the same bytes, so the parser keeps what it does not
    // interpret.
    EXPECT_EQ(g, ti9x_bytes(f));
    // Four of the seven entries; the three folder entries are left out of this list.
    EXPECT_EQ(4u, ti9x_variables(f).size());
}

} // namespace
