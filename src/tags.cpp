/*
 * Turns a table number and a byte into a row; TAGS_PRIMARY and unlisted numbers both read the
 * primary table.
 */
#include "tags.h"

namespace {
#include "tags_68k.inc"
} // namespace

const tag_row& tag_of(int table, uint8_t b)
{
    switch (table) {
    case TAGS_EXT:
        return tags_ext[b];
    case TAGS_COMMAND:
        return tags_command[b];
    case TAGS_SYSVAR:
        return tags_sysvar[b];
    default:
        return tags_primary[b];
    }
}
