/*
 * Plays a text script against the running gallery, one command to a line, and stops at the first
 * line that fails. PlayScript reads the file and hands each line to one Player, which looks up the
 * named window on the page and acts on it. Plain input commands send events straight to the
 * widget, while those starting with x drive the real pointer and keyboard through an xdotool
 * process, with the program handling events meanwhile. Other commands wait, write a dump or a
 * picture, or compare a field of a window's state with an expected value. The mouse button held by
 * a press is remembered from one line to the next.
 */
#include "tools/ctrlgallery/script.h"

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/window/tests/window_test_util.h"
#include "tools/ctrlgallery/dump.h"
#include "tools/ctrlgallery/gallery.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/slider.h"
#include "utils/number_text.h"

namespace {

// Borrows the top window and the page, which must outlive it. The error text has meaning only
// after Run has returned false.
class Player {
public:
    Player(CWnd* top, CGalleryPage* page) : top_(top), page_(page) {}

    // Blank lines and lines starting with # succeed without doing anything. The commands that need
    // no window are handled first; for the rest the second word is a window name, so an unknown
    // command is reported as such only once its window has been found.
    bool Run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        if (!(in >> command) || command[0] == '#') return true;
        if (command == "wait") {
            long long ms = 0;
            std::string word;
            if (!(in >> word) || !ReadInteger(word, ms, 0, 60000)) return Fail("wait needs a time in ms");
            SettleUi(static_cast<int>(ms));
            return true;
        }
        if (command == "dump") {
            std::string file;
            if (!(in >> file)) return Fail("dump needs a file");
            return WriteWindowDump(top_, page_, file) || Fail("cannot write " + file);
        }
        if (command == "shot") {
            std::string file;
            if (!(in >> file)) return Fail("shot needs a file");
            // Gives pending painting time to reach the screen before the picture is taken.
            SettleUi(100);
            return SaveScreenArea(top_->GetFrameWidget(), file) || Fail("cannot write " + file);
        }
        std::string name;
        if (!(in >> name)) return Fail(command + " needs a window name");
        CWnd* target = page_->FindByName(name);
        // A control that is registered under the name but has no window at the moment counts as
        // missing.
        if (!target || !target->m_hWnd) return Fail("no window named " + name);
        if (command == "check") return Check(target, name, in);
        QWidget* w = target->GetWidget();
        // The result is kept so that the messages caused by the input are pumped before the next
        // line runs, whether or not the command succeeded.
        const bool done = Input(command, in, target, w);
        wtest::Pump();
        return done;
    }

    std::string error;

private:
    // Returns false in every case, so callers can write "return done || Fail(why)" to set the text
    // and the result together.
    bool Fail(const std::string& why) {
        error = why;
        return false;
    }

    // A coordinate: pixels, or percent of the extent.
    bool Coordinate(std::istream& in, int extent, int& value) {
        std::string word;
        if (!(in >> word)) return false;
        long long v = 0;
        if (word.back() == '%') {
            if (!ReadInteger(word.substr(0, word.size() - 1), v, -1000, 1000)) return false;
            // Multiplied before dividing, in long long, and cut towards zero: 50% of 301 is 150.
            // 100% of a width of 300 is 300, one past the last pixel, and values below 0% or above
            // 100% point outside the window on purpose or by script error alike.
            value = static_cast<int>(v * extent / 100);
            return true;
        }
        if (!ReadInteger(word, v, -100000, 100000)) return false;
        value = static_cast<int>(v);
        return true;
    }

    // Percentages of x refer to the width and those of y to the height. On failure p keeps its old
    // value, though words may already have been read from the line.
    bool Point(std::istream& in, QWidget* w, QPoint& p) {
        int x = 0, y = 0;
        if (!Coordinate(in, w->width(), x) || !Coordinate(in, w->height(), y)) return false;
        p = QPoint(x, y);
        return true;
    }

