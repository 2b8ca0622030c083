#include "classify.h"

#include "lock.h"
#include "ti92p.h"
#include "ti9x.h"
#include "status.h"

var_class classify(const ti9x_file& file, std::size_t entry)
{
    var_class c;
    const ti9x_entry& e = file.entries[entry];
    const ti9x_block& b = ti9x_block_of(file, entry);
    const ti92p_var& var = b.var;
    c.type = e.type;
    c.attribute = e.attr;
    c.size = ti9x_data_size(b);
    c.program_type = c.type == TYPE_PROGRAM || c.type == TYPE_FUNCTION;
    c.alone = file.blocks.size() == 1;
    if (c.size < 2) {
        // Fewer than two data bytes: nothing to test but its checksum.
        c.checksum_ok = ti9x_block_checksum(ti9x_block_data(b)) == var.checksum;
        return c;
    }
    c.checksum_ok = var_checksum_matches(var);
    c.ends_as_program = var.signature == 0xDC;
    if (!c.ends_as_program)
        return c;
    c.program = c.alone || c.program_type;
    c.tokenized = lock_is_tokenized(var.value.data(), var.value.size());
    c.form = c.tokenized ? FORM_TOKENIZED : lock_is_text(var.value.data(), var.value.size()) ? FORM_TEXT : FORM_NONE;
    c.top = lock_walk_top(var);
    c.command = lock_has_command(var, c.top, c.type);
    // Blocks that earlier versions put in are found where their scan put the
    // top; only unprotect still looks there, where the walk finds none.
    c.old_top = c.top < 0 && lock_old_top(var) >= 0;
    c.lock_blocks = c.tokenized ? lock_count_blocks(var, c.top) : 0;
    return c;
}

int class_refusal(const var_class& c, bool unprotect)
{
    if (!c.program)
        return NOT_PROGRAM;
    if (!c.tokenized)
        return c.form == FORM_TEXT ? TEXT_FORM : NO_FORM;
    // Unprotect goes on wherever a top is found, with or without the
    // command: it takes out what protect put in.
    if (c.top < 0 && !(unprotect && c.old_top))
        return NOT_LAID_OUT;
    if (!unprotect && !c.command)
        return NO_COMMAND;
    return CAN_CHANGE;
}

int refusal_status(int refusal)
{
    switch (refusal) {
    case CAN_CHANGE:
        return VELL_OK;
    case NOT_PROGRAM:
        return VELL_NOT_PROGRAM;
    case TEXT_FORM:
    case NO_FORM:
        return VELL_NOT_TOKENIZED;
    default:
        return VELL_NO_TOP;
    }
}
