// The file layer over files held in memory (file_memory.h): the web page's
// modules' only one, and the tests' where they want no disk.  There is one
// folder, the working one; a save is whole or not at all, as the safe
// save's rename makes it on a disk.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "file_io.h"
#include "file_memory.h"

namespace {

// One open descriptor: the file's name, looked up again at each transfer, and the offset where the
// next transfer starts.
struct open_file {
    std::string name;
    std::size_t at = 0;
    bool open = false;
};

// Slot i serves descriptor i + FIRST_FD. Adding a slot may move the others, so a pointer from
// by_fd must not be kept across an open.
std::vector<open_file> opened;

const int FIRST_FD = 3; // after the standard streams

open_file* by_fd(int fd)
{
    // For descriptor 0 the difference is -3, which turns into a huge index; the tests below reject
    // it before any slot is touched.
    const std::size_t i = static_cast<std::size_t>(fd - FIRST_FD);
    return fd >= FIRST_FD && i < opened.size() && opened[i].open ? &opened[i] : nullptr;
}

// The empty name is what file_memory_name leaves of "./", so both spellings of the working folder
// count.
bool is_folder_name(const std::string& name)
{
    return name.empty() || name == ".";
}

int memory_open_read(const std::string& path, long long min, long long max, long long* size, file_read_error* why)
{
    const std::string name = file_memory_name(path);
    why->status = FILE_READ_OK;
    if (is_folder_name(name)) {
        why->status = FILE_READ_FOLDER;
        return -1;
    }
    const auto it = file_memory().find(name);
    if (it == file_memory().end()) {
        why->status = FILE_READ_MISSING;
        why->err = ENOENT;
        return -1;
    }
    const long long n = static_cast<long long>(it->second.size());
    // Set before the range check, so a refusal still tells the length: 5 bytes against a minimum
    // of 10 give FILE_READ_TOO_SHORT with why->size 5. The caller's size is written only on
    // success.
    why->size = n;
    if (n < min || n > max) {
        why->status = n < min ? FILE_READ_TOO_SHORT : FILE_READ_TOO_LONG;
        return -1;
    }
    *size = n;
    open_file f;
    f.name = name;
    f.open = true;
    // New slots go at the end, even when an earlier one is closed: with 3 and 4 open, closing 3
    // makes the next descriptor 5.
    opened.push_back(f);
    return FIRST_FD + static_cast<int>(opened.size() - 1);
}

std::size_t memory_transfer(int fd, io_piece* pieces, int count, bool writing)
{
    open_file* f = by_fd(fd);
    const auto it = f != nullptr ? file_memory().find(f->name) : file_memory().end();
    // A descriptor that is not open and a file that has left the store both move nothing.
    if (it == file_memory().end())
        return 0;
    std::vector<uint8_t>& data = it->second;
    std::size_t moved = 0;
    for (int i = 0; i < count; i++) {
        io_piece& p = pieces[i];
        if (writing) {
            // Writing lays bytes over the old ones and grows the file as needed; it does not cut
            // off what lies beyond.
            if (data.size() < f->at + p.len)
                data.resize(f->at + p.len);
            std::memcpy(data.data() + f->at, p.data, p.len);
            f->at += p.len;
            moved += p.len;
            continue;
        }
        const std::size_t n = data.size() - f->at < p.len ? data.size() - f->at : p.len;
        std::memcpy(p.data, data.data() + f->at, n);
        f->at += n;
        moved += n;
        // A piece filled short marks the end, and later pieces stay untouched: 10 bytes read into
        // two pieces of 8 fill 8, then 2, and return 10.
        if (n < p.len)
            break;
    }
    return moved;
}

int memory_close(int fd)
{
    open_file* f = by_fd(fd);
    if (f == nullptr)
        return -1;
    f->open = false;
    // Only closed slots at the end are dropped, since removing one before an open slot would
    // change that descriptor's number.
    while (!opened.empty() && !opened.back().open)
        opened.pop_back();
    return 0;
}

bool memory_exists(const std::string& path)
{
    const std::string name = file_memory_name(path);
    return is_folder_name(name) || file_memory().count(name) > 0;
}

bool memory_is_folder(const std::string& path)
{
    return is_folder_name(file_memory_name(path));
}

int memory_replace(const std::string& path, io_piece* pieces, int count, file_save_error* why, bool may_replace)
{
    const std::string name = file_memory_name(path);
    int* err = &why->err;
    // A leading "./" is already gone, so a slash left here names another folder: "a/b" is refused
    // with ENOENT.
    if (is_folder_name(name) || name.find('/') != std::string::npos) {
        *err = is_folder_name(name) ? EISDIR : ENOENT; // one folder, and no other
        return FILE_SAVE_OPEN;
    }
    if (!may_replace && file_memory().count(name) > 0) {
        *err = EEXIST;
        return FILE_SAVE_EXISTS;
    }
    // The pieces are gathered apart first, so the old content stands until all the new bytes are
    // ready.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; i++)
        bytes.insert(bytes.end(), pieces[i].data, pieces[i].data + pieces[i].len);
    // An existing entry is assigned in place and keeps its address, so the identity that
    // memory_identify gives survives a replacement.
    file_memory()[name] = std::move(bytes);
    return FILE_SAVE_OK;
}

// A file is known by its bytes' place, which stays while the file does.
bool memory_identify(const std::string& path, file_id* id)
{
    const auto it = file_memory().find(file_memory_name(path));
    if (it == file_memory().end())
        return false;
    id->dev = 1;
    id->regular = true;
    // Map entries do not move when others come or go, so the address tells files apart for as long
    // as the entry stays.
    id->ino = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&it->second));
    return true;
}

bool memory_identify_fd(int fd, file_id* id)
{
    const open_file* f = by_fd(fd);
    // Identity goes through the name, so it fails once the file has left the store, even with the
    // descriptor open.
    return f != nullptr && memory_identify(f->name, id);
}

// The standard streams are the page's own, not files here.
int memory_write_stream(int, io_piece*, int, file_save_error* why)
{
    why->err = EBADF;
    return FILE_SAVE_OPEN;
}

bool memory_is_terminal(int)
{
    return false;
}

// Files in memory are saved at once: a batch holds nothing.
void memory_batch_begin() {}
bool memory_batch_full()
{
    return false;
}
void memory_batch_commit(std::vector<file_batch_done>*) {}
void memory_batch_end() {}

// Filled by position, so the order must follow file_layer's members; two neighbours of the same
// type, such as exists and is_folder, could be swapped without a compile error.
const file_layer memory_layer = {memory_open_read,    memory_transfer,    memory_close,      memory_exists,
                                 memory_is_folder,    memory_replace,     memory_identify,   memory_identify_fd,
                                 memory_write_stream, memory_is_terminal, memory_batch_begin, memory_batch_full,
                                 memory_batch_commit, memory_batch_end};

} // namespace

std::map<std::string, std::vector<uint8_t>>& file_memory()
{
    // Built at the first call, so it is ready even for code that runs before main. Callers get the
    // store itself, and their changes show at once.
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

std::string file_memory_name(const std::string& path)
{
    std::string name = path;
    // Repeated prefixes all go, so "././a" becomes "a"; "../a" and "a/./b" stay as they are.
    while (name.compare(0, 2, "./") == 0)
        name.erase(0, 2);
    return name;
}

const file_layer& file_memory_layer()
{
    return memory_layer;
}

