// Single-variable TI-92 Plus link files (.9xp; also .92p and .89p, which share
// the layout): the record that holds one variable, and loading, saving, size and
// checksum upkeep, and splicing its data bytes.
//
// On disk a file is an 88-byte header, the variable's data, then a 3-byte footer:
//
//   offset  width  field       byte order
//        0      8  filetype    text, "**TI92P*" (or "**TI92**", "**TI89**")
//        8      2  constant1   opaque
//       10      8  folder      text, NUL-padded, unterminated when full
//       18     40  constant2   opaque
//       58      6  constant3   opaque
//       64      8  name        text, NUL-padded, unterminated when full
//       72      4  type        little-endian
//       76      4  filesize    little-endian: length of the whole file
//       80      6  constant4   opaque
//       86      2  size        BIG-endian: data bytes + 1 (the signature byte)
//       88      n  value       the data
//     88+n      1  signature   0xDC for a program or function
//     89+n      2  checksum    little-endian: sum of bytes 86 .. 88+n
//
// In memory every number is in host order.  The module never prints; every
// operation reports by its result.
#ifndef VELL92P_TI92P_H
#define VELL92P_TI92P_H

#include <cstddef>
#include <cstdint>
#include <string>

struct ti92p_header {
    char filetype[8];
    uint8_t constant1[2];
    char folder[8];
    uint8_t constant2[40];
    uint8_t constant3[6];
    char name[8];
    uint32_t type;
    uint32_t filesize;
    uint8_t constant4[6];
    uint16_t size;
};

struct ti92p_footer {
    uint8_t signature;
    uint16_t checksum;
};

struct ti92p_var {
    ti92p_header header;
    uint8_t* value;      // owned; released by var_close
    uint16_t value_size; // bytes in value
    ti92p_footer footer;
};

// Offsets of the fields in the file.
enum : std::size_t {
    TI92P_OFF_FILETYPE = 0,
    TI92P_OFF_CONSTANT1 = 8,
    TI92P_OFF_FOLDER = 10,
    TI92P_OFF_CONSTANT2 = 18,
    TI92P_OFF_CONSTANT3 = 58,
    TI92P_OFF_NAME = 64,
    TI92P_OFF_TYPE = 72,
    TI92P_OFF_FILESIZE = 76,
    TI92P_OFF_CONSTANT4 = 80,
    TI92P_OFF_SIZE = 86,
    TI92P_HEADER_LEN = 88,
    TI92P_FOOTER_LEN = 3,
    TI92P_OVERHEAD = TI92P_HEADER_LEN + TI92P_FOOTER_LEN,
    // header.size holds value_size + 1 in 16 bits.
    TI92P_MAX_VALUE = 65534,
};

// The all-zero record: no variable at all.
extern const ti92p_var EMPTY_TI92P_VAR;

// Results of var_save.
enum {
    VAR_SAVE_OK = 0,
    VAR_SAVE_CREATE = 1, // the file cannot be created
    VAR_SAVE_HEADER = 2, // writing the header failed
    VAR_SAVE_DATA = 3,   // writing the data failed
    VAR_SAVE_FOOTER = 4, // writing the footer failed
    VAR_SAVE_COMMIT = 5, // flushing, closing or putting the file in place failed
};

// Results of the splices.
enum {
    VAR_SPLICE_OK = 0,
    VAR_SPLICE_RANGE = 1,  // position or range outside the data
    VAR_SPLICE_MEMORY = 2, // no memory, or the result would exceed TI92P_MAX_VALUE
};

// True when var is the empty record that a failed load returns.
bool var_is_empty(const ti92p_var& var);

// Loads a file by its length: the data is whatever lies between the header and
// the last three bytes.  Any failure, a data section of no bytes or of more than
// TI92P_MAX_VALUE bytes included, gives EMPTY_TI92P_VAR.
ti92p_var var_open(const std::string& filename);

// var_open that also tells why a load failed (why may be null).
struct file_read_error;
ti92p_var var_load(const std::string& filename, file_read_error* why);

// Writes the record to filename; VAR_SAVE_* result.  The file is written to a
// temporary file beside the target and renamed over it only when complete, so a
// failed save leaves the target as it was.  The rules for what may be written
// are file_replace's (file_replace.h).  *err, where given, gets the system's error
// number of a failure.
int var_save(const ti92p_var& var, const std::string& filename, int* err = nullptr);

// Brings header.size, footer.checksum and header.filesize up to date.
void var_fixup(ti92p_var& var);

// The checksum rule's sum: sum plus every one of the n bytes at p, wrapping
// in 16 bits.  Shared by every layout of these files.
uint16_t var_sum(const uint8_t* p, std::size_t n, uint16_t sum);

// Recomputes footer.checksum from the header.size already held.
void var_checksum(ti92p_var& var);

// Whether the stored checksum is the one the checksum rule gives over the
// header.size and data held.
bool var_checksum_matches(const ti92p_var& var);

// Releases the data and leaves the record equal to EMPTY_TI92P_VAR.
void var_close(ti92p_var& var);

// Insert len bytes of data at posv, or delete len bytes from posv.  A negative
// posv counts from the end: -1 is the position after the last byte.  VAR_SPLICE_*
// result; on failure the record is untouched.
int var_insert_data(ti92p_var& var, int32_t posv, uint16_t len, const uint8_t* data);
int var_delete_data(ti92p_var& var, int32_t posv, uint16_t len);

#endif
