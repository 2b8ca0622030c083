#include "lock.h"

#include <cstring>

#include "ti92p.h"

namespace {

// The lock block as it goes into the program.  The eight 0xFF bytes at offsets
// 30 to 44 are the passcode slots; every other byte is the same in every
// protected variable.
const uint8_t lock_template[LOCK_LEN] = {
    0x00, 0xE8, 0x00, 0x00, 0x00, 0xE8, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0xE7, 0x2B, 0x3A, 0xE4, 0x00,
    0xE8, 0x00, 0x54, 0x61, 0x72, 0x6E, 0x57, 0x69, 0x6B, 0x00, 0x30, 0xE4, 0x00, 0xE8, 0xFF, 0xE7,
    0xFF, 0xE6, 0xFF, 0xE8, 0xFF, 0xE7, 0xFF, 0xE8, 0xFF, 0xE7, 0xFF, 0xE6, 0xFF, 0xE7, 0x00, 0xE8,
    0x00, 0x00, 0x00, 0xE8, 0x61, 0x67, 0x00, 0xE8, 0x00, 0x54, 0x61, 0x72, 0x6E, 0x57, 0x69, 0x6B,
    0x00, 0x2F, 0xE4, 0x00, 0xE8, 0x00, 0x54, 0x61, 0x72, 0x6E, 0x57, 0x69, 0x6B, 0x20, 0x56, 0x65,
    0x6C, 0x6C, 0x67, 0x61, 0x72, 0x64, 0x65, 0x20, 0x39, 0x32, 0x2B, 0x00, 0x00, 0xE6, 0x00, 0xE8,
};

// Slot k of the block, for k = 0 .. 7, holds passcode byte 7 - k.  The slots
// are taken out of their order in the block so that the passcode does not read
// backwards in it; any fixed order works as long as both modes use the same.
const uint16_t passcode_pos[8] = {38, 30, 44, 34, 40, 32, 42, 36};

// Mixed into every slot byte, so that a short passcode does not leave its NUL
// padding visible as zero bytes.  This is scrambling, not encryption: anyone
// with this program can read a passcode back out of a protected file.
const uint8_t passcode_mask = 0xA7;

// Tags of the program's end.
const uint8_t TAG_END = 0xE9;      // index 0: the end of the body, read downwards
const uint8_t TAG_PARAMS = 0xE5;   // closes the parameter list: the top
const uint8_t TAG_COMMAND = 0xE4;  // below the top, then the command's own byte
const uint8_t CMD_PRGM = 0x19;
const uint8_t CMD_FUNC = 0x17;
const uint8_t TEXT_FORM_BIT = 0x08;
const std::size_t TRAILER_LEN = 3; // flag 1, flag 2, in-use counter
const std::size_t MAX_NAME = 8;

uint8_t rotl8(uint8_t v, unsigned k)
{
    return static_cast<uint8_t>((v << k | v >> ((8 - k) & 7)) & 0xFF);
}

uint8_t rotr8(uint8_t v, unsigned k)
{
    return static_cast<uint8_t>((v >> k | v << ((8 - k) & 7)) & 0xFF);
}

// Where the newest block would start for this top, or -1 for no room.
long block_at(const ti92p_var& var, long top)
{
    if (top < 0 || top - 2 < static_cast<long>(LOCK_LEN) || top >= static_cast<long>(var.value_size))
        return -1;
    return top - 2 - static_cast<long>(LOCK_LEN);
}

// The block's fixed bytes are all there at p (the slots may hold anything).
bool block_matches(const ti92p_var& var, long p)
{
    if (p < 0 || static_cast<std::size_t>(p) + LOCK_LEN > var.value_size)
        return false;
    const uint8_t* b = var.value + p;
    for (std::size_t i = 0; i < LOCK_LEN; i++) {
        bool slot = false;
        for (uint16_t s : passcode_pos)
            slot = slot || s == i;
        if (!slot && b[i] != lock_template[i])
            return false;
    }
    return true;
}

// The newest block: where the walk's top puts it, or else where the old scan
// would have (only where the fixed bytes match there).  -1 for none.
long find_block(const ti92p_var& var, long top)
{
    const long p = block_at(var, top);
    if (block_matches(var, p))
        return p;
    const long old = block_at(var, lock_old_top(var));
    return old != p && block_matches(var, old) ? old : -1;
}

} // namespace

