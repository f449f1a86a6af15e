// The numeric tables the retouching operations read. They belong to the
// library's data pack; until the develop library reads them from there, they
// are computed here, once, from the formulas the pack is made from. Built on
// first use under a lock; read-only afterwards, from any thread.
#pragma once

#include <cstdint>

namespace ImageProcess {

// 65536 floats: the CIE L*a*b* companding function f(t) at t = i / 65535
// (t^(1/3) above (6/29)^3, the linear segment below).
const float* GetLabCompandingTable();

// 65536 weights rising smoothly from 0 to 65535: the falloff ramp.
const uint16_t* GetRampTable();

}  // namespace ImageProcess
