// The image-processing section of configs.xml, "IPConfigs": whether the
// display device may use the hardware, and how much of its memory the
// display may take for textures. Read once on the UI thread before start-up;
// read-only afterwards. configs.xml is only read, never written.
#pragma once

class TiXmlNode;

namespace ImageProcess {

// The interface of every section of configs.xml: each is read from the element
// that bears its name (the image-file library's section derives from it too).
class IConfigs {
public:
    virtual ~IConfigs() = default;
    virtual const char* GetName() const = 0;
    virtual void SetDefaults() = 0;
    virtual void Read(const TiXmlNode* node) = 0;
};

enum : int { VRAM_USAGE_LOW = 0, VRAM_USAGE_MEDIUM = 1, VRAM_USAGE_HIGH = 2 };

class IPConfigs : public IConfigs {
public:
    int hwAccl = 1;     // 0: software device only; otherwise hardware first
    int vramUsage = 1;  // VRAM_USAGE_*

    const char* GetName() const override { return "IPConfigs"; }
    // hwAccl 1, vramUsage medium.
    void SetDefaults() override;
    // Reads `node` when it is the "IPConfigs" element, else its first child of
    // that name; without one nothing changes. "hwAccl": 1 when its text's
    // leading integer is non-zero or it has no text, else 0. "vramUsage":
    // exactly "low", "medium" or "high"; any other text leaves the value.
    void Read(const TiXmlNode* node) override;
};

}  // namespace ImageProcess
