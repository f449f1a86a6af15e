// The progress popup half-way through a job over a plain frame window, saved as
// DIR/progress-popup-<dpi>.png.
#pragma once

bool SaveProgressPopupScreenshot(const char* folder);
