/*
 * Checks how the camera settings are filled with built-in values and then changed by an XML
 * section. The tests start from SetDefaults and, where XML matters, parse a small literal
 * document, pass its root to Read and look at the resulting fields and camera entries. Read works
 * on top of what is already there, so values the XML leaves out stay as the defaults set them, and
 * the order SetDefaults, then Read matters. The last test calls the demosaic name parser directly.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>

#include "imagefile/camera_config.h"

using ImageFile::CAMERA_CONFIG;
using ImageFile::IFConfigs;

namespace {

// Parses a document and returns its root element (owned by the document).
struct XmlDoc {
    // The element returned by Root lives inside doc, so the XmlDoc must outlive every use of that
    // pointer.
    explicit XmlDoc(const char* text) { doc.Parse(text); }
    const TiXmlElement* Root() const { return doc.RootElement(); }
    TiXmlDocument doc;
};

// Read does not fill in missing values by itself, so the tests begin with this state and can tell
// a kept default from a read value.
IFConfigs Defaults() {
    IFConfigs configs;
    configs.SetDefaults();
    return configs;
}

// A failed ASSERT_NE leaves only this helper, which avoids the null dereference below; the calling
// test goes on with its next camera. A value of -1 stands for not set.
void ExpectCamera(const IFConfigs& configs, const char* key, int whiteLevel, int demosaic) {
    const CAMERA_CONFIG* camera = configs.FindCamera(key);
    ASSERT_NE(camera, nullptr) << key;
    EXPECT_EQ(camera->whiteLevel, whiteLevel) << key;
    EXPECT_EQ(camera->demosaic, demosaic) << key;
}

TEST(CameraConfigTest, DefaultsHoldTheBuiltInTable) {
    const IFConfigs configs = Defaults();
    EXPECT_STREQ(configs.GetName(), "IFConfigs");
    EXPECT_EQ(configs.defaultDemosaic, 11);
    // Nine models share the level 12277, and three more have values of their own, which makes 12.
    EXPECT_EQ(configs.cameras.size(), 12u);
    for (const char* key : {"Canon EOS 1200D", "Canon EOS 1300D", "Canon EOS 100D", "Canon EOS 550D",
                            "Canon EOS 600D", "Canon EOS 650D", "Canon EOS 700D", "Canon EOS 60D",
                            "Canon EOS 7D"})
        ExpectCamera(configs, key, 12277, -1);
    ExpectCamera(configs, "Canon EOS 40D", 13824, -1);
    ExpectCamera(configs, "Canon EOS 80D", 10749, -1);
    ExpectCamera(configs, "Fujifilm S5000", -1, 3);
}

// SetDefaults must drop entries as well as reset values: after it, the camera "Other" is gone and
// the method is 11 again, not the 1 that "vng" gave.
TEST(CameraConfigTest, SetDefaultsReplacesReadEntries) {
    IFConfigs configs = Defaults();
    XmlDoc xml(R"(<IFConfigs><demosaic>vng</demosaic><cameras>
                    <camera model="Other" whiteLevel="4000"/></cameras></IFConfigs>)");
    configs.Read(xml.Root());
    configs.SetDefaults();
    EXPECT_EQ(configs.defaultDemosaic, 11);
    EXPECT_EQ(configs.FindCamera("Other"), nullptr);
}

TEST(CameraConfigTest, DocumentWithoutSectionKeepsDefaults) {
    IFConfigs configs = Defaults();
    XmlDoc xml("<appConfigs><IPConfigs><hwAccl>1</hwAccl></IPConfigs></appConfigs>");
    configs.Read(xml.Root());
    // A null node is accepted and changes nothing, just like a document that has no IFConfigs
    // element.
    configs.Read(nullptr);
    EXPECT_EQ(configs.defaultDemosaic, 11);
    EXPECT_EQ(configs.cameras.size(), 12u);
}

// Names match in any letter case ("Vng" gives 1). An unknown or empty name leaves the default 11
// in place and does not store -1.
TEST(CameraConfigTest, DefaultDemosaicByName) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"AHD", 3}, {"linear", 0}, {"Vng", 1}, {"ppg", 2}, {"dcb", 4}, {"DHT", 11}, {"AP-AHD", 12},
        {"amaze", 11}, {"", 11},
    };
    for (const Case& c : cases) {
        IFConfigs configs = Defaults();
        const std::string text =
            std::string("<IFConfigs><demosaic>") + c.text + "</demosaic></IFConfigs>";
        XmlDoc xml(text.c_str());
        configs.Read(xml.Root());
        EXPECT_EQ(configs.defaultDemosaic, c.expected) << c.text;
    }
}

// Read accepts either the section element itself or a parent that holds it; both ways must give 2
// for "ppg".
TEST(CameraConfigTest, SectionIsFoundBelowTheGivenNode) {
    const char* text = R"(<appConfigs><IFConfigs><demosaic>ppg</demosaic></IFConfigs></appConfigs>)";
    XmlDoc xml(text);
    IFConfigs fromParent = Defaults();
    fromParent.Read(xml.Root());
    IFConfigs fromSection = Defaults();
    fromSection.Read(xml.Root()->FirstChildElement("IFConfigs"));
    EXPECT_EQ(fromParent.defaultDemosaic, 2);
    EXPECT_EQ(fromSection.defaultDemosaic, 2);
}

// A missing or unparsable attribute keeps the value an entry had, whereas a number outside 255 to
// 65535 sets it to -1. So "abc" leaves 13824 for the 40D, but the overlong number wipes the 10749
// of the 80D.
TEST(CameraConfigTest, CameraEntries) {
    XmlDoc xml(R"(<IFConfigs><cameras>
        <camera model="Canon EOS 7D" demosaic="vng"/>
        <camera model="Canon EOS 7d" whiteLevel="15000"/>
        <camera model="Low" whiteLevel="200"/>
        <camera model="High" whiteLevel="70000"/>
        <camera model="Fine" whiteLevel="15520" demosaic="DCB"/>
        <camera model="Edges" whiteLevel="255"/>
        <camera model="" whiteLevel="9000"/>
        <camera whiteLevel="9000"/>
        <camera model="Canon EOS 40D" whiteLevel="abc" demosaic="none"/>
        <camera model="Canon EOS 80D" whiteLevel="99999999999999"/>
        <camera model="Fujifilm S5000" whiteLevel="65535"/>
      </cameras></IFConfigs>)");
    IFConfigs configs = Defaults();
    configs.Read(xml.Root());
    ExpectCamera(configs, "Canon EOS 7D", 12277, 1);      // built-in entry updated in place
    ExpectCamera(configs, "Canon EOS 7d", 15000, -1);     // keys are case-sensitive
    ExpectCamera(configs, "Low", -1, -1);                 // below 255
    ExpectCamera(configs, "High", -1, -1);                // above 65535
    ExpectCamera(configs, "Fine", 15520, 4);
    ExpectCamera(configs, "Edges", 255, -1);
    ExpectCamera(configs, "Canon EOS 40D", 13824, -1);    // unparsable level, unknown method
    ExpectCamera(configs, "Canon EOS 80D", -1, -1);       // overlong number is out of range
    ExpectCamera(configs, "Fujifilm S5000", 65535, 3);
    EXPECT_EQ(configs.FindCamera(""), nullptr);
    // The five new entries are 7d, Low, High, Fine and Edges. Low and High count although their
    // levels were refused; the two cameras with an empty or missing model add nothing.
    EXPECT_EQ(configs.cameras.size(), 12u + 5u);
}

TEST(CameraConfigTest, OnlyTheFirstCamerasElementIsRead) {
    XmlDoc xml(R"(<IFConfigs><cameras><camera model="A" whiteLevel="1000"/></cameras>
                  <cameras><camera model="B" whiteLevel="1000"/></cameras></IFConfigs>)");
    IFConfigs configs = Defaults();
    configs.Read(xml.Root());
    EXPECT_NE(configs.FindCamera("A"), nullptr);
    EXPECT_EQ(configs.FindCamera("B"), nullptr);
}

// The flag picks the source: true reads the demosaic attribute ("ahd", 3), false the child element
// ("vng", 1). A missing source or a null node gives -1.
TEST(CameraConfigTest, ParseDemosaicNameSources) {
    XmlDoc xml(R"(<camera demosaic="ahd"><demosaic>vng</demosaic></camera>)");
    EXPECT_EQ(ImageFile::ParseDemosaicName(xml.Root(), true), 3);
    EXPECT_EQ(ImageFile::ParseDemosaicName(xml.Root(), false), 1);
    XmlDoc empty("<camera/>");
    EXPECT_EQ(ImageFile::ParseDemosaicName(empty.Root(), true), -1);
    EXPECT_EQ(ImageFile::ParseDemosaicName(empty.Root(), false), -1);
    EXPECT_EQ(ImageFile::ParseDemosaicName(nullptr, true), -1);
}

}  // namespace
