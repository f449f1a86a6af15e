/*
 * Draws and measures Qt's controls through a proxy over Fusion that steps in only where Windows
 * differs. Glyph sizes and label gaps are scaled by the DPI of the window that owns the widget,
 * slider ticks are drawn here before Fusion draws the rest, and menu items are handed on with a
 * corrected font size. Requests outside these cases go to the base style unchanged. The style
 * keeps no state of its own, so each answer follows from the option, widget and painter passed in.
 * Installing it also replaces the application's palette.
 */
#include "platform/window/control_style.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/window/wnd_internal.h"

namespace platform::window {

namespace {

class ControlStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style created here.
    ControlStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return Scaled(13, widget);
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing: return Scaled(3, widget);
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider || !(slider->subControls & SC_SliderTickmarks)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Ticks go first, so the groove and thumb are painted over them. The copy below loses the
        // tick flag, or Fusion would add its own ticks to these.
        DrawTicks(*slider, painter, widget);
        QStyleOptionSlider rest = *slider;
        rest.subControls &= ~SC_SliderTickmarks;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }

    // Fusion draws a menu label in the points QFontInfo reports for the item's font, at
    // the device's DPI. Our fonts are sized in pixels against a 96-DPI reference, so at
    // 144 DPI the labels came out half as big again as the menu was sized for: scale the
    // pixel size so that the round trip lands on the font's own size.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || !painter || !painter->device()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QFontInfo given(item->font);
        // The size Fusion would reach: a 12-pixel font is 9 points at 96 DPI, and 9 points at 144
        // DPI are drawn 18 pixels high.
        const double drawn = given.pointSizeF() * painter->device()->logicalDpiY() / 72.0;
        // A difference under half a pixel needs no correction, and a size of zero or less could
        // not be divided by.
        if (given.pixelSize() <= 0 || drawn <= 0 || std::fabs(drawn - given.pixelSize()) < 0.5) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem rebound = *item;
        const double pixels = given.pixelSize();
        // In the 12-pixel example this gives 12 * 12 / 18 = 8 pixels, or 6 points, which Fusion
        // draws at 144 DPI as the wanted 12.
        rebound.font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * pixels / drawn))));
        QProxyStyle::drawControl(element, &rebound, painter, widget);
    }

    // A click anywhere in the control's window counts, as on Windows.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        if (element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect) return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }

private:
    // A line beside the groove where the thumb's centre stands at each tick's value.
    void DrawTicks(const QStyleOptionSlider& slider, QPainter* painter, const QWidget* widget) const {
        // A range of 0 to 10 with interval 4 gives 0, 4, 8 and 10. The loop stops short of the
        // maximum, which is added once afterwards, so interval 5 does not list 10 twice. Counting
        // in long long keeps the last step from overflowing near the largest int.
        std::vector<int> values{slider.minimum};
        if (slider.tickInterval > 0)
            for (long long v = slider.minimum + static_cast<long long>(slider.tickInterval); v < slider.maximum;
                 v += slider.tickInterval)
                values.push_back(static_cast<int>(v));
        if (slider.maximum > slider.minimum) values.push_back(slider.maximum);
        const bool horizontal = slider.orientation == Qt::Horizontal;
        const int length = pixelMetric(PM_SliderTickmarkOffset, &slider, widget);
        const QRect& r = slider.rect;
        painter->save();
        painter->setPen(slider.palette.color(QPalette::WindowText));
        // Only the position changes in this copy, so the style places the thumb as it does for the
        // real slider, direction and margins included.
        QStyleOptionSlider at = slider;
        for (const int v : values) {
            at.sliderPosition = v;
            const QRect thumb = subControlRect(CC_Slider, &at, SC_SliderHandle, widget);
            const int c = horizontal ? thumb.center().x() : thumb.center().y();
            if (slider.tickPosition & QSlider::TicksAbove) {  // and left
                // Both ends of the line are painted, hence the - 1: a length of 5 covers top to
                // top + 4.
                if (horizontal) painter->drawLine(c, r.top(), c, r.top() + length - 1);
                else painter->drawLine(r.left(), c, r.left() + length - 1, c);
            }
            if (slider.tickPosition & QSlider::TicksBelow) {  // and right
                if (horizontal) painter->drawLine(c, r.bottom() - length + 1, c, r.bottom());
                else painter->drawLine(r.right() - length + 1, c, r.right(), c);
            }
        }
        painter->restore();
    }

    // Adding 48, half of 96, rounds to the nearest pixel: 13 at 144 DPI is 1920 / 96 = 20, and at
    // 120 DPI 1608 / 96 = 16. A widget with no live window counts as 96 DPI.
    static int Scaled(int v, const QWidget* widget) {
        const CWnd* wnd = widget ? WindowEvents::OwnerOf(const_cast<QWidget*>(widget)) : nullptr;
        const int dpi = wnd && wnd->m_hWnd ? static_cast<int>(wnd->GetDpiForWindow()) : 96;
        return (v * dpi + 48) / 96;
    }
};

}  // namespace

void InstallControlStyle() {
    auto* style = new ControlStyle;
    // The application takes ownership of the style. Its palette is set afterwards, so the colours
    // match Fusion and not the desktop.
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
}

}  // namespace platform::window
