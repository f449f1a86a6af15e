// What a test reads of an HTML window's page (a table, a rule), and clicking a link
// where it is drawn, as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>

#include "platform/window/ui_loop.h"
#include "ui/controls/html_wnd.h"

namespace ctest {

struct HtmlShape {
    bool table = false;  // a table frame
    bool rule = false;   // a horizontal rule
};

inline HtmlShape PageShape(LVCTRL::CHtmlWnd& html) {
    QTextDocument* doc = html.Browser()->document();
    HtmlShape shape;
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) shape.table |= qobject_cast<QTextTable*>(frame) != nullptr;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        shape.rule |= block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    return shape;
}

// The middle of the link to href (between its first and last character edges), in the
// view's pixels; a failure when the page has no such link.
inline QPoint HtmlLinkPoint(LVCTRL::CHtmlWnd& html, const QString& href) {
    QTextBrowser* browser = html.Browser();
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().anchorHref() != href) continue;
            QTextCursor cursor(doc);
            cursor.setPosition(f.position());
            const QRect first = browser->cursorRect(cursor);
            cursor.setPosition(f.position() + f.length());
            const QRect last = browser->cursorRect(cursor);
            const double zoom = html.GetZoom() / 100.0;
            return QPoint(static_cast<int>((first.center().x() + last.center().x()) / 2 * zoom),
                          static_cast<int>(first.center().y() * zoom));
        }
    ADD_FAILURE() << "no link to " << href.toStdString();
    return {};
}

inline void ClickHtmlLink(LVCTRL::CHtmlWnd& html, const QString& href) {
    QTest::mouseClick(html.Browser()->viewport(), Qt::LeftButton, Qt::NoModifier, HtmlLinkPoint(html, href));
    for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
}

}  // namespace ctest
