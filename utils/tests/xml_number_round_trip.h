// What SetDoubleAttribute writes, ReadDouble reads back to the same bits through a
// printed and parsed document; for the tests that prove it under several locales.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "utils/number_text.h"
#include "utils/xml_file.h"

// Values of at most twelve significant digits, which "%.12g" keeps.
inline void ExpectXmlNumbersRoundTrip() {
    const double values[] = {0.1, 0.333333333333, -2.5, 123456789012.0, 1e-5, 0, 6.02214076e23, -1e-300};
    TiXmlElement root("numbers");
    for (double v : values) {
        TiXmlElement* e = new TiXmlElement("n");
        SetDoubleAttribute(e, "v", v);
        root.LinkEndChild(e);
    }
    EXPECT_STREQ(root.FirstChildElement("n")->Attribute("v"), "0.1");
    const std::string text = PrintXmlDocument(&root);
    std::unique_ptr<TiXmlElement> loaded(LoadXmlFromText(text.data(), text.size()));
    ASSERT_TRUE(loaded);
    const TiXmlElement* e = loaded->FirstChildElement("n");
    for (double v : values) {
        ASSERT_TRUE(e);
        double read = 77;
        EXPECT_TRUE(ReadDouble(e->Attribute("v"), read)) << e->Attribute("v");
        EXPECT_EQ(read, v) << e->Attribute("v");
        e = e->NextSiblingElement("n");
    }
}
