#include "ti9x.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "file_io.h"

static_assert(TI9X_OFF_TABLE == TI9X_OFF_COUNT + 2, "the count is 2 bytes");
static_assert(TI9X_ENTRY_NAME == TI9X_ENTRY_OFFSET + 4 && TI9X_ENTRY_TYPE == TI9X_ENTRY_NAME + 8 &&
                  TI9X_ENTRY_ATTR == TI9X_ENTRY_TYPE + 1 && TI9X_ENTRY_EXTRA == TI9X_ENTRY_ATTR + 1 &&
                  TI9X_ENTRY_LEN == TI9X_ENTRY_EXTRA + 2,
              "an entry is offset, name, type, attribute and two kept bytes");
// A one-entry file is this layout with n = 1: its name at 64, its type at
// 72, its file size at 76 and its size field at 86.
static_assert(TI9X_OFF_TABLE + TI9X_ENTRY_NAME == 64 && TI9X_OFF_TABLE + TI9X_ENTRY_TYPE == 72 &&
                  TI9X_OFF_TABLE + TI9X_ENTRY_LEN == 76 &&
                  TI9X_OFF_TABLE + TI9X_ENTRY_LEN + TI9X_AFTER_TABLE + TI9X_BLOCK_LEAD == 86,
              "the one-entry layout is the case n = 1");

namespace {

std::size_t table_end(std::size_t n)
{
    return TI9X_OFF_TABLE + TI9X_ENTRY_LEN * n;
}

// One entry of the table, field by field.
ti9x_entry decode_entry(const uint8_t* e)
{
    ti9x_entry entry;
    entry.offset = get_le32(e + TI9X_ENTRY_OFFSET);
    std::memcpy(entry.name, e + TI9X_ENTRY_NAME, sizeof entry.name);
    entry.type = e[TI9X_ENTRY_TYPE];
    entry.attr = e[TI9X_ENTRY_ATTR];
    entry.extra = get_le16(e + TI9X_ENTRY_EXTRA);
    return entry;
}

} // namespace

std::size_t ti9x_data_size(const ti9x_block& block)
{
    return block.no_data ? 0 : block.var.value.size() + 1;
}

std::vector<uint8_t> ti9x_block_data(const ti9x_block& block)
{
    std::vector<uint8_t> data(block.var.value.begin(), block.var.value.end());
    if (!block.no_data)
        data.push_back(block.var.signature);
    return data;
}

uint16_t ti9x_block_checksum(const std::vector<uint8_t>& data)
{
    uint8_t size[2];
    put_be16(size, static_cast<uint16_t>(data.size()));
    return var_sum(data.data(), data.size(), static_cast<uint16_t>(size[0] + size[1]));
}

namespace {

// A block's variable from its s data bytes at data (a copy of them), its
// stored checksum and its size field; false for no memory.
bool fill_block(ti9x_block* b, const uint8_t* data, std::size_t s, uint16_t checksum, uint16_t stated)
{
    b->read_len = s;
    b->no_data = s == 0;
    b->var.checksum = checksum;
    b->var.size = stated;
    if (s == 0)
        return true;
    b->var.signature = data[s - 1];
    return var_set_value(b->var, data, s - 1);
}

} // namespace

