// The listing: the infix rebuild rule by rule on small bodies, the bodies it
// refuses and where, every tag of the format notes' table, the real programs
// beside the text the link software exported for them, and a real program
// cut and flipped everywhere.
#include "listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "charset.h"
#include "support.h"
#include "tags.h"

namespace {

// A program of one statement (its bytes in memory order) between Prgm and
// EndPrgm, with the parameters given.
bytes program_of(const bytes& statement, const bytes& params = {})
{
    // Reserved first: GCC 12's bounds warning misreads the growth of a
    // five-byte vector on some targets.
    bytes b;
    // The frame is 13 bytes: 5 in front of the statement, 5 behind it and 3 zeros at the end.
    // Change a frame byte count below and this sum has to follow.
    b.reserve(13 + statement.size() + params.size());
    // A body is stored last line first, so it is read from its high end down: 0x12 0xE4 here
    // prints as EndPrgm, and the 0x19 0xE4 behind the statement as Prgm. These five bytes put the
    // statement at offset 5, and the offsets expected in the refusal table count on that.
    b.insert(b.end(), {0xE9, 0x12, 0xE4, 0x00, 0xE8});
    b.insert(b.end(), statement.begin(), statement.end());
    // The 0x00 under each 0xE8 is the indent of the line stored below it: 0x03 0xE8 in the rebuild
    // table indents by three spaces. The 0xE5 ends the parameters, which follow it with the first
    // one highest.
    b.insert(b.end(), {0x00, 0xE8, 0x19, 0xE4, 0xE5});
    b.insert(b.end(), params.begin(), params.end());
    b.insert(b.end(), {0x00, 0x00, 0x00});
    return b;
}

// Takes the body as a vector, so a test can write its bytes in place, and hands list_body the
// exact length. A body's end is found from that length, so a byte too many or too few changes what
// is read.
listing list_of(const bytes& data, int style = LIST_PLAIN)
{
    return list_body(data.data(), data.size(), style);
}

// The statement's line of the listing ("?" where it was refused).
std::string line_of(const bytes& statement, int style = LIST_PLAIN)
{
    // No parameters are passed, so the first line of the listing is the empty "()" that head
    // expects below.
    const listing l = list_of(program_of(statement), style);
    // A refusal comes back as text, "?status@offset", so an unexpected one shows both numbers in
    // the failure message of a plain string comparison.
    if (l.status != LISTED)
        return "?" + std::to_string(l.status) + "@" + std::to_string(l.at);
    const std::string eol = style == LIST_GRAPHLINK ? "\r\n" : "\n";
    const std::string head = "()" + eol + "Prgm" + eol, tail = eol + "EndPrgm" + eol;
    const std::size_t extra = style == LIST_GRAPHLINK ? 2 : 0; // the empty line the link software ends with
    // The size check keeps the subtraction below from wrapping around when the text is shorter
    // than the frame. A listing that does not start with the frame's first two lines comes back
    // whole behind "!", which matches no expected statement and shows what was printed.
    if (l.text.compare(0, head.size(), head) != 0 || l.text.size() < head.size() + tail.size() + extra)
        return "!" + l.text;
    // Drops the frame from both ends. In the plain style that is 8 characters of "()" and Prgm in
    // front and 9 of EndPrgm with its line ends behind; an inner line end of a statement of
    // several lines stays.
    return l.text.substr(head.size(), l.text.size() - head.size() - tail.size() - extra);
}

// One statement with its text in both styles. The bytes are in memory order, so the entry that
// prints first is often the last one written.
struct rebuild_case {
    const char* shows;
    bytes statement;
    const char* plain;
    // Set only where the link style differs, by an escape such as \->\, a second space after a
    // command, CR LF line ends or the 0 in front of a decimal point.
    const char* graphlink; // null: as plain
};

// Each row goes through line_of twice, once in each style, so a row pins the brackets, the operand
// order and the spelling at once.
TEST(Listing, RebuildsTheInfixText)
{
    // Which operand sits nearest the tag depends on the tag: the right one for + (0x0B 0x0C 0x8B
    // is a+b), but the base for ^ and the left side for =. Integers are stored low byte first with
    // their length behind, so 0x2C 0x01 0x02 0x1F is 0x2C + 0x01 * 256 = 300. A literal is split
    // after an escape such as "\x92" "10" because a hex escape would otherwise swallow the digits
    // that follow.
    const rebuild_case rows[] = {
        {"store: the destination nearest the tag", {0x05, 0x01, 0x1F, 0x08, 0x80}, "5\xE2\x86\x92x", "5\\->\\x"},
        {"a two-byte integer, = top=left, If...Then", {0x2C, 0x01, 0x02, 0x1F, 0x0B, 0x87, 0x3B, 0xE4},
         "If a=300 Then", nullptr},
        {"zero, the local wrapper, not equal", {0x00, 0x1F, 0x03, 0xF0, 0x8A, 0x3B, 0xE4}, "If s\xE2\x89\xA0" "0 Then",
         "If s\\!=\\0 Then"},
        {"a float with exponent -10", {0x3F, 0xF6, 0x13, 0x89, 0x67, 0x62, 0x33, 0x96, 0x45, 0x23},
         "1.3896762339645\xF0\x9D\x96\xA4\xE2\x88\x92" "10", "1.3896762339645\\ee\\\\(-)\\010"},
        {"a float below 1", {0x3F, 0xFE, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23}, ".014", "0.014"},
        {"an integral float keeps its point; a float base is bracketed",
         {0x0C, 0x40, 0x03, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x93}, "(2000.)^b", nullptr},
        {"a function base is bracketed; a name of its own for phi", {0x02, 0x01, 0x1F, 0x00, 0x91, 0x00, 0x45, 0x93},
         "(sin(\xCF\x86))^2", "(sin(\\phi\\))^2"},
        {"a constant right of / is bracketed", {0x10, 0x01, 0x1F, 0x18, 0x8F, 0x24, 0x91}, "16*n/(\xCF\x80)",
         "16*n/(\\pi\\)"},
        {"a function right of / is bracketed", {0x01, 0x01, 0x1F, 0x08, 0x51, 0x91}, "1/(\xE2\x88\x9A(x))",
         "1/(\\root\\(x))"},
        {"a float right of / is bracketed", {0x0E, 0x3F, 0xFF, 0x30, 0, 0, 0, 0, 0, 0, 0x23, 0x91}, "d/(.3)",
         "d/(0.3)"},
        {"a name right of / is not", {0x02, 0x01, 0x1F, 0x0B, 0x93, 0x00, 0x73, 0x65, 0x00, 0x91}, "a^2/se", nullptr},
        {"a negative integer as an exponent", {0x02, 0x01, 0x20, 0x0A, 0x01, 0x1F, 0x93}, "10^(\xE2\x88\x92" "2)",
         "10^(\\(-)\\2)"},
        {"a negative literal in a sum needs no brackets", {0x08, 0x03, 0x01, 0x20, 0x8B}, "x+\xE2\x88\x92" "3",
         "x+\\(-)\\3"},
        {"a looser right operand", {0x0B, 0x0C, 0x0D, 0x8B, 0x8D}, "a-(b+c)", nullptr},
        {"an equal right operand", {0x0B, 0x0C, 0x0D, 0x8D, 0x8B}, "a+(b-c)", nullptr},
        {"a left operand of the same level", {0x0B, 0x0C, 0x8B, 0x0D, 0x8D}, "a+b-c", nullptr},
        {"a tighter left operand", {0x0B, 0x0C, 0x8F, 0x0D, 0x8B}, "a*b+c", nullptr},
        {"a looser left operand", {0x0B, 0x0C, 0x8B, 0x0D, 0x8F}, "(a+b)*c", nullptr},
        {"^ is right-associative", {0x0A, 0x09, 0x93, 0x08, 0x93}, "x^y^z", nullptr},
        {"so a left ^ keeps its brackets", {0x0A, 0x09, 0x08, 0x93, 0x93}, "(x^y)^z", nullptr},
        {"implied multiplication is printed", {0x02, 0x01, 0x1F, 0x08, 0x8F}, "2*x", nullptr},
        {"negation of a sum", {0x0B, 0x0C, 0x8B, 0x7A}, "\xE2\x88\x92(a+b)", "\\(-)\\(a+b)"},
        {"negation of a power", {0x02, 0x01, 0x1F, 0x08, 0x93, 0x7A}, "\xE2\x88\x92x^2", "\\(-)\\x^2"},
        {"a postfix operator on a sum", {0x0B, 0x0C, 0x8B, 0x76}, "(a+b)!", nullptr},
        {"a subscript, then a postfix", {0xE5, 0x01, 0x01, 0x1F, 0x0B, 0xD5, 0x75}, "a[1]\xE1\xB5\x80", "a[1]\\t\\"},
        {"and, or, not with their spaces", {0x0D, 0x0B, 0x0C, 0x79, 0x84, 0x83}, "not b and a or c", nullptr},
        {"function arguments, the first nearest the tag", {0x0C, 0x0B, 0xA4}, "mod(a,b)", nullptr},
        {"an & chain nests to the right and prints flat",
         {0x00, 'a', 0x00, 0x2D, 0x00, 'b', 0x00, 0x2D, 0x00, 'c', 0x00, 0x2D, 0x14, 0xE3, 0x14, 0xE3},
         "\"a\"&\"b\"&\"c\"", nullptr},
        {"and a left one too",
         {0x00, 'a', 0x00, 0x2D, 0x00, 'b', 0x00, 0x2D, 0x14, 0xE3, 0x00, 'c', 0x00, 0x2D, 0x14, 0xE3},
         "\"a\"&\"b\"&\"c\"", nullptr},
        {"a mean's bar stays on its letter", {0x00, 0x9A, '=', 0x00, 0x2D}, "\"x\xCC\x85=\"", "\"\\xmean\\=\""},
        {"control codes in a string, as pictures or \\xNN\\", {0x00, 'a', 0x07, 0x0A, 0x0E, 0x00, 0x2D},
         "\"a\xE2\x90\x87\xE2\x86\xB4\xF0\x9F\x94\x92\"", "\"a\\x07\\\\x0A\\\\lock\\\""},
        {"a string keeps what it holds", {0x00, '"', 0xA9, 0x00, 0x2D}, "\"\"\xC2\xA9\"", "\"\"\\(C)\\\""},
        {"Disp's tail; string(", {0xE5, 0x00, 0x4C, 0x3D, 0x00, 0x2D, 0x3C, 0x01, 0x1F, 0x16, 0x8F, 0x18, 0x8F,
                                  0x5A, 0x09, 0xE3, 0x00, 0x20, 0x72, 0x65, 0x76, 0x73, 0x2E, 0x00, 0x2D, 0x14, 0xE3,
                                  0x14, 0xE3, 0x7A, 0xE4},
         "Disp \"L=\"&string(approx(60*l*n))&\" revs.\"", "Disp  \"L=\"&string(approx(60*l*n))&\" revs.\""},
        {"Local: the first name nearest the command",
         {0xE5, 0x08, 0x00, 0x80, 0x00, 0xF0, 0x0B, 0xF0, 0x0E, 0xF0, 0x00, 0x88, 0x00, 0xF0, 0x7D, 0xE4},
         "Local \xCE\xB8,d,a,\xCE\xB1,x", "Local  \\theta\\,d,a,\\alpha\\,x"},
        {"a user call with a folder",
         {0xE5, 0x03, 0x00, 0x63, 0x6C, 0x00, 0xF0, 0x00, 0x63, 0x74, 0x5C, 0x70, 0x6F, 0x6C, 0x79, 0x32, 0x63, 0x6F,
          0x66, 0x00, 0xDA},
         "ct\\poly2cof(cl,s)", nullptr},
        {"a list of lists is a matrix",
         {0xE5, 0xE5, 0x04, 0x01, 0x1F, 0x03, 0x01, 0x1F, 0xD9, 0xE5, 0x02, 0x01, 0x1F, 0x01, 0x01, 0x1F, 0xD9, 0xD9},
         "[[1,2][3,4]]", nullptr},
        {"a list, and an empty one", {0xE5, 0xE5, 0xD9, 0x0B, 0xD9}, "{a,{}}", nullptr},
        {"subscripts", {0xE5, 0x13, 0xF0, 0x1A, 0xF0, 0xD5, 0xE5, 0x0D, 0xF0, 0x02, 0xF0, 0x17, 0xF0, 0xD5, 0x80},
         "p[i]\xE2\x86\x92m[r,c]", "p[i]\\->\\m[r,c]"},
        {"a polar vector", {0xE5, 0xE5, 0x0B, 0x02, 0xD9, 0xD9, 0x7B}, "[r,\xE2\x88\xA0" "a]", "[r,\\/_\\a]"},
        // Rows and elements are told apart where they start, not by the text
        // they print: a string holding the separators changes nothing.
        {"a spherical vector, a string of , and ] as its angle",
         {0xE5, 0xE5, 0x0C, 0x00, 'a', ',', ']', 0x00, 0x2D, 0x0B, 0xD9, 0xD9, 0x7D},
         "[a,\xE2\x88\xA0\"a,]\",\xE2\x88\xA0" "b]", "[a,\\/_\\\"a,]\",\\/_\\b]"},
        {"a cylindrical vector", {0xE5, 0xE5, 0x0C, 0x00, 'a', ',', ']', 0x00, 0x2D, 0x0B, 0xD9, 0xD9, 0x7C},
         "[a,\xE2\x88\xA0\"a,]\",b]", "[a,\\/_\\\"a,]\",b]"},
        {"a matrix whose row holds a string of }, and {",
         {0xE5, 0xE5, 0x08, 0xD9, 0xE5, 0x00, '}', ',', '{', 0x00, 0x2D, 0xD9, 0xD9}, "[[\"},{\"][x]]", nullptr},
        {"a complex number: the imaginary part nearest the tag",
         {0x03, 0x01, 0x1F, 0x04, 0x01, 0x1F, 0x9D}, "3+4\xF0\x9D\x92\x8A", "3+4\\i\\"},
        {"a DMS literal of three parts", {0xE5, 0x03, 0x01, 0x1F, 0x02, 0x01, 0x1F, 0x01, 0x01, 0x1F, 0xCD},
         "1\xC2\xB0" "2'3\"", "1\\o\\2'3\""},
        {"a hexadecimal literal", {0xFF, 0x01, 0x1F, 0x2C, 0xE3}, "0hFF", nullptr},
        {"a system variable", {0x26, 0x1C}, "xmin", nullptr},
        {"a command with an empty tail", {0xE5, 0x51, 0xE4}, "Pause", "Pause  "},
        {"For's tail, EndFor's displacement unprinted",
         {0x2E, 0x00, 0x0E, 0xE4, 0x00, 0xE8, 0xE5, 0x18, 0xF0, 0x01, 0x01, 0x1F, 0x13, 0xF0, 0x74, 0xE4},
         "For i,1,n\nEndFor", "For  i,1,n\r\nEndFor"},
        {"Define", {0x01, 0x01, 0x1F, 0x0B, 0x86, 0xE4}, "Define a=1", "Define  a=1"},
        {"statements joined by :, a trailing : kept",
         {0x00, 0xE7, 0x10, 0xE4, 0x00, 0xE7, 0x0A, 0x01, 0x1F, 0x03, 0x01, 0x1F, 0x91, 0x0B, 0x80, 0x00, 0xE7, 0x0B,
          0xE4, 0x00, 0xE7, 0x03, 0x01, 0x1F, 0x0B, 0x80, 0x00, 0xE7, 0x01, 0x01, 0x1F, 0x0B, 0x87, 0x3B, 0xE4, 0x00,
          0xE7, 0x0B, 0xE5, 0x00, 0x52, 0x6F, 0x6C, 0x6C, 0x65, 0x72, 0x00, 0x2D, 0x00, 0x42, 0x61, 0x6C, 0x6C, 0x00,
          0x2D, 0xD9, 0x44, 0xE4},
         "PopUp {\"Ball\",\"Roller\"},a:If a=1 Then:3\xE2\x86\x92" "a:Else:10/3\xE2\x86\x92" "a:EndIf:",
         "PopUp  {\"Ball\",\"Roller\"},a:If a=1 Then:3\\->\\a:Else:10/3\\->\\a:EndIf:"},
        {"a comment", {0x00, 0x20, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0xE6}, "\xC2\xA9 test", "\\(C)\\ test"},
        {"an indented line", {0x0B, 0x03, 0xE8, 0x0C}, "b\n   a", "b\r\n   a"},
        {"an indented statement after :", {0x0B, 0x02, 0xE7, 0x0C}, "b:  a", nullptr},
        {"a call whose name is computed", {0xE5, 0x0B, 0x00, 0x66, 0x00, 0x2D, 0x01, 0xE3, 0xDA}, "#(\"f\")(a)",
         nullptr},
        {"a DMS literal over a sum", {0xE5, 0x0B, 0x0C, 0x8B, 0xCD}, "(a+b)\xC2\xB0", "(a+b)\\o\\"},
        {"a factorial over a sum", {0x0B, 0x0C, 0x8B, 0x76}, "(a+b)!", nullptr},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the rows behind it; the row's
    // description names it in the output.
    for (const rebuild_case& r : rows) {
        EXPECT_EQ(r.plain, line_of(r.statement)) << r.shows;
        EXPECT_EQ(r.graphlink != nullptr ? r.graphlink : r.plain, line_of(r.statement, LIST_GRAPHLINK)) << r.shows;
    }
}

// These bodies are compared whole, frame included, since line_of cuts off the parameter line and
// the last line end and handles only a Prgm without parameters.
TEST(Listing, WholeBodies)
{
    // A local function: Define's value is Func, the block's lines follow.
    const bytes local = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0x0F, 0xE4, 0x00, 0xE8, 0xE5, 0x08, 0x52, 0xE4, 0x00, 0xE8,
                         0x17, 0xE4, 0xE5, 0x08, 0x00, 0x66, 0x00, 0xDA, 0x86, 0xE4, 0x00, 0xE8, 0x19, 0xE4, 0xE5,
                         0x00, 0x00, 0x00};
    // Define takes its first operand nearest the tag, the call f(x), and then 0x17 0xE4, which
    // prints as Func. The lines Return x and EndFunc are stored below it as statements of their
    // own.
    EXPECT_EQ("()\nPrgm\nDefine f(x)=Func\nReturn x\nEndFunc\nEndPrgm\n", list_of(local).text);
    // The link style differs here in three ways: CR LF line ends, two spaces after a command that
    // has arguments, and one empty line more after EndPrgm.
    EXPECT_EQ("()\r\nPrgm\r\nDefine  f(x)=Func\r\nReturn  x\r\nEndFunc\r\nEndPrgm\r\n\r\n",
              list_of(local, LIST_GRAPHLINK).text);
    // A function with two parameters, the first one highest.
    EXPECT_EQ("(x,y)\nFunc\nReturn x^y\nEndFunc\n",
              list_of({0xE9, 0x0F, 0xE4, 0x00, 0xE8, 0xE5, 0x09, 0x08, 0x93, 0x52, 0xE4, 0x00, 0xE8, 0x17, 0xE4, 0xE5,
                       0x09, 0x08, 0x00, 0x00, 0x00})
                  .text);
    // The comment entry from the table above again, here with the whole frame written out, so this
    // check does not rest on program_of or line_of.
    EXPECT_EQ("()\nPrgm\n\xC2\xA9 test\nEndPrgm\n",
              list_of({0xE9, 0x12, 0xE4, 0x00, 0xE8, 0x00, 0x20, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0xE6, 0x00, 0xE8,
                       0x19, 0xE4, 0xE5, 0x00, 0x00, 0x00})
                  .text);
    // Stored as text: lines split at CR, the characters through the table.
    const bytes text = {'(', 'x', ')', 0x0D, 'F', 'u', 'n', 'c', 0x0D, 'x', 0x16, 'y', 0x0D, 0x0D, 0x00,
                        0x00, 0x05, 0x17, 0xE4, 0xE5, 0x00, 0x00, 0x08};
    // Its last line, after the final CR, is empty.
    EXPECT_EQ("(x)\nFunc\nx\xE2\x86\x92y\n\n\n", list_of(text).text);
    // Both styles print five lines, the last two of them empty. Unlike a tokenised body, text gets
    // no further empty line in the link style, so the number of line ends is the same as in the
    // plain one.
    EXPECT_EQ("(x)\r\nFunc\r\nx\\->\\y\r\n\r\n\r\n", list_of(text, LIST_GRAPHLINK).text);
}

// The envelope's header: the name as stored (a control code escaped), the
// file's name with the escapes' names bare.
TEST(Listing, TheLinkSoftwaresEnvelope)
{
    // Names are fields of 8 bytes, filled up with zeros by the initialiser. The byte 0x91 is the
    // character whose escape is \phi\, which gives the two spellings below: the raw byte in NAME
    // and the bare "phi" in FILE.
    const char folder[8] = {'m', 'a', 'i', 'n'};
    const char phia[8] = {'\x91', 'a'};
    EXPECT_EQ("\\START92\\\r\n\\COMMENT=\r\n\\NAME=\x91" "a\r\n\\FILE=main.phia.89f\r\n",
              graphlink_start(folder, phia, "89f"));
    const char bell[8] = {'b', '\x07'};
    EXPECT_EQ("\\START92\\\r\n\\COMMENT=\r\n\\NAME=b\\x07\\\r\n\\FILE=main.b\\x07\\.9xp\r\n",
              graphlink_start(folder, bell, "9xp"));
    EXPECT_EQ("\\STOP92\\\r\n", graphlink_end());
}

// A body, the status it must be refused with and the offset where reading stopped, counted from
// the body's first byte. For a body made by program_of, that is 5 plus the index within the
// statement.
struct refusal_case {
    const char* what;
    bytes data;
    int status;
    long at;
};

TEST(Listing, RefusesWhatItCannotReadAndSaysWhere)
{
    // The letter a under LIST_MAX_DEPTH + 5 negations, which is past the cap whichever way the
    // innermost letter is counted.
    bytes deep = {0x0B};
    deep.insert(deep.end(), LIST_MAX_DEPTH + 5, 0x7A); // −−−…a
    // Offsets worked out: {0x0B, 0xFF} fails on its second byte, 5 + 1 = 6. Pause takes one
    // operand, the 0x0C at 7, and then wants 0xE5 but finds 0x0B at 6. Where operands are still
    // wanted at the bottom of the body, the offset is 0, the place of the end marker.
    const refusal_case rows[] = {
        {"no tag 0xFF", program_of({0x0B, 0xFF}), LIST_UNKNOWN_TAG, 6},
        {"no tag 0xFF after E4", program_of({0xFF, 0xE4}), LIST_UNKNOWN_TAG, 5},
        {"no tag 0x70 after E3", program_of({0x70, 0xE3}), LIST_UNKNOWN_TAG, 5},
        {"no system variable 0xFF", program_of({0xFF, 0x1C}), LIST_UNKNOWN_TAG, 5},
        {"a parser-internal tag", program_of({0x7E}), LIST_UNKNOWN_TAG, 5},
        {"a type tag inside the body", program_of({0xDD}), LIST_UNKNOWN_TAG, 5},
        {"an end tag where a statement belongs", program_of({0xE5}), LIST_UNKNOWN_TAG, 5},
        {"too few operands: + over the body's start", {0xE9, 0x0B, 0x8B, 0x19, 0xE4, 0xE5, 0, 0, 0}, LIST_RUNS_OFF, 0},
        {"a Disp with no end tag", {0xE9, 0x0B, 0x7A, 0xE4, 0x19, 0xE4, 0xE5, 0, 0, 0}, LIST_RUNS_OFF, 0},
        {"mRow with two arguments", program_of({0xE5, 0x0B, 0x0C, 0xB4}), LIST_TOO_FEW, 8},
        {"sqrt with a tail", program_of({0xE5, 0x51}), LIST_UNKNOWN_TAG, 5},
        {"Pause with two arguments", program_of({0xE5, 0x0B, 0x0C, 0x51, 0xE4}), LIST_NO_END_TAG, 6},
        {"an empty name", program_of({0x00, 0x00}), LIST_BAD_ENTRY, 6},
        {"a digit past 9 in a float", program_of({0x40, 0x00, 0x3A, 0, 0, 0, 0, 0, 0, 0x23}), LIST_BAD_ENTRY, 7},
        {"a vector of a list", program_of({0xE5, 0x0B, 0xD9, 0x7B}), LIST_BAD_ENTRY, 7},
        {"an integer longer than the body", program_of({0x01, 0x09, 0x1F}), LIST_RUNS_OFF, 0},
        {"no end marker", {0x00, 0x19, 0xE4, 0xE5, 0, 0, 0}, LIST_NOT_BODY, 0},
        {"nested without end", program_of(deep), LIST_TOO_DEEP, 0},
        {"stored as text with no end", {'a', 'b', 0x08}, LIST_NOT_BODY, 2},
    };
    for (const refusal_case& r : rows) {
        const listing l = list_of(r.data);
        EXPECT_EQ(r.status, l.status) << r.what;
        // The nesting row gives no offset of its own: where the cap is met follows from the cap
        // and from how the levels are counted, so only the status is compared.
        if (r.status != LIST_TOO_DEEP) {
            EXPECT_EQ(r.at, l.at) << r.what;
        }
        // A refusal must not leave the lines read so far in the text, or a caller could take half
        // a listing for a whole one.
        EXPECT_TRUE(l.text.empty()) << r.what;
        // Each status in the table also needs words for the user; a new status without a message
        // fails here once it has a row.
        EXPECT_STRNE("", listing_problem(l.status)) << r.what;
    }
}

// A tail's length has no limit but the data's: 300 arguments of a list, a
// command and a call.
TEST(Listing, TailsOfAnyLength)
{
    // Starts with one letter and adds 299, so the text has 300 arguments like the bytes below. The
    // number is above 255 on purpose of the check: a count kept in one byte would wrap.
    std::string many = "a";
    for (int i = 1; i < 300; i++)
        many += ",a";
    const bytes as(300, 0x0B);
    // Builds end tag, arguments, then the tag itself. The head is taken by value, so the caller's
    // bytes are left alone. The arguments are all the same letter, so their order does not matter
    // here.
    const auto with = [&](bytes head, const bytes& tag) {
        head.insert(head.end(), as.begin(), as.end());
        head.insert(head.end(), tag.begin(), tag.end());
        return head;
    };
    EXPECT_EQ("{" + many + "}", line_of(with({0xE5}, {0xD9})));
    EXPECT_EQ("Disp " + many, line_of(with({0xE5}, {0x7A, 0xE4})));
    // The name of the called function, 0x00 'f' 0x00, lies between the arguments and the tag 0xDA,
    // so it is read before the tail.
    EXPECT_EQ("f(" + many + ")", line_of(with({0xE5}, {0x00, 0x66, 0x00, 0xDA})));
}

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

// What the thread gets and gives back. A thread function takes a single pointer, so input and
// result travel in one struct, which must outlive the thread.
struct deep_job {
    bytes data;
    int style;
    listing result;
};

#ifdef _WIN32
// The two systems want different signatures for a thread function; the body is shared, and its
// return of 0 converts to a DWORD as well as to a null pointer.
DWORD WINAPI deep_run(LPVOID arg)
#else
void* deep_run(void* arg)
#endif
{
    deep_job* job = static_cast<deep_job*>(arg);
    // The result goes into the job and not through the thread's return value. No EXPECT is made
    // here, so a failure is reported on the test's own thread.
    job->result = list_of(job->data, job->style);
    return 0;
}

// The listing run on a thread of its own with a stack of 1 MB.
listing list_on_small_stack(const bytes& data, int style)
{
    // The job lives in this frame, so the function must not return before the thread has ended.
    deep_job job = {data, style, {}};
    const std::size_t stack = 1u << 20;
#ifdef _WIN32
    // Without the reservation flag, Windows takes the size as the part to commit at first and
    // keeps the executable's default reservation, so the stack could grow past 1 MB and the test
    // would prove less.
    HANDLE t = CreateThread(nullptr, stack, deep_run, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    EXPECT_NE(nullptr, t);
    // Waits for the thread to end before the result is read and the job goes out of scope; closing
    // the handle alone would not wait.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Set before the thread is created, since the attributes are read at creation. The usual
    // default stack on many systems is far larger than 1 MB and would let deeper recursion pass.
    pthread_attr_setstacksize(&attr, stack);
    pthread_t t;
    // EXPECT because ASSERT returns without a value and so cannot stand in a function that returns
    // a listing.
    EXPECT_EQ(0, pthread_create(&t, &attr, deep_run, &job));
    // Joining is what makes it right to read the result afterwards: the thread has finished
    // writing by then.
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
#endif
    return job.result;
}

// Nesting to the cap lists on a small stack, in every style, and one level
// more is refused with its status, never a crash.
TEST(Listing, NestingToTheCapOnASmallStack)
{
    // Each entry is the bytes that go behind an expression to nest it one level deeper, by a
    // function, a prefix sign or a binary operator. In the last one b is the right operand, so the
    // nesting is all on the left: a+b+b and so on.
    const bytes wraps[] = {{0x06, 0xE3}, {0x7A}, {0x0C, 0x8B}}; // ord(, negation, +b
    for (const bytes& w : wraps)
        for (int style : {LIST_PLAIN, LIST_COLOR, LIST_GRAPHLINK})
            for (int depth : {int(LIST_MAX_DEPTH), LIST_MAX_DEPTH + 1}) {
                // The letter is level 1 and each wrap adds one, so the loop starts at 1: depth 3
                // with negation gives 0x0B 0x7A 0x7A. Counting from 0 would make the case at the
                // cap fail.
                bytes s = {0x0B};
                for (int i = 1; i < depth; i++)
                    s.insert(s.end(), w.begin(), w.end());
                const listing l = list_on_small_stack(program_of(s), style);
                // The cap itself must still list and cap + 1 must not, so a shift of the limit by
                // one in either direction shows up here.
                EXPECT_EQ(depth <= LIST_MAX_DEPTH ? LISTED : LIST_TOO_DEEP, l.status)
                    << "depth " << depth << ", style " << style << ", wrap " << int(w[0]);
            }
}

// --- The format notes, where ../shared is beside the project -------------

std::vector<std::vector<std::string>> tsv(const std::string& path)
{
    // Reads a table of tab-separated cells into rows of strings. A file that cannot be opened
    // gives no rows and no error, so callers check the number of rows or that the file exists.
    std::vector<std::vector<std::string>> rows;
    std::ifstream f(path);
    std::string line;
    std::getline(f, line); // the heading
    while (std::getline(f, line)) {
        std::vector<std::string> row;
        std::string::size_type start = 0;
        for (;;) {
            const std::string::size_type tab = line.find('\t', start);
            // In the last cell tab is npos, so the length is huge and substr stops at the end of
            // the line. Empty cells are kept: "a", tab, tab, "b" gives three cells, which holds
            // the column numbers steady.
            row.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// Encodes code points written as text, parted by spaces, into one UTF-8 string; an empty text
// gives an empty string.
std::string utf8_of(const std::string& code_points) // "U+0078 U+0305"
{
    std::string out;
    std::istringstream in(code_points);
    std::string u;
    while (in >> u) {
        // Skips the two characters "U+" and reads the rest as hexadecimal. A word that is not a
        // number there makes stoul throw, which fails the test.
        const unsigned long c = std::stoul(u.substr(2), nullptr, 16);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes, 5 bits and then 6: U+0305 gives 0xC0 | 0x0C = 0xCC and 0x80 | 0x05 =
            // 0x85. The shift binds tighter than the |, so no brackets are needed.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes, 4 bits and then 6 and 6: U+2192 gives 0xE2 0x86 0x92, the arrow of the
            // store operator in the tests above.
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes, for code points above U+FFFF: U+1D5A4, the exponent sign of a float,
            // gives 0xF0 0x9D 0x96 0xA4.
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test's body and
// before the first read of the shared file. In a helper it would leave only the helper. The macro
// ends without a semicolon and is a bare if, so an else must not follow it.
#define NEED_SHARED(path)                                                                                             \
    if (!fs::exists(shared(path)))                                                                                    \
    GTEST_SKIP() << shared(path) << " is not here"

TEST(FormatNotes, TheCharacterTableIsTheNotes)
{
    NEED_SHARED("formats/charset-68k.tsv");
    const auto rows = tsv(shared("formats/charset-68k.tsv"));
    // The count comes first: with a missing or shortened table the loop would compare fewer
    // characters and still pass.
    ASSERT_EQ(256u, rows.size());
    for (const auto& r : rows)
        EXPECT_EQ(utf8_of(r[1]), ti_char_utf8(static_cast<uint8_t>(std::stoi(r[0], nullptr, 16)))) << r[0];
}

// The bytes of an entry for a tag of the table, with operands it takes
// (each the letter a), in memory order; empty where it takes something
// this cannot make up.
bytes entry_for(const std::string& table, uint8_t b, const tag_row& t)
{
    // A fixed count gives that many letters; a tail gives its end tag first, as the lowest byte,
    // and then the fewest arguments the tag accepts. With fewer than tail_min the entry would be
    // refused, as mRow with two arguments is. Other kinds start with no operands.
    bytes operands;
    if (t.operands == OP_FIXED)
        operands.assign(t.fixed, 0x0B);
    else if (t.operands == OP_TAIL) {
        operands.push_back(0xE5);
        operands.insert(operands.end(), t.tail_min, 0x0B);
    }
    // A system variable is its number with the prefix byte 0x1C behind it and takes no operands.
    if (table == "sysvar (after 1C)")
        return {b, 0x1C};
    // These two print an integer in another base, so the letter a will not do as the operand. They
    // get the literal 5: its byte, its length 1 and the tag 0x1F.
    if (table == "ext (after E3)" && (b == 0x2B || b == 0x2C)) // 0b, 0h: an integer below
        return {0x05, 0x01, 0x1F, b, 0xE3};
    if (table == "ext (after E3)") {
        operands.insert(operands.end(), {b, 0xE3});
        return operands;
    }
    if (table == "command (after E4)") {
        // These commands have two bytes of displacement right below their own byte, like the 0x2E
        // 0x00 before EndFor in the rebuild table. They go in after the operands, because
        // otherwise the reader would take the two bytes under the command, whatever they are, as
        // the displacement.
        if (b == 0x07 || b == 0x0E || b == 0x11 || b == 0x15 || b == 0x16)
            operands.insert(operands.end(), {0x00, 0x00}); // the displacement
        operands.insert(operands.end(), {b, 0xE4});
        return operands;
    }
    // A primary tag has no prefix: its operands and then the byte itself.
    operands.push_back(b);
    return operands;
}

// Entries of the primary table whose operands are of a layout of their own.
const std::map<uint8_t, bytes> special = {
    {0x00, {0x00, 'a', 'b', 0x00}},
    {0x1C, {0x26, 0x1C}},
    {0x1D, {0x01, 0x1D}},
    {0x1E, {0x01, 0x1E}},
    {0x1F, {0x05, 0x01, 0x1F}},
    {0x20, {0x05, 0x01, 0x20}},
    {0x21, {0x02, 0x01, 0x01, 0x01, 0x21}},
    {0x22, {0x02, 0x01, 0x01, 0x01, 0x22}},
    {0x23, {0x40, 0x00, 0x15, 0, 0, 0, 0, 0, 0, 0x23}},
    {0x2D, {0x00, 'h', 0x00, 0x2D}},
    {0x7B, {0xE5, 0xE5, 0x0C, 0x0B, 0xD9, 0xD9, 0x7B}},
    {0x7C, {0xE5, 0xE5, 0x0D, 0x0C, 0x0B, 0xD9, 0xD9, 0x7C}},
    {0x7D, {0xE5, 0xE5, 0x0D, 0x0C, 0x0B, 0xD9, 0xD9, 0x7D}},
    {0xD5, {0xE5, 0x0C, 0x0B, 0xD5}},
    {0xDA, {0xE5, 0x0C, 0x0B, 0xDA}},
    {0xF2, {0xE5, 0x0C, 0x0B, 0xF2}},
    // Prefixes (every tag after them has its own row) and the separators of
    // statements, which the rebuild's table shows.
    {0xE3, {}},
    {0xE4, {}},
    {0xE6, {}},
    {0xE7, {}},
    {0xE8, {}},
};

// Tags that are read, on purpose, as no tag: the parser's own, the type
// tags and the structural ones, and the internal ones whose layout is not
// known.
bool refused_on_purpose(const std::string& table, const std::vector<std::string>& r)
{
    // Columns are found by position: 4 holds the kind of the tag and 7 the remarks. A column added
    // in the middle of the table moves them, here and in the test below.
    const std::string& kind = r[4];
    const std::string& notes = r[7];
    if (notes.find("never stored in a variable") != std::string::npos)
        return true;
    // Judged by kind only in the primary table, where a tag of kind "other" counts as refused only
    // if column 5 is empty. In the other tables the remark above is the sole ground for a refusal.
    if (table == "primary" && (kind == "structural" || (kind == "other" && r[5].empty())))
        return true;
    return false;
}

// For each row the test first compares the program's own tag table with the notes, then builds an
// entry for the tag and lists it. Each row ends in one of three counts, so a tag cannot drop out
// unnoticed.
TEST(FormatNotes, EveryTagRendersItsTextOrIsRefusedOnPurpose)
{
    NEED_SHARED("formats/tags-68k.tsv");
    // The names in the notes' first column, mapped to the tables of the program. The lookup below
    // uses at(), so a table name not listed here throws and does not pass silently.
    const std::map<std::string, int> tables = {
        {"primary", TAGS_PRIMARY}, {"ext (after E3)", TAGS_EXT}, {"command (after E4)", TAGS_COMMAND},
        {"sysvar (after 1C)", TAGS_SYSVAR}};
    const auto rows = tsv(shared("formats/tags-68k.tsv"));
    ASSERT_EQ(607u, rows.size());
    int rendered = 0, refused = 0, elsewhere = 0;
    for (const auto& r : rows) {
        const std::string& table = r[0];
        const uint8_t b = static_cast<uint8_t>(std::stoi(r[1], nullptr, 16));
        const tag_row& t = tag_of(tables.at(table), b);
        const std::string what = table + " " + r[1] + " " + r[2];
        // ASSERT, because the next line compares the text as a string and a null pointer must not
        // get that far.
        ASSERT_NE(nullptr, t.text) << what;
        EXPECT_EQ(r[3], t.text) << what;
        // An empty level cell in the notes stands for 0 in the program's table.
        EXPECT_EQ(r[6].empty() ? 0 : std::stoi(r[6]), t.level) << what;
        // An empty entry in special means the tag cannot be listed alone. Its text and level have
        // been compared by now; only the listing of it is left out.
        if (table == "primary" && special.count(b) > 0 && special.at(b).empty()) {
            elsewhere++;
            continue;
        }
        // The hand-written layouts go first; entry_for knows only letters as operands and would
        // build a wrong entry for a string, a float or a vector.
        const bytes entry = table == "primary" && special.count(b) > 0 ? special.at(b) : entry_for(table, b, t);
        const std::string line = line_of(entry);
        if (refused_on_purpose(table, r)) {
            // line_of answers "?status@offset". The first two characters are the mark and a status
            // of one digit, so the offset is left out of the comparison.
            EXPECT_EQ("?" + std::to_string(LIST_UNKNOWN_TAG), line.substr(0, 2)) << what << ": " << line;
            refused++;
            continue;
        }
        ASSERT_NE("?", line.substr(0, 1)) << what << ": " << line;
        // The text itself, where it is not made from the bytes below.
        const std::string text = r[3];
        // The three bytes are U+27E8, an opening angle bracket. A text that contains it, and those
        // of the three vector tags, are not looked for word for word in the line; for these it is
        // enough that the entry was not refused.
        if (text.find("\xE2\x9F\xA8") == std::string::npos && b != 0x7B && b != 0x7C && b != 0x7D) {
            EXPECT_NE(std::string::npos, line.find(text)) << what << ": " << line;
        }
        rendered++;
    }
    EXPECT_EQ(607, rendered + refused + elsewhere);
    std::printf("[ listing ] %d tags rendered, %d refused on purpose, %d shown elsewhere\n", rendered, refused,
                elsewhere);
    // A ceiling on the refusals: if refused_on_purpose came to match too many rows, the sum above
    // would still be 607, but this check would fail.
    EXPECT_LT(refused, 30);
}

// The link software's export text, decoded: its escapes (from the notes'
// table), the envelope dropped, lines LF.
std::map<std::string, std::string> link_escapes()
{
    // Maps the name between the backslashes to its UTF-8 text, "->" to the arrow for instance. A
    // missing file gives an empty map, which the test that uses it catches by its size.
    std::map<std::string, std::string> names;
    std::ifstream f(shared("formats/listing.md"));
    std::string line;
    while (std::getline(f, line)) {
        // | `\->\` | 16 | → U+2192 |
        if (line.rfind("| `\\", 0) != 0)
            continue;
        // The position of the closing backslash. The row starts with four characters up to and
        // including the opening one, so the name runs from index 4 to here: "->" in the example
        // above.
        const std::string::size_type end = line.find("\\` |");
        const std::string::size_type plus = line.find("U+");
        if (end == std::string::npos || plus == std::string::npos)
            continue;
        // From the first "U+" to the last bar, so several code points in one row are joined into
        // one text. The space before the bar does no harm, as utf8_of splits at spaces.
        names[line.substr(4, end - 4)] = utf8_of(line.substr(plus, line.rfind('|') - plus));
    }
    return names;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF counts as one line end: the LF is skipped here, or each line of the link style
            // would be followed by an empty one.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                i++;
            out.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    // A last line without a line end still counts.
    if (!cur.empty())
        out.push_back(cur);
    // Empty lines at the end are dropped, so texts that differ only in how many line ends close
    // them compare as equal. Empty lines in the middle stay.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// Replaces each known escape by its text and leaves other backslashes alone, so the one between
// folder and name in ct\poly2cof stays.
std::string decode_escapes(const std::string& s, const std::map<std::string, std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\') {
            // Takes the text up to the next backslash as a name: in 5\->\x that is "->".
            const std::string::size_type close = s.find('\\', i + 1);
            if (close != std::string::npos) {
                const auto it = names.find(s.substr(i + 1, close - i - 1));
                if (it != names.end()) {
                    out += it->second;
                    // Moves to the closing backslash, and the loop's own step goes past it. If the
                    // name is unknown, only the opening backslash is copied, so the closing one
                    // can still open the next escape.
                    i = close;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

// START92 and STOP92 must be the whole line; the other three carry a value and are matched by how
// they begin.
bool is_envelope(const std::string& l)
{
    return l == "\\START92\\" || l == "\\STOP92\\" || l.rfind("\\COMMENT=", 0) == 0 || l.rfind("\\NAME=", 0) == 0 ||
           l.rfind("\\FILE=", 0) == 0;
}

// The comparison's forgiveness: a run of spaces after a command's name at a
// statement's start as one, no spaces at the end, "Then :" as "Then:", and,
// outside strings and comments, "0." before a digit as "." and an
// exponent's leading zeros dropped.
std::string forgive(const std::string& line)
{
    std::string l = line;
    // Spaces at the end go first, before anything else looks at the line.
    while (!l.empty() && l.back() == ' ')
        l.pop_back();
    std::string out;
    // statement_start holds at the start of the line and right after a colon outside a string, the
    // places where a command's name is looked for.
    bool in_string = false, statement_start = true;
    const std::string exponent = "\xF0\x9D\x96\xA4", minus = "\xE2\x88\x92", copyright = "\xC2\xA9";
    for (std::size_t i = 0; i < l.size(); i++) {
        if (!in_string && l.compare(i, copyright.size(), copyright) == 0) {
            out += l.substr(i); // a comment, as it stands
            break;
        }
        const char c = l[i];
        if (c == '"')
            in_string = !in_string;
        // A word that starts with a capital there is copied whole and the spaces behind it become
        // one, so Disp with two spaces equals Disp with one. Spaces elsewhere in the line are
        // still compared.
        if (!in_string && statement_start && c >= 'A' && c <= 'Z') {
            std::size_t j = i;
            while (j < l.size() && std::isalnum(static_cast<unsigned char>(l[j])))
                j++;
            out += l.substr(i, j - i);
            if (j < l.size() && l[j] == ' ') {
                out += ' ';
                while (j < l.size() && l[j] == ' ')
                    j++;
            }
            // The loop adds 1 again, so this goes on at the first character not yet copied. j is
            // at least i + 1 here, since the capital itself was counted, so the loop moves on.
            i = j - 1;
            statement_start = false;
            continue;
        }
        // Set anew for each character copied singly, so a colon inside a string does not start a
        // statement.
        statement_start = !in_string && c == ':';
        const bool after_digit = !out.empty() && std::isdigit(static_cast<unsigned char>(out.back()));
        // Drops the 0 only where no digit stands before it and a digit follows the point: 0.014
        // becomes .014, while 10.5 keeps its 0.
        if (!in_string && c == '0' && !after_digit && i + 2 < l.size() && l[i + 1] == '.' &&
            std::isdigit(static_cast<unsigned char>(l[i + 2])))
            continue; // 0.014 counts as .014
        out += c;
        // The exponent sign is four bytes and the loop copies one at a time, so the end of the
        // output is compared; this is true once the sign's last byte is in.
        if (!in_string && out.size() >= exponent.size() &&
            out.compare(out.size() - exponent.size(), exponent.size(), exponent) == 0) {
            // The minus is copied here in one piece, so that the zeros looked at next are those
            // behind it.
            if (l.compare(i + 1, minus.size(), minus) == 0) {
                out += minus;
                i += minus.size();
            }
            // A zero goes only while another digit follows it, so 010 becomes 10 and 00 becomes 0,
            // never nothing.
            while (i + 2 < l.size() && l[i + 1] == '0' && std::isdigit(static_cast<unsigned char>(l[i + 2])))
                i++;
        }
    }
    // Takes out the space at then + 4, right after the four letters, for the first "Then :" in the
    // line.
    const std::string::size_type then = out.find("Then :");
    if (then != std::string::npos)
        out.erase(then + 4, 1);
    return out;
}

// One real program: the path of its file, the path of the text exported for it, and the third
// column of the table as it stands.
struct pair_row {
    std::string binary, text, storage;
};

std::vector<pair_row> corpus_pairs()
{
    std::vector<pair_row> out;
    // The first two columns are paths relative to corpus-listing and are made full here; a row
    // with fewer than three cells is passed over.
    for (const auto& r : tsv(shared("corpus-listing/expected.tsv")))
        if (r.size() >= 3)
            out.push_back({shared("corpus-listing/" + r[0]), shared("corpus-listing/" + r[1]), r[2]});
    return out;
}

// Runs the command line inside the test's process, with a path in a temp_dir made for this one
// call. Returns the status, which the tests compare with 0 or 12, and fills out and err.
int list_file_of(const std::vector<std::string>& args, std::string* out, std::string* err)
{
    temp_dir dir;
    return run_in_process(args, dir / "out", out, err);
}

TEST(ListingCorpus, TheLinkSoftwaresExportByteForByte)
{
    NEED_SHARED("corpus-listing/expected.tsv");
    const auto pairs = corpus_pairs();
    // Pins the number of pairs, so a row lost from the table is not taken for a smaller but
    // complete success.
    ASSERT_EQ(19u, pairs.size());
    std::size_t files = 0, matched_lines = 0;
    for (const pair_row& p : pairs) {
        std::string out, err;
        EXPECT_EQ(0, list_file_of({"list", "--graphlink", p.binary}, &out, &err)) << p.binary << err;
        const std::string want = slurp(p.text);
        EXPECT_EQ(want, out) << p.binary; // the envelope's header included
        files += want == out;
        // The 5 lines taken off are the envelope: START92, COMMENT, NAME, FILE and STOP92. Only a
        // file that matches is counted, so the subtraction works on a text that has them.
        if (want == out)
            matched_lines += lines(want).size() - 5;
    }
    EXPECT_EQ(19u, files);
    std::printf("[ listing ] %zu of 19 files, %zu body lines, byte for byte\n", files, matched_lines);
}

// Every program and function of the shared real files lists in both
// styles: none is refused as unreadable (status 12).
TEST(ListingCorpus, EveryRealProgramLists)
{
    NEED_SHARED("corpus-layouts");
    std::size_t files = 0;
    for (const char* corpus : {"corpus", "corpus-layouts", "corpus-listing"}) {
        // Only corpus-layouts is required above; either of the other two folders may be absent.
        if (!fs::is_directory(shared(corpus)))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(shared(corpus))) {
            // The extension with its point must be four characters with an 8 or 9 after the point,
            // as in .89f or .9xp. Other files in the folders, such as tables and notes, are passed
            // over.
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || ext.size() != 4 || (ext[1] != '8' && ext[1] != '9'))
                continue;
            for (const char* style : {"--color=never", "--graphlink"}) {
                std::string out, err;
                // Only status 12 fails the test. Other statuses are let through, since the folders
                // are searched by extension and a file need not hold a program or function.
                EXPECT_NE(12, list_file_of({"list", style, e.path().string()}, &out, &err)) << e.path() << err;
            }
            files++;
        }
    }
    // Without this, a folder with no matching file would pass with nothing listed.
    EXPECT_GT(files, 0u);
}

TEST(ListingCorpus, TheCalculatorsTextAfterTheNormalisation)
{
    NEED_SHARED("corpus-listing/expected.tsv");
    const auto names = link_escapes();
    // If the notes' table were read badly, each line with an escape would differ; this stops first
    // and points to the cause.
    ASSERT_GE(names.size(), 38u);
    std::size_t compared = 0, matched = 0;
    for (const pair_row& p : corpus_pairs()) {
        std::string out, err;
        EXPECT_EQ(0, list_file_of({"list", p.binary}, &out, &err)) << p.binary << err;
        std::vector<std::string> want;
        // Envelope lines are recognised by their backslashes, so they are taken out before the
        // escapes are decoded. Decoding comes before forgive, which looks for the minus and the
        // exponent sign in UTF-8.
        for (const std::string& l : lines(slurp(p.text)))
            if (!is_envelope(l))
                want.push_back(forgive(decode_escapes(l, names)));
        // The STOP92 line stood last, so lines() could not drop the empty line before it; with the
        // envelope gone, it is dropped here.
        while (!want.empty() && want.back().empty())
            want.pop_back();
        std::vector<std::string> got;
        // The program's own text goes through the same forgive, so both sides are changed by the
        // same rules; it needs no decoding, as the plain style has no escapes.
        for (const std::string& l : lines(out))
            got.push_back(forgive(l));
        EXPECT_EQ(want.size(), got.size()) << p.binary;
        // Runs to the shorter of the two, so a file with a missing line still shows where the
        // texts part, after the sizes have been reported.
        for (std::size_t i = 0; i < want.size() && i < got.size(); i++) {
            compared++;
            matched += want[i] == got[i];
            EXPECT_EQ(want[i], got[i]) << p.binary << " line " << i + 1;
        }
    }
    std::printf("[ listing ] %zu of %zu lines match after the normalisation\n", matched, compared);
}

// Every cut and every flipped byte of a real program is listed or refused,
// never read past its end (the sanitizers' build runs this too).
void cut_and_flip(const bytes& data)
{
    // From 0 to the full size inclusive, so the empty body and the uncut one are tried too.
    for (std::size_t n = 0; n <= data.size(); n++) {
        // Each cut is a vector of its own and not a shorter length over the full data. A read past
        // the cut then leaves the buffer, which the sanitizers can notice, where otherwise it
        // would land on real bytes.
        const bytes cut(data.begin(), data.begin() + static_cast<long>(n));
        const listing l = list_body(cut.data(), cut.size(), LIST_PLAIN);
        // A refusal must carry no text and an offset from 0 to n; n itself is allowed, which the
        // empty body needs, as it has no offset below its size.
        EXPECT_TRUE(l.status == LISTED || (l.text.empty() && l.at >= 0 && l.at < static_cast<long>(n + 1))) << n;
    }
    for (std::size_t i = 0; i < data.size(); i++) {
        bytes flipped = data;
        // Turns over all eight bits, so 0x00 becomes 0xFF and 0xE5 becomes 0x1A. The result may
        // still be a body that lists, so either outcome is accepted.
        flipped[i] = static_cast<uint8_t>(~flipped[i]);
        for (int style : {LIST_PLAIN, LIST_GRAPHLINK}) {
            const listing l = list_body(flipped.data(), flipped.size(), style);
            EXPECT_TRUE(l.status == LISTED || (l.text.empty() && l.at >= 0)) << i;
        }
    }
}

TEST(Listing, EveryCutAndEveryFlippedByteIsListedOrRefused)
{
    // A small program with joined statements, stores, a fraction and a float, and with parameter
    // bytes, so the test has work to do even where the shared files are absent.
    cut_and_flip(program_of({0x00, 0xE7, 0x10, 0xE4, 0x00, 0xE7, 0x0A, 0x01, 0x1F, 0x03, 0x01, 0x1F, 0x91, 0x0B, 0x80,
                             0x3F, 0xF6, 0x13, 0x89, 0x67, 0x62, 0x33, 0x96, 0x45, 0x23, 0x0B, 0x80},
                            {0x08, 0x00, 0x88, 0x00}));
    // Returns and does not skip, so that the result for the program above still counts as a pass
    // or a failure.
    if (!fs::exists(shared("corpus-listing/expected.tsv")))
        return;
    for (const pair_row& p : corpus_pairs()) {
        // Cutting and flipping lists a body of n bytes 3n + 1 times, so the time grows with the
        // square of its size; only the files with one of these fragments in their path are used.
        if (p.binary.find("adecomp") == std::string::npos && p.binary.find("arbrot") == std::string::npos)
            continue;
        const std::string f = slurp(p.binary);
        // 88 bytes in front and 3 behind are taken off below, so more than 91 are needed for the
        // range to hold at least one byte and not run backwards.
        ASSERT_GT(f.size(), 91u);
        cut_and_flip(bytes(f.begin() + 88, f.end() - 3)); // the data, without its size, type byte and checksum
    }
}

} // namespace
