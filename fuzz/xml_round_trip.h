// Checks shared by the harnesses of the XML loaders.
#pragma once

#include <tinyxml.h>

#include <string>

// TinyXML, given what PrepareXmlText makes of text, reads nothing past the end of it.
void CheckPreparedTextStaysInBounds(const std::string& text);

// A loaded document that is saved loads again and prints the same: reload is the loader of
// the form the document was saved in, given the printed text.
void CheckRoundTrip(const TiXmlElement& root, TiXmlElement* (*reload)(const std::string& printed));
