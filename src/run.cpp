#include "run.h"

#include <cstring>

#include "charset.h"
#include "classify.h"
#include "lock.h"
#include "messages.h"
#include "names.h"
#include "output_name.h"
#include "ti92p.h"
#include "ti9x.h"
#include "status.h"
#include "tokenize_file.h"

namespace {

// The web page's module leaves the tokenizer to its source view's module:
// it opens variable files only.
#ifdef VELL92P_NO_LISTING
const bool TOKENIZES = false;
bool open_file(const request&, const std::string& filename, ti9x_file* file, run_result* r, tokenize_outcome*,
               int* text)
{
    *text = TEXT_NOT_TEXT;
    return run_load(filename, file, r);
}
int tokenize_stored_text(ti92p_var&, std::string*)
{
    return 1;
}
#else
const bool TOKENIZES = true;
bool open_file(const request& rq, const std::string& filename, ti9x_file* file, run_result* r, tokenize_outcome* t,
               int* text)
{
    return run_open(rq, filename, file, r, t, text);
}
int tokenize_stored_text(ti92p_var& v, std::string* why)
{
    return tokenize_variable(v, why);
}
#endif

// The lock step on a variable that can be changed: STEP_* result.
int lock_step(ti92p_var& v, long top, const request& rq)
{
    if (rq.unprotect) {
        switch (lock_unprotect_either(v, top, rq.passcode, rq.has_alt ? rq.passcode_alt : nullptr)) {
        case 0:
            return STEP_CHANGED;
        case UNLOCK_NO_BLOCK:
            return STEP_NO_BLOCK;
        case UNLOCK_BAD_PASSCODE:
            return STEP_BAD_PASSCODE;
        default:
            return STEP_NO_MEMORY;
        }
    }
    switch (lock_protect(v, top, rq.passcode)) {
    case VAR_SPLICE_OK:
        return STEP_CHANGED;
    case VAR_SPLICE_RANGE:
        return STEP_NO_ROOM;
    default:
        return v.value.size() + static_cast<std::size_t>(LOCK_LEN) > TI92P_MAX_VALUE ? STEP_TOO_LARGE
                                                                                   : STEP_NO_MEMORY;
    }
}

int step_status(int step, int refusal)
{
    switch (step) {
    case STEP_CHANGED:
        return VELL_OK;
    case STEP_REFUSED:
        return refusal_status(refusal);
    case STEP_NO_BLOCK:
        return VELL_NOT_PROTECTED;
    case STEP_BAD_PASSCODE:
        return VELL_BAD_PASSCODE;
    default:
        return VELL_SPLICE_FAILED;
    }
}

// One variable: classified, and where it can be, protected or unprotected
// and renamed, in place in the file.
var_outcome step_variable(ti9x_file& file, std::size_t entry, const request& rq)
{
    var_outcome o;
    std::memcpy(o.folder, ti9x_folder_of(file, entry), 8);
    std::memcpy(o.name, file.entries[entry].name, 8);
    std::memcpy(o.new_folder, rq.refolder ? rq.folder : o.folder, 8);
    std::memcpy(o.new_name, rq.rename ? rq.name : o.name, 8);
    // Protect tokenizes a program stored as text first (the classic syntax
    // keeps refusing it, as it always has; the web page's module leaves the
    // tokenizer to its source view's module).
    if (TOKENIZES && !rq.unprotect && rq.syntax == SYNTAX_SUBCOMMAND && !ti9x_block_of(file, entry).var.value.empty()) {
        ti92p_var& v = ti9x_block_of(file, entry).var;
        const bool text = lock_is_text(v.value.data(), v.value.size()) && v.signature == 0xDC;
        o.tokenized = text && tokenize_stored_text(v, &o.tokenize_error) == 0;
    }
    const var_class c = classify(file, entry);
    o.type = c.type;
    o.top = c.top;
    o.lock_blocks = c.lock_blocks;
    o.checksum_ok = c.checksum_ok;
    o.refusal = class_refusal(c, rq.unprotect);
    // The lock step works on the block's own record: its splices keep its
    // size, signature and checksum right.
    o.step = o.refusal == CAN_CHANGE ? lock_step(ti9x_block_of(file, entry).var, c.top, rq) : STEP_REFUSED;
    o.status = step_status(o.step, o.refusal);
    if (o.step == STEP_CHANGED)
        ti9x_rename(file, entry, o.new_folder, o.new_name);
    return o;
}

// A group where nothing could be changed: the status of the one reason every
// program in it was refused for, where that is one of these; else protect's
// "nothing to protect" or unprotect's "nothing protected".
int unchanged_group_status(const run_result& r, bool unprotect)
{
    int common = -1;
    for (const var_outcome& o : r.outcomes) {
        if (o.type != TYPE_PROGRAM && o.type != TYPE_FUNCTION)
            continue;
        common = common == -1 || common == o.status ? o.status : -2;
    }
    if (common == VELL_NOT_TOKENIZED || common == VELL_NO_TOP || common == VELL_SPLICE_FAILED)
        return common;
    return unprotect ? VELL_NOT_PROTECTED : VELL_NOT_PROGRAM;
}

} // namespace

