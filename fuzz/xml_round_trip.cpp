/*
 * Prepares a text and parses it from a guarded copy, and separately prints a document, reloads it
 * through the caller's loader and prints it again. The two printed texts must match exactly.
 */
#include "fuzz/xml_round_trip.h"

#include <memory>

#include "fuzz/fuzz_check.h"
#include "fuzz/guarded_text.h"
#include "utils/xml_file.h"

void CheckPreparedTextStaysInBounds(const std::string& text) {
    std::string prepared = text;
    if (!PrepareXmlText(prepared)) return;
    const GuardedText guarded(prepared);
    TiXmlDocument document;
    document.Parse(guarded.c_str(), nullptr, TIXML_ENCODING_UTF8);
}

void CheckRoundTrip(const TiXmlElement& root, TiXmlElement* (*reload)(const std::string& printed)) {
    const std::string printed = PrintXmlDocument(&root);
    const std::unique_ptr<TiXmlElement> again(reload(printed));
    // Both texts go to stderr before the check, so a failure leaves them to compare.
    if (!again) fprintf(stderr, "the saved document no longer loads:\n%s\n", printed.c_str());
    FUZZ_CHECK(again);
    const std::string reprinted = PrintXmlDocument(again.get());
    if (reprinted != printed) fprintf(stderr, "saved:\n%s\nloaded again:\n%s\n", printed.c_str(), reprinted.c_str());
    FUZZ_CHECK(reprinted == printed);
}