int ti9x_parse(const uint8_t* bytes, std::size_t len, ti9x_file* file)
{
    *file = ti9x_file();
    if (len < TI9X_OFF_TABLE)
        return TI9X_TOO_SHORT;
    const std::size_t n = get_le16(bytes + TI9X_OFF_COUNT);
    if (n == 0)
        return TI9X_NO_ENTRIES;
    const std::size_t t = table_end(n);
    if (t + TI9X_AFTER_TABLE > len)
        return TI9X_TABLE_PAST_END;
    file->head.assign(bytes, bytes + t + TI9X_AFTER_TABLE);
    file->filesize = get_le32(bytes + t);

    std::size_t end = t + TI9X_AFTER_TABLE; // where the last block so far ends
    int folder = -1;
    for (std::size_t i = 0; i < n; i++) {
        ti9x_entry entry = decode_entry(bytes + TI9X_OFF_TABLE + TI9X_ENTRY_LEN * i);
        if (entry.type == TI9X_TYPE_FOLDER) {
            folder = static_cast<int>(i);
            file->entries.push_back(entry);
            continue;
        }
        entry.folder = folder;
        // The blocks follow each other in table order, with no gaps.
        const std::size_t o = entry.offset;
        if (o < end)
            return TI9X_OVERLAP;
        if (o > end)
            return TI9X_SIZE_MISMATCH;
        if (o + TI9X_BLOCK_LEAD + 2 > len)
            return TI9X_BLOCK_PAST_END;
        const std::size_t s = get_be16(bytes + o + TI9X_BLOCK_LEAD);
        const std::size_t data_at = o + TI9X_BLOCK_LEAD + 2;
        if (data_at + s + 2 > len)
            return TI9X_BLOCK_PAST_END;
        ti9x_block b;
        b.lead.assign(bytes + end, bytes + o + TI9X_BLOCK_LEAD);
        if (!fill_block(&b, bytes + data_at, s, get_le16(bytes + data_at + s), static_cast<uint16_t>(s)))
            return TI9X_NO_MEMORY;
        entry.block = static_cast<int>(file->blocks.size());
        file->blocks.push_back(std::move(b));
        file->entries.push_back(entry);
        end = data_at + s + 2;
    }
    if (file->blocks.empty())
        return TI9X_NO_VARIABLES;
    if (file->filesize > len)
        return TI9X_END_PAST_FILE;
    if (file->filesize != end)
        return TI9X_SIZE_MISMATCH;
    file->tail.assign(bytes + end, bytes + len);
    return TI9X_OK;
}

namespace {

enum : std::size_t { ONE_ENTRY_HEAD = 88, ONE_ENTRY_FOOT = 3 };

// A file of at most TI9X_ONE_ENTRY_MAX bytes, read as a one-entry file
// reads it: the header, the value (straight into the buffer the record
// keeps) and the footer.
struct one_entry_read {
    uint8_t head[ONE_ENTRY_HEAD];
    ti9x_block block;
    uint8_t foot[ONE_ENTRY_FOOT];
};

// The file as one entry, from what was read; the block moves into it.
void as_one_entry(one_entry_read& r, std::size_t len, ti9x_file* file)
{
    *file = ti9x_file();
    const std::size_t t = table_end(1);
    file->head.assign(r.head, r.head + t + TI9X_AFTER_TABLE);
    // Written back as the file's true length.
    file->filesize = static_cast<uint32_t>(len);
    ti9x_entry entry = decode_entry(r.head + TI9X_OFF_TABLE);
    entry.block = 0;
    ti9x_block& b = r.block;
    b.lead.assign(r.head + t + TI9X_AFTER_TABLE, r.head + ONE_ENTRY_HEAD - 2);
    b.read_len = b.var.value.size() + 1;
    b.var.size = get_be16(r.head + ONE_ENTRY_HEAD - 2);
    b.var.signature = r.foot[0];
    b.var.checksum = get_le16(r.foot + 1);
    file->blocks.push_back(std::move(b));
    file->entries.push_back(entry);
}

// The whole file in one contiguous image, for the general layout.
bool join(const one_entry_read& r, std::size_t len, std::vector<uint8_t>* image)
{
    image->reserve(len);
    image->insert(image->end(), r.head, r.head + ONE_ENTRY_HEAD);
    image->insert(image->end(), r.block.var.value.begin(), r.block.var.value.end());
    image->insert(image->end(), r.foot, r.foot + ONE_ENTRY_FOOT);
    return true;
}

bool read_pieces(int fd, io_piece* pieces, int count, std::size_t len, file_read_error* why)
{
    errno = 0;
    const std::size_t got = file_transfer(fd, pieces, count, false);
    const int read_err = errno;
    file_close(fd);
    if (got == len)
        return true;
    why->status = FILE_READ_DENIED;
    why->err = read_err != 0 ? read_err : EIO;
    return false;
}

// The file, read once: split as a one-entry file where it is small enough
// to be one (*image then empty), else whole into *image.
bool read_open(int fd, std::size_t len, one_entry_read* r, std::vector<uint8_t>* image, file_read_error* why)
{
    if (len > TI9X_ONE_ENTRY_MAX) {
        image->resize(len);
        io_piece piece = {image->data(), len};
        return read_pieces(fd, &piece, 1, len, why);
    }
    const std::size_t value_len = len - ONE_ENTRY_HEAD - ONE_ENTRY_FOOT;
    if (!var_room(r->block.var, value_len, true)) {
        file_close(fd);
        why->status = FILE_READ_MEMORY;
        return false;
    }
    io_piece pieces[3] = {{r->head, ONE_ENTRY_HEAD}, {r->block.var.value.data(), value_len}, {r->foot, ONE_ENTRY_FOOT}};
    return read_pieces(fd, pieces, 3, len, why);
}

bool read_file(const std::string& filename, one_entry_read* r, std::vector<uint8_t>* image, file_read_error* why)
{
    long long size = 0;
    const int fd = file_open_read(filename, TI9X_ONE_ENTRY_MIN, TI9X_MAX_FILE, &size, why);
    return fd >= 0 && read_open(fd, static_cast<std::size_t>(size), r, image, why);
}

} // namespace

