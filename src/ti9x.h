// Link files of the TI-89, TI-92 and TI-92 Plus in their general layout:
// a header, a table of entries (variables, and folder entries that put the
// variables after them into a folder), a file-size field, then one block per
// variable.  A single file with a folder entry, a group of many variables and
// a one-entry file padded after its stated end are all this layout.
//
//   offset      width  field                 byte order
//        0          8  signature             text
//        8          2  (01 00)               kept
//       10          8  default folder        text, NUL-padded
//       18         40  comment               kept
//       58          2  n, entries            little-endian
//  60 + 16i        16  entry i:
//                 +0 4   block offset (a folder: the next variable's)  little-endian
//                 +4 8   name                text, NUL-padded
//                +12 1   type                0x1F for a folder entry
//                +13 1   attribute           kept
//                +14 2   undocumented / folder's count   kept
//  T = 60 + 16n     4  file size: where the last block ends   little-endian
//  T + 4            2  A5 5A                 kept
//  a block:         4  zero                  kept
//                   2  s, data length        BIG-endian
//                   s  data
//                   2  checksum              little-endian: sum of the size bytes and the data
//
// Everything is kept as read, so that a file written back with no change is
// the same bytes, and a change to one variable changes only its size, data
// and checksum, the offsets after it and the file-size field.  Nothing here
// knows about locks or prints.
#ifndef VELL92P_TI9X_H
#define VELL92P_TI9X_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"
#include "ti92p.h"

enum : std::size_t {
    TI9X_OFF_SIGNATURE = 0,
    TI9X_OFF_FOLDER = 10,
    TI9X_OFF_COUNT = 58,
    TI9X_OFF_TABLE = 60,
    TI9X_ENTRY_LEN = 16,
    TI9X_ENTRY_OFFSET = 0,
    TI9X_ENTRY_NAME = 4,
    TI9X_ENTRY_TYPE = 12,
    TI9X_ENTRY_ATTR = 13,
    TI9X_ENTRY_EXTRA = 14,
    TI9X_AFTER_TABLE = 6, // file size, then A5 5A
    TI9X_BLOCK_LEAD = 4,  // the zero bytes before the size
    // A file as a whole may hold many variables of up to 65,535 bytes each;
    // larger files are refused by their length before anything is read.
    TI9X_MAX_FILE = 16u << 20,
    // What is written is at most what link software reads, and so what this
    // tool reads too.
    TI9X_MAX_WRITE = 8u << 20,
};

enum : uint8_t { TI9X_TYPE_FOLDER = 0x1F };

struct ti9x_entry {
    uint32_t offset;
    char name[8];
    uint8_t type;
    uint8_t attr;
    uint16_t extra;
    int folder = -1; // the folder entry it belongs to; -1 for the header's folder
    int block = -1;  // its block, for a variable entry
};

// A variable's block.  Its data is held as a ti92p_var for the lock step to
// work on in place: the value is the data but its last byte, the signature
// its last byte, the checksum as stored and size the size field as read (a
// one-entry file's may disagree with its length), until the lock step's
// splices change them and put them right.  A block of no data bytes at all
// holds an empty one.
struct ti9x_block {
    std::vector<uint8_t> lead; // the bytes from the end of the one before to its size field
    ti92p_var var;
    bool no_data = false;      // s = 0: not even the last byte
    std::size_t read_len = 0;  // data length as read, for the offsets after it
};

// The block's data length now, and its data.
std::size_t ti9x_data_size(const ti9x_block& block);
std::vector<uint8_t> ti9x_block_data(const ti9x_block& block);

struct ti9x_file {
    std::vector<uint8_t> head; // bytes 0 .. T + 6, as read
    std::vector<ti9x_entry> entries;
    std::vector<ti9x_block> blocks; // in table order
    std::vector<uint8_t> tail;      // whatever lies after the stated end
    uint32_t filesize = 0;          // the file-size field as read (a one-entry file's: its length)
};

// Results of ti9x_parse: what is wrong with a file that is not this layout.
enum {
    TI9X_OK = 0,
    TI9X_TOO_SHORT = 1,     // shorter than a header and one entry
    TI9X_NO_ENTRIES = 2,    // an entry count of 0
    TI9X_TABLE_PAST_END = 3,
    TI9X_BLOCK_PAST_END = 4,
    TI9X_OVERLAP = 5,       // a block begins before the one above it ends
    TI9X_SIZE_MISMATCH = 6, // a block's size leaves a gap before the next, or disagrees with the stated end
    TI9X_END_PAST_FILE = 7, // the stated end lies past the end of the file
    TI9X_NO_VARIABLES = 8,
    TI9X_NO_MEMORY = 9,     // no memory for a variable's data
};

// Parses the bytes of a whole file.
int ti9x_parse(const uint8_t* bytes, std::size_t len, ti9x_file* file);

// The whole file's bytes; empty when a variable holds more data than its
// 16-bit size field can state (nothing can be written for it).
std::vector<uint8_t> ti9x_bytes(const ti9x_file& file);

