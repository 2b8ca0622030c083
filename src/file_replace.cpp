// The disk's safe replace (file_replace.h): a new file beside the target,
// flushed, then renamed over it, or the target written in place from it.
#include "file_replace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "file_disk.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>

#include "file_windows.h"
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#else
#include <climits>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

namespace {

#ifdef _WIN32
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
int real_truncate(int fd, long long length)
{
    errno = _chsize_s(fd, length);
    return errno == 0 ? 0 : -1;
}
// Windows keeps no owner or mode of this kind: nothing to give.
int real_chown(int, unsigned, unsigned) { return 0; }
int real_chmod(int, unsigned) { return 0; }
int real_reserve(int, long long) { return 0; }
int real_start_flush(int) { return 0; }
int os_pid()
{
    static const int pid = _getpid();
    return pid;
}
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
int real_truncate(int fd, long long length) { return ftruncate(fd, static_cast<off_t>(length)); }
int real_chown(int fd, unsigned uid, unsigned gid) { return fchown(fd, uid, gid); }
int real_chmod(int fd, unsigned mode) { return fchmod(fd, static_cast<mode_t>(mode)); }
// The blocks for the new bytes, taken before the target is touched; the
// size stays as it is.  A file system that cannot reserve is written as it
// comes.
int real_reserve(int fd, long long length)
{
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    if (length <= 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0)
        return 0;
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : -1;
#else
    (void)fd;
    (void)length;
    return 0;
#endif
}
// Starts writing the file's dirty pages out, without waiting for them or
// for its metadata: a later fsync then has little left to wait for.
int real_start_flush(int fd)
{
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    if (sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0)
        return 0;
    return errno == ENOSYS || errno == EINVAL || errno == ESPIPE ? 0 : -1;
#else
    (void)fd;
    return 0;
#endif
}
// Looked up once: it does not change within a run.
int os_pid()
{
    static const int pid = static_cast<int>(getpid());
    return pid;
}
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

const file_system real_system = {real_open,  real_write,    real_sync,  real_close,
                                 real_rename, real_remove,  real_link,  real_truncate,
                                 real_chown,  real_chmod,   real_reserve, real_start_flush};
const file_system* sys = &real_system;

} // namespace

long disk_write_step(int fd, const io_piece* pieces, int count)
{
    return sys->write(fd, pieces, count);
}

void file_use_system(const file_system* fs)
{
    sys = fs != nullptr ? fs : &real_system;
}

const file_system& file_real_system()
{
    return real_system;
}