namespace {

// What was read, in this layout: split as a one-entry file (whole null),
// or whole.  The one-entry reading keeps r's block, moved into the file.
int read_layout(one_entry_read& r, const uint8_t* whole, std::size_t len, file_read_error& w, ti9x_file* file,
                int* parse)
{
    const bool small = whole == nullptr;
    const uint8_t* head = small ? r.head : whole;
    const unsigned count = get_le16(head + TI9X_OFF_COUNT);
    // A one-entry file is read by its length, unless its count or a stated
    // end before the file's end says it is laid out otherwise.  A count of 0
    // describes no layout at all: such a file is read as one entry.
    if (small && count <= 1 && get_le32(head + table_end(1)) >= len) {
        as_one_entry(r, len, file);
        return READ_OK;
    }
    std::vector<uint8_t> image;
    if (small) {
        join(r, len, &image);
        whole = image.data();
    }
    const int rc = ti9x_parse(whole, len, file);
    if (rc == TI9X_OK)
        return READ_OK;
    if (rc == TI9X_NO_MEMORY) {
        w.status = FILE_READ_MEMORY;
        return READ_FAILED;
    }
    if (count > 1) {
        // Not the one-entry layout, and not the general one either.
        *parse = rc;
        return READ_BROKEN;
    }
    if (small) {
        as_one_entry(r, len, file);
        return READ_OK;
    }
    w.status = FILE_READ_TOO_LONG;
    w.size = static_cast<long long>(len);
    return READ_FAILED;
}

} // namespace

int ti9x_read(const std::string& filename, ti9x_file* file, file_read_error* why, int* parse)
{
    file_read_error local;
    file_read_error& w = why != nullptr ? *why : local;
    *parse = TI9X_OK;
    one_entry_read r;
    std::vector<uint8_t> image;
    if (!read_file(filename, &r, &image, &w))
        return READ_FAILED;
    const bool small = image.empty();
    return read_layout(r, small ? nullptr : image.data(), small ? static_cast<std::size_t>(w.size) : image.size(), w,
                       file, parse);
}

int ti9x_read_bytes(const uint8_t* bytes, std::size_t len, ti9x_file* file, file_read_error* why, int* parse)
{
    *parse = TI9X_OK;
    why->size = static_cast<long long>(len);
    if (len < TI9X_ONE_ENTRY_MIN || len > TI9X_MAX_FILE) {
        why->status = len < TI9X_ONE_ENTRY_MIN ? FILE_READ_TOO_SHORT : FILE_READ_TOO_LONG;
        return READ_FAILED;
    }
    one_entry_read r;
    if (len > TI9X_ONE_ENTRY_MAX)
        return read_layout(r, bytes, len, *why, file, parse);
    const std::size_t value_len = len - ONE_ENTRY_HEAD - ONE_ENTRY_FOOT;
    if (!var_room(r.block.var, value_len, true)) {
        why->status = FILE_READ_MEMORY;
        return READ_FAILED;
    }
    std::memcpy(r.head, bytes, ONE_ENTRY_HEAD);
    std::memcpy(r.block.var.value.data(), bytes + ONE_ENTRY_HEAD, value_len);
    std::memcpy(r.foot, bytes + ONE_ENTRY_HEAD + value_len, ONE_ENTRY_FOOT);
    return read_layout(r, nullptr, len, *why, file, parse);
}

