/*
 * Turns requested Windows face names into installed font families and builds QFont objects from
 * them. MapFontFamily does the lookup behind a locked cache, and both font makers start from its
 * answer. MakeLayoutFont sizes the font in fractional points, while MakeGdiFont sizes it in whole
 * pixels and may first measure a probe font. ReferenceDevice supplies the 96 DPI surface for that
 * measurement.
 */
#include "platform/paint/font_map.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <map>
#include <mutex>

namespace platform::paint {

namespace {

// Windows face -> installed families that keep its look and, where one exists, its
// metrics (Liberation is metric-compatible with Arial, Times New Roman and Courier New;
// Segoe UI has no such twin and takes the Arial-metric family, which keeps texts
// about as wide as the layouts were made for).
struct FontRow {
    // Compared after case folding, so the spelling here need not match the caller's case.
    const char* windows;
    const char* families[3];
};
// Candidates are tried from left to right and the first installed one wins, so their order is the
// preference. A nullptr fills an unused slot.
constexpr FontRow kFontTable[] = {
    {"Segoe UI", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Segoe UI Semibold", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Segoe UI Light", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Arial", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Arial Narrow", {"Liberation Sans Narrow", "Liberation Sans", "DejaVu Sans Condensed"}},
    {"Helvetica", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Microsoft Sans Serif", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"MS Shell Dlg", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"MS Shell Dlg 2", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Tahoma", {"DejaVu Sans", "Liberation Sans", nullptr}},
    {"Verdana", {"DejaVu Sans", "Liberation Sans", nullptr}},
    {"Calibri", {"Carlito", "Liberation Sans", "DejaVu Sans"}},
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif", nullptr}},
    {"Cambria", {"Caladea", "Liberation Serif", "DejaVu Serif"}},
    {"Georgia", {"DejaVu Serif", "Liberation Serif", nullptr}},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono", nullptr}},
    {"Consolas", {"DejaVu Sans Mono", "Liberation Mono", nullptr}},
    {"Lucida Console", {"DejaVu Sans Mono", "Liberation Mono", nullptr}},
};

// Anything below 1 becomes normal weight, 400, and anything above 1000 becomes 1000, so the cast
// to QFont::Weight gets a value from 1 to 1000.
int WeightToQt(int weight) { return weight < 1 ? 400 : (weight > 1000 ? 1000 : weight); }

}  // namespace

QString MapFontFamily(const std::wstring& windows_face) {
    static std::mutex lock;
    // Answers stay for the life of the process, so a family installed later is not noticed for a
    // face already looked up.
    static std::map<QString, QString> cache;
    const QString face = QString::fromStdWString(windows_face);
    const QString key = face.toCaseFolded();
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QString family = face;
    for (const FontRow& row : kFontTable) {
        if (QString::fromLatin1(row.windows).toCaseFolded() != key) continue;
        for (const char* candidate : row.families) {
            if (candidate && QFontDatabase::hasFamily(QString::fromLatin1(candidate))) {
                family = QString::fromLatin1(candidate);
                break;
            }
        }
        // The row has matched, so stop even if none of its candidates is installed; family then
        // still holds the requested name.
        break;
    }
    cache.emplace(key, family);
    return family;
}

QFont MakeLayoutFont(const std::wstring& windows_face, float pixel_size, int weight, bool italic,
                     int stretch) {
    // Percent widths for stretch 1 to 9: 3 picks index 2, which is 75, and 5 picks 100. A value
    // outside the range is treated as 5.
    static constexpr int kStretch[] = {50, 62, 75, 87, 100, 112, 125, 150, 200};
    QFont font(MapFontFamily(windows_face));
    // Points at the reference device's 96 DPI: 0.75 pt per pixel, fractions kept.
    font.setPointSizeF(pixel_size > 0 ? pixel_size * 0.75 : 0.75);
    font.setWeight(static_cast<QFont::Weight>(WeightToQt(weight)));
    font.setItalic(italic);
    font.setStretch(kStretch[(stretch < 1 || stretch > 9 ? 5 : stretch) - 1]);
    font.setKerning(true);
    return font;
}

QFont MakeGdiFont(const std::wstring& windows_face, int height, int weight, bool italic, bool underline,
                  bool strike_out) {
    QFont font(MapFontFamily(windows_face));
    int pixels = height < 0 ? -height : height;
    if (height > 0) {
        // A cell height includes the internal leading: take the em that gives that cell.
        QFont probe = font;
        // The probe's cell at 100 pixels gives the ratio of cell to em. With a cell of 115, a
        // height of 15 gives 1500 / 115 = 13.04, so 13 pixels.
        probe.setPixelSize(100);
        QFontMetricsF m(probe, ReferenceDevice());
        const double cell = m.ascent() + m.descent();
        if (cell > 0) pixels = static_cast<int>(std::lrint(height * 100.0 / cell));
    }
    // Height 0, or a cell height that rounds down to 0, falls back to 12 pixels.
    font.setPixelSize(pixels > 0 ? pixels : 12);
    font.setWeight(static_cast<QFont::Weight>(weight == 0 ? 400 : WeightToQt(weight)));
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strike_out);
    return font;
}

QPaintDevice* ReferenceDevice() {
    // Built on first use and kept until the process ends, so callers may hold the pointer but must
    // not delete it.
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(3780);  // 96.012 DPI, which Qt reports as 96
        image->setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

}  // namespace platform::paint
