#include "platform/window/control_style.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "platform/window/wnd_internal.h"

namespace platform::window {

namespace {

class ControlStyle : public QProxyStyle {
public:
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

    // A click anywhere in the control's window counts, as on Windows.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        if (element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect) return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }

private:
    static int Scaled(int v, const QWidget* widget) {
        const CWnd* wnd = widget ? WindowEvents::OwnerOf(const_cast<QWidget*>(widget)) : nullptr;
        const int dpi = wnd && wnd->m_hWnd ? static_cast<int>(wnd->GetDpiForWindow()) : 96;
        return (v * dpi + 48) / 96;
    }
};

}  // namespace

void InstallControlStyle() {
    auto* style = new ControlStyle;
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
}

}  // namespace platform::window