int ti9x_read_open(int fd, std::size_t len, ti9x_file* file, file_read_error* why, int* parse, std::string* other)
{
    *parse = TI9X_OK;
    one_entry_read r;
    std::vector<uint8_t> image;
    if (!read_open(fd, len, &r, &image, why))
        return READ_FAILED;
    const bool small = image.empty();
    if (std::memcmp(small ? r.head : image.data(), "**TI", 4) != 0) {
        if (small)
            join(r, len, &image);
        other->assign(reinterpret_cast<const char*>(image.data()), image.size());
        return READ_OTHER;
    }
    return read_layout(r, small ? nullptr : image.data(), len, *why, file, parse);
}

const char* ti9x_model(const ti9x_file& file)
{
    const uint8_t* s = file.head.data() + TI9X_OFF_SIGNATURE;
    if (std::memcmp(s, "**TI92P*", 8) == 0)
        return "TI-92 Plus";
    if (std::memcmp(s, "**TI89**", 8) == 0)
        return "TI-89";
    if (std::memcmp(s, "**TI92**", 8) == 0)
        return "TI-92";
    return nullptr;
}

namespace {

// The file as pieces to write: the head with the offsets and file size as
// they stand now, then each block's lead, size, value, last byte and
// checksum, then the tail.  The small fields are kept in frame.  False when
// a variable holds more data than its size field can state.
bool file_pieces(const ti9x_file& file, std::vector<uint8_t>* frame, std::vector<io_piece>* pieces)
{
    for (const ti9x_block& b : file.blocks)
        if (ti9x_data_size(b) > 0xFFFF)
            return false;
    *frame = file.head;
    const std::size_t head_len = frame->size();
    frame->resize(head_len + 5 * file.blocks.size());
    uint8_t* f = frame->data();
    // Every entry after a variable whose data changed length moves by as much.
    long long delta = 0;
    for (std::size_t i = 0; i < file.entries.size(); i++) {
        const ti9x_entry& e = file.entries[i];
        uint8_t* at = f + TI9X_OFF_TABLE + TI9X_ENTRY_LEN * i;
        put_le32(at + TI9X_ENTRY_OFFSET, static_cast<uint32_t>(e.offset + delta));
        std::memcpy(at + TI9X_ENTRY_NAME, e.name, sizeof e.name);
        if (e.block >= 0) {
            const ti9x_block& b = file.blocks[static_cast<std::size_t>(e.block)];
            delta += static_cast<long long>(ti9x_data_size(b)) - static_cast<long long>(b.read_len);
        }
    }
    put_le32(f + table_end(file.entries.size()), static_cast<uint32_t>(file.filesize + delta));
    pieces->reserve(pieces->size() + 2 + 4 * file.blocks.size());
    pieces->push_back({f, head_len});
    for (std::size_t i = 0; i < file.blocks.size(); i++) {
        const ti9x_block& b = file.blocks[i];
        uint8_t* small = f + head_len + 5 * i; // size, last byte, checksum
        put_be16(small, static_cast<uint16_t>(ti9x_data_size(b)));
        small[2] = b.var.signature;
        put_le16(small + 3, b.var.checksum);
        pieces->push_back({const_cast<uint8_t*>(b.lead.data()), b.lead.size()});
        pieces->push_back({small, 2});
        pieces->push_back({const_cast<uint8_t*>(b.var.value.data()), b.var.value.size()});
        pieces->push_back({small + (b.no_data ? 3 : 2), b.no_data ? 2u : 3u});
    }
    // The file's last piece is its last bytes: the tail where there is one.
    if (!file.tail.empty())
        pieces->push_back({const_cast<uint8_t*>(file.tail.data()), file.tail.size()});
    return true;
}

} // namespace

std::vector<uint8_t> ti9x_bytes(const ti9x_file& file)
{
    std::vector<uint8_t> frame, out;
    std::vector<io_piece> pieces;
    if (!file_pieces(file, &frame, &pieces))
        return out;
    for (const io_piece& p : pieces)
        out.insert(out.end(), p.data, p.data + p.len);
    return out;
}

