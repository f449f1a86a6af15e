// The "tool_options" element of settings.xml: one child per on-image tool, named by the
// tool ("croper", "clone_tool", ...; the mask brushes under "mask_brush").
#pragma once

#include <tinyxml.h>

#include "app/settings/settings_record.h"

namespace LVCTRL {

// Reads the children present over the values in force; each value is clamped to its
// tool's range (a size or feather is never taken as read).
void ReadToolOptions(const TiXmlElement* element, ToolOptions& tools);
// Appends the tools' children to element.
void WriteToolOptions(const ToolOptions& tools, TiXmlElement* element);

}  // namespace LVCTRL
