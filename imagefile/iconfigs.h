// The interface of every section of configs.xml: each is read from the element
// that bears its name. configs.xml is only read, never written.
#pragma once

class TiXmlElement;
class TiXmlNode;

class IConfigs {
public:
    virtual ~IConfigs() = default;
    // The section's element name.
    virtual const char* GetName() const = 0;
    virtual void SetDefaults() = 0;
    virtual void Read(const TiXmlNode* node) = 0;
};
