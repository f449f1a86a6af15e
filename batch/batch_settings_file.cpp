/*
 * Loads and stores batch parameters as one XML file, passing 0 to ReadXml and WriteXml where
 * presets pass 1.
 */
#include "batch/batch_settings_file.h"

#include <tinyxml.h>

#include <memory>

#include "utils/xml_file.h"

namespace LVCTRL {

bool LoadBatchSettings(CBatchParams& params, const std::wstring& path) {
    // The pointer owns the loaded tree, so both returns free it.
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(path.c_str()));
    if (!root || root->ValueStr() != kBatchSettingsRoot) return false;
    params.ReadXml(root.get(), 0);
    return true;
}

bool SaveBatchSettings(const CBatchParams& params, const std::wstring& path) {
    TiXmlElement root(kBatchSettingsRoot);
    params.WriteXml(&root, 0);
    return SaveXmlToFile(&root, path.c_str());
}

}  // namespace LVCTRL
