// UniqueID: the 16-byte identifier (GUID layout) of presets, batch items and other
// stored documents, with its one text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
#pragma once

#include <cstdint>

class UniqueID {
public:
    // All zero: "no identifier" for the preset code and the menus.
    constexpr UniqueID() : data1(0), data2(0), data3(0), data4{}, text{} {}
    constexpr UniqueID(uint32_t d1, uint16_t d2, uint16_t d3, const uint8_t (&d4)[8])
        : data1(d1), data2(d2), data3(d3), data4{d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]},
          text{} {}
    // Copies carry the 16 bytes only; the text buffer of the copy starts empty.
    constexpr UniqueID(const UniqueID& other)
        : data1(other.data1), data2(other.data2), data3(other.data3),
          data4{other.data4[0], other.data4[1], other.data4[2], other.data4[3],
                other.data4[4], other.data4[5], other.data4[6], other.data4[7]},
          text{} {}
    UniqueID& operator=(const UniqueID& other);
    constexpr virtual ~UniqueID() = default;

    // Fills the 16 bytes with a random (version 4) identifier from the OS random source.
    // False (and the identifier all zero) only when the OS gives no random bytes.
    bool Generate();
    // Writes the upper-case text form into this object's buffer and returns it; valid until
    // the next ToString on this object or its destruction. Not for two threads at once.
    const char* ToString();
    // Strict parse of the 36-character form (either case of hex digits). A null text gives
    // false and changes nothing; any other bad text gives false and an all-zero identifier.
    bool FromString(const char* value);

    // Equality of the 16 bytes; order of the 16 bytes in memory order, as unsigned bytes
    // (data1's least significant byte decides first).
    friend bool operator==(const UniqueID& a, const UniqueID& b);
    friend bool operator<(const UniqueID& a, const UniqueID& b);
    friend bool operator!=(const UniqueID& a, const UniqueID& b) { return !(a == b); }

    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

private:
    char text[37];
};

// The two process-wide constants, constant-initialised so that any global may use them:
// all zero ("none") and the null identifier "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF".
inline constexpr uint8_t kUniqueIdAllOnes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constinit const UniqueID ZeroUniqueID;
inline constinit const UniqueID NullUniqueID(0xFFFFFFFFu, 0xFFFF, 0xFFFF, kUniqueIdAllOnes);
