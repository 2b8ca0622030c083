// The disk's file layer: reading a regular file of bounded length in one go,
// and what the driver asks of names and open streams.  Replacing is
// file_replace.cpp's.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "file_disk.h"

#ifdef _WIN32
#include <io.h>

#include "file_windows.h"
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Takes one piece a call, as _read fills a single buffer; disk_move calls again for the pieces
// after it.
long read_step(int fd, const io_piece* pieces, int count)
{
    return count > 0 ? _read(fd, pieces[0].data, static_cast<unsigned>(pieces[0].len)) : 0;
}
#else
// Fills up to four pieces in one system call. Further pieces are not lost: the count returned
// covers only what was read, and disk_move comes back for the rest.
long read_step(int fd, const io_piece* pieces, int count)
{
    struct iovec iov[4];
    int k = 0;
    for (int i = 0; i < count && k < 4; i++, k++) {
        iov[k].iov_base = pieces[i].data;
        iov[k].iov_len = pieces[i].len;
    }
    return static_cast<long>(readv(fd, iov, k));
}
#endif

// The pieces are used up on the way: their data and len move past the bytes done. A result below
// their total means end of file or an error, which errno alone tells apart.
std::size_t disk_transfer(int fd, io_piece* pieces, int count, bool writing)
{
    // Writes go through the replace's system calls, which tests replace.
    return disk_move(fd, pieces, count, writing ? disk_write_step : read_step);
}

int disk_close(int fd)
{
#ifdef _WIN32
    return _close(fd);
#else
    return close(fd);
#endif
}

bool disk_exists(const std::string& path)
{
#ifdef _WIN32
    struct _stat64 st;
    return _wstat64(widen(path).c_str(), &st) == 0;
#else
    struct stat st;
    // lstat looks at the name itself, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
#endif
}

bool disk_is_folder(const std::string& path)
{
#ifdef _WIN32
    // The C library's stat takes no separator at the end ("sub/"), but for a
    // drive's root.
    std::string p = path;
    // "sub//" becomes "sub", while "C:/" keeps its separator because a colon stands before it, and
    // a lone "/" is kept by the size test.
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\') && p[p.size() - 2] != ':')
        p.pop_back();
    struct _stat64 st;
    return _wstat64(widen(p).c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
#else
    struct stat st;
    // stat follows links, so a link to a folder passes for a folder here.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

#ifdef _WIN32
// A file is known by its volume's serial number and its index on it.
bool identity_of(HANDLE h, file_id* id)
{
    BY_HANDLE_FILE_INFORMATION info;
    // On failure id is left as the caller had it.
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &info) == 0)
        return false;
    id->dev = info.dwVolumeSerialNumber;
    // The two 32-bit halves make one number: high 1 and low 2 give 0x100000002.
    id->ino = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id->regular = GetFileType(h) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return true;
}
bool disk_identify(const std::string& path, file_id* id)
{
    // Asks for no read or write access, only the right to query, and shares everything, so other
    // users of the file are not shut out. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be
    // opened.
    HANDLE h = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool ok = identity_of(h, id);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok;
}
bool disk_identify_fd(int fd, file_id* id)
{
    // The handle still belongs to fd, so it is not closed here.
    return identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id);
}
bool disk_is_terminal(int fd)
{
    return _isatty(fd) != 0;
}
#else
bool identity_of(const struct stat& st, file_id* id)
{
    id->regular = S_ISREG(st.st_mode);
    id->dev = static_cast<unsigned long long>(st.st_dev);
    id->ino = static_cast<unsigned long long>(st.st_ino);
    return true;
}
bool disk_identify(const std::string& path, file_id* id)
{
    struct stat st;
    // Links are followed: a link and the file it leads to get the same identity.
    return stat(path.c_str(), &st) == 0 && identity_of(st, id);
}
bool disk_identify_fd(int fd, file_id* id)
{
    struct stat st;
    return fstat(fd, &st) == 0 && identity_of(st, id);
}
bool disk_is_terminal(int fd)
{
    return isatty(fd) != 0;
}
#endif

