#include "file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// File names are UTF-8 here (the program's entry point converts its wide
// arguments), and go to the system as UTF-16, so that every name Windows
// accepts works, not only those of the ANSI code page.
std::wstring widen(const std::string& path)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &w[0], n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

int errno_of(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

int os_open_excl(const std::string& path)
{
    return _wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int os_sync(int fd) { return _commit(fd); }
int os_pid() { return _getpid(); }
int os_remove(const std::string& path) { return _wremove(widen(path).c_str()); }
bool os_replace(const std::string& from, const std::string& to)
{
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    errno = errno_of(GetLastError());
    return false;
}
const char* const folder_separators = "/\\:";
#else
int os_open_excl(const std::string& path)
{
    // 0600 until the bytes are complete: nobody else can open it meanwhile.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
}
int os_sync(int fd) { return fsync(fd); }
int os_pid() { return static_cast<int>(getpid()); }
int os_remove(const std::string& path) { return unlink(path.c_str()); }
bool os_replace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }
const char* const folder_separators = "/";
#endif

// Sums of the pieces' lengths, taken before a transfer moves them on.
std::size_t total_len(const io_piece* pieces, int count)
{
    std::size_t n = 0;
    for (int i = 0; i < count; i++)
        n += pieces[i].len;
    return n;
}

// Writes every piece; the FILE_SAVE_* result of where a short write ended.
int write_pieces(int fd, io_piece* pieces, int count, int* err)
{
    const std::size_t total = total_len(pieces, count);
    const std::size_t first = count > 0 ? pieces[0].len : 0;
    const std::size_t last = count > 1 ? pieces[count - 1].len : 0;
#if !defined(_WIN32) && defined(SIGXFSZ)
    // Past a file-size limit the write fails with EFBIG instead of the
    // process being killed with the temporary file left behind.
    struct sigaction ignore = {}, was = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &was);
#endif
    errno = 0;
    const std::size_t done = file_transfer(fd, pieces, count, true);
    const int e = errno != 0 ? errno : EIO;
#if !defined(_WIN32) && defined(SIGXFSZ)
    sigaction(SIGXFSZ, &was, nullptr);
#endif
    if (done == total)
        return FILE_SAVE_OK;
    *err = e;
    if (done < first)
        return FILE_SAVE_FIRST;
    if (done < total - last)
        return FILE_SAVE_MIDDLE;
    return FILE_SAVE_LAST;
}

// A FIFO or a device takes the bytes where it is.
int write_direct(int fd, io_piece* pieces, int count, int* err)
{
    int rc = write_pieces(fd, pieces, count, err);
    if (file_close(fd) != 0 && rc == FILE_SAVE_OK) {
        *err = errno;
        rc = FILE_SAVE_COMMIT;
    }
    return rc;
}

#ifndef _WIN32
// The path of the file that fd is open on, as the system resolved it: links
// are followed the way the kernel followed them when it opened the name.
bool opened_path(int fd, const std::string& name, std::string* path)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink(link, buf, sizeof buf - 1);
    if (n > 0 && buf[0] == '/') {
        *path = std::string(buf, static_cast<std::size_t>(n));
        return true;
    }
    // No /proc: the name, resolved now that the open has succeeded.
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return false;
    *path = real;
    std::free(real);
    return true;
}
#endif

} // namespace

