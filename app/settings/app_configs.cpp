// configs.xml; see app_configs.h.
#include "app/settings/app_configs.h"

#include <tinyxml.h>

#include "utils/xml_file.h"

namespace LVCTRL {

void AppConfigs::SetDefaults() {
    ipConfigs.SetDefaults();
    ifConfigs.SetDefaults();
}

void AppConfigs::Read(const TiXmlNode* node) {
    ipConfigs.Read(node);
    ifConfigs.Read(node);
}

std::unique_ptr<AppConfigs> CreateConfigs(const std::wstring& path) {
    auto configs = std::make_unique<AppConfigs>();
    // Defaults must come first: a failed load returns them as they are, and reading leaves a
    // section without an element untouched.
    configs->SetDefaults();
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(path.c_str()));
    if (!root) return configs;
    const TiXmlElement* element =
        root->ValueStr() == configs->GetName() ? root.get() : root->FirstChildElement(configs->GetName());
    // `element` points into the tree that `root` owns, so it is valid only until this function
    // returns.
    if (element) configs->Read(element);
    return configs;
}

}  // namespace LVCTRL
