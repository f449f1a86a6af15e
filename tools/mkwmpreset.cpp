// Build-time assembler of the built-in watermark presets: reads an authored preset
// document whose picture paths name SVG files beside it, renders each SVG at its own size
// to PNG (time-stamped 2026-01-01 00:00 UTC, so that the keys and the output do not change
// from build to build) and saves the preset with the pictures embedded.
// Usage: mkwmpreset OUT.znwmp SOURCE.xml WORK_FOLDER
#include <fcntl.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "utils/text_functions.h"
#include "watermark/presets/wf_preset.h"

namespace {

constexpr time_t kPictureTime = 1767225600;  // 2026-01-01 00:00:00 UTC

bool RenderPicture(const QString& svg, const QString& png) {
    QSvgRenderer renderer(svg);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) return false;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    if (!image.save(png, "PNG")) return false;
    const timespec times[2] = {{kPictureTime, 0}, {kPictureTime, 0}};
    return utimensat(AT_FDCWD, png.toUtf8().constData(), times, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkwmpreset OUT.znwmp SOURCE.xml WORK_FOLDER\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::wstring source, out;
    Utf8ToWide(argv[2], source);
    Utf8ToWide(argv[1], out);
    WatermarkFrame::CWFPreset preset;
    if (!preset.LoadFromFile(source.c_str(), FALSE)) {
        std::fprintf(stderr, "mkwmpreset: %s is no watermark preset document\n", argv[2]);
        return 1;
    }
    const QString folder = QFileInfo(QString::fromUtf8(argv[2])).absolutePath();
    bool ok = true;
    WatermarkFrame::ForEachPicturePath(preset.model, [&](std::wstring& path) {
        const QString name = QString::fromStdWString(path);
        const QString png = QString::fromUtf8(argv[3]) + "/" + QFileInfo(name).completeBaseName() + ".png";
        if (!RenderPicture(folder + "/" + name, png)) {
            std::fprintf(stderr, "mkwmpreset: cannot render %s\n", qPrintable(name));
            ok = false;
            return;
        }
        path = png.toStdWString();
    });
    if (!ok || !preset.SaveToFile(out.c_str())) {
        std::fprintf(stderr, "mkwmpreset: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