bool run_load(const std::string& filename, ti9x_file* file, run_result* r, const ti9x_read_result* read)
{
    // A file the look for a program's text read already is not read again.
    const bool have = read != nullptr && read->done;
    if (have) {
        r->why = read->why;
        r->parse = read->parse;
    }
    const int rc = have ? read->rc : ti9x_read(filename, file, &r->why, &r->parse);
    switch (rc) {
    case READ_OK:
        break;
    case READ_BROKEN:
        r->load = FILE_BROKEN;
        r->status = VELL_NOT_PROGRAM;
        return false;
    default:
        r->load = FILE_NOT_READ;
        r->status = r->why.status == FILE_READ_MEMORY ? VELL_SPLICE_FAILED : VELL_NOT_PROGRAM;
        return false;
    }
    r->model = ti9x_model(*file);
    const char* sig = reinterpret_cast<const char*>(file->head.data() + TI9X_OFF_SIGNATURE);
    r->signature.assign(sig, strnlen(sig, 8));
    if (r->model == nullptr) {
        r->load = FILE_FOREIGN;
        r->status = VELL_NOT_PROGRAM;
        return false;
    }
    return true;
}

namespace {

// Whether the variable is the one asked for: its name, or folder\name, in
// the calculator's characters, letter case aside as it stores names.
bool is_named(const ti9x_file& file, std::size_t entry, const std::string& wanted)
{
    std::string ti;
    if (!utf8_to_ti(wanted, &ti))
        return false;
    const std::string name(file.entries[entry].name, strnlen(file.entries[entry].name, 8));
    const char* f = ti9x_folder_of(file, entry);
    const std::string both = std::string(f, strnlen(f, 8)) + "\\" + name;
    return name_fold(ti) == name_fold(ti.find('\\') == std::string::npos ? name : both);
}

} // namespace

bool run_choose(const ti9x_file& file, const request& rq, std::vector<std::size_t>* chosen, run_result* r)
{
    const std::vector<std::size_t> vars = ti9x_variables(file);
    r->variables = vars.size();
    r->group = vars.size() > 1;
    if (rq.only.empty()) {
        *chosen = vars;
        return true;
    }
    for (const std::string& wanted : rq.only) {
        bool found = false;
        for (std::size_t entry : vars)
            found = found || is_named(file, entry, wanted);
        if (!found) {
            r->load = FILE_NO_SUCH_VARIABLE;
            r->missing = wanted;
            r->status = VELL_NOT_PROGRAM;
            return false;
        }
    }
    for (std::size_t entry : vars)
        for (const std::string& wanted : rq.only)
            if (is_named(file, entry, wanted)) {
                chosen->push_back(entry);
                break;
            }
    return true;
}