bool lock_is_tokenized(const uint8_t* value, std::size_t size)
{
    return size > 0 && value[0] == TAG_END && (value[size - 1] & TEXT_FORM_BIT) == 0;
}

long lock_walk_top(const ti92p_var& var)
{
    const uint8_t* v = var.value;
    long j = static_cast<long>(var.value_size) - 1 - static_cast<long>(TRAILER_LEN);
    for (;;) {
        // The top needs its command below it and the end marker below that.
        if (j < 3)
            return -1;
        const uint8_t b = v[j];
        if (b == TAG_PARAMS)
            return j;
        if (b >= 0x01 && b <= 0x1B) { // a one-letter parameter, r-z and a-q
            j--;
        } else if (b == 0x00) { // a name of 1 to 8 bytes between two 00
            long k = j - 1;
            while (k >= 0 && k >= j - 1 - static_cast<long>(MAX_NAME) && v[k] != 0x00)
                k--;
            const long len = j - k - 1;
            if (k < 0 || v[k] != 0x00 || len < 1 || len > static_cast<long>(MAX_NAME))
                return -1;
            j = k - 1;
        } else {
            return -1;
        }
    }
}

bool lock_has_command(const ti92p_var& var, long top, uint8_t type)
{
    if (top < 3 || top >= static_cast<long>(var.value_size))
        return false;
    const uint8_t cmd = var.value[top - 2];
    if (var.value[top - 1] != TAG_COMMAND)
        return false;
    if (type == TYPE_PROGRAM)
        return cmd == CMD_PRGM;
    if (type == TYPE_FUNCTION)
        return cmd == CMD_FUNC;
    return cmd == CMD_PRGM || cmd == CMD_FUNC;
}

long lock_old_top(const ti92p_var& var)
{
    for (long i = static_cast<long>(var.value_size) - 1; i >= 2; i--)
        if (var.value[i] == 0xE5 || var.value[i - 1] == 0xE4)
            return i;
    return -1;
}

int lock_protect(ti92p_var& var, long top, const uint8_t passcode[9])
{
    // The walk leaves the end marker and the command below the top: a top
    // below 3 would put the block before the program's first byte.
    if (top < 3)
        return VAR_SPLICE_RANGE;
    uint8_t protect_data[LOCK_LEN];
    std::memcpy(protect_data, lock_template, LOCK_LEN);
    for (unsigned k = 0; k < 8; k++)
        protect_data[passcode_pos[k]] = rotl8(static_cast<uint8_t>(passcode[7 - k] ^ passcode_mask), k);
    return var_insert_data(var, static_cast<int32_t>(top - 2), LOCK_LEN, protect_data);
}

int lock_unprotect(ti92p_var& var, long top, const uint8_t passcode[9])
{
    const long p = find_block(var, top);
    if (p < 0)
        return UNLOCK_NO_BLOCK;
    const uint8_t* block = var.value + p;
    char test_code[9] = {};
    for (unsigned k = 0; k < 8; k++)
        test_code[7 - k] = static_cast<char>(rotr8(block[passcode_pos[k]], k) ^ passcode_mask);
    // Compared as texts: up to the first NUL of either.
    if (passcode != nullptr && std::strcmp(test_code, reinterpret_cast<const char*>(passcode)) != 0)
        return UNLOCK_BAD_PASSCODE;
    if (var_delete_data(var, static_cast<int32_t>(p), LOCK_LEN) != VAR_SPLICE_OK)
        return UNLOCK_SPLICE;
    return 0;
}

int lock_unprotect_either(ti92p_var& var, long top, const uint8_t passcode[9], const uint8_t* alt)
{
    const int r = lock_unprotect(var, top, passcode);
    return r == UNLOCK_BAD_PASSCODE && alt != nullptr ? lock_unprotect(var, top, alt) : r;
}

int lock_count_blocks(const ti92p_var& var, long top)
{
    long p = find_block(var, top);
    int n = 0;
    while (p >= 0 && block_matches(var, p)) {
        n++;
        p -= static_cast<long>(LOCK_LEN);
    }
    return n;
}