#ifdef _WIN32
int open_for_reading(const std::string& path, file_read_error* w, bool* regular)
{
    const std::wstring wide = widen(path);
    const int fd = wide.empty() ? -1 : _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    struct _stat64 st = {};
    if (fd < 0) {
        // Kept before the stat below can overwrite errno.
        const int e = errno;
        // _wopen refuses a folder as if access were denied; the stat tells the two apart.
        if (!wide.empty() && _wstat64(wide.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR)
            w->status = FILE_READ_FOLDER;
        else if (e == ENOENT || wide.empty())
            w->status = FILE_READ_MISSING;
        else
            w->status = FILE_READ_DENIED, w->err = e;
        return -1;
    }
    // From here on the descriptor is returned even with a failure in w->status; disk_open_read
    // closes it.
    if (_fstat64(fd, &st) != 0)
        w->status = FILE_READ_DENIED, w->err = errno;
    else if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        w->status = FILE_READ_FOLDER;
    else
        disk_identify_fd(fd, &w->id);
    *regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    w->size = static_cast<long long>(st.st_size);
    return fd;
}
#else
int open_for_reading(const std::string& path, file_read_error* w, bool* regular)
{
    // Without waiting: a FIFO with no writer would otherwise block the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || path.empty())
            w->status = FILE_READ_MISSING;
        else
            w->status = FILE_READ_DENIED, w->err = errno;
        return -1;
    }
    // Zeroed so that a failed fstat leaves a mode that is not regular and a size of 0.
    struct stat st = {};
    if (fstat(fd, &st) != 0)
        w->status = FILE_READ_DENIED, w->err = errno;
    else if (S_ISDIR(st.st_mode))
        w->status = FILE_READ_FOLDER;
    else
        identity_of(st, &w->id);
    *regular = S_ISREG(st.st_mode);
    w->size = static_cast<long long>(st.st_size);
    return fd;
}
#endif

// Returns a descriptor the caller must close, or -1 with the reason in why; size is set only on
// success. Both bounds are inclusive: with min 10 and max 100, a file of 9 bytes is too short, 100
// passes and 101 is too long.
int disk_open_read(const std::string& path, long long min, long long max, long long* size, file_read_error* why)
{
    file_read_error& w = *why;
    w = file_read_error();
    bool regular = false;
    const int fd = open_for_reading(path, &w, &regular);
    if (fd < 0)
        return -1;
    // Only where no reason is set yet, so that a folder or a failed stat keeps its own.
    if (w.status == FILE_READ_OK && !regular)
        w.status = FILE_READ_SPECIAL;
    if (!regular)
        w.size = -1;
    else if (w.status == FILE_READ_OK && w.size < min)
        w.status = FILE_READ_TOO_SHORT;
    else if (w.status == FILE_READ_OK && w.size > max)
        w.status = FILE_READ_TOO_LONG;
    if (w.status != FILE_READ_OK) {
        disk_close(fd);
        return -1;
    }
    *size = w.size;
    return fd;
}

// Filled by position: the order must match the members of file_layer.
const file_layer disk_layer = {disk_open_read,    disk_transfer,    disk_close,       disk_exists,
                               disk_is_folder,    disk_replace,     disk_identify,    disk_identify_fd,
                               disk_write_stream, disk_is_terminal, disk_batch_begin, disk_batch_full,
                               disk_batch_commit, disk_batch_end};

} // namespace

// Calls step until the pieces are used up, it returns 0, or it fails; returns the bytes moved. On
// failure errno stays as step left it, which write_pieces relies on. step must never report more
// bytes than the pieces hold, or the loop below would run past the last one.
std::size_t disk_move(int fd, io_piece* pieces, int count, long (*step)(int fd, const io_piece* pieces, int count))
{
    std::size_t done = 0;
    int first = 0;
    while (first < count) {
        // An empty piece must not reach step at the front: the Windows steps would return 0 for
        // it, which ends the loop as if nothing more could be moved.
        if (pieces[first].len == 0) {
            first++;
            continue;
        }
        const long n = step(fd, pieces + first, count - first);
        // Interrupted by a signal before anything moved: the same pieces are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
        // Moves the pieces past the n bytes. With lengths 10 and 20 and n = 15, the first is used
        // up and the second starts 5 bytes further on with 15 left, where the next step resumes.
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

const file_layer& file_disk_layer()
{
    return disk_layer;
}
