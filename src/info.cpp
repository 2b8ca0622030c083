/*
 * Describes calculator files, and texts that may be tokenized into them, as table rows or as JSON.
 * info_read loads one file into an info_file, or records why it could not be read or where its
 * text stops; info_describe then classifies one of its chosen variables at a time. For the table,
 * info_text_rows packs a file's rows, info_text_measure widens the columns over them, and only
 * then can info_text_header and info_text_lines pad the cells. For JSON, the pieces for start,
 * file, variables, file end and end are strings that form a document only when joined in that
 * order. What the steps share is passed as arguments.
 */
#include "info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef VELL92P_NO_JSON
#include <nlohmann/json.hpp>
#endif

#include "charset.h"
#include "classify.h"
#ifndef VELL92P_NO_LISTING
#include "list.h"
#include "listing.h"
#endif
#include "lock.h"
#include "messages.h"
#include "reasons.h"
#include "run.h"
#include "status.h"
#include "ti9x.h"
#include "tokenize_file.h"

namespace {

// A type without a name is shown by its two hexadecimal digits: 0x1F splits into 1 and 15 and
// gives "0x1F".
std::string type_name(uint8_t type)
{
    if (const char* n = ti9x_type_name(type))
        return n;
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[type >> 4] + digits[type & 0xF];
}

// One variable, as the run classifies it.
info_variable describe(const ti9x_file& file, std::size_t entry)
{
    const var_class c = classify(file, entry);
    info_variable d;
    d.folder = ti_to_utf8(ti9x_folder_of(file, entry), 8);
    d.name = ti_to_utf8(file.entries[entry].name, 8);
    d.type = c.type;
    d.type_name = type_name(c.type);
    d.attribute = c.attribute;
    d.size = c.size;
    d.checksum_ok = c.checksum_ok;
    d.program = c.program;
    // Both forms require a program, so any other variable has neither and is shown with "-" in the
    // table and null in the JSON.
    d.tokenized = d.program && c.form == FORM_TOKENIZED;
    d.text = d.program && c.form == FORM_TEXT;
    d.top = d.tokenized && c.command;
    d.lock_blocks = d.tokenized ? c.lock_blocks : 0;
#ifndef VELL92P_NO_LISTING
    // Only a program is tried for listing. For other variables the listing fields keep their
    // initial values, so readers test the program flag first.
    if (d.program) {
        d.listing_problem = list_check(file, entry, &d.listing_at);
        d.listed = d.listing_problem == LISTED;
    }
#endif
    return d;
}

// Width in characters: UTF-8 continuation bytes take no room.
std::size_t chars(const std::string& s)
{
    // Counts the bytes that begin a character: "é" is C3 A9, and A9 masked with C0 is 80, so the
    // two bytes count as one.
    std::size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string pad(const std::string& s, std::size_t width, bool right)
{
    const std::size_t n = chars(s);
    // The sizes are unsigned, so a text wider than its column must be caught before subtracting: 3
    // - 5 would ask for an enormous fill. Such a text is returned whole, never cut.
    const std::string fill(width > n ? width - n : 0, ' ');
    return right ? fill + s : s + fill;
}

} // namespace

namespace {

// Why the file could not be read, as info says it: a sentence, or for a
// missing file only that.
std::string info_error(const std::string& path, const run_result& r)
{
    switch (r.load) {
    case FILE_BROKEN:
        return message(MSG_NOT_PROGRAM, SYNTAX_CLASSIC, {path}) + ". " + layout_reason(r.parse);
    case FILE_FOREIGN:
        return message(MSG_FOREIGN, SYNTAX_SUBCOMMAND, {path, r.signature}) + ".";
    case FILE_NO_SUCH_VARIABLE:
        return message(MSG_NO_SUCH_VARIABLE, SYNTAX_SUBCOMMAND, {path, r.missing}) + ".";
    default: {
        // An empty reason stands for a file that does not exist. info_read makes the same test to
        // set the missing flag, so the two must stay in step.
        const std::string reason = load_reason(path, r.why);
        return reason.empty() ? message(MSG_NO_SUCH_FILE, SYNTAX_SUBCOMMAND) : reason;
    }
    }
}

#ifndef VELL92P_NO_LISTING
// A program's text that does not tokenize is told as info tells a program
// whose source cannot be listed: its row says where it stops.
void text_stops(const tokenize_outcome& t, info_file* f)
{
    // The file counts as readable although no variable comes of it. The stops flag tells the table
    // and the JSON to build their single row from these fields instead of from the variables.
    f->readable = true;
    f->layout = "text";
    f->text_lines = t.text_lines;
    f->model = t.model.empty() ? "TI-92 Plus" : t.model;
    f->stops = true;
    f->stop_line = t.stop_line;
    f->stop_column = t.stop_column;
    f->stop_why = t.stop_why;
    f->stop_variable = t.stop_variable;
    f->stop_kind = t.stop_kind;
}
#endif

} // namespace

info_file info_read(const std::string& path, const request& rq)
{
    info_file f;
    f.file = path;
    run_result r;
    // The copy lets the action be set for opening alone; the choice of variables below still uses
    // the caller's request.
    request irq = rq;
    irq.action = ACT_INFO;
    tokenize_outcome t;
    // A build without listing leaves this value as it is, so the branches for texts below are not
    // taken there.
    int text = TEXT_NOT_TEXT;
#ifndef VELL92P_NO_LISTING
    const bool opened = run_open(irq, path, &f.data, &r, &t, &text);
#else
    const bool opened = run_load(path, &f.data, &r);
#endif
#ifndef VELL92P_NO_LISTING
    // This comes before the general failure test because a text that stops is reported as a row
    // with a position, not as an error.
    if (text == TEXT_REFUSED && t.status == VELL_NOT_TOKENIZED_TEXT) {
        text_stops(t, &f);
        return f;
    }
#endif
    // The choice needs loaded data, so it runs only once the opening has succeeded; either failure
    // leaves its cause in r or t.
    if (!opened || !run_choose(f.data, rq, &f.variables, &r)) {
        // For a text the message comes from t, and r says nothing useful about it. That is why the
        // missing and no-memory flags, which are read from r, are held back when a text was
        // refused.
        const bool refused = text == TEXT_REFUSED || text == TEXT_ENCODING;
        f.error = text == TEXT_ENCODING ? t.error + "." : refused ? t.error : info_error(path, r);
        f.missing = r.load == FILE_NOT_READ && !refused && load_reason(path, r.why).empty();
        f.no_memory = r.load == FILE_NOT_READ && !refused && r.why.status == FILE_READ_MEMORY;
        // The choice may fail after the opening succeeded, so the list is emptied to keep the rule
        // that an unreadable file has no variables.
        f.variables.clear();
        return f;
    }
    f.readable = true;
    f.entries = f.data.entries.size();
    // The number of variables is tested before the number of entries: two variables make a
    // "group", one variable in a file of two entries a "folder entry", and a single entry "one
    // entry".
    f.layout = r.variables > 1 ? "group" : f.entries > 1 ? "folder entry" : "one entry";
    f.group_of = r.variables;
    if (text == TEXT_LOADED) { // the text's lines, and the file it gives
        f.layout = "text";
        f.text_lines = t.text_lines;
    }
    // The length is given, so the eight bytes are taken as they are, without looking for a
    // terminating zero.
    f.signature = std::string(reinterpret_cast<const char*>(f.data.head.data()), 8);
    f.model = r.model;
    return f;
}

// Here i is a position in f.variables, whose value is the entry's index in f.data; it must be
// below the size of that list. Nothing is kept between calls, so each call classifies the entry
// again.
info_variable info_describe(const info_file& f, std::size_t i)
{
    return describe(f.data, f.variables[i]);
}

namespace {

// The web page's module has no listing (its source view is a module of its
// own), and so no SOURCE column.
const char* const columns[] = {"FILE", "LAYOUT", "MODEL", "VARIABLE", "TYPE", "SIZE",
                               "ATTRIBUTE", "FORM", "TOP", "BLOCKS", "CHECKSUM",
#ifndef VELL92P_NO_LISTING
                               "SOURCE"
#endif
};
// Twelve with the SOURCE column and eleven without. Both row builders must give their cells in the
// order of these titles, since widths are matched to cells by position.
const std::size_t column_count = sizeof columns / sizeof columns[0];

std::string text_of(const info_file& f)
{
    return f.text_lines == 1 ? message(MSG_INFO_TEXT_OF_ONE, SYNTAX_SUBCOMMAND)
                             : message(MSG_INFO_TEXT_OF, SYNTAX_SUBCOMMAND, {std::to_string(f.text_lines)});
}

std::vector<std::string> row_of(const info_file& f, const info_variable& v)
{
    const std::string layout = f.layout == "group"  ? message(MSG_INFO_GROUP_OF, SYNTAX_SUBCOMMAND, {std::to_string(f.group_of)})
                               : f.layout == "text" ? text_of(f)
                                                    : f.layout;
    std::vector<std::string> row = {
        escape_controls(f.file), layout, f.model, v.folder + "\\" + v.name, v.type_name, std::to_string(v.size),
        info_attribute(v.attribute), v.tokenized ? "tokenized" : v.text ? "text" : "-",
        v.program && v.tokenized ? (v.top ? "found" : "none") : "-",
        v.program && v.tokenized ? std::to_string(v.lock_blocks) : "-", v.checksum_ok ? "ok" : "WRONG"};
#ifndef VELL92P_NO_LISTING
    // The order of the tests matters: a variable that is no program was never tried for listing,
    // and must not be shown as unreadable at a byte.
    row.push_back(!v.program            ? "-"
                  : !v.listed           ? message(MSG_INFO_UNREADABLE_AT, SYNTAX_SUBCOMMAND, {std::to_string(v.listing_at)})
                  : message(v.lock_blocks > 0 ? MSG_INFO_WITH_PASSCODE : MSG_INFO_LISTABLE, SYNTAX_SUBCOMMAND));
#endif
    return row;
}

#ifndef VELL92P_NO_LISTING
// A negative kind means it is not known and gives null, which callers must test before using it; 1
// is a function and any other value a program.
const char* stopped_kind(const info_file& f)
{
    return f.stop_kind < 0 ? nullptr : f.stop_kind == 1 ? "function" : "program";
}

std::string stopped_where(const info_file& f)
{
    const std::string place = message(MSG_INFO_PLACE, SYNTAX_SUBCOMMAND,
                                      {std::to_string(f.stop_line), std::to_string(f.stop_column)});
    return message(MSG_INFO_NOT_TOKENIZED, SYNTAX_SUBCOMMAND, {place, f.stop_why});
}

// The row of a text that does not tokenize: what it holds as far as it
// reads, and where it stops.
std::vector<std::string> stopped_row(const info_file& f)
{
    // Twelve cells, as many as there are titles. What only a tokenized variable has, such as its
    // size or checksum, is "-", and the last cell tells where the text stops.
    const char* kind = stopped_kind(f);
    return {escape_controls(f.file), text_of(f), f.model,
            f.stop_variable.empty() ? "-" : f.stop_variable, kind != nullptr ? kind : "-", "-", "-", "text", "-", "-",
            "-", stopped_where(f)};
}
#endif

std::string line_of(const std::vector<std::string>& r, const info_widths& w)
{
    std::string line;
    for (std::size_t i = 0; i < r.size(); i++) {
        // Positions 5 and 9 are SIZE and BLOCKS, which are aligned right. Moving a column means
        // changing these numbers too.
        const bool number = i == 5 || i == 9;
        // The last cell is not padded, so lines end without trailing blanks.
        const std::string cell = i + 1 == r.size() ? r[i] : pad(r[i], w.width[i], number);
        line += (i == 0 ? "" : "  ") + cell;
    }
    return line + "\n";
}

#ifndef VELL92P_NO_JSON
// A JSON value as nlohmann writes it at the given depth of a document
// indented by two: its lines but the first indented by 2 * depth more.
std::string at_depth(const nlohmann::ordered_json& j, int depth)
{
    // Names that are not valid UTF-8 cannot arise (they are converted), but
    // file names may be any bytes: those are replaced, not refused.
    const std::string text = j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // A newline inside a JSON string is written as an escape, so each newline found below is one
    // of the layout. At depth 2 each is followed by four more spaces; the first line gets none, as
    // the callers write its indentation themselves.
    const std::string pad(static_cast<std::size_t>(2 * depth), ' ');
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += pad;
    }
    return out;
}

#endif

} // namespace