    bool Input(const std::string& command, std::istream& in, CWnd* target, QWidget* w) {
        QPoint a, b;
        if (command == "click" || command == "press" || command == "release" || command == "move" ||
            command == "dblclick" || command == "xclick") {
            if (!Point(in, w, a)) return Fail(command + " needs X Y");
            if (command == "press" || command == "click" || command == "dblclick") wtest::Press(w, a);
            if (command == "release" || command == "click" || command == "dblclick") wtest::Release(w, a);
            // The first press and release have been sent above, so a double click is a full click
            // followed by a second press, the double-click event and the last release.
            if (command == "dblclick") {
                wtest::Press(w, a, Qt::LeftButton, 100);
                wtest::DoubleClickEvent(w, a);
                wtest::Release(w, a);
            }
            // Passes the button remembered from an earlier press, so a move between press and
            // release arrives as a drag.
            if (command == "move") wtest::Move(w, a, held_);
            if (command == "press") held_ = Qt::LeftButton;
            if (command == "release") held_ = Qt::NoButton;
            if (command == "xclick") return XDoTool(w, {a});
            return true;
        }
        // The argument order differs: xwheel takes its notch count before X Y, xbutton its button
        // number after them. Hence the two reads on either side of Point.
        if (command == "xbutton" || command == "xwheel") {
            long long value = 0;
            std::string word;
            if (command == "xwheel" && !(in >> word && ReadInteger(word, value, -100, 100)))
                return Fail("xwheel needs a notch count");
            if (!Point(in, w, a)) return Fail(command + " needs X Y");
            if (command == "xbutton" && !(in >> word && ReadInteger(word, value, 1, 9)))
                return Fail("xbutton needs a button number");
            if (command == "xbutton") return XDoTool(w, {a}, int(value));
            // X buttons 4 and 5 are the wheel's notches away from and towards the user.
            return XDoTool(w, {a}, value > 0 ? 4 : 5, int(std::llabs(value)));
        }
        if (command == "drag" || command == "xdrag") {
            if (!Point(in, w, a) || !Point(in, w, b)) return Fail(command + " needs X1 Y1 X2 Y2");
            long long steps = 8;
            std::string word;
            // The step count is optional: with no further word it stays 8, but a word that is
            // present must be a valid number.
            if (in >> word && !ReadInteger(word, steps, 1, 1000)) return Fail("bad step count " + word);
            std::vector<QPoint> path{a};
            // Starts at i = 1 because the path already holds the first point. From 0 to 100 in 4
            // steps this adds 25, 50, 75 and 100, so the last point is the end point itself.
            for (long long i = 1; i <= steps; ++i) path.push_back(a + (b - a) * (double(i) / double(steps)));
            if (command == "xdrag") return XDoTool(w, path);
            wtest::Press(w, a);
            for (size_t i = 1; i < path.size(); ++i) wtest::Move(w, path[i], Qt::LeftButton);
            wtest::Release(w, b);
            return true;
        }
        if (command == "xdragto") {
            auto* slider = dynamic_cast<LVCTRL::CSlider*>(target);
            long long position = 0, steps = 8;
            std::string word;
            // The cast gives null for anything but a slider, which is reported together with a
            // missing or bad position.
            if (!slider || !(in >> word) || !ReadInteger(word, position, -100000, 100000))
                return Fail("xdragto needs a slider and a position");
            if (in >> word && !ReadInteger(word, steps, 1, 1000)) return Fail("bad step count " + word);
            return XDragSliderTo(slider, w, static_cast<int>(position), static_cast<int>(steps));
        }
        if (command == "xkey") {
            std::string keys;
            if (!(in >> keys)) return Fail("xkey needs keys");
            // The keys go to the focused window: the target's.
            w->window()->activateWindow();
            w->setFocus(Qt::OtherFocusReason);
            // The window system handles activation asynchronously, so the focus must have settled
            // before xdotool sends keys to whatever window has it.
            SettleUi(100);
            return RunXDoTool(QStringList{"key", "--clearmodifiers", QString::fromStdString(keys)});
        }
        if (command == "wheel") {
            long long delta = 0;
            std::string word;
            if (!(in >> word) || !ReadInteger(word, delta, -1200, 1200)) return Fail("wheel needs a delta");
            // Without a readable point the wheel turns over the middle of the window.
            if (!Point(in, w, a)) a = QPoint(w->width() / 2, w->height() / 2);
            wtest::Wheel(w, a, static_cast<int>(delta));
            return true;
        }
        if (command == "key") {
            std::string key;
            if (!(in >> key)) return Fail("key needs a key");
            return Key(w, key);
        }
        if (command == "type") {
            std::string text;
            // Takes the rest of the line, so spaces inside the text are typed too; only those in
            // front of it are skipped.
            std::getline(in >> std::ws, text);
            QTest::keyClicks(w, QString::fromStdString(text));
            return true;
        }
        if (command == "focus") {
            target->SetFocus();
            return true;
        }
        return Fail("unknown command " + command);
    }

