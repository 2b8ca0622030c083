#include "file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#else
#include <climits>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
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

int real_open(const char* path, int flags, int mode)
{
    return _wopen(widen(path).c_str(), flags | _O_BINARY, mode);
}
long real_write(int fd, const io_piece* pieces, int count)
{
    return count > 0 ? _write(fd, pieces[0].data, static_cast<unsigned>(pieces[0].len)) : 0;
}
int real_sync(int fd) { return _commit(fd); }
int real_close(int fd) { return _close(fd); }
int real_rename(const char* from, const char* to)
{
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return 0;
    errno = errno_of(GetLastError());
    return -1;
}
int real_remove(const char* path) { return _wremove(widen(path).c_str()); }
int real_link(int, const char*)
{
    errno = ENOSYS;
    return -1;
}
int os_pid() { return _getpid(); }
const char* const folder_separators = "/\\:";
const int temp_mode = _S_IREAD | _S_IWRITE;
#else
int real_open(const char* path, int flags, int mode) { return open(path, flags, mode); }
// Up to 64 pieces in one system call.
long real_write(int fd, const io_piece* pieces, int count)
{
    struct iovec iov[64];
    const int k = count < 64 ? count : 64;
    for (int i = 0; i < k; i++) {
        iov[i].iov_base = pieces[i].data;
        iov[i].iov_len = pieces[i].len;
    }
    return static_cast<long>(writev(fd, iov, k));
}
int real_sync(int fd) { return fsync(fd); }
int real_close(int fd) { return close(fd); }
int real_rename(const char* from, const char* to) { return rename(from, to); }
int real_remove(const char* path) { return unlink(path); }
int real_link(int fd, const char* to)
{
#ifdef AT_EMPTY_PATH
    // Straight from the descriptor where the user may (it takes the right to
    // look up any file); else through its name under /proc.
    static bool by_descriptor = true;
    if (by_descriptor) {
        if (linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != EPERM && errno != ENOENT)
            return -1;
        by_descriptor = false;
    }
#endif
    char from[64];
    std::snprintf(from, sizeof from, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}
int os_pid() { return static_cast<int>(getpid()); }
const char* const folder_separators = "/";
// 0600 until the bytes are complete: nobody else can open it meanwhile.
const int temp_mode = 0600;
#endif

// The folder part of a path, its last separator included; empty for a name
// alone.
std::string folder_of(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of(folder_separators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const file_system real_system = {real_open, real_write, real_sync, real_close, real_rename, real_remove, real_link};
const file_system* sys = &real_system;

} // namespace

void file_use_system(const file_system* fs)
{
    sys = fs != nullptr ? fs : &real_system;
}

const file_system& file_real_system()
{
    return real_system;
}

std::size_t file_transfer(int fd, io_piece* pieces, int count, bool writing)
{
    std::size_t done = 0;
    int first = 0;
    while (first < count) {
        if (pieces[first].len == 0) {
            first++;
            continue;
        }
        long n;
        if (writing) {
            n = sys->write(fd, pieces + first, count - first);
        } else {
#ifdef _WIN32
            n = _read(fd, pieces[first].data, static_cast<unsigned>(pieces[first].len));
#else
            struct iovec iov[4];
            int k = 0;
            for (int i = first; i < count && k < 4; i++, k++) {
                iov[k].iov_base = pieces[i].data;
                iov[k].iov_len = pieces[i].len;
            }
            n = static_cast<long>(readv(fd, iov, k));
#endif
        }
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

bool file_exists(const std::string& path)
{
#ifdef _WIN32
    struct _stat64 st;
    return _wstat64(widen(path).c_str(), &st) == 0;
#else
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
#endif
}

bool file_is_folder(const std::string& path)
{
#ifdef _WIN32
    struct _stat64 st;
    return _wstat64(widen(path).c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

// ---- the safe replace -------------------------------------------------------

namespace {

// What the name to save to turned out to be.
enum {
    TARGET_NEW,      // no file by that name: the temporary file is renamed to it
    TARGET_EXISTING, // a regular file, open in fd: replaced, its attributes kept
    TARGET_CREATED,  // made here through a dangling link, open in fd: removed on failure
    TARGET_SPECIAL,  // a FIFO or a device, open in fd: written where it is
};

struct target {
    int kind = TARGET_NEW;
    int fd = -1;
    std::string path; // the file itself, links followed as the system followed them
#ifndef _WIN32
    struct stat st = {};
#endif
};

// The temporary file of a save, removed on SIGINT, SIGTERM and SIGHUP
// before the signal ends the run as it would have.
char pending_temp[4096];

#ifndef _WIN32
const int guarded_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temp_and_reraise(int sig)
{
    if (pending_temp[0] != '\0')
        unlink(pending_temp);
    signal(sig, SIG_DFL);
    raise(sig);
}
#endif

// Once a process: the signals that end it remove a pending temporary file
// first (those it ignores stay ignored), and past a file-size limit a write
// fails with EFBIG instead of the process being killed with the temporary
// file left behind.
void install_guards()
{
#ifndef _WIN32
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction act = {};
    act.sa_handler = remove_temp_and_reraise;
    sigemptyset(&act.sa_mask);
    for (int sig : guarded_signals) {
        struct sigaction was = {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &act, nullptr);
    }
#ifdef SIGXFSZ
    signal(SIGXFSZ, SIG_IGN);
#endif
#endif
}

void guard_temp(const std::string& temp)
{
    install_guards();
    if (temp.size() < sizeof pending_temp)
        std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
}

void unguard_temp()
{
    pending_temp[0] = '\0';
}

// Writes every piece; the FILE_SAVE_* result of where a short write ended.
int write_pieces(int fd, const io_piece* pieces, int count, int* err)
{
    std::vector<io_piece> left(pieces, pieces + count);
    std::size_t total = 0;
    for (const io_piece& p : left)
        total += p.len;
    const std::size_t first = count > 0 ? pieces[0].len : 0;
    const std::size_t last = count > 1 ? pieces[count - 1].len : 0;
    install_guards();
    errno = 0;
    const std::size_t done = file_transfer(fd, left.data(), count, true);
    const int e = errno != 0 ? errno : EIO;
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
int write_direct(int fd, const io_piece* pieces, int count, int* err)
{
    int rc = write_pieces(fd, pieces, count, err);
    if (sys->close(fd) != 0 && rc == FILE_SAVE_OK) {
        *err = errno;
        rc = FILE_SAVE_COMMIT;
    }
    return rc;
}

#ifdef _WIN32
// The target as CreateFile sees it: a file, a device (NUL, CON, a pipe), or
// nothing yet.  The read-only attribute guards a file as the system's copy
// respects it, for every user (wine, run as root, would let the open pass).
int open_target(const std::string& path, bool may_replace, target* t, int* e)
{
    t->path = path;
    if (!may_replace && file_exists(path))
        return FILE_SAVE_EXISTS;
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD le = GetLastError();
        if (le == ERROR_FILE_NOT_FOUND)
            return FILE_SAVE_OK;
        *e = errno_of(le);
        return FILE_SAVE_OPEN;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        t->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (t->fd < 0) {
            CloseHandle(h);
            *e = EIO;
            return FILE_SAVE_OPEN;
        }
        t->kind = TARGET_SPECIAL;
        return FILE_SAVE_OK;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool read_only =
        GetFileInformationByHandle(h, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    CloseHandle(h);
    if (read_only) {
        *e = EACCES;
        return FILE_SAVE_OPEN;
    }
    t->kind = TARGET_EXISTING;
    return FILE_SAVE_OK;
}
#else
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

// Opens the name the way a plain write opens it, without truncating and
// without waiting for a FIFO's reader: an existing file with O_CREAT, so
// that the kernel's rules for files and links in sticky folders apply; a
// dangling link the same way, which creates the file it names; a name with
// nothing behind it is not created here.
int open_target(const std::string& path, bool may_replace, target* t, int* e)
{
    t->path = path;
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    struct stat probe;
    const bool there = lstat(path.c_str(), &probe) == 0;
    if (!there && errno == ENOENT)
        return FILE_SAVE_OK; // TARGET_NEW
    if (there && !may_replace)
        return FILE_SAVE_EXISTS;
    // A link that leads nowhere (yet) names the file to create.
    const bool exists = !S_ISLNK(probe.st_mode) || stat(path.c_str(), &probe) == 0;
    t->fd = sys->open(path.c_str(), flags | O_CREAT, 0666);
    if (t->fd < 0) {
        *e = errno;
        return FILE_SAVE_OPEN;
    }
    if (fstat(t->fd, &t->st) != 0) {
        *e = errno;
        return FILE_SAVE_OPEN;
    }
    if (!S_ISREG(t->st.st_mode)) {
        t->kind = TARGET_SPECIAL;
        // Found a reader: the bytes go to it as to any file, waiting as a
        // plain write waits.
        fcntl(t->fd, F_SETFL, fcntl(t->fd, F_GETFL) & ~O_NONBLOCK);
        return FILE_SAVE_OK;
    }
    t->kind = exists ? TARGET_EXISTING : TARGET_CREATED;
    if (!opened_path(t->fd, path, &t->path)) {
        *e = errno;
        return FILE_SAVE_OPEN;
    }
    return FILE_SAVE_OK;
}
#endif

// A file made by this save: removed on failure only while it is still the
// one made (nobody has put another file under its name since).
struct made_file {
    std::string path;
#ifndef _WIN32
    dev_t dev = 0;
    ino_t ino = 0;
#endif
};

made_file made(const std::string& path, int fd)
{
    made_file m;
    m.path = path;
#ifndef _WIN32
    struct stat st;
    if (fstat(fd, &st) == 0)
        m.dev = st.st_dev, m.ino = st.st_ino;
#else
    (void)fd;
#endif
    return m;
}

void remove_if_ours(const made_file& m)
{
#ifndef _WIN32
    struct stat there;
    if (lstat(m.path.c_str(), &there) != 0 || there.st_dev != m.dev || there.st_ino != m.ino)
        return;
#endif
    sys->remove(m.path.c_str());
}

// A new file beside the target, under a short name whatever the target's,
// so that a target with a name near the system's limit can still be saved.
int open_temp(const std::string& target_path, std::string* temp, int* e)
{
    const std::string folder = folder_of(target_path);
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[48];
        std::snprintf(name, sizeof name, ".vell92p-%d-%d.tmp", os_pid(), attempt);
        *temp = folder + name;
        const int fd = sys->open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, temp_mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    *e = errno;
    return -1;
}

#if !defined(_WIN32) && defined(__linux__)
// Copies the target's extended attributes (ACLs among them) to the new
// file; false where one of them cannot be given to it.
bool copy_xattrs(int from, int to)
{
    const ssize_t n = flistxattr(from, nullptr, 0);
    if (n <= 0)
        return n == 0 || errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(n));
    const ssize_t got = flistxattr(from, names.data(), names.size());
    if (got < 0)
        return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); i += std::strlen(&names[i]) + 1) {
        const ssize_t len = fgetxattr(from, &names[i], nullptr, 0);
        if (len < 0)
            return false;
        std::vector<char> value(static_cast<std::size_t>(len));
        if (fgetxattr(from, &names[i], value.data(), value.size()) != len ||
            fsetxattr(to, &names[i], value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}
#endif

// Gives the complete temporary file the target's owner, group, mode and
// extended attributes (a new name: the usual mode, 0666 less the umask).
// False where the user may not give it all of them: the target is then
// written in place instead, so that none of them changes.
bool take_attributes(int out, const target& t)
{
#ifdef _WIN32
    (void)out;
    (void)t;
    return true;
#else
    if (t.kind == TARGET_NEW) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(out, 0666 & ~mask) == 0;
    }
    // The owner first: a change of owner clears the set-id bits.
    if ((t.st.st_uid != geteuid() || t.st.st_gid != getegid()) && fchown(out, t.st.st_uid, t.st.st_gid) != 0)
        return false;
    if (fchmod(out, t.st.st_mode & 07777) != 0)
        return false;
#ifdef __linux__
    return copy_xattrs(t.fd, out);
#else
    return true;
#endif
#endif
}

// The target itself rewritten from the bytes already safe in the temporary
// file: the way careful editors keep what a rename would lose.
int write_in_place(const target& t, const io_piece* pieces, int count, int* e)
{
#ifdef _WIN32
    (void)t;
    (void)pieces;
    (void)count;
    *e = EPERM;
    return FILE_SAVE_COMMIT;
#else
    if (ftruncate(t.fd, 0) != 0) {
        *e = errno;
        return FILE_SAVE_COMMIT;
    }
    int rc = write_pieces(t.fd, pieces, count, e);
    if (rc == FILE_SAVE_OK && sys->sync(t.fd) != 0) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    return rc;
#endif
}

// The bytes into the temporary file, flushed; then the file in place:
// renamed over the target, or the target written in place.  Where that
// fails, the temporary file (complete by then) is kept: the target may be
// cut short, and it holds the new bytes whole.
int commit(const target& t, int out, const made_file& temp, const io_piece* pieces, int count, int* e)
{
    int rc = write_pieces(out, pieces, count, e);
    if (rc == FILE_SAVE_OK && sys->sync(out) != 0) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (rc == FILE_SAVE_OK && !take_attributes(out, t)) {
        rc = write_in_place(t, pieces, count, e);
        sys->close(out);
        if (rc == FILE_SAVE_OK)
            remove_if_ours(temp);
        return rc;
    }
    if (rc == FILE_SAVE_OK && sys->close(out) != 0) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    } else if (rc != FILE_SAVE_OK) {
        sys->close(out);
    }
    if (rc == FILE_SAVE_OK && sys->rename(temp.path.c_str(), t.path.c_str()) != 0) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (rc != FILE_SAVE_OK)
        remove_if_ours(temp);
    return rc;
}

// A new name, on Linux: the bytes go to a file with no name in the folder,
// which gets the name only once they are complete and it has its mode.  A
// failed save, or one the process is killed in, leaves nothing.  -1 where
// the system or the file system has no such files.
int save_unnamed(const target& t, const io_piece* pieces, int count, int* e, bool may_replace)
{
#if defined(__linux__) && defined(O_TMPFILE)
    // Nobody can open a file with no name: it has the usual mode, 0666 less
    // the umask, from the start.
    const std::string folder = folder_of(t.path);
    const int out = sys->open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        return -1;
    if (out < 0) {
        *e = errno;
        return FILE_SAVE_OPEN;
    }
    int rc = write_pieces(out, pieces, count, e);
    const made_file m = made(t.path, out);
    if (rc == FILE_SAVE_OK && sys->link(out, t.path.c_str()) != 0) {
        // A name that appeared meanwhile is another's: refused as it would
        // have been had it stood there first.
        if (errno == EEXIST && may_replace) {
            sys->close(out);
            return -1;
        }
        *e = errno;
        rc = errno == EEXIST ? FILE_SAVE_EXISTS : FILE_SAVE_COMMIT;
    } else if (rc == FILE_SAVE_OK && sys->close(out) != 0) {
        *e = errno;
        remove_if_ours(m);
        return FILE_SAVE_COMMIT;
    } else if (rc == FILE_SAVE_OK) {
        return FILE_SAVE_OK;
    }
    sys->close(out);
    return rc;
#else
    (void)t;
    (void)pieces;
    (void)count;
    (void)e;
    (void)may_replace;
    return -1;
#endif
}

} // namespace

int file_replace(const std::string& path, io_piece* pieces, int count, int* err, bool may_replace)
{
    int local_err = 0;
    int& e = err != nullptr ? *err : local_err;
    e = 0;
    if (path.empty()) {
        e = ENOENT;
        return FILE_SAVE_OPEN;
    }
    target t;
    int rc = open_target(path, may_replace, &t, &e);
    if (rc == FILE_SAVE_OK && t.kind == TARGET_SPECIAL)
        return write_direct(t.fd, pieces, count, &e);
    if (rc == FILE_SAVE_OK && t.kind == TARGET_NEW) {
        const int unnamed = save_unnamed(t, pieces, count, &e, may_replace);
        if (unnamed >= 0)
            return unnamed;
    }
    std::string temp;
    const int out = rc == FILE_SAVE_OK ? open_temp(t.path, &temp, &e) : -1;
    if (rc == FILE_SAVE_OK && out < 0)
        rc = FILE_SAVE_OPEN;
    if (rc == FILE_SAVE_OK) {
        guard_temp(temp);
        rc = commit(t, out, made(temp, out), pieces, count, &e);
        unguard_temp();
    }
    if (rc != FILE_SAVE_OK && t.kind == TARGET_CREATED)
        remove_if_ours(made(t.path, t.fd));
    if (t.fd >= 0)
        sys->close(t.fd);
    return rc;
}
