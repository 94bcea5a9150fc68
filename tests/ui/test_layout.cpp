// The main window's layout at window sizes other than the design's, and the chat view's text
// size chosen by keys and kept between runs.

#include "chat/CHAT.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "widgets/LogView.h"
#include "widgets/Window.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window's client area at size: shown, resized and laid out.
void showAt(TCAT& cat, QSize size)
{
    // Shown maximised at first, as the program shows it; then restored and sized.
    cat.show();
    cat.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    // size is the content's: the menu bar above it and the status line below it come on top.
    cat.resize(size.width(), size.height() + cat.menuBar()->sizeHint().height() + cat.statusBar()->height());
    QApplication::processEvents();
    cat.content->layout()->activate();
    // The status line's height follows its width: the layout runs once more after it.
    QApplication::processEvents();
}

QRect in(const TCAT& cat, const QWidget* w)
{
    return QRect(w->mapTo(cat.content, QPoint()), w->size());
}

} // namespace

// What anchors to the left, top, right and bottom edges of a 1019 x 689 area keeps its
// distance to them; what is anchored to both sides stretches; a lower area takes the height
// from the chat view and the buttons, whose fonts stay.
TEST(ChatLayout, TheControlsFollowTheWindowAsAnchorsWould)
{
    if (platformHasNoFonts())
        GTEST_SKIP() << NoFontsReason;
    TempShare share;
    TestClient client(share.root());
    TCAT& cat = *client->CAT;
    const struct Button {
        QPushButton* button;
        QRect design;
    } buttons[] = {{cat.B4, {810, 119, 193, 97}},
                   {cat.B3, {810, 231, 193, 106}},
                   {cat.B2, {810, 353, 193, 107}},
                   {cat.B1, {808, 472, 193, 105}}};

    // Larger than designed, about the design, the client area of 800 x 600 and 1366 x 768
    // screens, and lower still.
    for (const QSize size : {QSize(1900, 1010), QSize(1019, 689), QSize(1366, 700), QSize(792, 540), QSize(640, 460)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        showAt(cat, size);
        const QSize area = cat.content->size();
        const int w = area.width();
        const int h = area.height();
        // Nothing scrolls, sideways least of all.
        EXPECT_EQ(cat.scroll->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(cat.scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(area, cat.scroll->viewport()->size());
        EXPECT_EQ(cat.col->geometry(), QRect(QPoint(), area));

        // The status line at the bottom is one row where its text fits, more where it does not.
        const int textWidth = cat.Panel3->fontMetrics().horizontalAdvance(cat.Panel3->text());
        const int rows = textWidth < cat.Panel3->contentsRect().width() ? 1 : 2;
        EXPECT_EQ(rows == 1, w >= 1019);
        EXPECT_EQ(cat.Panel3->height() > 25, rows > 1);
        EXPECT_GE(cat.Panel3->height(), rows * cat.Panel3->fontMetrics().lineSpacing());
        const int status = std::max(26, cat.Panel3->height());
        EXPECT_EQ(in(cat, cat.Panel2), QRect(32, h - status, 145, 26));
        EXPECT_EQ(in(cat, cat.Panel3).topLeft(), QPoint(184, h - status));
        EXPECT_EQ(cat.Panel3->width(), w - 184);

        // The chat view takes what the area has more or less than the design's.
        EXPECT_EQ(in(cat, cat.M1), QRect(32, 0, w - 258, h - 78 - status));
        EXPECT_EQ(in(cat, cat.R1), QRect(0, 0, 33, h));
        // Along the bottom: heights kept, widths stretched.
        EXPECT_EQ(in(cat, cat.M2), QRect(32, h - 71 - status, w - 258, 21));
        EXPECT_EQ(in(cat, cat.CB1), QRect(w - 223, h - 72 - status, 221, 21));
        EXPECT_EQ(in(cat, cat.M3), QRect(32, h - 23 - status, w - 34, 21));

        // The column at the right edge: the clock where it was, the buttons below it.
        EXPECT_EQ(in(cat, cat.GroupBox2), QRect(w - 215, 8, 209, 97));
        int below = in(cat, cat.GroupBox2).bottom();
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.button->objectName().toStdString());
            const QRect r = in(cat, b.button);
            EXPECT_EQ(r.left(), b.design.left() - 1019 + w);
            EXPECT_EQ(r.width(), 193);
            EXPECT_GT(r.top(), below);
            below = r.bottom();
            if (h >= 689)
                EXPECT_EQ(r, b.design.translated(w - 1019, 0));
            else
                EXPECT_LT(r.height(), b.design.height());
            // The caption's letters fit whatever the height.
            EXPECT_GE(r.height(), b.button->fontMetrics().height());
        }
        EXPECT_LE(below, in(cat, cat.M1).bottom());
        const QRect frame = in(cat, cat.GroupBox1);
        EXPECT_EQ(frame.top(), 104);
        EXPECT_TRUE(frame.contains(in(cat, cat.B4)));

        // The fonts are the design's.
        EXPECT_EQ(cat.B1->font().pointSize(), 26);
        EXPECT_EQ(cat.B3->font().pointSize(), 28);
        EXPECT_EQ(cat.M1->font(), cat.font());
    }

    // On an 800 x 600 screen the view shows the first 40 characters of a line whole.
    showAt(cat, QSize(792, 540));
    const QString forty = QStringLiteral("Всем привет! Как дела, что нового у вас?");
    ASSERT_EQ(forty.size(), 40);
    EXPECT_GT(cat.M1->viewport()->width(), cat.M1->fontMetrics().horizontalAdvance(forty));
}

// Below what the controls need at the least the area scrolls. That least fits the client
// area of a 1024 x 768 screen at a scale of 1.5 (682 x 512, title and menu bar taken off).
TEST(ChatLayout, AWindowSmallerThanTheLeastTheControlsNeedScrolls)
{
    TempShare share;
    TestClient client(share.root());
    TCAT& cat = *client->CAT;
    const QSize least = cat.content->minimumSizeHint();
    EXPECT_LE(least.width(), 500);
    EXPECT_LE(least.height(), 460);
    showAt(cat, least - QSize(0, 40));
    // At its least width the status line wraps onto more rows.
    EXPECT_EQ(cat.content->width(), least.width());
    EXPECT_GE(cat.content->height(), least.height());
    EXPECT_GT(cat.scroll->verticalScrollBar()->maximum(), 0);
}

// Ctrl+plus, Ctrl+minus and Ctrl+0 make the view's text larger, smaller and the window's
// again, from the message line as from anywhere in the window, within bounds; what was chosen
// is in the settings and the next run starts with it.
TEST(ChatLayout, TheViewsTextSizeFollowsTheKeysAndIsKeptBetweenRuns)
{
    TempShare share;
    QTemporaryDir settingsDir;
    const QString file = settingsDir.filePath(QStringLiteral("razeve-chat.ini"));
    auto run = [&](const std::function<void(TCAT&)>& body) {
        ScriptedDialogs dialogs;
        Client::Options options;
        options.root = share.root();
        options.dialogs = &dialogs;
        options.adminSettingsPath = settingsDir.filePath(QStringLiteral("admin.conf"));
        options.runTimers = false;
        options.work = work::Queue::Mode::Inline;
        options.settingsFile = file;
        Program client(std::move(options));
        body(*client.CAT);
    };
    auto kept = [&] { return QSettings(file, QSettings::IniFormat).value(QStringLiteral("view/pointSize")); };

    run([&](TCAT& cat) {
        EXPECT_EQ(cat.viewPointSize(), 8);
        cat.show();
        QApplication::setActiveWindow(&cat);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int size;
        } presses[] = {
            {Qt::Key_Plus, Qt::ControlModifier, 9},
            {Qt::Key_Equal, Qt::ControlModifier, 10},
            {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 11},
            {Qt::Key_Minus, Qt::ControlModifier, 10},
            {Qt::Key_0, Qt::ControlModifier, 8},
        };
        for (const auto& p : presses) {
            QTest::keyClick(cat.M3, p.key, p.modifiers);
            EXPECT_EQ(cat.viewPointSize(), p.size) << p.key;
            EXPECT_EQ(cat.M1->font().family(), cat.font().family());
        }
        // Back at the window's: nothing of its own is kept.
        EXPECT_FALSE(kept().isValid());
        EXPECT_EQ(cat.M1->font(), cat.font());
        // The other controls keep their fonts.
        EXPECT_EQ(cat.M3->font().pointSize(), 8);

        for (int i = 0; i < 40; ++i)
            QTest::keyClick(cat.M2, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(cat.viewPointSize(), TCAT::ViewPointSizeMin);
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(cat.M2, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(cat.viewPointSize(), TCAT::ViewPointSizeMax);
        QTest::keyClick(cat.M2, Qt::Key_0, Qt::ControlModifier);
        QTest::keyClick(cat.M2, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(cat.M2, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(kept(), QVariant(10));
        // A larger text takes more room per row.
        EXPECT_GT(cat.M1->fontMetrics().height(), cat.fontMetrics().height());
    });
    run([&](TCAT& cat) { EXPECT_EQ(cat.viewPointSize(), 10); });

    // A value no size can be starts at the nearest bound.
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("view/pointSize"), 400);
    run([&](TCAT& cat) { EXPECT_EQ(cat.viewPointSize(), TCAT::ViewPointSizeMax); });
}

// The other windows keep the sizes their controls were placed for, and each fits an
// 800 x 600 screen with its frame and title bar.
TEST(ChatLayout, TheOtherWindowsKeepTheirSizeAndFitASmallScreen)
{
    TempShare share;
    TestClient client(share.root());
    for (QWidget* w : client->windows()) {
        if (w == client->CAT)
            continue;
        SCOPED_TRACE(w->objectName().toStdString());
        const QSize size = w->size();
        EXPECT_EQ(w->minimumSize(), size);
        EXPECT_EQ(w->maximumSize(), size);
        EXPECT_LE(size.width() + 2 * Window::FrameWidth, 800);
        EXPECT_LE(size.height() + Window::CaptionHeight + 2 * Window::FrameWidth, 600);
        // Its controls lie inside it.
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isWindow() && !c->isHidden()) {
                EXPECT_TRUE(w->rect().contains(c->geometry())) << c->objectName().toStdString();
            }
        }
    }
}
