/*
 * Checks how IPConfigs takes its two settings from XML and what it falls back on. ReadFrom parses
 * a text, hands Read either the root or the section itself, and returns the result, so both ways
 * in are held to the same values.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>

#include "imageprocess/ip_configs.h"

namespace {

using ImageProcess::IPConfigs;

// Reads `xml` (a document whose root is "configs" or "IPConfigs") into a
// configuration that starts from hwAccl 5 and vramUsage 9, so that untouched
// values show.
IPConfigs ReadFrom(const char* xml, bool pass_section) {
    TiXmlDocument document;
    document.Parse(xml);
    const TiXmlElement* root = document.RootElement();
    const TiXmlNode* node = root;
    // Without such a section this becomes null, which Read has to accept.
    if (pass_section && root) node = root->FirstChildElement("IPConfigs");
    IPConfigs configs;
    configs.hwAccl = 5;
    configs.vramUsage = 9;
    configs.Read(node);
    return configs;
}

TEST(IPConfigs, DefaultsAndName) {
    IPConfigs configs;
    // Both fields are moved away from their defaults first, so SetDefaults has something to put
    // back.
    configs.hwAccl = 0;
    configs.vramUsage = 2;
    configs.SetDefaults();
    EXPECT_EQ(configs.hwAccl, 1);
    EXPECT_EQ(configs.vramUsage, 1);
    EXPECT_STREQ(configs.GetName(), "IPConfigs");
}

TEST(IPConfigs, ReadsItsElements) {
    // Expected results: hwAccl is read as a leading number and reduced to 0 or 1, so 7 and -2x
    // give 1, abc gives 0 and an empty element gives 1. vramUsage knows three lower-case words;
    // High or an empty element leaves the 9 in place.
    struct Case {
        const char* section;
        int hw, vram;
    } cases[] = {
        {"<hwAccl>0</hwAccl>", 0, 9},
        {"<hwAccl>7</hwAccl>", 1, 9},
        {"<hwAccl/>", 1, 9},
        {"<hwAccl>abc</hwAccl>", 0, 9},
        {"<hwAccl>-2x</hwAccl>", 1, 9},
        {"<vramUsage>low</vramUsage>", 5, 0},
        {"<vramUsage>medium</vramUsage>", 5, 1},
        {"<vramUsage>high</vramUsage>", 5, 2},
        {"<vramUsage>High</vramUsage>", 5, 9},
        {"<vramUsage/>", 5, 9},
        {"", 5, 9},
    };
    for (const Case& c : cases) {
        // The section follows another element, so it has to be found by name and not by position.
        const std::string xml = std::string("<configs><Other/><IPConfigs>") + c.section +
                                "</IPConfigs></configs>";
        for (bool pass_section : {false, true}) {
            const IPConfigs configs = ReadFrom(xml.c_str(), pass_section);
            EXPECT_EQ(configs.hwAccl, c.hw) << c.section << " section " << pass_section;
            EXPECT_EQ(configs.vramUsage, c.vram) << c.section << " section " << pass_section;
        }
    }
}

TEST(IPConfigs, WithoutTheSectionNothingChanges) {
    // An hwAccl directly under the root doesn't count; it must lie inside the section.
    const IPConfigs missing = ReadFrom("<configs><hwAccl>0</hwAccl></configs>", false);
    EXPECT_EQ(missing.hwAccl, 5);
    IPConfigs none;
    none.Read(nullptr);
    // With no node to read, the value set by the constructor remains.
    EXPECT_EQ(none.hwAccl, 1);
}

}  // namespace
