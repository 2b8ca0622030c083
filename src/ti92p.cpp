#include "ti92p.h"

#include <cerrno>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bytes.h"
#include "file_io.h"

static_assert(TI92P_OFF_CONSTANT1 == TI92P_OFF_FILETYPE + 8, "filetype is 8 bytes");
static_assert(TI92P_OFF_FOLDER == TI92P_OFF_CONSTANT1 + 2, "constant1 is 2 bytes");
static_assert(TI92P_OFF_CONSTANT2 == TI92P_OFF_FOLDER + 8, "folder is 8 bytes");
static_assert(TI92P_OFF_CONSTANT3 == TI92P_OFF_CONSTANT2 + 40, "constant2 is 40 bytes");
static_assert(TI92P_OFF_NAME == TI92P_OFF_CONSTANT3 + 6, "constant3 is 6 bytes");
static_assert(TI92P_OFF_TYPE == TI92P_OFF_NAME + 8, "name is 8 bytes");
static_assert(TI92P_OFF_FILESIZE == TI92P_OFF_TYPE + 4, "type is 4 bytes");
static_assert(TI92P_OFF_CONSTANT4 == TI92P_OFF_FILESIZE + 4, "filesize is 4 bytes");
static_assert(TI92P_OFF_SIZE == TI92P_OFF_CONSTANT4 + 6, "constant4 is 6 bytes");
static_assert(TI92P_HEADER_LEN == TI92P_OFF_SIZE + 2, "size is 2 bytes");

const ti92p_var EMPTY_TI92P_VAR = {};

// ---- header and footer bytes ----------------------------------------------

// The 88 header bytes, field by field in their byte orders, to and from a record.
static void var_decode_header(const uint8_t in[TI92P_HEADER_LEN], ti92p_header& h)
{
    std::memcpy(h.filetype, in + TI92P_OFF_FILETYPE, sizeof h.filetype);
    std::memcpy(h.constant1, in + TI92P_OFF_CONSTANT1, sizeof h.constant1);
    std::memcpy(h.folder, in + TI92P_OFF_FOLDER, sizeof h.folder);
    std::memcpy(h.constant2, in + TI92P_OFF_CONSTANT2, sizeof h.constant2);
    std::memcpy(h.constant3, in + TI92P_OFF_CONSTANT3, sizeof h.constant3);
    std::memcpy(h.name, in + TI92P_OFF_NAME, sizeof h.name);
    h.type = get_le32(in + TI92P_OFF_TYPE);
    h.filesize = get_le32(in + TI92P_OFF_FILESIZE);
    std::memcpy(h.constant4, in + TI92P_OFF_CONSTANT4, sizeof h.constant4);
    // The one big-endian field.
    h.size = get_be16(in + TI92P_OFF_SIZE);
}

static void var_encode_header(const ti92p_header& h, uint8_t out[TI92P_HEADER_LEN])
{
    std::memcpy(out + TI92P_OFF_FILETYPE, h.filetype, sizeof h.filetype);
    std::memcpy(out + TI92P_OFF_CONSTANT1, h.constant1, sizeof h.constant1);
    std::memcpy(out + TI92P_OFF_FOLDER, h.folder, sizeof h.folder);
    std::memcpy(out + TI92P_OFF_CONSTANT2, h.constant2, sizeof h.constant2);
    std::memcpy(out + TI92P_OFF_CONSTANT3, h.constant3, sizeof h.constant3);
    std::memcpy(out + TI92P_OFF_NAME, h.name, sizeof h.name);
    put_le32(out + TI92P_OFF_TYPE, h.type);
    put_le32(out + TI92P_OFF_FILESIZE, h.filesize);
    std::memcpy(out + TI92P_OFF_CONSTANT4, h.constant4, sizeof h.constant4);
    put_be16(out + TI92P_OFF_SIZE, h.size);
}

bool var_is_empty(const ti92p_var& var)
{
    return var.footer.signature == 0 && var.footer.checksum == 0 && var.header.size == 0 &&
           var.value_size == 0;
}

// ---- load -----------------------------------------------------------------

ti92p_var var_load(const std::string& filename, file_read_error* why)
{
    ti92p_var var = EMPTY_TI92P_VAR;
    // The data is located by the file's length, not by the size field.  Only a
    // regular file has a length to go by (a directory, a FIFO or /dev/zero has
    // none), and the length is checked before anything is allocated, so a huge
    // file costs no more to refuse than a small one.
    long long file_size = 0;
    const int fd = file_open_read(filename, TI92P_OVERHEAD + 1, TI92P_OVERHEAD + TI92P_MAX_VALUE, &file_size, why);
    if (fd < 0)
        return var;
    const std::size_t file_len = static_cast<std::size_t>(file_size);

    // One read: the header into its own bytes, the data and the footer into
    // the buffer that becomes the record's (three bytes longer than the data).
    const std::size_t value_len = file_len - TI92P_OVERHEAD;
    uint8_t* buf = new (std::nothrow) uint8_t[value_len + TI92P_FOOTER_LEN];
    if (buf == nullptr) {
        file_close(fd);
        if (why != nullptr)
            why->status = FILE_READ_MEMORY;
        return var;
    }
    uint8_t head[TI92P_HEADER_LEN];
    io_piece pieces[2] = {{head, sizeof head}, {buf, value_len + TI92P_FOOTER_LEN}};
    errno = 0;
    const std::size_t got = file_transfer(fd, pieces, 2, false);
    const int read_err = errno;
    file_close(fd);
    if (got != file_len) {
        delete[] buf;
        if (why != nullptr) {
            why->status = FILE_READ_DENIED;
            why->err = read_err != 0 ? read_err : EIO;
        }
        return var;
    }

    var_decode_header(head, var.header);                                   // offsets 0 .. 87
    const uint8_t* foot = buf + value_len;
    var.footer.signature = foot[0];                                        // offset file_len - 3
    var.footer.checksum = get_le16(foot + 1);                              // file_len - 2, - 1
    var.value_size = static_cast<uint16_t>(value_len);
    var.value = buf;
    return var;
}