std::string info_attribute(uint8_t attribute)
{
    // 2 and 3 share one word, and values from 4 up are shown as numbers. The JSON gives the code
    // beside the word, so the difference is not lost there.
    switch (attribute) {
    case 0:
        return "none";
    case 1:
        return "locked";
    case 2:
    case 3:
        return "archived";
    default:
        return std::to_string(attribute);
    }
}

info_widths info_text_widths()
{
    // The widths start from the titles, so a column is never narrower than its heading, even when
    // all its cells are short.
    info_widths w;
    for (const char* c : columns)
        w.width.push_back(chars(c));
    return w;
}

info_rows info_text_rows(const info_file& f)
{
    info_rows rows;
#ifndef VELL92P_NO_LISTING
    // A stopped text has no variables, so the loop below would give it no row at all.
    if (f.stops) {
        const std::vector<std::string> r = stopped_row(f);
        rows.file.assign(r.begin(), r.begin() + info_file_cells);
        for (std::size_t k = info_file_cells; k < r.size(); k++)
            rows.packed += r[k] + (k + 1 < r.size() ? '\0' : '\n');
        rows.count = 1;
        return rows;
    }
#endif
    // An unreadable file gives no rows; its message comes from info_text_error or info_error_line.
    for (std::size_t i = 0; f.readable && i < f.variables.size(); i++) {
        const std::vector<std::string> r = row_of(f, info_describe(f, i));
        for (std::size_t k = 0; k < r.size(); k++) {
            // The leading cells are the same for each variable of a file, so they are stored once,
            // from the first row.
            if (rows.count == 0 && k < info_file_cells)
                rows.file.push_back(r[k]);
            // A zero byte ends each remaining cell but the last, and a newline ends the row. Cells
            // packed here must therefore contain neither, or each_row would split them wrongly.
            if (k >= info_file_cells)
                rows.packed += r[k] + (k + 1 < r.size() ? '\0' : '\n');
        }
        rows.count++;
    }
    return rows;
}