namespace {

// What the name to save to turned out to be.
enum {
    TARGET_NEW,      // no file by that name (a dangling link's end included): made whole, then named
    TARGET_EXISTING, // a regular file, open in fd: replaced, its attributes kept
    TARGET_SPECIAL,  // a FIFO or a device, open in fd: written where it is
};

struct target {
    int kind = TARGET_NEW;
    int fd = -1;
    std::string path; // the file itself, links followed as the system followed them
    bool beside = true; // the new file stands beside it (not in $TMPDIR)
    bool has_mode = false; // the new file was made with the target's mode
#ifndef _WIN32
    struct stat st = {};
#endif
};

// The temporary files of the saves under way (one, or those of a batch
// waiting for their renames), removed on SIGINT, SIGTERM and SIGHUP before
// the signal ends the run as it would have.  A slot is in use while its
// first byte is not zero, which is written last.
enum { BATCH_MOST = 128 };
char pending_temp[BATCH_MOST][4096];

#ifndef _WIN32
const int guarded_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temp_and_reraise(int sig)
{
    for (char* temp : pending_temp)
        if (temp[0] != '\0')
            unlink(temp);
    signal(sig, SIG_DFL);
    raise(sig);
}

// The guarded signals held back (hold) or let through again, with any that
// came meanwhile.
void hold_signals(bool hold, sigset_t* was)
{
    if (!hold) {
        sigprocmask(SIG_SETMASK, was, nullptr);
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    for (int sig : guarded_signals)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, was);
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

// The temporary file in a free slot of the table the signals look at: its
// slot, or -1 where none is free or the name is too long to keep (it is
// then not removed on a signal).
int guard_temp(const std::string& temp)
{
    install_guards();
    for (int slot = 0; slot < BATCH_MOST; slot++) {
        char* to = pending_temp[slot];
        if (to[0] != '\0' || temp.empty() || temp.size() >= sizeof pending_temp[slot])
            continue;
        std::memcpy(to + 1, temp.c_str() + 1, temp.size());
        std::atomic_signal_fence(std::memory_order_seq_cst);
        to[0] = temp[0];
        return slot;
    }
    return -1;
}

void unguard_temp(int slot)
{
    if (slot >= 0)
        pending_temp[slot][0] = '\0';
}

std::size_t total_of(const io_piece* pieces, int count)
{
    std::size_t total = 0;
    for (int i = 0; i < count; i++)
        total += pieces[i].len;
    return total;
}

// Writes every piece; the FILE_SAVE_* result of where a short write ended.
int write_pieces(int fd, const io_piece* pieces, int count, int* err)
{
    std::vector<io_piece> left(pieces, pieces + count);
    const std::size_t total = total_of(pieces, count);
    const std::size_t first = count > 0 ? pieces[0].len : 0;
    const std::size_t last = count > 1 ? pieces[count - 1].len : 0;
    install_guards();
    errno = 0;
    const std::size_t done = disk_move(fd, left.data(), count, disk_write_step);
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

// A dangling link, opened as a plain write opens it, so that the kernel's
// rules for links apply: the file that the open made at its end is taken
// away again at once (the signals held meanwhile), and the end becomes a
// new name, which gets its bytes only when they are complete.
int open_dangling(const std::string& path, int flags, target* t, int* e)
{
    sigset_t was;
    hold_signals(true, &was);
    const int fd = sys->open(path.c_str(), flags | O_CREAT, 0666);
    *e = errno;
    struct stat st;
    const bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size != 0) { // its end appeared meanwhile: an existing file after all
        sys->close(fd);
        hold_signals(false, &was);
        return -1;
    }
    const bool made = ok && opened_path(fd, path, &t->path);
    if (made) {
        struct stat there;
        if (lstat(t->path.c_str(), &there) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino)
            sys->remove(t->path.c_str());
    }
    if (fd >= 0)
        sys->close(fd);
    hold_signals(false, &was);
    if (!made) {
        *e = fd < 0 ? *e : EIO;
        return FILE_SAVE_OPEN;
    }
    t->kind = TARGET_NEW;
    return FILE_SAVE_OK;
}

// Opens the name the way a plain write opens it, without truncating and
// without waiting for a FIFO's reader: an existing file with O_CREAT, so
// that the kernel's rules for files and links in sticky folders apply; a
// dangling link as open_dangling does; a name with nothing behind it is not
// created here.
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
    const bool plain = S_ISREG(probe.st_mode); // no link at the name's end
    if (S_ISLNK(probe.st_mode) && stat(path.c_str(), &probe) != 0 && errno == ENOENT) {
        const int rc = open_dangling(path, flags, t, e);
        if (rc >= 0)
            return rc;
    }
    t->fd = sys->open(path.c_str(), flags | O_CREAT, 0666);
    if (t->fd < 0 || fstat(t->fd, &t->st) != 0) {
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
    t->kind = TARGET_EXISTING;
    // The name was the file itself, no link at its end: the name is its path.
    if (plain && probe.st_dev == t->st.st_dev && probe.st_ino == t->st.st_ino)
        return FILE_SAVE_OK;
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
    mode_t mode = 0; // as it was made (a folder's default ACL may narrow it)
#endif
};

made_file made(const std::string& path, int fd)
{
    made_file m;
    m.path = path;
#ifndef _WIN32
    struct stat st;
    if (fstat(fd, &st) == 0)
        m.dev = st.st_dev, m.ino = st.st_ino, m.mode = st.st_mode & 07777;
#else
    (void)fd;
#endif
    return m;
}

// The file that a save left at its name, for the caller's record.
file_id id_of(const made_file& m)
{
    file_id id;
#ifndef _WIN32
    id.dev = static_cast<unsigned long long>(m.dev);
    id.ino = static_cast<unsigned long long>(m.ino);
    id.regular = m.dev != 0 || m.ino != 0;
#else
    (void)m;
#endif
    return id;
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

// A new file in folder, under a short name whatever the target's, so that
// a target with a name near the system's limit can still be saved.
// The names are numbered through the run, so that the files of a batch,
// which stand together, each find a free one at once.
int open_temp_in(const std::string& folder, std::string* temp, int* e, int mode = temp_mode)
{
    static unsigned next = 0;
    static const std::string prefix = ".vell92p-" + std::to_string(os_pid()) + "-";
    for (int attempt = 0; attempt < 100; attempt++) {
        temp->assign(folder).append(prefix).append(std::to_string(next++)).append(".tmp");
        const int fd = sys->open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    *e = errno;
    return -1;
}

#ifndef _WIN32
// The run's umask, looked up once: it does not change within a run.
mode_t run_umask()
{
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

// The user's ids, looked up once.
uid_t run_uid()
{
    static const uid_t uid = geteuid();
    return uid;
}
gid_t run_gid()
{
    static const gid_t gid = getegid();
    return gid;
}
#endif

// Whether the new file can be made with the target's mode at once, where
// that lets nobody do more with it while it is written than 0600 would let
// but those the finished file lets read it: the target is the user's own,
// of the user's group, writable by its owner alone, with no set-id or sticky
// bit (a change of owner would clear those), and the umask takes nothing
// from its mode.  It then needs no change of mode once complete.
bool mode_from_start(const target& t)
{
#ifdef _WIN32
    (void)t;
    return false;
#else
    const mode_t mode = t.st.st_mode & 07777;
    return t.kind == TARGET_EXISTING && t.st.st_uid == run_uid() && t.st.st_gid == run_gid() &&
           (mode & 07022) == 0 && (mode & run_umask()) == 0;
#endif
}

// The mode the new file is made with.
int first_mode(const target& t)
{
#ifdef _WIN32
    (void)t;
    return temp_mode;
#else
    return t.has_mode ? static_cast<int>(t.st.st_mode & 0777) : temp_mode;
#endif
}

// The new file beside the target; where its folder may not be written and
// the target itself may, in $TMPDIR (else /tmp), for a write in place.
int open_temp(target* t, std::string* temp, int* e)
{
    t->has_mode = mode_from_start(*t);
    const int fd = open_temp_in(folder_of(t->path), temp, e, first_mode(*t));
#ifndef _WIN32
    if (fd < 0 && t->kind == TARGET_EXISTING && (*e == EACCES || *e == EPERM)) {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
        if (folder.back() != '/')
            folder += '/';
        int e2 = 0;
        t->has_mode = false;
        const int other = open_temp_in(folder, temp, &e2);
        t->beside = other < 0;
        return other < 0 ? -1 : other;
    }
#endif
    return fd;
}

// The new file made, and its name put in the table the signals look at,
// with the signals held back meanwhile: none can end the run between the
// two and leave the file behind.  *slot is its slot there (guard_temp).
int open_guarded_temp(target* t, std::string* temp, int* e, int* slot)
{
#ifndef _WIN32
    sigset_t was;
    hold_signals(true, &was);
#endif
    const int fd = open_temp(t, temp, e);
    *slot = fd >= 0 ? guard_temp(*temp) : -1;
#ifndef _WIN32
    hold_signals(false, &was);
#endif
    return fd;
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
// extended attributes.  False where the user may not give it all of them:
// the target is then written in place instead, so that none of them changes.
bool take_attributes(int out, const target& t)
{
#ifdef _WIN32
    (void)out;
    (void)t;
    return true;
#else
    // The owner first: a change of owner clears the set-id bits.
    if ((t.st.st_uid != run_uid() || t.st.st_gid != run_gid()) && sys->chown(out, t.st.st_uid, t.st.st_gid) != 0)
        return false;
    if (!t.has_mode && sys->chmod(out, t.st.st_mode & 07777) != 0)
        return false;
#ifdef __linux__
    return copy_xattrs(t.fd, out);
#else
    return true;
#endif
#endif
}

// A new name gets the usual mode, 0666 less the umask.
bool take_usual_mode(int out)
{
#ifdef _WIN32
    (void)out;
    return true;
#else
    return sys->chmod(out, 0666 & ~run_umask()) == 0;
#endif
}

// The target itself rewritten from the bytes already safe in the temporary
// file: the way careful editors keep what a rename would lose.  The room is
// reserved first, so that a full disk leaves the target as it was; the
// signals then wait until the target is whole and flushed.  A failure after
// that leaves the temporary file (guarded in slot), complete, as the copy
// that counts.
int write_in_place(const target& t, int slot, const io_piece* pieces, int count, int* e)
{
#ifdef _WIN32
    (void)t;
    (void)slot;
    (void)pieces;
    (void)count;
    *e = EPERM;
    return FILE_SAVE_COMMIT;
#else
    const long long total = static_cast<long long>(total_of(pieces, count));
    if (sys->reserve(t.fd, total) != 0) {
        *e = errno;
        return FILE_SAVE_COMMIT;
    }
    sigset_t was;
    hold_signals(true, &was);
    int rc = lseek(t.fd, 0, SEEK_SET) == 0 ? write_pieces(t.fd, pieces, count, e) : FILE_SAVE_COMMIT;
    if (rc == FILE_SAVE_COMMIT)
        *e = errno;
    if (rc == FILE_SAVE_OK && (sys->truncate(t.fd, total) != 0 || sys->sync(t.fd) != 0)) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (rc != FILE_SAVE_OK) {
        unguard_temp(slot); // the copy stays, whatever comes now
        rc = FILE_SAVE_DAMAGED;
    }
    hold_signals(false, &was);
    return rc;
#endif
}

// The bytes into the temporary file, and flushed; where flush is false, its
// write-out only started (the batch flushes it later).
int fill_temp(int out, const io_piece* pieces, int count, int* e, bool flush)
{
    int rc = write_pieces(out, pieces, count, e);
    if (rc == FILE_SAVE_OK && (flush ? sys->sync(out) : sys->start_flush(out)) != 0) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    return rc;
}

// Whether the target is to be written in place: the temporary file is not
// beside it, or cannot take all it has.
bool needs_in_place(const target& t, int out)
{
    if (t.kind != TARGET_EXISTING)
        return false;
    return !t.beside || !take_attributes(out, t);
}

// The file's path with every link and dot resolved, as the kernel resolved
// the target's name (the copy of a damaged target is named so).
std::string resolved(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string r = real;
    std::free(real);
    return r;
#endif
}

// The complete, flushed and closed temporary file in place: renamed over the
// target, or the target written in place from the same bytes (in_place, or a
// target that cannot be renamed over).
int put_in_place(const target& t, const made_file& temp, int slot, const io_piece* pieces, int count, bool in_place,
                 file_save_error* why)
{
    int* e = &why->err;
    int rc = FILE_SAVE_OK;
    if (!in_place && sys->rename(temp.path.c_str(), t.path.c_str()) != 0) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
        // A file mounted on its own cannot be renamed over: written in place.
        in_place = *e == EBUSY && t.kind == TARGET_EXISTING;
        if (in_place)
            rc = FILE_SAVE_OK, *e = 0;
    }
    if (rc == FILE_SAVE_OK && in_place)
        rc = write_in_place(t, slot, pieces, count, e);
    if (rc == FILE_SAVE_DAMAGED)
        why->copy = resolved(temp.path);
    else if (rc != FILE_SAVE_OK || in_place)
        remove_if_ours(temp);
    if (rc == FILE_SAVE_OK && !in_place)
        why->id = id_of(temp);
    return rc;
}

// A batch of replacing saves: each temporary file written, its write-out
// started and its attributes taken, then held open with its target until
// the batch is committed, when they are all flushed before any of them is
// renamed.  A copy of the bytes is kept for a target that turns out to need
// a write in place.
struct held_save {
    target t;
    int out = -1;
    made_file temp;
    int slot = -1;
    std::vector<uint8_t> bytes;
};

struct batch_state {
    bool on = false;
    std::size_t most = 1;
    std::vector<held_save> held;
};
batch_state batch;

int hold(target& t, int out, const made_file& temp, int slot, const io_piece* pieces, int count)
{
    held_save h;
    h.bytes.reserve(total_of(pieces, count));
    for (int i = 0; i < count; i++)
        h.bytes.insert(h.bytes.end(), pieces[i].data, pieces[i].data + pieces[i].len);
    h.t = t;
    h.out = out;
    h.temp = temp;
    h.slot = slot;
    t.fd = -1; // the batch's now
    batch.held.push_back(std::move(h));
    return FILE_SAVE_PENDING;
}

// The bytes into the temporary file, flushed; then the file in place:
// renamed over the target, or the target written in place.  A new name
// takes the usual mode first.  In a batch, a file that is to be renamed over
// its target is held instead (FILE_SAVE_PENDING).
int commit(target& t, int out, const made_file& temp, int slot, const io_piece* pieces, int count,
           file_save_error* why)
{
    int* e = &why->err;
    const bool may_hold = batch.on && t.kind == TARGET_EXISTING;
    int rc = fill_temp(out, pieces, count, e, !may_hold);
    const bool in_place = rc == FILE_SAVE_OK && needs_in_place(t, out);
    if (rc == FILE_SAVE_OK && may_hold && !in_place)
        return hold(t, out, temp, slot, pieces, count);
    if (rc == FILE_SAVE_OK && may_hold && sys->sync(out) != 0) { // safe before the target is touched
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (rc == FILE_SAVE_OK && t.kind == TARGET_NEW && !take_usual_mode(out)) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (sys->close(out) != 0 && rc == FILE_SAVE_OK) {
        *e = errno;
        rc = FILE_SAVE_COMMIT;
    }
    if (rc != FILE_SAVE_OK) {
        remove_if_ours(temp);
        return rc;
    }
    return put_in_place(t, temp, slot, pieces, count, in_place, why);
}

// A new name, on Linux: the bytes go to a file with no name in the folder,
// which gets the name only once they are complete and it has its mode.  A
// failed save, or one the process is killed in, leaves nothing.  -1 where
// the system or the file system has no such files.
int save_unnamed(const target& t, const io_piece* pieces, int count, int* e, file_id* id, bool may_replace)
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
        *id = id_of(m);
        return FILE_SAVE_OK;
    }
    sys->close(out);
    return rc;
#else
    (void)t;
    (void)pieces;
    (void)count;
    (void)e;
    (void)id;
    (void)may_replace;
    return -1;
#endif
}

} // namespace

int disk_replace(const std::string& path, io_piece* pieces, int count, file_save_error* why, bool may_replace)
{
    int& e = why->err;
    if (path.empty()) {
        e = ENOENT;
        return FILE_SAVE_OPEN;
    }
    target t;
    int rc = open_target(path, may_replace, &t, &e);
    if (rc == FILE_SAVE_OK && t.kind == TARGET_SPECIAL)
        return write_direct(t.fd, pieces, count, &e);
    if (rc == FILE_SAVE_OK && t.kind == TARGET_NEW) {
        const int unnamed = save_unnamed(t, pieces, count, &e, &why->id, may_replace);
        if (unnamed >= 0)
            return unnamed;
    }
    std::string temp;
    int slot = -1;
    const int out = rc == FILE_SAVE_OK ? open_guarded_temp(&t, &temp, &e, &slot) : -1;
    if (rc == FILE_SAVE_OK && out < 0)
        rc = FILE_SAVE_OPEN;
    if (rc == FILE_SAVE_OK) {
        const made_file m = made(temp, out);
#ifndef _WIN32
        t.has_mode = t.has_mode && m.mode == (t.st.st_mode & 07777);
#endif
        rc = commit(t, out, m, slot, pieces, count, why);
        if (rc != FILE_SAVE_PENDING)
            unguard_temp(slot);
    }
    if (t.fd >= 0)
        sys->close(t.fd);
    return rc;
}

void disk_batch_begin()
{
#ifndef _WIN32
    // Each held save keeps two files open: the batch stays well inside the
    // open-file limit, and small.
    static const std::size_t most = [] {
        struct rlimit rl;
        const rlim_t files = getrlimit(RLIMIT_NOFILE, &rl) == 0 ? rl.rlim_cur : 64;
        const rlim_t room = files > 64 ? (files - 32) / 2 : 1;
        return static_cast<std::size_t>(room < BATCH_MOST - 1 ? room : BATCH_MOST - 1);
    }();
    batch.most = most;
    batch.on = true;
#endif
}

bool disk_batch_full()
{
    return batch.held.size() >= batch.most;
}

// Every held file flushed, then closed, before the first rename; a file
// whose flush or close failed is removed and its target left as it was.
void disk_batch_commit(std::vector<file_batch_done>* done)
{
    std::vector<held_save> held;
    held.swap(batch.held);
    std::vector<file_batch_done> got(held.size());
    for (std::size_t i = 0; i < held.size(); i++)
        if (sys->sync(held[i].out) != 0)
            got[i].status = FILE_SAVE_COMMIT, got[i].why.err = errno;
    for (std::size_t i = 0; i < held.size(); i++)
        if (sys->close(held[i].out) != 0 && got[i].status == FILE_SAVE_OK)
            got[i].status = FILE_SAVE_COMMIT, got[i].why.err = errno;
    for (std::size_t i = 0; i < held.size(); i++) {
        held_save& h = held[i];
        io_piece all = {h.bytes.data(), h.bytes.size()};
        if (got[i].status == FILE_SAVE_OK)
            got[i].status = put_in_place(h.t, h.temp, h.slot, &all, 1, false, &got[i].why);
        else
            remove_if_ours(h.temp);
        unguard_temp(h.slot);
        sys->close(h.t.fd);
        done->push_back(got[i]);
    }
}

// What is still held is given up: its temporary files removed, its targets
// as they were.
void disk_batch_end()
{
    for (held_save& h : batch.held) {
        sys->close(h.out);
        remove_if_ours(h.temp);
        unguard_temp(h.slot);
        sys->close(h.t.fd);
    }
    batch.held.clear();
    batch.on = false;
}

int disk_write_stream(int fd, io_piece* pieces, int count, file_save_error* why)
{
    return write_pieces(fd, pieces, count, &why->err);
}
