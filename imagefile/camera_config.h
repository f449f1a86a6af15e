// The image-file library's section of configs.xml: the demosaic method LibRaw
// uses for raw files and, per camera model, a white level and a demosaic method.
#pragma once

#include <map>
#include <string>

#include "imageprocess/ip_configs.h"

class TiXmlElement;

namespace ImageFile {

struct CAMERA_CONFIG {
    int demosaic = -1;    // a LibRaw user_qual code; -1 = the default
    int whiteLevel = -1;  // raw value at which the sensor saturates, 255..65535; -1 = not set
};

class IFConfigs : public ImageProcess::IConfigs {
public:
    const char* GetName() const override { return "IFConfigs"; }
    // Default demosaic 11 (DHT) and the built-in camera table.
    void SetDefaults() override;
    // Reads the node, or its first child element "IFConfigs", over the values in force.
    void Read(const TiXmlNode* node) override;

    // The entry of a camera key ("make model", case-sensitive), or null.
    const CAMERA_CONFIG* FindCamera(const std::string& key) const;

    int defaultDemosaic = 11;
    std::map<std::string, CAMERA_CONFIG> cameras;
};

// The demosaic code named by the element's attribute "demosaic" (fromAttribute) or
// by the text of its child element "demosaic"; -1 when absent, empty or unknown.
// Names ("linear", "vng", "ppg", "ahd", "dcb", "dht", "ap-ahd") ignore case.
int ParseDemosaicName(const TiXmlElement* element, bool fromAttribute);

}  // namespace ImageFile