namespace {

// Each row of the rows in turn, as its whole list of cells.
template <class F>
void each_row(const info_rows& rows, F f)
{
    // With file cells A, B, C and packed "x", zero, "y", newline, the function receives A, B, C,
    // x, y. The list is then cut back to the file's cells for the next row, so the function must
    // not keep a reference to it.
    std::vector<std::string> r = rows.file;
    std::string cell;
    for (char c : rows.packed) {
        if (c != '\0' && c != '\n') {
            cell += c;
            continue;
        }
        r.push_back(cell);
        cell.clear();
        if (c == '\n') {
            f(r);
            r.resize(rows.file.size());
        }
    }
}

} // namespace

// Widths only grow and rows add up, so one info_widths can gather many files. It must come from
// info_text_widths, which gives it an entry for each column, and lines formatted before the last
// file is measured may not align with later ones.
void info_text_measure(const info_rows& rows, info_widths* w)
{
    each_row(rows, [w](const std::vector<std::string>& r) {
        for (std::size_t k = 0; k < r.size(); k++)
            w->width[k] = std::max(w->width[k], chars(r[k]));
        w->rows++;
    });
}

std::string info_text_header(const info_widths& w)
{
    // Without a single row there is no heading either, as when no file could be read.
    return w.rows == 0 ? std::string() : line_of(std::vector<std::string>(columns, columns + column_count), w);
}

