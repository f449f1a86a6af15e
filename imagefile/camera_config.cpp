/*
 * Keeps the default demosaic method and a table of per-camera settings for raw files. SetDefaults
 * fills in the built-in values, Read lays a section of an XML document over whatever is in force,
 * and FindCamera looks a model up. Calling SetDefaults after Read discards what was read.
 */
#include "imagefile/camera_config.h"

#include <strings.h>
#include <tinyxml.h>

#include <climits>
#include <cstdlib>

namespace ImageFile {

namespace {

struct DemosaicName {
    const char* name;
    int code;
};

constexpr DemosaicName kDemosaicNames[] = {
    {"linear", 0}, {"vng", 1}, {"ppg", 2}, {"ahd", 3}, {"dcb", 4}, {"dht", 11}, {"ap-ahd", 12},
};

struct BuiltinCamera {
    const char* key;
    int whiteLevel;
    int demosaic;
};

// A -1 leaves that setting unset, so an entry can carry a white level alone or a demosaic method
// alone.
constexpr BuiltinCamera kBuiltinCameras[] = {
    {"Canon EOS 1200D", 12277, -1}, {"Canon EOS 1300D", 12277, -1},
    {"Canon EOS 100D", 12277, -1},  {"Canon EOS 550D", 12277, -1},
    {"Canon EOS 600D", 12277, -1},  {"Canon EOS 650D", 12277, -1},
    {"Canon EOS 700D", 12277, -1},  {"Canon EOS 60D", 12277, -1},
    {"Canon EOS 7D", 12277, -1},    {"Canon EOS 40D", 13824, -1},
    {"Canon EOS 80D", 10749, -1},   {"Fujifilm S5000", -1, 3},
};

constexpr int kMinWhiteLevel = 255;
constexpr int kMaxWhiteLevel = 65535;

int DemosaicCode(const char* name) {
    // A missing attribute and an element without text both arrive here as null.
    if (name == nullptr) return -1;
    for (const DemosaicName& entry : kDemosaicNames)
        if (strcasecmp(name, entry.name) == 0) return entry.code;
    return -1;
}

// A leading decimal integer, as "%d" reads it; an overlong number saturates (and is
// then out of every range). False, value untouched, when no number starts the text.
bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text) return false;
    // A plain cast could wrap into the valid range: 4294979573 would become 12277. Saturated to
    // INT_MAX, it is above kMaxWhiteLevel and Read rejects it.
    value = parsed < INT_MIN ? INT_MIN : parsed > INT_MAX ? INT_MAX : static_cast<int>(parsed);
    return true;
}

}  // namespace

int ParseDemosaicName(const TiXmlElement* element, bool fromAttribute) {
    if (element == nullptr) return -1;
    if (fromAttribute) return DemosaicCode(element->Attribute("demosaic"));
    const TiXmlElement* child = element->FirstChildElement("demosaic");
    return child != nullptr ? DemosaicCode(child->GetText()) : -1;
}

void IFConfigs::SetDefaults() {
    defaultDemosaic = 11;
    cameras.clear();
    for (const BuiltinCamera& camera : kBuiltinCameras)
        cameras[camera.key] = CAMERA_CONFIG{camera.demosaic, camera.whiteLevel};
}

void IFConfigs::Read(const TiXmlNode* node) {
    if (node == nullptr) return;
    const TiXmlElement* section = node->ToElement();
    // The node may be the section itself or its parent, such as the document, which is not an
    // element.
    if (section == nullptr || section->ValueStr() != GetName())
        section = node->FirstChildElement(GetName());
    if (section == nullptr) return;

    const int demosaic = ParseDemosaicName(section, false);
    if (demosaic >= 0) defaultDemosaic = demosaic;

    const TiXmlElement* list = section->FirstChildElement("cameras");
    if (list == nullptr) return;
    for (const TiXmlElement* camera = list->FirstChildElement("camera"); camera != nullptr;
         camera = camera->NextSiblingElement("camera")) {
        const char* model = camera->Attribute("model");
        if (model == nullptr || *model == 0) continue;
        // The lookup creates an unset entry for a new model and returns the present one for a
        // known model, so attributes missing from the document keep their earlier values. If a
        // model is listed twice, the later values win.
        CAMERA_CONFIG& entry = cameras[model];
        if (const char* level = camera->Attribute("whiteLevel")) ParseInt(level, entry.whiteLevel);
        // An out-of-range level also drops the built-in one: "100" for the Canon EOS 80D gives -1,
        // not 10749.
        if (entry.whiteLevel < kMinWhiteLevel || entry.whiteLevel > kMaxWhiteLevel) entry.whiteLevel = -1;
        const int code = ParseDemosaicName(camera, true);
        if (code >= 0) entry.demosaic = code;
    }
}

// The pointer leads into the map: SetDefaults invalidates it, and Read may change the values
// behind it.
const CAMERA_CONFIG* IFConfigs::FindCamera(const std::string& key) const {
    const auto it = cameras.find(key);
    return it == cameras.end() ? nullptr : &it->second;
}

}  // namespace ImageFile
