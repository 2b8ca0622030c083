/*
 * Edits one variable's bytes while keeping its size field and checksum in step. A splice resolves
 * its position, checks range and room, changes the bytes and ends in var_fixup, which sets the
 * size before the checksum that depends on it. Copying and replacing the value leave that fixup
 * out, so stored fields survive until a splice or the caller renews them.
 */
#include "ti92p.h"

#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

uint16_t var_sum(const uint8_t* p, std::size_t n, uint16_t sum)
{
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: PSADBW against zero adds eight bytes into each
    // 64-bit half.  Less than 2^24 bytes of 0xFF make less than 2^32, so the
    // low 32 bits of each half hold its whole sum.
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (; i + 16 <= n; i += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
    // Dropping the higher bits loses nothing, as the result is kept modulo 2^16 anyway.
    const uint32_t wide = static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
                          static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc)));
    sum = static_cast<uint16_t>(sum + wide);
#endif
    // Adds the last bytes, fewer than sixteen after the vector loop, or all of them without SSE2.
    for (; i < n; i++)
        sum = static_cast<uint16_t>(sum + p[i]);
    return sum;
}

void var_checksum(ti92p_var& var)
{
    // The size enters as two separate bytes: 300 data bytes give size 301, 0x012D, which adds 0x2D
    // + 0x01 = 46.
    const uint16_t size_bytes = static_cast<uint16_t>((var.size & 0xFF) + (var.size >> 8));
    var.checksum = static_cast<uint16_t>(var_sum(var.value.data(), var.value.size(), size_bytes) + var.signature);
}

bool var_checksum_matches(const ti92p_var& var)
{
    // Must follow the same rule as var_checksum, but leaves the stored value as it is.
    const uint16_t size_bytes = static_cast<uint16_t>((var.size & 0xFF) + (var.size >> 8));
    return static_cast<uint16_t>(var_sum(var.value.data(), var.value.size(), size_bytes) + var.signature) ==
           var.checksum;
}

void var_fixup(ti92p_var& var)
{
    // The one added is the signature byte; TI92P_MAX_VALUE keeps the result within 16 bits.
    var.size = static_cast<uint16_t>(var.value.size() + 1);
    var_checksum(var);
}

namespace {

// Resolves posv to a byte index, negative for a position before the data; in
// 64 bits, so that no position and length can wrap past the checks.
int64_t resolve_pos(const ti92p_var& var, int32_t posv)
{
    // With 10 bytes, -1 gives 10, the end; -11 gives 0; -12 gives -1, which the splices refuse.
    return posv >= 0 ? static_cast<int64_t>(posv) : static_cast<int64_t>(var.value.size()) + 1 + posv;
}

} // namespace

bool var_room(ti92p_var& var, std::size_t n, bool grow)
{
#if defined(__cpp_exceptions)
    try {
        var.value.reserve(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
#else
    var.value.reserve(n);
#endif
    if (grow)
        var.value.resize(n);
    return true;
}

bool var_set_value(ti92p_var& var, const uint8_t* data, std::size_t n)
{
#if defined(__cpp_exceptions)
    try {
        // Built aside and then swapped in, so a failed allocation leaves the old value whole.
        var_bytes value(data, data + n);
        var.value.swap(value);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
#else
    var_bytes value(data, data + n);
    var.value.swap(value);
    return true;
#endif
}

bool var_copy(const ti92p_var& from, ti92p_var* to)
{
    // Filled completely before it replaces *to. The stored checksum is copied, not recomputed, so
    // a mismatch stays visible in the copy.
    ti92p_var copy;
    if (!var_set_value(copy, from.value.data(), from.value.size()))
        return false;
    copy.signature = from.signature;
    copy.checksum = from.checksum;
    copy.size = from.size;
    *to = std::move(copy);
    return true;
}

int var_insert_data(ti92p_var& var, int32_t posv, uint16_t len, const uint8_t* data)
{
    const int64_t pos = resolve_pos(var, posv);
    if (pos < 0 || pos > static_cast<int64_t>(var.value.size()))
        return VAR_SPLICE_RANGE;
    const std::size_t new_size = var.value.size() + len;
    // Room is made before begin() is taken, since reserving may move the bytes; the insert then
    // needs no allocation. For the same reason data must not point into var.value.
    if (new_size > TI92P_MAX_VALUE || !var_room(var, new_size, false))
        return VAR_SPLICE_MEMORY;
    var.value.insert(var.value.begin() + static_cast<std::ptrdiff_t>(pos), data, data + len);
    var_fixup(var);
    return VAR_SPLICE_OK;
}

int var_delete_data(ti92p_var& var, int32_t posv, uint16_t len)
{
    const int64_t pos = resolve_pos(var, posv);
    // Summed in 64 bits; a range that ends exactly at the last byte is allowed.
    if (pos < 0 || pos + static_cast<int64_t>(len) > static_cast<int64_t>(var.value.size()))
        return VAR_SPLICE_RANGE;
    const auto at = var.value.begin() + static_cast<std::ptrdiff_t>(pos);
    var.value.erase(at, at + len);
    var_fixup(var);
    return VAR_SPLICE_OK;
}