std::string info_text_lines(const info_rows& rows, const info_widths& w)
{
    std::string text;
    each_row(rows, [&](const std::vector<std::string>& r) { text += line_of(r, w); });
    return text;
}

std::string info_text_error(const info_file& f)
{
    // The newline is added after the escaping, so that it remains a real line end.
    return escape_controls(f.file + ": " + f.error) + "\n";
}

std::string info_error_line(const info_file& f)
{
    // The message for a missing file does not name it, so the name is put in front only there.
    return f.missing ? f.file + ": " + f.error : f.error;
}

#ifndef VELL92P_NO_JSON
bool info_json_built()
{
    return true;
}

std::string info_json_start()
{
    return "{\n  \"files\": [";
}

namespace {

#ifndef VELL92P_NO_LISTING
// A text that does not tokenize: the file's object with nothing it does not
// have, and its one program, as far as it reads, with where it stops.
std::string stopped_json(const info_file& f, nlohmann::ordered_json j)
{
    j["entries"] = nullptr;
    j["signature"] = nullptr;
    j["model"] = f.model;
    std::string text = at_depth(j, 2);
    // The last newline stands before the object's closing brace; cutting from it leaves the object
    // open for its variables.
    text.erase(text.rfind('\n'));
    nlohmann::ordered_json x;
    // "main\prog" gives the folder "main" and the name "prog". Without a backslash both stay null.
    const std::string::size_type back = f.stop_variable.find('\\');
    x["folder"] = nullptr;
    x["name"] = nullptr;
    if (back != std::string::npos) {
        x["folder"] = f.stop_variable.substr(0, back);
        x["name"] = f.stop_variable.substr(back + 1);
    }
    const char* kind = stopped_kind(f);
    x["type"] = kind != nullptr ? nlohmann::ordered_json(kind) : nullptr;
    x["type_code"] = kind != nullptr ? nlohmann::ordered_json(f.stop_kind == 1 ? TYPE_FUNCTION : TYPE_PROGRAM) : nullptr;
    for (const char* none : {"size", "attribute", "attribute_code"})
        x[none] = nullptr;
    x["form"] = "text";
    for (const char* none : {"top", "lock_blocks", "checksum_ok"})
        x[none] = nullptr;
    x["listable"] = false;
    x["tokenizes"] = false;
    x["tokenize_line"] = f.stop_line;
    x["tokenize_column"] = f.stop_column;
    x["tokenize_problem"] = f.stop_why;
    // The array and the file's object are left open. The file counts as readable, so
    // info_json_file_end closes them as it does for any other.
    return text + ",\n      \"variables\": [\n        " + at_depth(x, 4);
}

#endif

} // namespace

