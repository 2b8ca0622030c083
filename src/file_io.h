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

// Results of file_replace.  The write failures tell how far the bytes got:
// before the end of the first piece, of the pieces but the last, or of all.
enum {
    FILE_SAVE_OK = 0,
    FILE_SAVE_OPEN = 1,   // the target, or a temporary file beside it, cannot be opened
    FILE_SAVE_FIRST = 2,  // a short write in the first piece
    FILE_SAVE_MIDDLE = 3, // a short write in the pieces between the first and the last
    FILE_SAVE_LAST = 4,   // a short write in the last piece
    FILE_SAVE_COMMIT = 5, // flushing, closing or putting the file in place failed
};

// Writes the pieces as the whole content of the file path.
//
// An existing target must be one the user may write as the system judges it:
// it is opened by the name given, for writing and without truncating, so
// permissions, read-only files and mounts, the immutable flag and the kernel's
// rules for links in sticky folders all apply.  A regular file is then
// replaced: the bytes go to a new file (mode 0600 until they are complete)
// beside the file that was actually opened, which then takes the old file's
// mode and, where the user may, its owner, and is renamed over it.  A FIFO or
// a device gets the bytes directly.  A dangling link is followed as the system
// follows it, and the file it names is created.  On any failure nothing is
// left behind and an existing target is as it was; *err holds the system's
// error number.
int file_replace(const std::string& path, io_piece* pieces, int count, int* err);

#endif
