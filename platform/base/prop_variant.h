// One metadata value as the system holds it: a VT_ kind (numbered as the stored
// files and comparisons expect) and its payload. Copies are deep. The imaging
// layer's metadata reader and writer and the image-file library share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct PROPVARIANT {
    VARTYPE vt = VT_EMPTY;
    // Scalars; the member read is the one named by vt. Rationals are VT_UI8/VT_I8
    // with the numerator in the low and the denominator in the high 32 bits.
    union {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        int64_t hVal;
        uint64_t uhVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        int64_t cyVal;  // currency: the stored 64-bit integer
        double date;
        FILETIME filetime;
    };
    std::wstring pwszVal;                // VT_LPWSTR, VT_BSTR
    std::string pszVal;                  // VT_LPSTR, UTF-8
    std::vector<std::wstring> calpwstr;  // VT_VECTOR | VT_LPWSTR
    std::vector<std::string> calpstr;    // VT_VECTOR | VT_LPSTR, UTF-8
    std::vector<uint8_t> caub;           // VT_VECTOR | VT_UI1 or VT_I1, VT_BLOB
    std::vector<uint16_t> caui;          // VT_VECTOR | VT_UI2 or VT_I2
    std::vector<uint32_t> caul;          // VT_VECTOR | VT_UI4 or VT_I4
    std::vector<uint64_t> cauh;          // VT_VECTOR | VT_UI8 or VT_I8 (rationals)
    std::vector<float> caflt;            // VT_VECTOR | VT_R4
    std::vector<double> cadbl;           // VT_VECTOR | VT_R8

    PROPVARIANT() : uhVal(0) {}
};
