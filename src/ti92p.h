// One variable's data as the general layout's entries hold it, and what the
// lock step needs of it: the data bytes, the last byte, the stored checksum
// and the size field, with the splices that change the data and the fixup
// that puts the size and checksum right again.  The files themselves are
// read and written by the general layout (ti9x.h: var_open, var_save).
//
// In a one-entry file (.9xp; also .92p and .89p) the data sits at offset 88,
// after the big-endian size field at 86 (data bytes + 1, the signature
// byte); the signature byte and the little-endian checksum, the sum of the
// size bytes and the data, follow it.  Nothing here prints.
#ifndef VELL92P_TI92P_H
#define VELL92P_TI92P_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// Every allocation of a variable's data is checked: it goes through the
// nothrow new, and a failure is a std::bad_alloc that the functions below
// and the reader catch at once and turn into their results.
template <class T>
struct checked_allocator {
    using value_type = T;
    checked_allocator() = default;
    template <class U>
    checked_allocator(const checked_allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        void* p = ::operator new(n * sizeof(T), std::nothrow);
        if (p == nullptr) {
#if defined(__cpp_exceptions)
            throw std::bad_alloc();
#else
            std::abort(); // where nothing could catch it (a build without exceptions)
#endif
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
    // Bytes made room for without a value (resize) are left unset, not
    // zeroed: the one that does it, the reader, fills them at once.
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T, class U>
bool operator==(const checked_allocator<T>&, const checked_allocator<U>&) noexcept
{
    return true;
}
template <class T, class U>
bool operator!=(const checked_allocator<T>&, const checked_allocator<U>&) noexcept
{
    return false;
}

using var_bytes = std::vector<uint8_t, checked_allocator<uint8_t>>;

struct ti92p_var {
    var_bytes value;            // the data but its last byte
    uint8_t signature = 0;      // the last byte: 0xDC for a program or function
    uint16_t checksum = 0;      // as stored, until a splice or var_fixup puts it right
    uint16_t size = 0;          // the size field: value bytes + 1, as read until then
};

enum : std::size_t {
    // The size field holds value bytes + 1 in 16 bits.
    TI92P_MAX_VALUE = 65534,
};

// Results of the splices.
enum {
    VAR_SPLICE_OK = 0,
    VAR_SPLICE_RANGE = 1,  // position or range outside the data
    VAR_SPLICE_MEMORY = 2, // no memory, or the result would exceed TI92P_MAX_VALUE
};

// The n bytes at data as the variable's value, or a copy of another
// variable; false, with nothing changed, where memory ran out.
bool var_set_value(ti92p_var& var, const uint8_t* data, std::size_t n);
bool var_copy(const ti92p_var& from, ti92p_var* to);

// Room for n bytes of value (its length stays unless grow: then it is n,
// the new bytes unset, for the caller to fill); false, with nothing
// changed, where memory ran out.
bool var_room(ti92p_var& var, std::size_t n, bool grow);

// Brings size and checksum up to date with the data.
void var_fixup(ti92p_var& var);

// The checksum rule's sum: sum plus every one of the n bytes at p, wrapping
// in 16 bits.  Shared by every layout of these files.
uint16_t var_sum(const uint8_t* p, std::size_t n, uint16_t sum);

// Recomputes checksum from the size field already held.
void var_checksum(ti92p_var& var);

// Whether the stored checksum is the one the checksum rule gives over the
// size field and data held.
bool var_checksum_matches(const ti92p_var& var);

// Insert len bytes of data at posv, or delete len bytes from posv.  A negative
// posv counts from the end: -1 is the position after the last byte.  VAR_SPLICE_*
// result; on failure the record is untouched; on success it is fixed up.
int var_insert_data(ti92p_var& var, int32_t posv, uint16_t len, const uint8_t* data);
int var_delete_data(ti92p_var& var, int32_t posv, uint16_t len);

#endif
