#include "ti92p.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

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

// ---- portability shims ----------------------------------------------------

#ifdef _WIN32
// File names are UTF-8 here (the program's entry point converts its wide
// arguments), and go to the system as UTF-16, so that every name Windows
// accepts works, not only those of the ANSI code page.
static std::wstring widen(const char* path)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &w[0], n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}
typedef struct _stat64 stat_buf;
static int os_fstat(int fd, stat_buf* st) { return _fstat64(fd, st); }
static int os_stat(const char* path, stat_buf* st) { return _wstat64(widen(path).c_str(), st); }
static int os_open_read(const char* path) { return _wopen(widen(path).c_str(), _O_RDONLY | _O_BINARY); }
static int os_open_trunc(const char* path)
{
    return _wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
static int os_open_excl(const char* path)
{
    return _wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
static long os_read(int fd, void* buf, std::size_t n) { return _read(fd, buf, static_cast<unsigned>(n)); }
static long os_write(int fd, const void* buf, std::size_t n)
{
    return _write(fd, buf, static_cast<unsigned>(n));
}
static int os_close(int fd) { return _close(fd); }
static int os_sync(int fd) { return _commit(fd); }
static int os_pid() { return _getpid(); }
static int os_remove(const char* path) { return _wremove(widen(path).c_str()); }
static bool os_replace(const char* from, const char* to)
{
    return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           0;
}
#define OS_ISREG(m) (((m) & _S_IFMT) == _S_IFREG)
#else
typedef struct stat stat_buf;
static int os_fstat(int fd, stat_buf* st) { return fstat(fd, st); }
static int os_stat(const char* path, stat_buf* st) { return stat(path, st); }
static int os_open_read(const char* path) { return open(path, O_RDONLY | O_NOCTTY); }
// 0666 less the umask: the mode fopen(path, "wb") would give a new file.
static int os_open_trunc(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666); }
static int os_open_excl(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666); }
static int os_close(int fd) { return close(fd); }
static int os_sync(int fd) { return fsync(fd); }
static int os_pid() { return static_cast<int>(getpid()); }
static int os_remove(const char* path) { return unlink(path); }
static bool os_replace(const char* from, const char* to) { return rename(from, to) == 0; }
#define OS_ISREG(m) S_ISREG(m)
#endif

// Moves the pieces in order, in one readv or writev where the system has them
// (a file is read and written in a single system call), piece by piece where
// it has not.  Returns the bytes moved before a failure or the end of the file.
struct io_piece {
    uint8_t* data;
    std::size_t len;
};

static std::size_t transfer(int fd, io_piece* pieces, int count, bool writing)
{
    std::size_t done = 0;
    int first = 0;
    while (first < count) {
        if (pieces[first].len == 0) {
            first++;
            continue;
        }
#ifdef _WIN32
        long n = writing ? os_write(fd, pieces[first].data, pieces[first].len)
                         : os_read(fd, pieces[first].data, pieces[first].len);
#else
        struct iovec iov[4];
        int k = 0;
        for (int i = first; i < count && k < 4; i++, k++) {
            iov[k].iov_base = pieces[i].data;
            iov[k].iov_len = pieces[i].len;
        }
        ssize_t n = writing ? writev(fd, iov, k) : readv(fd, iov, k);
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
        for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t take = left < pieces[first].len ? left : pieces[first].len;
            pieces[first].data += take;
            pieces[first].len -= take;
            left -= take;
            if (pieces[first].len == 0)
                first++;
        }
    }
    return done;
}

// ---- header and footer bytes ----------------------------------------------

static uint32_t get_le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static void put_le32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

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
    h.size = static_cast<uint16_t>(in[TI92P_OFF_SIZE] << 8 | in[TI92P_OFF_SIZE + 1]);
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
    out[TI92P_OFF_SIZE] = static_cast<uint8_t>(h.size >> 8);
    out[TI92P_OFF_SIZE + 1] = static_cast<uint8_t>(h.size);
}

bool var_is_empty(const ti92p_var& var)
{
    return var.footer.signature == 0 && var.footer.checksum == 0 && var.header.size == 0 &&
           var.value_size == 0;
}

// ---- load -----------------------------------------------------------------

ti92p_var var_open(const std::string& filename)
{
    ti92p_var var = EMPTY_TI92P_VAR;
    int fd = os_open_read(filename.c_str());
    if (fd < 0)
        return var;

    // The data is located by the file's length, not by the size field.  Only a
    // regular file has a length to go by (a directory, a FIFO or /dev/zero has
    // none), and the length is checked before anything is allocated, so a huge
    // file costs no more to refuse than a small one.
    stat_buf st;
    if (os_fstat(fd, &st) != 0 || !OS_ISREG(st.st_mode) ||
        st.st_size <= static_cast<long long>(TI92P_OVERHEAD) ||
        st.st_size > static_cast<long long>(TI92P_OVERHEAD + TI92P_MAX_VALUE)) {
        os_close(fd);
        return var;
    }
    const std::size_t file_len = static_cast<std::size_t>(st.st_size);

    // One read: the header into its own bytes, the data and the footer into
    // the buffer that becomes the record's (three bytes longer than the data).
    const std::size_t value_len = file_len - TI92P_OVERHEAD;
    uint8_t* buf = new (std::nothrow) uint8_t[value_len + TI92P_FOOTER_LEN];
    if (buf == nullptr) {
        os_close(fd);
        return var;
    }
    uint8_t head[TI92P_HEADER_LEN];
    io_piece pieces[2] = {{head, sizeof head}, {buf, value_len + TI92P_FOOTER_LEN}};
    const std::size_t got = transfer(fd, pieces, 2, false);
    os_close(fd);
    if (got != file_len) {
        delete[] buf;
        return var;
    }

    var_decode_header(head, var.header);                                   // offsets 0 .. 87
    const uint8_t* foot = buf + value_len;
    var.footer.signature = foot[0];                                        // offset file_len - 3
    var.footer.checksum = static_cast<uint16_t>(foot[1] | foot[2] << 8);   // file_len - 2, - 1
    var.value_size = static_cast<uint16_t>(value_len);
    var.value = buf;
    return var;
}

