// The numeric tables of the data pack as the develop stages read them: 74
// slots of raw pointers into the data pack reader's cache, filled once at
// start-up and only read afterwards (from any thread, without a lock).
#pragma once

#include <cstdint>

namespace ImageProcess {

// Value groups of the data pack's ids: value v of a group has id 200 + v
// (PCD_CURVE, 0-53), 300 + v (PCD_CURVE32, 0-2) or 400 + v (PCD_TILE, 0-5).
enum PCD_CURVE : int {};
enum PCD_CURVE32 : int {};
enum PCD_TILE : int {};
constexpr uint32_t PcdId(PCD_CURVE v) { return 200u + uint32_t(v); }
constexpr uint32_t PcdId(PCD_CURVE32 v) { return 300u + uint32_t(v); }
constexpr uint32_t PcdId(PCD_TILE v) { return 400u + uint32_t(v); }

constexpr int DATA_TABLE_SLOTS = 74;

// The slots the develop pipeline reads, with the layout each reader expects.
enum DATA_TABLE_SLOT : int {
    DATA_SLOT_LAB_COMPANDING = 0,      // id 100: 65536 floats f(i / 65535)
    DATA_SLOT_WHITE_BALANCE = 1,       // id 101: 256 x 256 cells of 4 floats
    DATA_SLOT_LUMINANCE_ENCODE = 3,    // id 103: 65536 u16, linear Y -> encoded
    DATA_SLOT_TONE_DOMAIN = 6,         // id 106: 65536 floats, encoded -> log10 Y
    DATA_SLOT_SPLIT_TONING_8 = 15,     // id 208: 256 bytes
    DATA_SLOT_RAMP = 40,               // id 205: 65536 u16
    DATA_SLOT_SPLIT_TONING_16 = 42,    // id 209: 65536 u16
    DATA_SLOT_BRIGHTEN = 62,           // id 249: 65536 u16
    DATA_SLOT_DARKEN = 63,             // id 251: 65536 u16
    DATA_SLOT_PRETONE_DECODE = 65,     // id 300: 65536 floats
    DATA_SLOT_PRETONE = 66,            // id 301: 65536 floats
    DATA_SLOT_PRETONE_HDR = 67,        // id 302: 65536 floats
    DATA_SLOT_GRAIN_ORIENTATION_8 = 68,   // id 400: 512 x 512 bytes
    DATA_SLOT_GRAIN_A_8 = 69,             // id 402: 512 x 512 bytes
    DATA_SLOT_GRAIN_B_8 = 70,             // id 404: 512 x 512 bytes
    DATA_SLOT_GRAIN_ORIENTATION_16 = 71,  // id 401: 512 x 512 u16
    DATA_SLOT_GRAIN_A_16 = 72,            // id 403: 512 x 512 u16
    DATA_SLOT_GRAIN_B_16 = 73,            // id 405: 512 x 512 u16
};

// The id held by a slot: 100 + k for slots 0-10, then the PCD_CURVE pairs
// (200 + 2i in slot 11 + i, 201 + 2i in slot 38 + i), 300-302, then the tiles
// 400, 402, 404, 401, 403, 405. 0 for a slot outside 0-73.
uint32_t DataTableId(int slot);

struct DataTables {
    const unsigned char* table[DATA_TABLE_SLOTS] = {};

    template <typename T>
    const T* Get(int slot) const {
        return reinterpret_cast<const T*>(table[slot]);
    }
};

// Fills every slot from the process-wide data pack reader; an absent id
// leaves a null slot and is no failure.
void LoadImageProcessData(DataTables& tables);

// The library-wide tables: made and filled by start-up, deleted by teardown;
// null outside that time.
const DataTables* GetDataTables();
void CreateDataTables();
void DeleteDataTables();

}  // namespace ImageProcess
