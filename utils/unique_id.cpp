/*
 * Creates, prints, parses and compares 16-byte identifiers. Generate and FromString fill the four
 * data fields, and both use Clear so that a failure after they have begun leaves zeros instead of
 * a partial value. ToString writes into the object's own buffer, while the comparisons look at the
 * data fields alone.
 */
#include "utils/unique_id.h"

#include <cstdio>
#include <cstring>

#include <sys/random.h>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads count hex digits; the caller has checked them.
uint32_t ReadHex(const char* s, int count) {
    // Each digit moves the earlier ones up four bits: "1F" gives 1, then 0x1F. More than 8 digits
    // would push the first ones out.
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 4) | static_cast<uint32_t>(HexValue(s[i]));
    return value;
}

bool IsDashPosition(int i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// The identifier's 16 bytes in memory order, as the GUID layout stores them.
void ToBytes(const UniqueID& id, uint8_t out[16]) {
    // Copied field by field because the object also holds a virtual table pointer and the text
    // buffer, which must not take part in comparisons.
    memcpy(out, &id.data1, 4);
    memcpy(out + 4, &id.data2, 2);
    memcpy(out + 6, &id.data3, 2);
    memcpy(out + 8, id.data4, 8);
}

void Clear(UniqueID& id) {
    id.data1 = 0;
    id.data2 = 0;
    id.data3 = 0;
    memset(id.data4, 0, sizeof(id.data4));
}

}  // namespace

// The text buffer is not touched: a string obtained from ToString earlier keeps showing the old
// identifier until the next call.
UniqueID& UniqueID::operator=(const UniqueID& other) {
    data1 = other.data1;
    data2 = other.data2;
    data3 = other.data3;
    memcpy(data4, other.data4, sizeof(data4));
    return *this;
}

bool UniqueID::Generate() {
    text[0] = '\0';
    uint8_t bytes[16];
    size_t have = 0;
    while (have < sizeof(bytes)) {
        // getrandom may deliver fewer bytes than asked, so the loop continues behind those it has.
        ssize_t got = getrandom(bytes + have, sizeof(bytes) - have, 0);
        if (got <= 0) {
            Clear(*this);
            return false;
        }
        have += static_cast<size_t>(got);
    }
    // RFC 4122 version 4 (random), variant 1: the layout CoCreateGuid produces.
    memcpy(&data1, bytes, 4);
    memcpy(&data2, bytes + 4, 2);
    memcpy(&data3, bytes + 6, 2);
    memcpy(data4, bytes + 8, 8);
    // Sets the version digit: 0xABCD becomes 0x4BCD. The next line forces the top two bits of
    // data4[0] to 10, so 0xFF becomes 0xBF.
    data3 = static_cast<uint16_t>((data3 & 0x0FFF) | 0x4000);
    data4[0] = static_cast<uint8_t>((data4[0] & 0x3F) | 0x80);
    return true;
}

const char* UniqueID::ToString() {
    // 32 digits, 4 dashes and the terminator fill the 37 characters of text exactly.
    snprintf(text, sizeof(text), "%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X", data1, data2, data3,
             data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

bool UniqueID::FromString(const char* value) {
    if (!value) return false;
    Clear(*this);
    // Looks at no more than 37 characters, enough to tell 36 from anything longer.
    if (strnlen(value, 37) != 36) return false;
    for (int i = 0; i < 36; ++i) {
        // Every character is checked before a field is written, since ReadHex would turn the -1 of
        // a bad digit into set bits.
        bool ok = IsDashPosition(i) ? value[i] == '-' : HexValue(value[i]) >= 0;
        if (!ok) return false;
    }
    data1 = ReadHex(value, 8);
    data2 = static_cast<uint16_t>(ReadHex(value + 9, 4));
    data3 = static_cast<uint16_t>(ReadHex(value + 14, 4));
    // Where each digit pair of data4 starts; the steps from 16 to 19 and from 21 to 24 pass over
    // the dashes at 18 and 23.
    static constexpr int kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) data4[i] = static_cast<uint8_t>(ReadHex(value + kByteAt[i], 2));
    return true;
}

bool operator==(const UniqueID& a, const UniqueID& b) {
    uint8_t x[16], y[16];
    ToBytes(a, x);
    ToBytes(b, y);
    return memcmp(x, y, 16) == 0;
}

bool operator<(const UniqueID& a, const UniqueID& b) {
    uint8_t x[16], y[16];
    ToBytes(a, x);
    ToBytes(b, y);
    return memcmp(x, y, 16) < 0;
}