// ---- fixup ----------------------------------------------------------------

void var_checksum(ti92p_var& var)
{
    // The data is read through locals: bytes may alias anything, so through
    // var the compiler would reload value and value_size at every byte, and
    // could not add many bytes at once.
    const uint8_t* p = var.value;
    const std::size_t n = var.value_size;
    uint16_t sum = static_cast<uint16_t>((var.header.size & 0xFF) + (var.header.size >> 8));
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: PSADBW against zero adds eight bytes into each
    // 64-bit half.  65534 bytes of 0xFF make less than 2^24, so the low 32 bits
    // of each half hold its whole sum.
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
    var.footer.checksum = static_cast<uint16_t>(sum + var.footer.signature);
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

// Writes the file to fd in one write of header, data and footer.  The result
// tells which part of the file a short write cut into.
static int write_image(int fd, const ti92p_var& var)
{
    uint8_t head[TI92P_HEADER_LEN];
    var_encode_header(var.header, head);
    uint8_t foot[TI92P_FOOTER_LEN] = {var.footer.signature, static_cast<uint8_t>(var.footer.checksum),
                                      static_cast<uint8_t>(var.footer.checksum >> 8)};
    io_piece pieces[3] = {{head, sizeof head}, {var.value, var.value_size}, {foot, sizeof foot}};
    const std::size_t done = transfer(fd, pieces, 3, true);
    if (done < TI92P_HEADER_LEN)
        return VAR_SAVE_HEADER;
    if (done < TI92P_HEADER_LEN + var.value_size)
        return VAR_SAVE_DATA;
    if (done < TI92P_OVERHEAD + var.value_size)
        return VAR_SAVE_FOOTER;
    return VAR_SAVE_OK;
}

#ifndef _WIN32
// Follows symbolic links from path to the file they name, so that saving
// through a link replaces the file and keeps the link.  A dangling link gives
// the path it points to, where the file will be created.
static std::string resolve_links(const std::string& path)
{
    std::string p = path;
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        char target[4096];
        ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
        if (n < 0)
            return p;
        target[n] = '\0';
        if (target[0] == '/') {
            p = target;
        } else {
            std::string::size_type slash = p.rfind('/');
            p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
        }
    }
    return p;
}
#endif

static int save_direct(const ti92p_var& var, const std::string& path)
{
    int fd = os_open_trunc(path.c_str());
    if (fd < 0)
        return VAR_SAVE_CREATE;
    int rc = write_image(fd, var);
    if (os_close(fd) != 0 && rc == VAR_SAVE_OK)
        rc = VAR_SAVE_COMMIT;
    return rc;
}

int var_save(const ti92p_var& var, const std::string& filename)
{
    if (filename.empty())
        return VAR_SAVE_CREATE;

    // A FIFO or a device cannot be renamed over: it gets the bytes directly,
    // opened by the name given (which for /dev/stdout is a link that only the
    // system itself can follow).
    stat_buf st;
    const bool exists = os_stat(filename.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return VAR_SAVE_CREATE;
    if (exists && !OS_ISREG(st.st_mode))
        return save_direct(var, filename);
#ifdef _WIN32
    const std::string target = filename;
#else
    const std::string target = resolve_links(filename);
#endif

    // Everything goes to a new file beside the target first; the target is
    // replaced only once that file is complete and on disk.  The temporary
    // name is short whatever the target's, so a target with a name near the
    // system's limit can still be saved.
#ifdef _WIN32
    const std::string::size_type slash = target.find_last_of("/\\:");
#else
    const std::string::size_type slash = target.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        char name[48];
        std::snprintf(name, sizeof name, ".vell92p-%d-%d.tmp", os_pid(), attempt);
        temp = folder + name;
        fd = os_open_excl(temp.c_str());
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return VAR_SAVE_CREATE;

#ifndef _WIN32
    if (exists) {
        // Keep the target's owner where we may (only a privileged user can give
        // a file away), then its permission bits: a change of owner may clear
        // some of them.
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not privileged: the new file is ours, as the old one was.
        }
        if (fchmod(fd, st.st_mode & 07777) != 0) {
            os_close(fd);
            os_remove(temp.c_str());
            return VAR_SAVE_CREATE;
        }
    }
#endif

    int rc = write_image(fd, var);
    if (rc == VAR_SAVE_OK && os_sync(fd) != 0)
        rc = VAR_SAVE_COMMIT;
    if (os_close(fd) != 0 && rc == VAR_SAVE_OK)
        rc = VAR_SAVE_COMMIT;
    if (rc == VAR_SAVE_OK && !os_replace(temp.c_str(), target.c_str()))
        rc = VAR_SAVE_COMMIT;
    if (rc != VAR_SAVE_OK)
        os_remove(temp.c_str());
    return rc;
}

// ---- splices --------------------------------------------------------------

// Resolves posv to a byte index; -1 for a position before the data.
static long resolve_pos(const ti92p_var& var, int32_t posv)
{
    return posv >= 0 ? static_cast<long>(posv) : static_cast<long>(var.value_size) + 1 + posv;
}

int var_insert_data(ti92p_var& var, int32_t posv, uint16_t len, const uint8_t* data)
{
    const long pos = resolve_pos(var, posv);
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
    const long pos = resolve_pos(var, posv);
    if (pos < 0 || pos + static_cast<long>(len) > var.value_size)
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
