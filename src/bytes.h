// Integers to and from bytes in a stated byte order, for the file formats.
#ifndef VELL92P_BYTES_H
#define VELL92P_BYTES_H

#include <cstdint>

inline uint16_t get_le16(const uint8_t* p)
{
    // The bytes promote to int before the shift, so no bit is lost: 0x34, 0x12 gives 0x1234.
    // Reading byte by byte works at any alignment and on a host of either byte order.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint16_t get_be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t get_le32(const uint8_t* p)
{
    // Each byte is widened first, because as a plain int a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void put_le16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_be16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void put_le32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

#endif
