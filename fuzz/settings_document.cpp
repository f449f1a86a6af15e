// settings.xml: any document gives settings within their ranges, and the settings written
// from them read back to the same document.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/settings/settings_xml.h"
#include "fuzz/fuzz_check.h"
#include "platform/window/monitors.h"
#include "utils/xml_file.h"

namespace {

bool In(int v, int min, int max) { return v >= min && v <= max; }

void CheckBrush(const LVCTRL::BrushSettings& b) {
    FUZZ_CHECK(In(b.size, 1, 100) && In(b.feather, 0, 100) && In(b.flow, 1, 100) && In(b.opacity, 0, 100));
}

// The checks run on the settings as first read, before anything is written from them, so a value
// out of range is caught here rather than as a difference between two documents. An empty ratio
// list passes.
void CheckRanges(const LVCTRL::AppSettings& s) {
    const LVCTRL::EditorSettings& e = s.editor;
    FUZZ_CHECK(s.base.launchCount >= 0 && s.base.shareLastShow >= 0);
    // The lower bound is 0.1, so a radius of 0 in the document must not reach the settings.
    FUZZ_CHECK(std::isfinite(e.featherRadius) && e.featherRadius >= 0.1 && e.featherRadius <= 1000);
    FUZZ_CHECK(In(e.shadowSliders[0], 0, 100) && In(e.shadowSliders[1], 0, 200) && In(e.shadowSliders[2], 0, 200) &&
               In(e.shadowSliders[3], -1800, 1800));
    FUZZ_CHECK(In(e.saveOptions.quality, 1, 100) && e.saveOptions.removalFlags <= 255);
    FUZZ_CHECK(In(e.displayMode, 0, 2) && In(e.presetPreviewSize, 1, 3));
    FUZZ_CHECK(In(e.bottomPanelHeight, 120, 200) && In(e.rightPanelWidth, 300, 381));
    const LVCTRL::ToolOptions& t = e.tools;
    FUZZ_CHECK(t.customRatios.size() <= LVCTRL::ToolOptions::kMaxCustomRatios);
    // A ratio is kept with its smaller side first and both sides above zero: 2 to 3 passes, 3 to 2
    // fails, and 1 to 1 passes.
    for (const LVCTRL::CropRatio& r : t.customRatios)
        FUZZ_CHECK(std::isfinite(r.a) && std::isfinite(r.b) && r.a > 0 && r.a <= r.b);
    FUZZ_CHECK(In(t.cropRatioMode, 0, 2) && In(t.redeyeDarken, 1, 100));
    FUZZ_CHECK(In(t.blemishSize, 1, 100) && In(t.blemishOpacity, 1, 100));
    CheckBrush(t.clone);
    CheckBrush(t.maskBrush);
    CheckBrush(t.maskEraser);
    FUZZ_CHECK(In(t.liquifyMode, 0, 5));
    for (const LVCTRL::LiquifyBrushSettings& b : t.liquify)
        FUZZ_CHECK(In(b.size, 1, 100) && In(b.density, 0, 100) && In(b.pressure, 1, 100) && In(b.rate, 0, 100));
    for (int o : t.gradientOpacity) FUZZ_CHECK(In(o, 0, 100));
    FUZZ_CHECK(In(t.quickSelectCompare, 0, 2) && In(t.quickSelectSize, 1, 20) && In(t.quickSelectTolerance, 0, 100));
}

// Both passes start from the same reset values with the same fixed strings, so a difference
// between the two printed documents cannot come from the starting state. The reset has to come
// before the readers, or it would overwrite what they read.
LVCTRL::AppSettings Read(const TiXmlElement* root) {
    LVCTRL::AppSettings s;
    LVCTRL::ResetEditorSettings(s.editor, L"", L"", L"edited");
    LVCTRL::ReadBaseSettings(root, s.base);
    LVCTRL::ReadEditorSettings(root, s.editor);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The resize record's defaults ask the screen for its size.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The initialiser of a static runs on the first call only, so the one simulated monitor is in
    // place before the first document is read and stays for later inputs.
    static const bool monitors = [] {
        platform::window::SetSimulatedMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, L"one", {}, true}});
        return true;
    }();
    (void)monitors;
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromText(reinterpret_cast<const char*>(data), size));
    // Text that does not load as XML is an ordinary outcome for arbitrary input, not a failure.
    if (!root) return 0;
    const LVCTRL::AppSettings first = Read(root.get());
    CheckRanges(first);
    // The built document is a temporary that lives until the end of this statement, long enough to
    // be printed; the text is what is kept.
    const std::string text = PrintXmlDocument(LVCTRL::BuildSettingsDocument(first, L"ZN Lumivue", L"5").get());
    const std::unique_ptr<TiXmlElement> reread(LoadXmlFromText(text.data(), text.size()));
    FUZZ_CHECK(reread);
    const LVCTRL::AppSettings second = Read(reread.get());
    // The comparison is with the text written from the first settings, not with the input, whose
    // out-of-range values may have been changed on reading. Comparing printed text covers whatever
    // is written, without a field-by-field comparison of the settings.
    FUZZ_CHECK(PrintXmlDocument(LVCTRL::BuildSettingsDocument(second, L"ZN Lumivue", L"5").get()) == text);
    return 0;
}