namespace {

// The file layer's result as the save's.
int save_result(int rc)
{
    switch (rc) {
    case FILE_SAVE_OK:
        return VAR_SAVE_OK;
    case FILE_SAVE_OPEN:
        return VAR_SAVE_CREATE;
    case FILE_SAVE_FIRST:
        return VAR_SAVE_HEADER;
    case FILE_SAVE_MIDDLE:
        return VAR_SAVE_DATA;
    case FILE_SAVE_LAST:
        return VAR_SAVE_FOOTER;
    case FILE_SAVE_EXISTS:
        return VAR_SAVE_EXISTS;
    case FILE_SAVE_DAMAGED:
        return VAR_SAVE_DAMAGED;
    case FILE_SAVE_PENDING:
        return VAR_SAVE_PENDING;
    default:
        return VAR_SAVE_COMMIT;
    }
}

} // namespace

int var_save_result(int rc)
{
    return save_result(rc);
}

int var_save(const ti9x_file& file, const std::string& filename, file_save_error* why, bool may_replace, int stream)
{
    std::vector<uint8_t> frame;
    std::vector<io_piece> pieces;
    if (!file_pieces(file, &frame, &pieces))
        return VAR_SAVE_TOO_LARGE;
    std::size_t total = 0;
    for (const io_piece& p : pieces)
        total += p.len;
    if (total > TI9X_MAX_WRITE)
        return VAR_SAVE_FILE_TOO_LARGE;
    file_save_error local;
    file_save_error* w = why != nullptr ? why : &local;
    const int count = static_cast<int>(pieces.size());
    return save_result(stream >= 0 ? file_write_stream(stream, pieces.data(), count, w)
                                   : file_replace(filename, pieces.data(), count, w, may_replace));
}

ti9x_file var_open(const std::string& filename)
{
    ti9x_file file;
    int parse = TI9X_OK;
    if (ti9x_read(filename, &file, nullptr, &parse) != READ_OK)
        file = ti9x_file();
    return file;
}

std::vector<std::size_t> ti9x_variables(const ti9x_file& file)
{
    std::vector<std::size_t> v;
    for (std::size_t i = 0; i < file.entries.size(); i++)
        if (file.entries[i].block >= 0)
            v.push_back(i);
    return v;
}

const char* ti9x_folder_of(const ti9x_file& file, std::size_t entry)
{
    const int f = file.entries[entry].folder;
    if (f >= 0)
        return file.entries[static_cast<std::size_t>(f)].name;
    return reinterpret_cast<const char*>(file.head.data() + TI9X_OFF_FOLDER);
}

ti9x_block& ti9x_block_of(ti9x_file& file, std::size_t entry)
{
    return file.blocks[static_cast<std::size_t>(file.entries[entry].block)];
}

const ti9x_block& ti9x_block_of(const ti9x_file& file, std::size_t entry)
{
    return file.blocks[static_cast<std::size_t>(file.entries[entry].block)];
}

void ti9x_rename(ti9x_file& file, std::size_t entry, const char folder[8], const char name[8])
{
    ti9x_entry& e = file.entries[entry];
    std::memcpy(e.name, name, sizeof e.name);
    char* f = e.folder >= 0 ? file.entries[static_cast<std::size_t>(e.folder)].name
                            : reinterpret_cast<char*>(file.head.data() + TI9X_OFF_FOLDER);
    std::memcpy(f, folder, 8);
}

const char* ti9x_type_name(uint8_t type)
{
    switch (type) {
    case 0x00: return "expression";
    case 0x04: return "list";
    case 0x06: return "matrix";
    case 0x0A: return "data";
    case 0x0B: return "text";
    case 0x0C: return "string";
    case 0x0D: return "graph database";
    case 0x0E: return "figure";
    case 0x10: return "picture";
    case 0x12: return "program";
    case 0x13: return "function";
    case 0x14: return "macro";
    case 0x1C: return "other";
    case 0x1F: return "folder";
    case 0x21: return "assembly program";
    default: return nullptr;
    }
}
