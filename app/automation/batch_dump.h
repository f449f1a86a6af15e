// The batch dialog in the automation dump: its parameters as shown, its kept place, and
// the input list (items in order, selection, the rows in view and the thumbnails held).
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace LVCTRL {

class CBatchProcessDlg;

void WriteBatchDialogState(rapidjson::Writer<rapidjson::StringBuffer>& w, CBatchProcessDlg& dialog);

}  // namespace LVCTRL
