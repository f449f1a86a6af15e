// Renders the program's images: each NAME.svg becomes NAME[DPI].png for every DPI step,
// at the 96-DPI size the SVG states scaled by DPI / 96. A cursor's SVG names its hot spot
// in 96-DPI units on its root element (lumivue:hotspot="x y"); each PNG carries the hot
// spot of its own step as the text "HotSpot" ("x,y" in pixels), which the cursor loader
// reads.
//   mkskin OUT_FOLDER FILE.svg...
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/window/resource_folder.h"

namespace {

constexpr char kLumivueNamespace[] = "urn:x-zn-lumivue:skin";

// The hot spot a cursor's SVG names on its root element; false when it names none.
bool ReadHotSpot(const QString& path, QPointF& hot_spot) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    const QStringList parts = xml.attributes().value(kLumivueNamespace, "hotspot").toString().split(' ', Qt::SkipEmptyParts);
    bool x_ok = false, y_ok = false;
    if (parts.size() == 2) hot_spot = QPointF(parts[0].toDouble(&x_ok), parts[1].toDouble(&y_ok));
    return x_ok && y_ok;
}

bool Render(const QString& svg_path, const QString& out_folder) {
    QSvgRenderer renderer(svg_path);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) {
        std::fprintf(stderr, "mkskin: %s is no SVG image with a size\n", qPrintable(svg_path));
        return false;
    }
    QPointF hot_spot;
    const bool cursor = ReadHotSpot(svg_path, hot_spot);
    const QString name = QFileInfo(svg_path).completeBaseName();
    for (int dpi : platform::window::kImageDpiSteps) {
        const double scale = dpi / 96.0;
        const int w = static_cast<int>(std::lrint(size.width() * scale));
        const int h = static_cast<int>(std::lrint(size.height() * scale));
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, w, h));
        }
        // The pixel that holds the scaled point.
        if (cursor)
            image.setText("HotSpot", QStringLiteral("%1,%2")
                                         .arg(std::clamp(static_cast<int>(std::floor(hot_spot.x() * scale)), 0, w - 1))
                                         .arg(std::clamp(static_cast<int>(std::floor(hot_spot.y() * scale)), 0, h - 1)));
        const QString out = QStringLiteral("%1/%2[%3].png").arg(out_folder, name).arg(dpi);
        if (!image.save(out, "PNG")) {
            std::fprintf(stderr, "mkskin: cannot write %s\n", qPrintable(out));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkskin OUT_FOLDER FILE.svg...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i)
        if (!Render(QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[1]))) return 1;
    return 0;
}