namespace {

// Steps every chosen variable; false, with the status set, where the run
// ends before a save: a one-variable file that cannot be changed, a group
// in which nothing could be, or a splice that found no memory.  In a group,
// a program whose block carries another passcode stays locked and the rest
// go on.
bool step_all(ti9x_file& file, const request& rq, run_result* r)
{
    std::vector<std::size_t> chosen;
    if (!run_choose(file, rq, &chosen, r))
        return false;
    if ((rq.rename || rq.refolder) && chosen.size() > 1) {
        r->status = VELL_GROUP_RENAME;
        return false;
    }
    r->outcomes.reserve(chosen.size());
    for (std::size_t entry : chosen) {
        r->outcomes.push_back(step_variable(file, entry, rq));
        const var_outcome& o = r->outcomes.back();
        if (o.step == STEP_CHANGED) {
            r->changed++;
        } else if (!r->group || o.step == STEP_NO_MEMORY) {
            r->status = o.status;
            return false;
        } else if (o.step == STEP_BAD_PASSCODE) {
            r->still_locked++;
        }
    }
    if (r->changed == 0) {
        r->status = r->still_locked > 0 ? VELL_BAD_PASSCODE : unchanged_group_status(*r, rq.unprotect);
        return false;
    }
    return true;
}

#ifndef VELL92P_NO_LISTING
// Standard input's result, where -o names no file, is named as tokenize
// names it: NAME-locked.EXT in the folder -o or -d names, else here, NAME
// the (first) variable's as saved, EXT its file's (ext, for a text).
bool stdin_output(const request& rq, const ti9x_file& file, std::string ext, run_result* r)
{
    if (!rq.output.empty() && !file_is_folder(rq.output))
        return true;
    const std::vector<std::size_t> vars = ti9x_variables(file);
    const char* stored = rq.rename ? rq.name : file.entries[vars.front()].name;
    const std::string name = ti_to_utf8(stored, 8);
    char field[8];
    if (name_check(name, field) != NAME_OK) {
        r->load = FILE_NOT_READ;
        r->status = VELL_USAGE;
        r->text_error = message(MSG_STDIN_NO_FILE_NAME, SYNTAX_SUBCOMMAND, {name});
        r->text_hint = message(MSG_STDIN_OUTPUT_HINT, SYNTAX_SUBCOMMAND);
        return false;
    }
    if (ext.empty())
        ext = variable_file_extension(r->model, vars.size() > 1, file.entries[vars.front()].type == TYPE_FUNCTION);
    const std::string base = name + (rq.unprotect ? "-unlocked." : "-locked.") + ext;
    const std::string& folder = !rq.output.empty() ? rq.output : rq.output_dir;
    r->output = folder.empty() ? base : output_joined(folder, base);
    return true;
}
#endif

// Protect's file: a variable file, or a program's text tokenized into the
// file that holds it; the output named beside the input then takes that
// file's extension.  Unprotect and the classic syntax open variable files
// only (unprotect's standard input is read as protect's is, and a text
// there is simply not protected).
bool open_for_step(const request& rq, const std::string& filename, ti9x_file* file, run_result* r)
{
    if (rq.syntax != SYNTAX_SUBCOMMAND || (rq.unprotect && filename != "-"))
        return run_load(filename, file, r);
    tokenize_outcome t;
    int text = TEXT_NOT_TEXT;
    if (!open_file(rq, filename, file, r, &t, &text))
        return false;
#ifndef VELL92P_NO_LISTING
    if (filename == "-")
        return stdin_output(rq, *file, text == TEXT_LOADED ? t.extension : std::string(), r);
#endif
    if (text == TEXT_LOADED && (rq.output.empty() || file_is_folder(rq.output))) {
        const std::string::size_type slash = r->output.find_last_of("/\\"), dot = r->output.find_last_of('.');
        const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
        r->output = (has_ext ? r->output.substr(0, dot) : r->output) + "." + t.extension;
    }
    return true;
}

// Why the result may not be saved at name (VAR_SAVE_*), judged once the
// file is read and before a byte is written.  Only a program's text is
// saved under a name of its own (the page's module reads none).
int save_refusal(const run_result& r, const run_output& out, const std::string& name)
{
    const bool text = TOKENIZES && r.from_text;
    int refused = out.refused;
    file_id at;
    if (refused == VAR_SAVE_OK && out.written != nullptr &&
        (out.written(r.why.id, out.written_by) ||
         (text && name != out.name && file_identify(name, &at) && out.written(at, out.written_by))))
        refused = VAR_SAVE_TWICE; // the file read is one this run wrote, or a text's result goes to one
    // A text is never replaced by what is made of it, forced or not; nor is
    // any file read written over through a stream open on it.
#ifdef VELL92P_MEMORY_FILES_ONLY
    const bool known = text && file_identify(name, &at); // the page writes to no stream
#else
    const bool known = out.stream >= 0 ? file_identify_fd(out.stream, &at) : text && file_identify(name, &at);
#endif
    if ((refused == VAR_SAVE_OK || refused == VAR_SAVE_STREAM_IS_INPUT) && known && r.why.id.regular &&
        at == r.why.id)
        refused = text ? VAR_SAVE_REPLACES_TEXT : VAR_SAVE_STREAM_IS_INPUT;
    return refused;
}

} // namespace

bool run_saved(const run_result& r)
{
    return r.load == FILE_LOADED && !r.output.empty() && r.save != VAR_SAVE_PENDING &&
           (r.status == VELL_OK || r.status == VELL_STILL_LOCKED);
}

bool run_pending(const run_result& r)
{
    return r.load == FILE_LOADED && r.save == VAR_SAVE_PENDING;
}

void run_settle(run_result* out, int save, const file_save_error& why)
{
    run_result& r = *out;
    r.save = save;
    r.save_err = why.err;
    r.save_copy = why.copy;
    r.saved_id = why.id;
    if (r.save == VAR_SAVE_PENDING)
        return;
    if (r.save == VAR_SAVE_TOO_LARGE || r.save == VAR_SAVE_FILE_TOO_LARGE)
        r.status = VELL_SPLICE_FAILED;
    else if (r.save != VAR_SAVE_OK)
        r.status = VELL_SAVE_FAILED;
    else if (r.still_locked > 0)
        r.status = VELL_STILL_LOCKED;
}

run_result run_file(const request& rq, const std::string& filename, const run_output& out)
{
    run_result r;
    r.output = out.name;
    ti9x_file file;
    if (!open_for_step(rq, filename, &file, &r) || !step_all(file, rq, &r))
        return r;
    file_save_error why;
    // A text tokenized first is saved under its own extension (r.output).
    const std::string& name = out.stream < 0 ? r.output : out.name;
    const int refused = save_refusal(r, out, name);
    // --in-place replaces the input itself; a text's result goes beside it,
    // and replaces a file there only when forced.
    const bool may_replace = out.may_replace && (rq.force || !r.from_text);
    run_settle(&r, refused != VAR_SAVE_OK ? refused : var_save(file, name, &why, may_replace, out.stream), why);
    return r;
}