    // FIELD OP VALUE: OP one of = != < >, VALUE a text (the rest of the line), @NAME for
    // the same field of another window or @NAME:FIELD for another field; numbers compare as numbers.
    bool Check(CWnd* target, const std::string& name, std::istream& in) {
        std::string field, op, expected, actual;
        if (!(in >> field >> op) || (op != "=" && op != "!=" && op != "<" && op != ">"))
            return Fail("check needs FIELD = != < or > VALUE");
        std::getline(in >> std::ws, expected);
        if (!StateField(target, field, actual)) return Fail(name + " has no " + field);
        // A lone "@" is compared as ordinary text, since it names no window.
        if (expected.size() > 1 && expected[0] == '@') {
            // @NAME:FIELD names another field of the other window.
            std::string other_name = expected.substr(1), other_field = field;
            // The field has to be copied out before resize cuts the name at the colon. Without a
            // colon the field of the left side is used for the other window too.
            if (const size_t colon = other_name.find(':'); colon != std::string::npos) {
                other_field = other_name.substr(colon + 1);
                other_name.resize(colon);
            }
            CWnd* other = page_->FindByName(other_name);
            // On success the other window's value replaces the reference in expected, so the
            // comparison below does not need to know where it came from.
            if (!other || !StateField(other, other_field, expected)) return Fail("no " + other_field + " of " + other_name);
        }
        long long a = 0, b = 0;
        // Both sides must be integers to be compared as numbers. Then 9 is less than 10; as text
        // "9" would come after "10". If either side is not an integer, both are compared as text.
        const bool numbers = ReadInteger(actual, a) && ReadInteger(expected, b);
        const int order = numbers ? (a < b ? -1 : (a > b ? 1 : 0)) : actual.compare(expected);
        // compare may return any negative or positive value, so only its sign is used. The last
        // branch can only be ">", as other operators were refused above.
        const bool holds = op == "=" ? order == 0 : op == "!=" ? order != 0 : op == "<" ? order < 0 : order > 0;
        return holds || Fail(name + " " + field + " is " + actual + ", not " + op + " " + expected);
    }

