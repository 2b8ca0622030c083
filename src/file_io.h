// Whole files in and out, and nothing about calculators: reading a regular
// file of bounded length in one go, and replacing a file safely (a temporary
// file beside it, flushed, then renamed over it) under the same permission and
// link rules that the system applies to a plain write.  POSIX and Windows.
// Nothing here prints; every failure comes back as a status and the system's
// error number.
#ifndef VELL92P_FILE_IO_H
#define VELL92P_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <string>

// A run of bytes to read into or write from.
struct io_piece {
    uint8_t* data;
    std::size_t len;
};

// Results of file_open_read.
enum {
    FILE_READ_OK = 0,
    FILE_READ_MISSING = 1,   // no such file
    FILE_READ_FOLDER = 2,    // a folder
    FILE_READ_SPECIAL = 3,   // a FIFO, a device or a socket: no length to go by
    FILE_READ_DENIED = 4,    // it exists but cannot be opened or read (err says why)
    FILE_READ_TOO_SHORT = 5, // fewer bytes than the caller's minimum
    FILE_READ_TOO_LONG = 6,  // more bytes than the caller's maximum
    FILE_READ_MEMORY = 7,    // no memory for it
};

struct file_read_error {
    int status = FILE_READ_OK;
    int err = 0;         // errno for FILE_READ_DENIED
    long long size = -1; // the length, once known
};

// Opens a regular file for reading without waiting (a FIFO is refused at
// once, not waited on) and checks its length against min and max before
// anything is allocated.  Returns a descriptor, or -1 with why filled in.
int file_open_read(const std::string& path, long long min, long long max, long long* size, file_read_error* why);

// Reads (or writes) the pieces in order, in one readv (writev) where the
// system has them.  Returns the bytes moved before a failure or the end.
std::size_t file_transfer(int fd, io_piece* pieces, int count, bool writing);

int file_close(int fd);

// Whether anything (a link, even a dangling one, included) stands at path;
// whether path names a folder.
bool file_exists(const std::string& path);
bool file_is_folder(const std::string& path);

// Results of file_replace.  The write failures tell how far the bytes got:
// before the end of the first piece, of the pieces but the last, or of all.
enum {
    FILE_SAVE_OK = 0,
    FILE_SAVE_OPEN = 1,   // the target, or a temporary file beside it, cannot be opened
    FILE_SAVE_FIRST = 2,  // a short write in the first piece
    FILE_SAVE_MIDDLE = 3, // a short write in the pieces between the first and the last
    FILE_SAVE_LAST = 4,   // a short write in the last piece
    FILE_SAVE_COMMIT = 5, // flushing, closing or putting the file in place failed
    FILE_SAVE_EXISTS = 7, // something stands at path, and it may not be replaced
};

// Writes the pieces as the whole content of the file path.
//
// An existing target must be one the user may write as the system judges it:
// it is opened by the name given, for writing, without truncating and
// without waiting for a FIFO's reader, so permissions, read-only files and
// mounts, the immutable flag and the kernel's rules for files and links in
// sticky folders all apply.  The bytes go to a new file beside the file that
// was actually opened (mode 0600 until they are complete and flushed), which
// then takes the old file's owner, group, mode and extended attributes (ACLs
// among them) and is renamed over it.  Where the user may not give the new
// file all of those, the old file is written in place instead, from the same
// bytes, once they are safe in the new file, which is removed after.  A new
// name is not created before the bytes are complete: the temporary file in
// its folder (on Linux a file with no name at all, which leaves nothing
// behind even when the process is killed) shows that the folder may be
// written, and takes the usual mode, 0666 less the umask, before it gets
// the name.  (A new name has no old content to lose, so its bytes are not
// forced to disk before it gets the name, as a plain copy's are not.)  A dangling link is followed as the system follows it, and the file
// it names is created.  A FIFO or a device gets the bytes directly; a FIFO
// that nobody reads fails at once with ENXIO.  On SIGINT, SIGTERM or SIGHUP
// during the save the temporary file is removed and the signal then ends the
// process as it would have.  On any failure the target is as it was (but
// for a failed write in place, which leaves the complete temporary file
// beside it) and nothing this save made is left; only files that it made,
// and that are still the ones it made, are removed.  *err holds the system's
// error number.
// With may_replace false, a path at which anything stands (a link, even a
// dangling one, included) is refused with FILE_SAVE_EXISTS, and a name that
// appears while the bytes are written is not replaced.
int file_replace(const std::string& path, io_piece* pieces, int count, int* err, bool may_replace = true);

// The system calls that a save makes, replaceable by a fake in tests: the
// real ones unless file_use_system was given others (null: the real ones
// again).  POSIX meanings, with names in UTF-8 on every system.
struct file_system {
    int (*open)(const char* path, int flags, int mode);
    long (*write)(int fd, const io_piece* pieces, int count); // as writev
    int (*sync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*remove)(const char* path);
    int (*link)(int fd, const char* to); // gives the unnamed file open in fd the name to (Linux)
};
void file_use_system(const file_system* fs);
const file_system& file_real_system();

#endif
