// Whole files in and out, and nothing about calculators: reading a regular
// file of bounded length in one go, and replacing a file whole.  One
// interface, chosen at run time: the disk (file_read.cpp reads,
// file_replace.cpp replaces, POSIX and Windows) or files held in memory
// (file_io_memory.cpp: the tests' and the web page's, whose build links only
// that one).  Nothing here prints; every failure comes back as a status and
// the system's error number.
#ifndef VELL92P_FILE_IO_H
#define VELL92P_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    FILE_READ_STREAM_TOO_LONG = 8, // a stream that went on past the caller's maximum (size: that maximum)
};

// A file as the system knows it, whatever name leads to it.
struct file_id {
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    bool regular = false;
    bool operator==(const file_id& o) const { return dev == o.dev && ino == o.ino; }
};

struct file_read_error {
    int status = FILE_READ_OK;
    int err = 0;         // errno for FILE_READ_DENIED
    long long size = -1; // the length, once known
    file_id id;          // the file opened, once open (on disk)
};

// Results of file_replace.  The write failures tell how far the bytes got:
// before the end of the first piece, of the pieces but the last, or of all.
enum {
    FILE_SAVE_OK = 0,
    FILE_SAVE_OPEN = 1,    // the target, or a temporary file beside it, cannot be opened
    FILE_SAVE_FIRST = 2,   // a short write in the first piece
    FILE_SAVE_MIDDLE = 3,  // a short write in the pieces between the first and the last
    FILE_SAVE_LAST = 4,    // a short write in the last piece
    FILE_SAVE_COMMIT = 5,  // flushing, closing or putting the file in place failed
    FILE_SAVE_EXISTS = 7,  // something stands at path, and it may not be replaced
    FILE_SAVE_DAMAGED = 9, // written in place, which failed part way: the complete bytes are in the copy
    FILE_SAVE_TWICE = 10,  // the run has written this file already (the caller's judgement)
    FILE_SAVE_TERMINAL = 11, // a terminal, which takes no binary data unless forced (the caller's)
    FILE_SAVE_PENDING = 12,  // held for the batch: written, not yet in place (file_batch_commit)
};

// What a failed save leaves to tell: the system's error number, and the
// complete copy of the new bytes that it kept where the target was damaged;
// of a save that succeeded, the file now at the name, where the save knows
// it without looking again (else not regular).
struct file_save_error {
    int err = 0;
    std::string copy;
    file_id id;
};

// What became of a save that was held for a batch.
struct file_batch_done {
    int status = FILE_SAVE_OK;
    file_save_error why;
};

// The file layer.  Each call is described at its free function below.
struct file_layer {
    int (*open_read)(const std::string& path, long long min, long long max, long long* size, file_read_error* why);
    std::size_t (*transfer)(int fd, io_piece* pieces, int count, bool writing);
    int (*close)(int fd);
    bool (*exists)(const std::string& path);
    bool (*is_folder)(const std::string& path);
    int (*replace)(const std::string& path, io_piece* pieces, int count, file_save_error* why, bool may_replace);
    bool (*identify)(const std::string& path, file_id* id);
    bool (*identify_fd)(int fd, file_id* id);
    int (*write_stream)(int fd, io_piece* pieces, int count, file_save_error* why);
    bool (*is_terminal)(int fd);
    void (*batch_begin)();
    bool (*batch_full)();
    void (*batch_commit)(std::vector<file_batch_done>* done);
    void (*batch_end)();
};

// The layer the calls below go through: the build's own (the disk; memory
// in the web page's build) unless another was given (null: the build's own
// again).
void file_use_layer(const file_layer* layer);
const file_layer& file_memory_layer();
#ifndef VELL92P_MEMORY_FILES_ONLY
const file_layer& file_disk_layer();
#endif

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

// The file (a pipe, a device, ...) that path leads to (links followed), or
// that fd is open on; false where there is none, or it cannot be known.
bool file_identify(const std::string& path, file_id* id);
bool file_identify_fd(int fd, file_id* id);

// Writes the pieces to an open stream where it stands (at its end, where it
// was opened for appending); FILE_SAVE_* result.
int file_write_stream(int fd, io_piece* pieces, int count, file_save_error* why);

// Whether fd is a terminal.
bool file_is_terminal(int fd);

// Writes the pieces as the whole content of the file path; the rules of the
// disk's safe replace are in file_replace.h.  With may_replace false, a path
// at which anything stands (a link, even a dangling one, included) is
// refused with FILE_SAVE_EXISTS, and a name that appears while the bytes are
// written is not replaced.
int file_replace(const std::string& path, io_piece* pieces, int count, file_save_error* why, bool may_replace = true);

// Saves in a batch, for a run of several files.  Between file_batch_begin
// and file_batch_end, a save that replaces an existing file may be held:
// file_replace then returns FILE_SAVE_PENDING, the new bytes written to a
// temporary file and its write-out started, and the file is put in place
// only by file_batch_commit, which flushes every held file before it renames
// any and appends what became of each to done, in the order they were held.
// Commit when file_batch_full says so.  file_batch_end gives up whatever is
// still held (its targets stay as they were).  Layers that hold nothing
// (memory; Windows) save each file at once.
void file_batch_begin();
bool file_batch_full();
void file_batch_commit(std::vector<file_batch_done>* done);
void file_batch_end();

#endif
