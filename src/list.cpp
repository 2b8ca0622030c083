#include "list.h"

#include <cstring>
#include <new>

#include "classify.h"
#include "listing.h"
#include "lock.h"
#include "ti92p.h"
#include "ti9x.h"
#include "status.h"
#include "tokenize_file.h"

namespace {

// The extension the link software gives a file of this variable.
const char* extension(const char* model, uint8_t type)
{
    const bool function = type == TYPE_FUNCTION;
    if (model != nullptr && std::strcmp(model, "TI-89") == 0)
        return function ? "89f" : "89p";
    if (model != nullptr && std::strcmp(model, "TI-92") == 0)
        return function ? "92f" : "92p";
    return function ? "9xf" : "9xp";
}

// Takes out every block the program carries, each checked against the
// passcode or its other form alt (unchecked where the passcode is null);
// UNLOCK_* of the first that fails.
int take_out_blocks(ti92p_var& var, int blocks, const uint8_t* passcode, const uint8_t* alt = nullptr)
{
    for (int k = 0; k < blocks; k++) {
        const int r = passcode == nullptr ? lock_unprotect(var, lock_walk_top(var), nullptr)
                                          : lock_unprotect_either(var, lock_walk_top(var), passcode, alt);
        if (r != 0)
            return r;
    }
    return 0;
}

// The listing of a body in either form; one in neither form (the text bit
// clear but no end marker first) is not a body at all.
listing body_of(const var_class& c, const ti92p_var& open, int style)
{
    if (c.form != FORM_NONE)
        return list_body(open.value.data(), open.value.size(), style);
    listing l;
    l.status = LIST_NOT_BODY;
    l.at = 0;
    return l;
}

// The variable with its listing, or with why it has none.
list_var listed(listing l, const char* model, bool graphlink, list_var v)
{
    if (l.status != LISTED) {
        v.what = LV_UNLISTABLE;
        v.problem = l.status;
        v.at = l.at;
        v.status = VELL_NOT_LISTED;
        return v;
    }
    v.text = graphlink ? graphlink_start(v.folder, v.name, extension(model, v.type)) + l.text + graphlink_end()
                       : std::move(l.text);
    return v;
}

list_var list_one(const ti9x_file& file, std::size_t entry, const request& rq, const uint8_t* passcode,
                  const char* model, bool* needs_passcode)
{
    list_var v;
    std::memcpy(v.folder, ti9x_folder_of(file, entry), 8);
    std::memcpy(v.name, file.entries[entry].name, 8);
    const var_class c = classify(file, entry);
    v.type = c.type;
    if (!c.program) {
        v.what = LV_NOT_PROGRAM;
        v.status = VELL_NOT_PROGRAM;
        return v;
    }
    v.lock_blocks = c.tokenized ? c.lock_blocks : 0;
    const ti92p_var& data = ti9x_block_of(file, entry).var;
    const int style = rq.graphlink ? LIST_GRAPHLINK : rq.color == COLOR_ALWAYS ? LIST_COLOR : LIST_PLAIN;
    // Nothing to take out: the data is listed where it lies.
    if (v.lock_blocks == 0)
        return listed(body_of(c, data, style), model, rq.graphlink, v);
    // A copy to take the blocks out of: the file is never changed.
    ti92p_var open;
    if (!var_copy(data, &open)) {
        v.what = LV_NO_MEMORY;
        v.status = VELL_SPLICE_FAILED;
        return v;
    }
    int unlocked = 0;
    if (passcode == nullptr) {
        *needs_passcode = true;
        unlocked = UNLOCK_BAD_PASSCODE;
    } else {
        unlocked = take_out_blocks(open, v.lock_blocks, passcode, rq.has_alt ? rq.passcode_alt : nullptr);
    }
    if (unlocked != 0) {
        v.what = unlocked == UNLOCK_SPLICE ? LV_NO_MEMORY : LV_PROTECTED;
        v.status = unlocked == UNLOCK_SPLICE ? VELL_SPLICE_FAILED : VELL_BAD_PASSCODE;
        return v;
    }
    return listed(body_of(c, open, style), model, rq.graphlink, v);
}

} // namespace

void list_chosen(const request& rq, const ti9x_file& file, const std::vector<std::size_t>& chosen,
                 const uint8_t* passcode, bool none_to_be_had, list_result* r)
{
    r->vars.clear();
    r->listed = 0;
    r->needs_passcode = false;
    r->file.status = VELL_OK;
    for (std::size_t entry : chosen) {
        r->vars.push_back(list_one(file, entry, rq, passcode, r->file.model, &r->needs_passcode));
        list_var& v = r->vars.back();
        if (v.what == LV_PROTECTED && passcode == nullptr && none_to_be_had)
            v.status = VELL_USAGE;
        if (v.what == LV_LISTED)
            r->listed++;
        else if (v.what != LV_NOT_PROGRAM && r->file.status == VELL_OK)
            r->file.status = v.status;
    }
    // Nothing but other types: there was nothing to list.
    if (r->file.status == VELL_OK && r->listed == 0)
        r->file.status = VELL_NOT_PROGRAM;
}

list_result list_file(const request& rq, const std::string& filename, const uint8_t* passcode)
{
    list_result r;
    ti9x_file file;
    std::vector<std::size_t> chosen;
    // A program's text is listed as it reads once tokenized.
    tokenize_outcome t;
    int text = TEXT_NOT_TEXT;
    if (run_open(rq, filename, &file, &r.file, &t, &text) && run_choose(file, rq, &chosen, &r.file))
        list_chosen(rq, file, chosen, passcode, false, &r);
    return r;
}

int list_check(const ti9x_file& file, std::size_t entry, long* at)
{
    const var_class c = classify(file, entry);
    const int blocks = c.tokenized ? c.lock_blocks : 0;
    const ti92p_var& data = ti9x_block_of(file, entry).var;
    if (blocks == 0) {
        const listing l = body_of(c, data, LIST_PLAIN);
        *at = l.at;
        return l.status;
    }
    ti92p_var open;
    if (!var_copy(data, &open))
        return LIST_NOT_BODY;
    int status = LIST_NOT_BODY;
    *at = 0;
    if (take_out_blocks(open, blocks, nullptr) == 0) {
        const listing l = body_of(c, open, LIST_PLAIN);
        status = l.status;
        *at = l.at;
    }
    return status;
}
