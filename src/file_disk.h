// What the disk's two halves share: reading (file_read.cpp, which also
// makes the disk's file layer) and replacing (file_replace.cpp).
#ifndef VELL92P_FILE_DISK_H
#define VELL92P_FILE_DISK_H

#include "file_io.h"

// Moves the pieces in order through step (as readv or writev: the bytes
// moved, or -1), again after a short move, until all are moved or a step
// moves nothing.  Returns the bytes moved.
std::size_t disk_move(int fd, io_piece* pieces, int count, long (*step)(int fd, const io_piece* pieces, int count));

// One write through the replace's system calls (file_use_system), as writev.
long disk_write_step(int fd, const io_piece* pieces, int count);

// The disk's replace (file_replace.h) and its write to an open stream.
int disk_replace(const std::string& path, io_piece* pieces, int count, file_save_error* why, bool may_replace);
int disk_write_stream(int fd, io_piece* pieces, int count, file_save_error* why);

// The disk's batch of replacing saves (file_io.h; file_replace.h says how).
void disk_batch_begin();
bool disk_batch_full();
void disk_batch_commit(std::vector<file_batch_done>* done);
void disk_batch_end();

#endif
