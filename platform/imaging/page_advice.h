// Advice to the kernel about large pixel blocks.
#pragma once

#include <cstddef>

namespace platform::imaging {

// Asks for 2 MiB pages over the whole 2 MiB blocks of [data, data + size), before
// their first touch: a large image then costs a few hundred page faults instead of
// tens of thousands (which serialise the band threads and dominate a decode), and
// operations that walk across its rows miss the TLB far less. Only advice: nothing
// else changes, and a kernel that declines it is no error.
void PreferLargePages(void* data, size_t size);
// Gives the whole pages inside [data, data + size) back to the system: read again
// they hold zeros. For rows of a large block that nothing reads any more.
void ReleasePages(void* data, size_t size);

}  // namespace platform::imaging
