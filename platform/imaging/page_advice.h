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
// Blocks of 4 MiB and more (image-sized buffers: reductions, copies, bands of a large
// photo) come from the system and go back to it when freed, instead of staying in the
// allocator's free lists once a large one was freed there (its default rule): after a
// photo opens the process then holds its images, not freed image-sized buffers (about
// 18 MB less for a 24-MP JPEG). Smaller blocks keep reusing freed memory, which saves
// the page faults of fresh pages. Call once at start, before other threads allocate.
void ReturnLargeBlocksToTheSystem();

}  // namespace platform::imaging
