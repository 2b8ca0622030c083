// Replacing a file on disk safely, under the same permission and link rules
// that the system applies to a plain write (file_replace, file_io.h, on the
// disk's layer).
//
// An existing target must be one the user may write as the system judges it:
// it is opened by the name given, for writing, without truncating and
// without waiting for a FIFO's reader, so permissions, read-only files and
// mounts, the immutable flag and the kernel's rules for files and links in
// sticky folders all apply.  The bytes go to a new file beside the file that
// was actually opened (mode 0600 until they are complete and flushed, or
// from the start the old file's own mode where it is the user's, of the
// user's group, writable by its owner alone, without set-id or sticky bits
// and untouched by the umask), which then takes the old file's owner, group,
// mode and extended attributes (ACLs among them) and is renamed over it.
//
// Where the user may not give the new file all of those, where the target
// cannot be renamed over (a file bind-mounted on its own), or where no file
// can be made beside it (a folder the user may not write: the new file is
// then made in $TMPDIR, else /tmp), the old file is written in place
// instead, from the same bytes once they are safe in the new file: first the
// room for them is reserved on its disk, so that a full disk fails with the
// target as it was; then SIGINT, SIGTERM and SIGHUP wait while the target is
// written and flushed, and the new file is removed.  Should the write in
// place fail part way all the same, the save ends with FILE_SAVE_DAMAGED and
// the new file, complete, is kept and named in the copy.
//
// A new name is not created before the bytes are complete: on Linux they go
// to a file with no name in its folder, which leaves nothing behind even
// when the process is killed, and takes the usual mode, 0666 less the umask,
// before it gets the name.  (A new name has no old content to lose, so its
// bytes are not forced to disk before it gets the name, as a plain copy's
// are not.)  A dangling link is followed as the system follows it: the open
// that shows the name may be created there makes no file that stays, and the
// file it names is made as a new name is.  A FIFO or a device gets the bytes
// directly; a FIFO that nobody reads fails at once with ENXIO.
//
// On SIGINT, SIGTERM or SIGHUP during the save the temporary file is removed
// (but while the target is written in place) and the signal then ends the
// process as it would have.  On any other failure the target is as it was
// and nothing this save made is left; only files that it made, and that are
// still the ones it made, are removed.
//
// In a batch (file_batch_begin, file_io.h; not on Windows), a save that
// would rename its new file over an existing target stops short of the
// flush: the new file's write-out is only started, it takes the target's
// attributes, and it is held open, under its temporary name, with the
// target.  The commit then flushes every held file, closes them, and only
// then renames each over its target, in order: the flushes of a batch finish
// together rather than one after another.  A held file whose flush or close
// fails is removed, its target left as it was, and the others go on.  Until
// its rename each held temporary file is removed on SIGINT, SIGTERM and
// SIGHUP, as a single save's is; a crash leaves each target old or new, and
// at most the batch's temporary files (.vell92p-PID-N.tmp) beside them.  A
// batch holds at most 127 saves, and fewer where the open-file limit is low
// (two files each).  New names, FIFOs and devices, and targets written in
// place are saved at once, as outside a batch.
#ifndef VELL92P_FILE_REPLACE_H
#define VELL92P_FILE_REPLACE_H

#include "file_io.h"

// The system calls that a save makes, replaceable by a fake in tests: the
// real ones unless file_use_system was given others (null: the real ones
// again).  POSIX meanings, with names in UTF-8 on every system; -1 and errno
// on failure.
struct file_system {
    int (*open)(const char* path, int flags, int mode);
    long (*write)(int fd, const io_piece* pieces, int count); // as writev
    int (*sync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*remove)(const char* path);
    int (*link)(int fd, const char* to); // gives the unnamed file open in fd the name to (Linux)
    int (*truncate)(int fd, long long length);            // as ftruncate
    int (*chown)(int fd, unsigned uid, unsigned gid);     // as fchown
    int (*chmod)(int fd, unsigned mode);                  // as fchmod
    int (*reserve)(int fd, long long length);             // room on disk for the first length bytes, the size kept
    int (*start_flush)(int fd);                           // starts the write-out of the file's bytes (Linux), waits for nothing
};
void file_use_system(const file_system* fs);
const file_system& file_real_system();

#endif