std::string info_json_file(const info_file& f, bool first)
{
    nlohmann::ordered_json j;
    j["file"] = f.file;
    j["readable"] = f.readable;
    // An unreadable file's object is complete here, braces included, and info_json_file_end adds
    // nothing to it.
    if (!f.readable) {
        j["error"] = f.error;
        return (first ? "\n    " : ",\n    ") + at_depth(j, 2);
    }
    j["layout"] = f.layout;
    if (f.layout == "text")
        j["lines"] = f.text_lines;
#ifndef VELL92P_NO_LISTING
    if (f.stops)
        return (first ? "\n    " : ",\n    ") + stopped_json(f, j);
#endif
    j["entries"] = f.entries;
    j["signature"] = f.signature;
    j["model"] = f.model;
    // The object without its closing brace, the variables to follow.
    std::string text = at_depth(j, 2);
    text.erase(text.rfind('\n'));
    return (first ? "\n    " : ",\n    ") + text + ",\n      \"variables\": [";
}

std::string info_json_variable(const info_file& f, std::size_t i)
{
    const info_variable v = info_describe(f, i);
    nlohmann::ordered_json x;
    x["folder"] = v.folder;
    x["name"] = v.name;
    x["type"] = v.type_name;
    x["type_code"] = v.type;
    x["size"] = v.size;
    x["attribute"] = info_attribute(v.attribute);
    x["attribute_code"] = v.attribute;
    const bool tokenized_program = v.program && v.tokenized;
    // Wrapping the value gives both arms of the conditional one type, so that nullptr becomes a
    // JSON null; the same is done for the fields below.
    x["form"] = v.tokenized || v.text ? nlohmann::ordered_json(v.tokenized ? "tokenized" : "text") : nullptr;
    x["top"] = tokenized_program ? nlohmann::ordered_json(v.top) : nullptr;
    x["lock_blocks"] = tokenized_program ? nlohmann::ordered_json(v.lock_blocks) : nullptr;
    x["checksum_ok"] = v.checksum_ok;
    x["listable"] = v.program ? nlohmann::ordered_json(v.listed) : nullptr;
    if (v.program && !v.listed) {
        x["listing_problem"] = listing_problem(v.listing_problem);
        x["listing_byte"] = v.listing_at;
    }
    // Only position 0 goes without a leading comma, so the variables must be written in order from
    // the first. Depth 4 matches the eight spaces written here.
    return (i == 0 ? "\n        " : ",\n        ") + at_depth(x, 4);
}

std::string info_json_file_end(const info_file& f)
{
    // Must follow the last variable of each file; the test mirrors the one in info_json_file,
    // which leaves something open only for a readable file.
    return f.readable ? "\n      ]\n    }" : "";
}

std::string info_json_end()
{
    return "\n  ]\n}\n";
}
#else
// The web page's module writes no JSON: the page does not ask for it, and
// the library would double the module's size.
bool info_json_built()
{
    return false;
}
std::string info_json_start() { return std::string(); }
std::string info_json_file(const info_file&, bool) { return std::string(); }
std::string info_json_variable(const info_file&, std::size_t) { return std::string(); }
std::string info_json_file_end(const info_file&) { return std::string(); }
std::string info_json_end() { return std::string(); }
#endif
