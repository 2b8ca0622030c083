// The file layer in use: every call goes through the one chosen at run time.
#include "file_io.h"

namespace {

const file_layer* layer = nullptr;

const file_layer& in_use()
{
#ifdef VELL92P_MEMORY_FILES_ONLY
    // This build has a single layer, so what file_use_layer stored is not consulted.
    return file_memory_layer();
#else
    return layer != nullptr ? *layer : file_disk_layer();
#endif
}

} // namespace

void file_use_layer(const file_layer* l)
{
    // Descriptors and held saves belong to the layer that made them. Change layers only with no
    // file open and no batch begun, or the later calls reach a layer that does not know them.
    layer = l;
}

int file_open_read(const std::string& path, long long min, long long max, long long* size, file_read_error* why)
{
    file_read_error local;
    return in_use().open_read(path, min, max, size, why != nullptr ? why : &local);
}

std::size_t file_transfer(int fd, io_piece* pieces, int count, bool writing)
{
    return in_use().transfer(fd, pieces, count, writing);
}

int file_close(int fd)
{
    return in_use().close(fd);
}

bool file_exists(const std::string& path)
{
    return in_use().exists(path);
}

bool file_is_folder(const std::string& path)
{
    return in_use().is_folder(path);
}

bool file_identify(const std::string& path, file_id* id)
{
    return in_use().identify(path, id);
}

bool file_identify_fd(int fd, file_id* id)
{
    return in_use().identify_fd(fd, id);
}

int file_write_stream(int fd, io_piece* pieces, int count, file_save_error* why)
{
    file_save_error local;
    return in_use().write_stream(fd, pieces, count, why != nullptr ? why : &local);
}

bool file_is_terminal(int fd)
{
    return in_use().is_terminal(fd);
}

int file_replace(const std::string& path, io_piece* pieces, int count, file_save_error* why, bool may_replace)
{
    file_save_error local;
    file_save_error& w = why != nullptr ? *why : local;
    // Cleared before each save, so that an object used again does not carry the copy or the id of
    // an earlier one.
    w = file_save_error();
    return in_use().replace(path, pieces, count, &w, may_replace);
}

void file_batch_begin()
{
    in_use().batch_begin();
}

bool file_batch_full()
{
    return in_use().batch_full();
}

void file_batch_commit(std::vector<file_batch_done>* done)
{
    in_use().batch_commit(done);
}

void file_batch_end()
{
    in_use().batch_end();
}
