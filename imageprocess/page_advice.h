// Advice to the kernel about large scratch buffers of the image operations: the
// imaging layer's, shared with its bitmaps.
#pragma once

#include "platform/imaging/page_advice.h"

namespace ImageProcess {

using platform::imaging::PreferLargePages;

}  // namespace ImageProcess
