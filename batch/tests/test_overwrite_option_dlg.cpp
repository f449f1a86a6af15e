// The overwrite options dialog: what each way out returns, the paths it lists, its fixed
// size; and, on an X server, the same dialog answered with the real pointer and keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>
#include <thread>

#include "batch/ui/overwrite_option_dlg.h"
#include "platform/window/screen_capture.h"
#include "platform/window/wnd_internal.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/framework/theme_fonts.h"

namespace {

using namespace ctest;
using LVCTRL::CBatchOverwriteOptionDlg;

const std::vector<std::wstring> kPaths = {L"/photos/out/IMG_0001.jpg",
                                          L"/photos/out/a much longer name that does not fit into the list at all "
                                          L"however wide the dialog is made.jpg",
                                          L"/photos/out/caf\xDCE9.jpg"};

QTreeWidget* Tree(CBatchOverwriteOptionDlg& d) { return static_cast<QTreeWidget*>(d.list.GetWidget()); }

struct Way {
    const char* what;
    std::function<void(CBatchOverwriteOptionDlg&)> act;
    INT_PTR result;
    int choice;
};

TEST(BatchOverwriteDialog, EachWayOutGivesItsChoice) {
    const Way ways[] = {
        {"Enter chooses Rename", [](CBatchOverwriteOptionDlg& d) { QTest::keyClick(Tree(d), Qt::Key_Return); },
         CBatchOverwriteOptionDlg::kRenameId, LVCTRL::BATCH_OVERWRITE_RENAME},
        {"Overwrite", [](CBatchOverwriteOptionDlg& d) { Click(d.overwrite_button); },
         CBatchOverwriteOptionDlg::kOverwriteId, LVCTRL::BATCH_OVERWRITE_OVERWRITE},
        {"Skip", [](CBatchOverwriteOptionDlg& d) { Click(d.skip_button); }, CBatchOverwriteOptionDlg::kSkipId,
         LVCTRL::BATCH_OVERWRITE_SKIP},
        {"Rename clicked", [](CBatchOverwriteOptionDlg& d) { Click(d.rename_button); },
         CBatchOverwriteOptionDlg::kRenameId, LVCTRL::BATCH_OVERWRITE_RENAME},
        {"Cancel", [](CBatchOverwriteOptionDlg& d) { Click(d.cancel_button); }, IDCANCEL,
         LVCTRL::BATCH_OVERWRITE_NONE},
        {"Escape", [](CBatchOverwriteOptionDlg& d) { QTest::keyClick(Tree(d), Qt::Key_Escape); }, IDCANCEL,
         LVCTRL::BATCH_OVERWRITE_NONE},
        {"the close box", [](CBatchOverwriteOptionDlg& d) { d.SendMessage(WM_CLOSE, 0, 0); }, IDCANCEL,
         LVCTRL::BATCH_OVERWRITE_NONE},
    };
    for (const Way& way : ways) {
        CBatchOverwriteOptionDlg dialog(nullptr);
        dialog.paths = &kPaths;
        ModalScript script({On<CBatchOverwriteOptionDlg>(way.act)});
        EXPECT_EQ(dialog.DoModal(), way.result) << way.what;
        EXPECT_EQ(dialog.choice, way.choice) << way.what;
    }
}

// The paths one per row in order (a name that is not UTF-8 shown with U+FFFD), the column
// as wide as the longest, the client area 25 control heights and two margins wide.
TEST(BatchOverwriteDialog, ListsThePathsAtAFixedSize) {
    for (const std::vector<std::wstring>& paths : {kPaths, std::vector<std::wstring>{}}) {
        CBatchOverwriteOptionDlg dialog(nullptr);
        dialog.paths = &paths;
        ModalScript script({On<CBatchOverwriteOptionDlg>([&](CBatchOverwriteOptionDlg& d) {
            QTreeWidget* tree = Tree(d);
            ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(paths.size()));
            for (size_t i = 0; i < paths.size(); ++i)
                EXPECT_EQ(tree->topLevelItem(int(i))->text(0).toStdWString(), DisplayText(paths[i]));
            EXPECT_TRUE(tree->isHeaderHidden());
            ThemeFontSet* fs = d.dpi_context.font_set;
            RECT client;
            d.GetClientRect(&client);
            EXPECT_EQ(client.right, 25 * fs->metrics[12] + 2 * fs->metrics[11]);
            EXPECT_EQ(client.bottom, 4 * fs->metrics[11] + fs->metrics[15] + 13 * fs->metrics[12]);
            if (!paths.empty()) {
                const QFontMetrics metrics(tree->font());
                EXPECT_GE(tree->columnWidth(0), metrics.horizontalAdvance(QString::fromStdWString(paths[1])));
                EXPECT_GT(tree->columnWidth(0), tree->viewport()->width());
            }
            EXPECT_FALSE(d.GetWidget()->window()->windowFlags() & Qt::WindowMaximizeButtonHint);
            Click(d.skip_button);
        })});
        EXPECT_EQ(dialog.DoModal(), CBatchOverwriteOptionDlg::kSkipId);
    }
}

// On an X server (xvfb-run with QT_QPA_PLATFORM=xcb): the real pointer presses Overwrite;
// a real click into the list and a real Enter choose Rename. LUMIVUE_SHOT_DIR receives a
// picture of the dialog.
class BatchOverwriteDialogRealX : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb" || std::system("command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "needs an X server and xdotool";
    }
    // Runs the dialog; once it is up, `input` gets it and types on a thread of its own.
    INT_PTR Run(CBatchOverwriteOptionDlg& dialog, const std::function<std::string(CBatchOverwriteOptionDlg&)>& input) {
        std::thread typist;
        QTimer::singleShot(0, [&] {
            QWidget* frame = dialog.GetWidget()->window();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
            SettleUi(300);
            if (const char* dir = getenv("LUMIVUE_SHOT_DIR"))
                SaveScreenArea(frame, std::string(dir) + "/batch-overwrite-dialog.png");
            const std::string command = "xdotool " + input(dialog);
            typist = std::thread([command] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
            // A dialog the input never reached ends after a while instead of hanging.
            QTimer::singleShot(20000, [&dialog] {
                if (dialog.m_hWnd) dialog.EndDialog(-1);
            });
        });
        const INT_PTR result = dialog.DoModal();
        if (typist.joinable()) typist.join();
        return result;
    }
    static std::string At(CWnd& control) {
        QWidget* w = control.GetWidget();
        const QPoint p = w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2));
        return "mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y());
    }
};

TEST_F(BatchOverwriteDialogRealX, PointerPressesOverwrite) {
    CBatchOverwriteOptionDlg dialog(nullptr);
    dialog.paths = &kPaths;
    EXPECT_EQ(Run(dialog, [](CBatchOverwriteOptionDlg& d) { return At(d.overwrite_button) + " click 1"; }),
              CBatchOverwriteOptionDlg::kOverwriteId);
    EXPECT_EQ(dialog.choice, LVCTRL::BATCH_OVERWRITE_OVERWRITE);
}

TEST_F(BatchOverwriteDialogRealX, EnterAfterAClickInTheListChoosesRename) {
    CBatchOverwriteOptionDlg dialog(nullptr);
    dialog.paths = &kPaths;
    EXPECT_EQ(Run(dialog, [](CBatchOverwriteOptionDlg& d) { return At(d.list) + " click 1 sleep 0.3 key Return"; }),
              CBatchOverwriteOptionDlg::kRenameId);
    EXPECT_EQ(dialog.choice, LVCTRL::BATCH_OVERWRITE_RENAME);
}

}  // namespace
