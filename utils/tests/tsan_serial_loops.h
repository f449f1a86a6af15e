// Under ThreadSanitizer, oneTBB's parallel loops run on the calling thread for the whole
// test program: oneTBB is not instrumented, so the sanitizer cannot see its loops join and
// would report every pixel or cell a loop's workers wrote. The program's own threads
// stay as they are. The limit is never lifted: statics destroyed at exit may still run
// loops. Include it in a test program that runs such loops.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <tbb/global_control.h>

inline const tbb::global_control& kTsanSerialLoops =
    *new tbb::global_control(tbb::global_control::max_allowed_parallelism, 1);
#endif