    bool Key(QWidget* w, const std::string& key) {
        static const std::pair<const char*, Qt::Key> named[] = {
            {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},         {"Left", Qt::Key_Left},
            {"Right", Qt::Key_Right},   {"Return", Qt::Key_Return},     {"Escape", Qt::Key_Escape},
            {"Tab", Qt::Key_Tab},       {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
            {"Home", Qt::Key_Home},     {"End", Qt::Key_End}};
        for (const auto& [n, k] : named)
            if (key == n) {
                QTest::keyClick(w, k);
                return true;
            }
        // The length is in bytes, so a single character outside ASCII, which takes several bytes
        // in UTF-8, is refused here as well.
        if (key.size() != 1) return Fail("unknown key " + key);
        QTest::keyClick(w, key[0]);
        return true;
    }

    // The real pointer from the thumb's centre to the client x where the slider takes the
    // position (the grab offset of a press on the thumb included).
    bool XDragSliderTo(LVCTRL::CSlider* slider, QWidget* w, int position, int steps) {
        const QPoint a(slider->thumb.x + slider->thumb.width / 2, slider->thumb.y + slider->thumb.height / 2);
        // The position for a pixel depends on where the thumb was grabbed. The offset that a press
        // at the thumb's centre would give is set for the search only and put back afterwards, so
        // the slider is unchanged when the real press arrives.
        const int saved = slider->grab_offset;
        slider->grab_offset = slider->thumb.x + slider->margin - a.x();
        int best = -1;
        // Several pixels can give the same position; the one nearest the thumb's centre wins. With
        // the centre at 50 and pixels 60 to 63 matching, 60 is taken. On a tie the left one stays,
        // because the comparison is strict.
        for (int x = 0; x < w->width(); ++x)
            if (slider->PositionAt(x) == position && (best < 0 || std::abs(x - a.x()) < std::abs(best - a.x()))) best = x;
        slider->grab_offset = saved;
        // Happens when the position is out of range, or when the slider has more positions than
        // pixels and this one is stepped over.
        if (best < 0) return Fail("no pixel of the slider gives position " + std::to_string(position));
        std::vector<QPoint> path{a};
        const QPoint b(best, a.y());
        for (int i = 1; i <= steps; ++i) path.push_back(a + (b - a) * (double(i) / double(steps)));
        // The search proved only this pixel to give the position, so the drag has to end exactly
        // on it.
        path.back() = b;
        return XDoTool(w, path);
    }

    // The real pointer along the points (screen coordinates of the widget's), the button
    // pressed over the whole path; the program handles the X events while xdotool runs.
    // With clicks > 0 the button is clicked that many times at the first point instead.
    bool XDoTool(QWidget* w, const std::vector<QPoint>& path, int button = 1, int clicks = 0) {
        // The whole gesture becomes one xdotool command line, run in order by a single process. A
        // path of one point is simply a press and release in place.
        QStringList args;
        const auto move_to = [&](QPoint p) {
            const QPoint s = w->mapToGlobal(p);
            // With --sync xdotool waits for the pointer to arrive before it goes on to the next
            // action.
            args << "mousemove" << "--sync" << QString::number(s.x()) << QString::number(s.y());
        };
        move_to(path.front());
        if (clicks > 0) args << "click" << "--repeat" << QString::number(clicks) << "--delay" << "60" << QString::number(button);
        else args << "mousedown" << QString::number(button);
        for (size_t i = 1; i < path.size(); ++i) {
            // Spaces the moves out so the program can handle them one by one. At 0.02 s a point,
            // long paths count against the 20 s limit in RunXDoTool.
            args << "sleep" << "0.02";
            move_to(path[i]);
        }
        if (clicks == 0) args << "sleep" << "0.02" << "mouseup" << QString::number(button);
        return RunXDoTool(args);
    }

    // Runs xdotool with the arguments while the program handles what it causes.
    bool RunXDoTool(const QStringList& args) {
        QProcess xdotool;
        xdotool.start("xdotool", args);
        if (!xdotool.waitForStarted(5000)) return Fail("xdotool could not be started");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The events xdotool causes are meant for this very process, so it must keep pumping
        // instead of simply waiting. The wait of up to 5 ms keeps the loop from spinning and lets
        // QProcess notice the exit.
        while (xdotool.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < end) {
            platform::window::PumpMessages();
            xdotool.waitForFinished(5);
        }
        if (xdotool.state() != QProcess::NotRunning) {
            xdotool.kill();
            // Collects the killed process, so that the QProcess is not destroyed while it is still
            // running.
            xdotool.waitForFinished(1000);
            return Fail("xdotool did not finish within 20 s");
        }
        if (xdotool.exitCode() != 0)
            return Fail("xdotool failed (exit " + std::to_string(xdotool.exitCode()) + "): " +
                        xdotool.readAllStandardError().trimmed().toStdString());
        SettleUi(200);  // the last events reach the program
        return true;
    }

    CWnd* top_;
    CGalleryPage* page_;
    // Set by press and cleared by release; the other commands leave it as it is.
    Qt::MouseButtons held_ = Qt::NoButton;
};

}  // namespace

bool PlayScript(const std::string& path, CWnd* top, CGalleryPage* page, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    // One player serves the whole file, which is what lets a press on one line and its release on
    // a later one belong together.
    Player player(top, page);
    std::string line;
    // Blank and comment lines are counted too, so the number in a message such as "a.txt:12: no
    // window named mask" matches the line in an editor.
    for (int number = 1; std::getline(file, line); ++number) {
        if (!player.Run(line)) {
            error = path + ":" + std::to_string(number) + ": " + player.error;
            return false;
        }
    }
    return true;
}
