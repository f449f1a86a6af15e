// Reading the IPConfigs section.
#include "imageprocess/ip_configs.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

namespace ImageProcess {

void IPConfigs::SetDefaults() {
    hwAccl = 1;
    vramUsage = VRAM_USAGE_MEDIUM;
}

void IPConfigs::Read(const TiXmlNode* node) {
    const TiXmlElement* section = node ? node->ToElement() : nullptr;
    // The section itself is used as it is; another element is searched for a child of that name,
    // and so is a node that is no element, such as the document.
    if (section && std::strcmp(section->Value(), GetName()) != 0)
        section = node->FirstChildElement(GetName());
    else if (!section && node)
        section = node->FirstChildElement(GetName());
    if (!section) return;
    if (const TiXmlElement* hw = section->FirstChildElement("hwAccl")) {
        const char* text = hw->GetText();
        // atol gives 0 for text without a leading number, so "off" counts like "0", while "2"
        // gives 1.
        hwAccl = !text || std::atol(text) != 0 ? 1 : 0;
    }
    if (const TiXmlElement* vram = section->FirstChildElement("vramUsage")) {
        if (const char* text = vram->GetText()) {
            if (std::strcmp(text, "low") == 0) vramUsage = VRAM_USAGE_LOW;
            else if (std::strcmp(text, "medium") == 0) vramUsage = VRAM_USAGE_MEDIUM;
            else if (std::strcmp(text, "high") == 0) vramUsage = VRAM_USAGE_HIGH;
        }
    }
}

}  // namespace ImageProcess
