#include "ti9x.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "bytes.h"
#include "file_io.h"

static_assert(TI9X_OFF_TABLE == TI9X_OFF_COUNT + 2, "the count is 2 bytes");
static_assert(TI9X_ENTRY_NAME == TI9X_ENTRY_OFFSET + 4 && TI9X_ENTRY_TYPE == TI9X_ENTRY_NAME + 8 &&
                  TI9X_ENTRY_ATTR == TI9X_ENTRY_TYPE + 1 && TI9X_ENTRY_EXTRA == TI9X_ENTRY_ATTR + 1 &&
                  TI9X_ENTRY_LEN == TI9X_ENTRY_EXTRA + 2,
              "an entry is offset, name, type, attribute and two kept bytes");
// A one-entry file is this layout with n = 1: its fields sit where the
// one-entry record expects them.
static_assert(std::size_t(TI9X_OFF_COUNT) == std::size_t(TI92P_OFF_CONSTANT3) &&
                  std::size_t(TI9X_OFF_TABLE + TI9X_ENTRY_NAME) == std::size_t(TI92P_OFF_NAME) &&
                  std::size_t(TI9X_OFF_TABLE + TI9X_ENTRY_TYPE) == std::size_t(TI92P_OFF_TYPE) &&
                  std::size_t(TI9X_OFF_TABLE + TI9X_ENTRY_LEN) == std::size_t(TI92P_OFF_FILESIZE) &&
                  std::size_t(TI9X_OFF_TABLE + TI9X_ENTRY_LEN + TI9X_AFTER_TABLE + TI9X_BLOCK_LEAD) ==
                      std::size_t(TI92P_OFF_SIZE),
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

uint16_t ti9x_block_checksum(const std::vector<uint8_t>& data)
{
    uint8_t size[2];
    put_be16(size, static_cast<uint16_t>(data.size()));
    return var_sum(data.data(), data.size(), static_cast<uint16_t>(size[0] + size[1]));
}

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
        b.data.assign(bytes + data_at, bytes + data_at + s);
        b.checksum = get_le16(bytes + data_at + s);
        b.read_len = s;
        b.stated_size = static_cast<uint16_t>(s);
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

void ti9x_parse_one_entry(const uint8_t* bytes, std::size_t len, ti9x_file* file)
{
    *file = ti9x_file();
    const std::size_t t = table_end(1);
    const std::size_t data_at = t + TI9X_AFTER_TABLE + TI9X_BLOCK_LEAD + 2;
    file->head.assign(bytes, bytes + t + TI9X_AFTER_TABLE);
    // Written back as the file's true length.
    file->filesize = static_cast<uint32_t>(len);
    ti9x_entry entry = decode_entry(bytes + TI9X_OFF_TABLE);
    entry.block = 0;
    ti9x_block b;
    b.lead.assign(bytes + t + TI9X_AFTER_TABLE, bytes + data_at - 2);
    b.stated_size = get_be16(bytes + data_at - 2);
    b.data.assign(bytes + data_at, bytes + len - 2);
    b.checksum = get_le16(bytes + len - 2);
    b.read_len = b.data.size();
    file->blocks.push_back(std::move(b));
    file->entries.push_back(entry);
}

namespace {

// The whole file in one read, after its length has been checked.
bool read_whole(const std::string& filename, std::vector<uint8_t>* bytes, file_read_error* why)
{
    long long size = 0;
    const int fd = file_open_read(filename, TI9X_ONE_ENTRY_MIN, TI9X_MAX_FILE, &size, why);
    if (fd < 0)
        return false;
    bytes->resize(static_cast<std::size_t>(size));
    io_piece piece = {bytes->data(), bytes->size()};
    errno = 0;
    const std::size_t got = file_transfer(fd, &piece, 1, false);
    const int read_err = errno;
    file_close(fd);
    if (got != bytes->size()) {
        why->status = FILE_READ_DENIED;
        why->err = read_err != 0 ? read_err : EIO;
        return false;
    }
    return true;
}

} // namespace

int ti9x_read(const std::string& filename, ti9x_file* file, file_read_error* why, int* parse)
{
    file_read_error local;
    file_read_error& w = why != nullptr ? *why : local;
    *parse = TI9X_OK;
    std::vector<uint8_t> bytes;
    if (!read_whole(filename, &bytes, &w))
        return READ_FAILED;
    const std::size_t len = bytes.size();
    const unsigned count = get_le16(bytes.data() + TI9X_OFF_COUNT);
    // A one-entry file is read by its length, unless its count or a stated
    // end before the file's end says it is laid out otherwise.  A count of 0
    // describes no layout at all: such a file is read as one entry.
    const bool one_entry = len <= TI9X_ONE_ENTRY_MAX;
    if (one_entry && count <= 1 && get_le32(bytes.data() + table_end(1)) >= len) {
        ti9x_parse_one_entry(bytes.data(), len, file);
        return READ_OK;
    }
    const int rc = ti9x_parse(bytes.data(), len, file);
    if (rc == TI9X_OK)
        return READ_OK;
    if (count > 1) {
        // Not the one-entry layout, and not the general one either.
        *parse = rc;
        return READ_BROKEN;
    }
    if (one_entry) {
        ti9x_parse_one_entry(bytes.data(), len, file);
        return READ_OK;
    }
    w.status = FILE_READ_TOO_LONG;
    w.size = static_cast<long long>(len);
    return READ_FAILED;
}

bool ti9x_known_signature(const ti9x_file& file)
{
    const uint8_t* s = file.head.data() + TI9X_OFF_SIGNATURE;
    return std::memcmp(s, "**TI92P*", 8) == 0 || std::memcmp(s, "**TI92**", 8) == 0 ||
           std::memcmp(s, "**TI89**", 8) == 0;
}

std::vector<uint8_t> ti9x_bytes(const ti9x_file& file)
{
    // A size field holds 16 bits: more data cannot be written as it is.
    for (const ti9x_block& b : file.blocks)
        if (b.data.size() > 0xFFFF)
            return std::vector<uint8_t>();
    std::vector<uint8_t> out;
    std::size_t total = file.head.size() + file.tail.size();
    for (const ti9x_block& b : file.blocks)
        total += b.lead.size() + 2 + b.data.size() + 2;
    out.reserve(total);
    out.insert(out.end(), file.head.begin(), file.head.end());
    // Every entry after a variable whose data changed length moves by as much.
    long long delta = 0;
    for (std::size_t i = 0; i < file.entries.size(); i++) {
        const ti9x_entry& e = file.entries[i];
        uint8_t* at = out.data() + TI9X_OFF_TABLE + TI9X_ENTRY_LEN * i;
        put_le32(at + TI9X_ENTRY_OFFSET, static_cast<uint32_t>(e.offset + delta));
        std::memcpy(at + TI9X_ENTRY_NAME, e.name, sizeof e.name);
        if (e.block >= 0) {
            const ti9x_block& b = file.blocks[static_cast<std::size_t>(e.block)];
            delta += static_cast<long long>(b.data.size()) - static_cast<long long>(b.read_len);
        }
    }
    put_le32(out.data() + table_end(file.entries.size()), static_cast<uint32_t>(file.filesize + delta));
    for (const ti9x_block& b : file.blocks) {
        out.insert(out.end(), b.lead.begin(), b.lead.end());
        uint8_t word[2];
        put_be16(word, static_cast<uint16_t>(b.data.size()));
        out.insert(out.end(), word, word + 2);
        out.insert(out.end(), b.data.begin(), b.data.end());
        put_le16(word, b.checksum);
        out.insert(out.end(), word, word + 2);
    }
    out.insert(out.end(), file.tail.begin(), file.tail.end());
    return out;
}

int ti9x_save(const ti9x_file& file, const std::string& filename, int* err)
{
    std::vector<uint8_t> bytes = ti9x_bytes(file);
    if (bytes.empty())
        return TI9X_SAVE_TOO_LARGE;
    io_piece piece = {bytes.data(), bytes.size()};
    const int rc = file_replace(filename, &piece, 1, err);
    // One piece: a short write is in the data.
    return rc == FILE_SAVE_FIRST ? VAR_SAVE_DATA : rc;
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

ti92p_var ti9x_get_var(const ti9x_file& file, std::size_t entry)
{
    ti92p_var var = EMPTY_TI92P_VAR;
    const ti9x_entry& e = file.entries[entry];
    if (e.block < 0)
        return var;
    const ti9x_block& b = file.blocks[static_cast<std::size_t>(e.block)];
    if (b.data.size() < 2)
        return var;
    const std::size_t n = b.data.size() - 1;
    var.value = new (std::nothrow) uint8_t[n];
    if (var.value == nullptr)
        return var;
    std::memcpy(var.value, b.data.data(), n);
    var.value_size = static_cast<uint16_t>(n);
    std::memcpy(var.header.filetype, file.head.data() + TI9X_OFF_SIGNATURE, sizeof var.header.filetype);
    std::memcpy(var.header.folder, ti9x_folder_of(file, entry), sizeof var.header.folder);
    std::memcpy(var.header.name, e.name, sizeof var.header.name);
    var.header.type = static_cast<uint32_t>(e.type) | static_cast<uint32_t>(e.attr) << 8 |
                      static_cast<uint32_t>(e.extra) << 16;
    // The size field as read until the data changes, so that the checksum is
    // judged as the file states it.
    var.header.size = b.stated_size;
    var.header.filesize = static_cast<uint32_t>(n + TI92P_OVERHEAD);
    var.footer.signature = b.data[n];
    var.footer.checksum = b.checksum;
    return var;
}

void ti9x_put_var(ti9x_file& file, std::size_t entry, const ti92p_var& var)
{
    ti9x_entry& e = file.entries[entry];
    ti9x_block& b = file.blocks[static_cast<std::size_t>(e.block)];
    b.data.assign(var.value, var.value + var.value_size);
    b.data.push_back(var.footer.signature);
    b.checksum = ti9x_block_checksum(b.data);
    b.stated_size = static_cast<uint16_t>(b.data.size());
    std::memcpy(e.name, var.header.name, sizeof e.name);
    char* folder = e.folder >= 0 ? file.entries[static_cast<std::size_t>(e.folder)].name
                                 : reinterpret_cast<char*>(file.head.data() + TI9X_OFF_FOLDER);
    std::memcpy(folder, var.header.folder, sizeof var.header.folder);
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