// Results of var_save, the one save of every layout.
enum {
    VAR_SAVE_OK = 0,
    VAR_SAVE_CREATE = 1,  // the file (or its temporary file) cannot be created
    VAR_SAVE_HEADER = 2,  // a short write in the header, the file's first piece
    VAR_SAVE_DATA = 3,    // a short write in the variables' blocks
    VAR_SAVE_FOOTER = 4,  // a short write in the file's last piece
    VAR_SAVE_COMMIT = 5,  // flushing, closing or putting the file in place failed
    VAR_SAVE_TOO_LARGE = 6, // a variable holds more data than its size field can state: nothing written
    VAR_SAVE_EXISTS = 7,  // may_replace false, and something stands at filename: nothing written
    VAR_SAVE_FILE_TOO_LARGE = 8, // more than TI9X_MAX_WRITE bytes: nothing written
    VAR_SAVE_DAMAGED = 9, // written in place, which failed part way: the complete bytes are in why's copy
    VAR_SAVE_TWICE = 10,  // the run has written this file already (the caller's judgement): nothing written
    VAR_SAVE_TERMINAL = 11, // a terminal, which takes no binary data unless forced (the caller's): nothing written
    VAR_SAVE_PENDING = 12,  // held for the batch (file_batch_commit): written, not yet in place
    VAR_SAVE_REPLACES_TEXT = 13, // the output is the text the result is made from (the caller's): nothing written
    VAR_SAVE_STREAM_IS_INPUT = 14, // a stream open on a file the run reads (the caller's): nothing written
};

// Writes the file (file_replace's rules: to a temporary file beside the
// target, renamed over it only when complete, or written in place where it
// must be); VAR_SAVE_* result.  why (where given) gets the system's error
// number of a failure, and the complete copy kept where a write in place
// failed part way.  With stream not -1 the bytes go to that open stream,
// where it stands, and filename only names it.
int var_save(const ti9x_file& file, const std::string& filename, file_save_error* why = nullptr,
             bool may_replace = true, int stream = -1);

// The file layer's result (FILE_SAVE_*, of a save or of a held save once
// its batch is done) as var_save's.
int var_save_result(int rc);

// A block's checksum: the sum of its two size bytes and its data.
uint16_t ti9x_block_checksum(const std::vector<uint8_t>& data);

// The variable entries, in table order.
std::vector<std::size_t> ti9x_variables(const ti9x_file& file);

// The folder a variable belongs to: its folder entry's name, else the
// header's folder (8 bytes, as stored).
const char* ti9x_folder_of(const ti9x_file& file, std::size_t entry);

// A variable's block, and its record (data, signature, checksum) to test
// and change in place.
ti9x_block& ti9x_block_of(ti9x_file& file, std::size_t entry);
const ti9x_block& ti9x_block_of(const ti9x_file& file, std::size_t entry);

// Gives a variable a name and puts it in a folder: its entry's name, and
// the name of the folder it belongs to (its folder entry, else the
// header's folder).
void ti9x_rename(ti9x_file& file, std::size_t entry, const char folder[8], const char name[8]);

// A one-entry file, read by its length: the data is whatever lies between
// the 88-byte header and the 2-byte checksum at the end, whatever its size
// and file-size fields say (they are put right when it is written).
enum : std::size_t { TI9X_ONE_ENTRY_MIN = 92, TI9X_ONE_ENTRY_MAX = 88 + 65535 + 2 };

// A file read the way the tool reads it, once: in the one-entry layout where
// that reading takes it (an entry count of 0 or 1, and no stated end before
// the file's end with a consistent layout after it), else in the general
// layout.
enum {
    READ_OK = 0,     // file holds it
    READ_FAILED = 2, // cannot be loaded at all: why says why
    READ_BROKEN = 3, // its table or blocks do not hold together: *parse says how
    READ_OTHER = 4,  // ti9x_read_open: no variable file (its first bytes say so)
};
int ti9x_read(const std::string& filename, ti9x_file* file, file_read_error* why, int* parse);

// ti9x_read of a file already open (fd, of len bytes, at least
// TI9X_ONE_ENTRY_MIN; closed here), *why holding what its open found: the
// same results, or READ_OTHER, with every byte in *other, where its first
// bytes are not a variable file's.
int ti9x_read_open(int fd, std::size_t len, ti9x_file* file, file_read_error* why, int* parse, std::string* other);

// ti9x_read of a file's bytes held in memory (standard input, read whole).
int ti9x_read_bytes(const uint8_t* bytes, std::size_t len, ti9x_file* file, file_read_error* why, int* parse);

// A read made already (done), with its result, for the step that would
// otherwise read the file again.
struct ti9x_read_result {
    bool done = false;
    int rc = READ_OK;
    int parse = 0;
    file_read_error why;
};

// ti9x_read without the reasons: the file, or one of no variables (no
// blocks) where it cannot be read.
ti9x_file var_open(const std::string& filename);

// The calculator the signature names: "TI-92 Plus", "TI-89", "TI-92", or
// null for another calculator's (a file these rules do not read).
const char* ti9x_model(const ti9x_file& file);

// What a type byte stands for ("program", "string", ...), or null for one
// not known here.
const char* ti9x_type_name(uint8_t type);

#endif
