/*
 * Computes two 65536-entry lookup tables on first request; call_once makes concurrent first
 * callers wait, and the vectors are not resized later, so the returned pointers stay valid.
 */
#include "develop/develop_tables.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace ImageProcess {

const float* GetLabCompandingTable() {
    static std::once_flag once;
    static std::vector<float> table;
    std::call_once(once, [] {
        table.resize(65536);
        constexpr double delta = 6.0 / 29.0;
        for (int i = 0; i < 65536; ++i) {
            const double t = i / 65535.0;
            // Both branches give 6/29 at the threshold, so the curve has no step there.
            table[i] = float(t > delta * delta * delta ? std::cbrt(t)
                                                       : t / (3 * delta * delta) + 4.0 / 29.0);
        }
    });
    return table.data();
}

const uint16_t* GetRampTable() {
    static std::once_flag once;
    static std::vector<uint16_t> table;
    std::call_once(once, [] {
        table.resize(65536);
        for (int i = 0; i < 65536; ++i) {
            const double t = i / 65535.0;
            // The curve is flat at both ends; t = 0.25 gives about 10240.
            table[i] = uint16_t(std::nearbyint(65535.0 * t * t * (3.0 - 2.0 * t)));
        }
    });
    return table.data();
}

}  // namespace ImageProcess
