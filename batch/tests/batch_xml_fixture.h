// Parsing and printing the parameter elements of the batch tests.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>

#include "batch/batch_params.h"
#include "utils/xml_file.h"

// The element of a document text (null when it does not parse).
inline std::unique_ptr<TiXmlElement> ParseElement(const std::string& text) {
    return std::unique_ptr<TiXmlElement>(LoadXmlFromText(text.data(), text.size()));
}

// The document a write of params under a root of that name prints.
inline std::string Written(const LVCTRL::CBatchParams& params, int presetForm, const char* root = "batch_settings") {
    TiXmlElement element(root);
    params.WriteXml(&element, presetForm);
    return PrintXmlDocument(&element);
}

// Reads the parameter elements of a document text into params.
inline void ReadText(LVCTRL::CBatchParams& params, const std::string& text, int presetForm) {
    const auto element = ParseElement(text);
    ASSERT_TRUE(element) << text;
    params.ReadXml(element.get(), presetForm);
}