std::size_t file_transfer(int fd, io_piece* pieces, int count, bool writing)
{
    std::size_t done = 0;
    int first = 0;
    while (first < count) {
        if (pieces[first].len == 0) {
            first++;
            continue;
        }
#ifdef _WIN32
        const int n = writing ? _write(fd, pieces[first].data, static_cast<unsigned>(pieces[first].len))
                              : _read(fd, pieces[first].data, static_cast<unsigned>(pieces[first].len));
#else
        struct iovec iov[4];
        int k = 0;
        for (int i = first; i < count && k < 4; i++, k++) {
            iov[k].iov_base = pieces[i].data;
            iov[k].iov_len = pieces[i].len;
        }
        const ssize_t n = writing ? writev(fd, iov, k) : readv(fd, iov, k);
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

int file_close(int fd)
{
#ifdef _WIN32
    return _close(fd);
#else
    return close(fd);
#endif
}

int file_open_read(const std::string& path, long long min, long long max, long long* size, file_read_error* why)
{
    file_read_error local;
    file_read_error& w = why != nullptr ? *why : local;
    w = file_read_error();
#ifdef _WIN32
    const std::wstring wide = widen(path);
    const int fd = wide.empty() ? -1 : _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int e = errno;
        struct _stat64 st;
        if (!wide.empty() && _wstat64(wide.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR)
            w.status = FILE_READ_FOLDER;
        else if (e == ENOENT || wide.empty())
            w.status = FILE_READ_MISSING;
        else
            w.status = FILE_READ_DENIED, w.err = e;
        return -1;
    }
    struct _stat64 st;
    const bool ok = _fstat64(fd, &st) == 0;
    const bool regular = ok && (st.st_mode & _S_IFMT) == _S_IFREG;
    const bool folder = ok && (st.st_mode & _S_IFMT) == _S_IFDIR;
#else
    // Without waiting: a FIFO with no writer would otherwise block the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || path.empty())
            w.status = FILE_READ_MISSING;
        else
            w.status = FILE_READ_DENIED, w.err = errno;
        return -1;
    }
    struct stat st;
    const bool ok = fstat(fd, &st) == 0;
    const bool regular = ok && S_ISREG(st.st_mode);
    const bool folder = ok && S_ISDIR(st.st_mode);
#endif
    if (!ok) {
        w.status = FILE_READ_DENIED, w.err = errno;
    } else if (folder) {
        w.status = FILE_READ_FOLDER;
    } else if (!regular) {
        w.status = FILE_READ_SPECIAL;
    } else {
        w.size = static_cast<long long>(st.st_size);
        if (w.size < min)
            w.status = FILE_READ_TOO_SHORT;
        else if (w.size > max)
            w.status = FILE_READ_TOO_LONG;
    }
    if (w.status != FILE_READ_OK) {
        file_close(fd);
        return -1;
    }
    *size = w.size;
    return fd;
}

int file_replace(const std::string& path, io_piece* pieces, int count, int* err)
{
    int local_err = 0;
    int& e = err != nullptr ? *err : local_err;
    e = 0;
    if (path.empty()) {
        e = ENOENT;
        return FILE_SAVE_OPEN;
    }

    // The target as the system opens it for a plain write.
    std::string target = path;
    bool created = false; // made here, through a dangling link: removed on failure
#ifdef _WIN32
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD le = GetLastError();
        if (le != ERROR_FILE_NOT_FOUND) {
            e = errno_of(le);
            return FILE_SAVE_OPEN;
        }
    } else if (GetFileType(h) != FILE_TYPE_DISK) {
        // NUL, CON, a pipe: written where they are.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            e = EIO;
            return FILE_SAVE_OPEN;
        }
        return write_direct(fd, pieces, count, &e);
    } else {
        // The read-only attribute guards a file as the system's copy
        // respects it, for every user (wine, run as root, would let the
        // open above pass).
        BY_HANDLE_FILE_INFORMATION info;
        const bool read_only = GetFileInformationByHandle(h, &info) != 0 &&
                               (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        CloseHandle(h);
        if (read_only) {
            e = EACCES;
            return FILE_SAVE_OPEN;
        }
    }
#else
    // Opened with O_CREAT, so that in a sticky folder the kernel's rules for
    // links and for other users' files apply as to any plain write.  A file
    // made here (a new name, or the file a dangling link names) is removed
    // again if the save fails.
    struct stat st = {};
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        struct stat probe;
        const bool dangling = stat(path.c_str(), &probe) != 0 && errno == ENOENT;
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        created = fd >= 0 && dangling;
    }
    if (fd < 0) {
        e = errno;
        return FILE_SAVE_OPEN;
    }
    if (fstat(fd, &st) != 0) {
        e = errno;
        close(fd);
        if (created)
            unlink(path.c_str());
        return FILE_SAVE_OPEN;
    }
    if (!S_ISREG(st.st_mode))
        return write_direct(fd, pieces, count, &e);
    const bool found = opened_path(fd, path, &target);
    if (!found)
        e = errno;
    close(fd);
    if (!found) {
        if (created)
            unlink(path.c_str());
        return FILE_SAVE_OPEN;
    }
#endif

    // Everything goes to a new file beside the target first; the target is
    // replaced only once that file is complete and on disk.  The temporary
    // name is short whatever the target's, so a target with a name near the
    // system's limit can still be saved.
    const std::string::size_type slash = target.find_last_of(folder_separators);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; attempt++) {
        char name[48];
        std::snprintf(name, sizeof name, ".vell92p-%d-%d.tmp", os_pid(), attempt);
        temp = folder + name;
        out = os_open_excl(temp);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        e = errno;
        if (created)
            os_remove(target);
        return FILE_SAVE_OPEN;
    }

    int rc = FILE_SAVE_OK;
#ifndef _WIN32
    // The old file's owner where we may (only a privileged user can give a
    // file away), then its permission bits, set-id and sticky bits included:
    // a change of owner clears some of them.  A new name has been made above
    // with the usual mode, 0666 less the umask.
    if (fchown(out, st.st_uid, st.st_gid) != 0) {
        // Not privileged: the new file is ours, as the old one was.
    }
    if (fchmod(out, st.st_mode & 07777) != 0) {
        e = errno;
        rc = FILE_SAVE_OPEN;
    }
#endif
    if (rc == FILE_SAVE_OK)
        rc = write_pieces(out, pieces, count, &e);
    if (rc == FILE_SAVE_OK && os_sync(out) != 0) {
        e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (file_close(out) != 0 && rc == FILE_SAVE_OK) {
        e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (rc == FILE_SAVE_OK && !os_replace(temp, target)) {
        e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (rc != FILE_SAVE_OK) {
        os_remove(temp);
        if (created)
            os_remove(target);
    }
    return rc;
}
