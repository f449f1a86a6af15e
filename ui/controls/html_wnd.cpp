/*
 * Routes addresses through one path for a child window that hosts a text browser: owner calls and
 * clicked links both enter Navigate, and OnBeforeNavigate2 sorts them into parent commands,
 * desktop web addresses and local pages. Navigate records in opening_ who asked; the command
 * check, OwnPagePath and Load all read that flag, so it must be set first. Load fixes page_folder_
 * before it hands the page to the browser, because the browser then calls back into the resource
 * loader, which tests paths against that folder. A timer started for page navigations later picks
 * up the ready state and applies the zoom.
 */
#include "ui/controls/html_wnd.h"

#include <sys/stat.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <functional>

#include "platform/base/file_io.h"
#include "platform/paint/qt_text.h"
#include "platform/shell/file_manager.h"
#include "ui/framework/dpi_context.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

constexpr UINT_PTR kStateTimer = 100;
constexpr UINT kStatePeriod = 100;
// Our pages and their pictures are small; anything larger is no page of ours.
constexpr size_t kMaxResourceSize = 16 * 1024 * 1024;

// The browser drawn at a zoom: the page is laid out at 96 DPI in a width of the view's
// width / zoom and painted scaled, and pointer positions are scaled back, so links,
// cursors and selections work in the page's own coordinates.
class PageView : public QTextBrowser {
public:
    using Loader = std::function<QVariant(const QUrl&)>;

    // With link opening off, a click only emits anchorClicked, which leaves the decision to
    // CHtmlWnd::Navigate. FixedPixelWidth makes the value set by FitWidth count as page pixels.
    PageView(QWidget* parent, Loader loader) : QTextBrowser(parent), loader_(std::move(loader)) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setLineWrapMode(QTextEdit::FixedPixelWidth);
    }
    // The explicit update is needed because the paint scale changes even where the new wrap width
    // happens to equal the old one.
    void SetZoom(double zoom) {
        zoom_ = zoom;
        FitWidth();
        viewport()->update();
    }
    // Relative names are resolved against the current page first, so the loader gets a full
    // address; the resource type is ignored.
    QVariant loadResource(int, const QUrl& name) override { return loader_(source().resolved(name)); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QTextBrowser::resizeEvent(e);
        FitWidth();
    }
    // Mouse events reach the base class as copies whose local position is divided by the zoom: at
    // 1.5 a press at (300, 150) arrives as (200, 100). Scene and global positions stay unscaled.
    bool viewportEvent(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            QMouseEvent scaled(me->type(), me->position() / zoom_, me->scenePosition(), me->globalPosition(),
                               me->button(), me->buttons(), me->modifiers(), me->pointingDevice());
            scaled.setTimestamp(me->timestamp());
            const bool used = QTextBrowser::viewportEvent(&scaled);
            // The base class saw only the copy, so its verdict is carried back to the event that
            // Qt goes on to inspect.
            e->setAccepted(scaled.isAccepted());
            return used;
        }
        default: return QTextBrowser::viewportEvent(e);
        }
    }
    // Replaces the base painting altogether. Scaling before translating puts a page point p at (p
    // - offset) * zoom, so the scroll offset is in page units.
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
        painter.scale(zoom_, zoom_);
        painter.translate(-offset);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        const QRectF area(e->rect());
        // The inverse of the painter's transform: at zoom 1.5 and no scrolling, a damaged area 300
        // wide asks the layout for 200 page units.
        context.clip = QRectF(area.topLeft() / zoom_ + offset, area.size() / zoom_);
        // The link chosen with the keyboard shows as a selection.
        if (textCursor().hasSelection()) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = textCursor();
            selection.format.setBackground(palette().brush(QPalette::Highlight));
            selection.format.setForeground(palette().brush(QPalette::HighlightedText));
            context.selections.append(selection);
        }
        document()->documentLayout()->draw(&painter, context);
    }

private:
    // Truncation keeps the scaled page from being wider than the view: 1000 pixels at zoom 1.5
    // give 666. The lower bound of 1 covers a view that has no width yet.
    void FitWidth() { setLineWrapColumnOrWidth(std::max(1, static_cast<int>(viewport()->width() / zoom_))); }

    Loader loader_;
    double zoom_ = 1.0;
};

// The downcast holds because OnCreate stores nothing but a PageView in browser_.
PageView* View(QTextBrowser* browser) { return static_cast<PageView*>(browser); }

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

