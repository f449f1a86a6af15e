// Slots of the data tables and their ids.
#include "imageprocess/data_tables.h"

#include "imageprocess/data_pack.h"

namespace ImageProcess {
namespace {

DataTables* g_tables = nullptr;

}  // namespace

uint32_t DataTableId(int slot) {
    if (slot < 0 || slot >= DATA_TABLE_SLOTS) return 0;
    if (slot <= 10) return 100u + uint32_t(slot);
    // Even curve ids fill slots 11-37 and odd ones 38-64, so a pair lies 27 slots apart: slot 15
    // gives 200 + 2 * 4 = 208 and slot 42 gives 200 + 2 * 4 + 1 = 209.
    if (slot <= 37) return PcdId(PCD_CURVE(2 * (slot - 11)));
    if (slot <= 64) return PcdId(PCD_CURVE(2 * (slot - 38) + 1));
    if (slot <= 67) return PcdId(PCD_CURVE32(slot - 65));
    if (slot <= 70) return PcdId(PCD_TILE(2 * (slot - 68)));
    return PcdId(PCD_TILE(2 * (slot - 71) + 1));
}

void LoadImageProcessData(DataTables& tables) {
    DataPackReader& reader = GetDataPackReader();
    for (int slot = 0; slot < DATA_TABLE_SLOTS; ++slot) {
        uint32_t size = 0;
        tables.table[slot] = reader.GetData(DataTableId(slot), &size);
    }
}

const DataTables* GetDataTables() { return g_tables; }

void CreateDataTables() {
    // A repeated call replaces the tables, so a pointer obtained earlier from GetDataTables is no
    // longer valid.
    DeleteDataTables();
    g_tables = new DataTables;
    LoadImageProcessData(*g_tables);
}

void DeleteDataTables() {
    // Frees only the slots; the blobs they point to belong to the reader's cache.
    delete g_tables;
    g_tables = nullptr;
}

}  // namespace ImageProcess