ti92p_var var_open(const std::string& filename)
{
    return var_load(filename, nullptr);
}

// ---- fixup ----------------------------------------------------------------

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
    const uint32_t wide = static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
                          static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc)));
    sum = static_cast<uint16_t>(sum + wide);
#endif
    for (; i < n; i++)
        sum = static_cast<uint16_t>(sum + p[i]);
    return sum;
}

void var_checksum(ti92p_var& var)
{
    const uint16_t size_bytes = static_cast<uint16_t>((var.header.size & 0xFF) + (var.header.size >> 8));
    var.footer.checksum = static_cast<uint16_t>(var_sum(var.value, var.value_size, size_bytes) + var.footer.signature);
}

bool var_checksum_matches(const ti92p_var& var)
{
    ti92p_var recomputed = var;
    var_checksum(recomputed);
    return recomputed.footer.checksum == var.footer.checksum;
}

void var_fixup(ti92p_var& var)
{
    var.header.size = static_cast<uint16_t>(var.value_size + 1);
    var_checksum(var);
    var.header.filesize = static_cast<uint32_t>(var.value_size) + TI92P_OVERHEAD;
}

void var_close(ti92p_var& var)
{
    delete[] var.value;
    var = EMPTY_TI92P_VAR;
}

// ---- save -----------------------------------------------------------------

int var_save(const ti92p_var& var, const std::string& filename, int* err)
{
    // One write of header, data and footer, from where they are.
    uint8_t head[TI92P_HEADER_LEN];
    var_encode_header(var.header, head);
    uint8_t foot[TI92P_FOOTER_LEN] = {var.footer.signature, static_cast<uint8_t>(var.footer.checksum),
                                      static_cast<uint8_t>(var.footer.checksum >> 8)};
    io_piece pieces[3] = {{head, sizeof head}, {var.value, var.value_size}, {foot, sizeof foot}};
    static_assert(int(FILE_SAVE_OPEN) == int(VAR_SAVE_CREATE) && int(FILE_SAVE_FIRST) == int(VAR_SAVE_HEADER) &&
                      int(FILE_SAVE_MIDDLE) == int(VAR_SAVE_DATA) && int(FILE_SAVE_LAST) == int(VAR_SAVE_FOOTER) &&
                      int(FILE_SAVE_COMMIT) == int(VAR_SAVE_COMMIT),
                  "a short write in each piece is the save result of that part of the file");
    file_save_error why;
    const int rc = file_replace(filename, pieces, 3, &why);
    if (err != nullptr)
        *err = why.err;
    return rc;
}

// ---- splices --------------------------------------------------------------

// Resolves posv to a byte index, negative for a position before the data; in
// 64 bits, so that no position and length can wrap past the checks.
static int64_t resolve_pos(const ti92p_var& var, int32_t posv)
{
    return posv >= 0 ? static_cast<int64_t>(posv) : static_cast<int64_t>(var.value_size) + 1 + posv;
}

int var_insert_data(ti92p_var& var, int32_t posv, uint16_t len, const uint8_t* data)
{
    const int64_t pos = resolve_pos(var, posv);
    if (pos < 0 || pos > var.value_size)
        return VAR_SPLICE_RANGE;
    const std::size_t new_size = static_cast<std::size_t>(var.value_size) + len;
    if (new_size > TI92P_MAX_VALUE)
        return VAR_SPLICE_MEMORY;
    uint8_t* buf = new (std::nothrow) uint8_t[new_size];
    if (buf == nullptr)
        return VAR_SPLICE_MEMORY;
    const std::size_t p = static_cast<std::size_t>(pos);
    if (p != 0)
        std::memcpy(buf, var.value, p);
    if (len != 0)
        std::memcpy(buf + p, data, len);
    if (var.value_size != p)
        std::memcpy(buf + p + len, var.value + p, var.value_size - p);
    delete[] var.value;
    var.value = buf;
    var.value_size = static_cast<uint16_t>(new_size);
    var_fixup(var);
    return VAR_SPLICE_OK;
}

int var_delete_data(ti92p_var& var, int32_t posv, uint16_t len)
{
    const int64_t pos = resolve_pos(var, posv);
    if (pos < 0 || pos + static_cast<int64_t>(len) > var.value_size)
        return VAR_SPLICE_RANGE;
    const std::size_t p = static_cast<std::size_t>(pos);
    const std::size_t new_size = static_cast<std::size_t>(var.value_size) - len;
    // new[0] still gives a buffer: deleting every byte leaves empty data.
    uint8_t* buf = new (std::nothrow) uint8_t[new_size];
    if (buf == nullptr)
        return VAR_SPLICE_MEMORY;
    if (p != 0)
        std::memcpy(buf, var.value, p);
    if (new_size != p)
        std::memcpy(buf + p, var.value + p + len, new_size - p);
    delete[] var.value;
    var.value = buf;
    var.value_size = static_cast<uint16_t>(new_size);
    var_fixup(var);
    return VAR_SPLICE_OK;
}