bool IsBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The existing file's path with every link and "." or ".." resolved; empty otherwise.
std::string CanonicalFile(const std::string& path) {
    // Given a null buffer, realpath allocates the result, so it is copied and then freed here. A
    // path that does not exist yields null.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string canonical = resolved;
    free(resolved);
    struct stat st {};
    return stat(canonical.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? canonical : std::string();
}

// A plain prefix test needs both paths canonical. The separator check keeps "/a/help2/x.html" out
// of "/a/help", and an empty folder, as before the first page is opened, contains nothing.
bool IsInside(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

}  // namespace

BOOL CHtmlWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"HtmlWnd", style | WS_CHILD, rect, parent, id);
}

int CHtmlWnd::OnCreate(CREATESTRUCTW* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    auto* view = new PageView(GetWidget(), [this](const QUrl& url) -> QVariant {
        // Only our own pages and their pictures are read, and only regular files. A refusal
        // is an empty resource: for no resource at all the document would read the file itself.
        const QVariant refused = QByteArray();
        if (!url.isLocalFile()) return refused;
        // Resolved before the folder test, so a symbolic link inside the folder is judged by the
        // file it points to.
        const std::string path = CanonicalFile(QFile::encodeName(url.toLocalFile()).toStdString());
        std::string bytes;
        if (!IsInside(path, page_folder_) || !platform::ReadWholeFile(path, bytes, kMaxResourceSize)) return refused;
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    });
    if (plain_frame) {
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Clicked links navigate with opening false, which confines them to the current page folder.
    QObject::connect(view, &QTextBrowser::anchorClicked, view, [this](const QUrl& url) {
        Navigate(platform::paint::FromQString(url.toString()), false);
    });
    // Keyboard focus given to the window goes on to the browser.
    GetWidget()->setFocusProxy(view);
    view->setGeometry(GetWidget()->rect());
    view->show();
    browser_ = view;
    return 0;
}

void CHtmlWnd::OnDestroy() {
    // browser_ is a QPointer and turns null with this delete, so the null tests in OnSize, Load
    // and ApplyZoom hold afterwards.
    delete browser_.data();
    CWnd::OnDestroy();
}

void CHtmlWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (browser_) browser_->setGeometry(0, 0, cx, cy);
    // Until the timer has seen state 4, zooming is left to OnTimer.
    if (ready_state == 4) ApplyZoom();
}

