// configs.xml: the technical settings that a user or support edits by hand and the
// system only reads (graphics hardware use, camera raw settings). Read once at start-up;
// the image-processing core and the image-file library then keep pointers to their
// sections, so the object lives until exit.
#pragma once

#include <memory>
#include <string>

#include "imagefile/camera_config.h"
#include "imageprocess/ip_configs.h"

namespace LVCTRL {

class AppConfigs : public ImageProcess::IConfigs {
public:
    const char* GetName() const override { return "appConfigs"; }
    // Both sections, in this order.
    void SetDefaults() override;
    // Each section reads its own element, looked for in `node` or as `node` itself; a
    // section without one keeps its values.
    void Read(const TiXmlNode* node) override;

    ImageProcess::IPConfigs ipConfigs;
    ImageFile::IFConfigs ifConfigs;
};

// A new object with the defaults, then what configs.xml at `path` holds: its root when it
// is "appConfigs", else the root's first child "appConfigs". A missing, unreadable or
// malformed file leaves every default, without a message.
std::unique_ptr<AppConfigs> CreateConfigs(const std::wstring& path);

}  // namespace LVCTRL
