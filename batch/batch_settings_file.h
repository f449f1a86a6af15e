// batch.xml in the data folder: the root "batch_settings" holds the settings form of the
// batch parameters.
#pragma once

#include <string>

#include "batch/batch_params.h"

namespace LVCTRL {

inline constexpr char kBatchSettingsRoot[] = "batch_settings";

// Reads the file into params. False, params untouched, when the file is missing,
// unreadable, damaged or has another root; otherwise each key is read on its own.
bool LoadBatchSettings(CBatchParams& params, const std::wstring& path);
// Writes the file complete beside the old one, then replaces it.
bool SaveBatchSettings(const CBatchParams& params, const std::wstring& path);

}  // namespace LVCTRL