BOOL CHtmlWnd::PreTranslateMessage(MSG* msg) {
    // The page never scrolls by the wheel.
    if (msg->message == WM_MOUSEWHEEL) return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// A null address becomes an empty one, which ends as an unknown protocol error.
void CHtmlWnd::NavigateNoHistory(const wchar_t* url) { Navigate(url ? url : L"", true); }

void CHtmlWnd::Navigate(const std::wstring& url, bool opening) {
    opening_ = opening;
    OnBeforeNavigate2(url);
}

// Tries the kinds of address in order: command, web address, local page. Only the last touches the
// ready state and the timer, so commands and web links leave the page's state as it was.
BOOL CHtmlWnd::OnBeforeNavigate2(const std::wstring& url) {
    const std::wstring lower = Lower(url);
    if (lower.starts_with(L"act://")) {
        std::wstring rest = lower.substr(6);
        const auto first = std::find_if_not(rest.begin(), rest.end(), IsBlank);
        rest.erase(rest.begin(), first);
        while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
        const size_t start = rest.find_first_not_of(L'/');
        rest = start == std::wstring::npos ? L"" : rest.substr(start, rest.find_last_not_of(L'/') - start + 1);
        if (!rest.empty()) {
            // A command comes from the owner or from a page of ours on show, never from elsewhere.
            if (CWnd* parent = GetParent(); parent && (opening_ || shown_)) {
                // Only the first slash splits; "a/b/c" gives action "a" and parameter "b/c".
                const size_t slash = rest.find(L'/');
                const std::wstring action = rest.substr(0, slash);
                const std::wstring parameter = slash == std::wstring::npos ? L"" : rest.substr(slash + 1);
                // This must be sent, not posted: both pointers refer to local strings that are
                // gone once this block ends.
                parent->SendMessage(WM_LV_HTML_ACTION, reinterpret_cast<WPARAM>(action.c_str()),
                                    parameter.empty() ? 0 : reinterpret_cast<LPARAM>(parameter.c_str()));
            }
            return TRUE;
        }
    }
    // Web pages belong in the desktop's browser, not in this view.
    if (lower.starts_with(L"http://") || lower.starts_with(L"https://")) {
        // Encoded, so that the browser gets one well-formed address.
        const QString encoded = QUrl(QString::fromStdWString(url)).toString(QUrl::FullyEncoded);
        platform::OpenWithDesktop(encoded.toStdString());
        return TRUE;
    }
    // Reset before the load so that the timer can notice the rise to 4.
    ready_state = 0;
    SetTimer(kStateTimer, kStatePeriod);
    int error = 0;
    const std::string path = OwnPagePath(url, error);
    if (path.empty()) {
        // shown_ keeps its value: an earlier page is still in the browser after a failed
        // navigation and may go on sending commands.
        loaded_ = false;
        OnNavigateError(error);
        return TRUE;
    }
    Load(path);
    return FALSE;
}

// Writes error only when it returns an empty path. A bare path is taken literally, while a file:
// address is percent-decoded by QUrl.
std::string CHtmlWnd::OwnPagePath(const std::wstring& url, int& error) const {
    std::string local;
    if (url.starts_with(L"/")) {
        local = Utf8(url);
    } else if (Lower(url).starts_with(L"file:")) {
        local = QFile::encodeName(QUrl(QString::fromStdWString(url)).toLocalFile()).toStdString();
    } else {
        error = HTML_ERROR_UNKNOWN_PROTOCOL;
        return {};
    }
    const std::string canonical = CanonicalFile(local);
    if (canonical.empty()) {
        error = HTML_ERROR_NOT_FOUND;
        return {};
    }
    // The owner's page opens a folder of pages; a link stays inside it.
    if (!opening_ && !IsInside(canonical, page_folder_)) {
        error = HTML_ERROR_ACCESS_DENIED;
        return {};
    }
    return canonical;
}

void CHtmlWnd::Load(const std::string& path) {
    if (!browser_) return;
    // "/help/index.html" gives "/help"; for "/index.html" the slash is at 0 and the minimum of 1
    // keeps "/". This has to precede setSource, whose resource requests are checked against the
    // folder.
    if (opening_) page_folder_ = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
    browser_->setSource(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
    // Leaves the browser's own back and forward keys no page to return to.
    browser_->clearHistory();
    loaded_ = true;
    shown_ = true;
    OnDocumentComplete();
}

QTextBrowser* CHtmlWnd::Browser() const { return browser_; }

int CHtmlWnd::GetReadyState() const { return loaded_ ? 4 : 0; }

void CHtmlWnd::OnDocumentComplete() {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_LV_HTML_COMPLETE, 0, reinterpret_cast<LPARAM>(this));
}

// The code is stored even when it is 0, but only a non-zero one is posted. The cast through
// unsigned keeps a code such as 0x80070005, negative as an int, from being sign-extended in a
// wider wParam.
void CHtmlWnd::OnNavigateError(int error) {
    navigation_error = error;
    if (error != 0)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_LV_HTML_STATE, static_cast<WPARAM>(static_cast<unsigned>(error)),
                                reinterpret_cast<LPARAM>(m_hWnd));
}

void CHtmlWnd::OnTimer(UINT_PTR id) {
    CWnd::OnTimer(id);
    if (id != kStateTimer) return;
    const int state = GetReadyState();
    // After a load the state goes from 0 to 4 at the first tick and the parent gets a completion
    // notice here, in addition to the one OnDocumentComplete posted.
    if (state > ready_state && state == 4) {
        KillTimer(kStateTimer);
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_LV_HTML_COMPLETE, 0, reinterpret_cast<LPARAM>(this));
    }
    ready_state = state;
    // GetReadyState yields only 0 or 4, so the timer stops at its first tick, after a failure too.
    if (state == 0 || state == 4) {
        KillTimer(kStateTimer);
        ApplyZoom();
    }
}

void CHtmlWnd::ApplyZoom() {
    if (!browser_) return;
    CWnd* parent = GetParent();
    const double dpi = GetWndDpiContext(parent ? parent : this)->dpi_x;
    // 144 DPI gives 150, passed on as 1.5; 72 DPI would give 75 and is raised to 100.
    zoom_ = std::max(100, static_cast<int>(std::nearbyint(dpi * 100.0 / 96.0)));
    View(browser_)->SetZoom(zoom_ / 100.0);
}

}  // namespace LVCTRL
