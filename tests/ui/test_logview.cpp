// The chat view widget on its own: lines, scrolling, painting, the mouse.

#include "store/Codec.h"
#include "widgets/LogView.h"

#include <QApplication>
#include <QScreen>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QByteArray numbered(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";
    return bytes;
}

void paintColours(LogView& view, const QColor& base, const QColor& text)
{
    QPalette p = view.palette();
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    view.setPalette(p);
}

// How many pixels of the colour the image has in its top rows.
int pixelsOf(const QImage& image, const QColor& colour, int rows)
{
    int n = 0;
    for (int y = 0; y < std::min(rows, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(LogView, HoldsTheLogsLinesThenItsOwn)
{
    LogView view;
    view.setLog("a\rb\nc\r\n" + store::encode(QStringLiteral("Аня")) + "\r\ntorn");
    view.setLocalLines({"", "local"});
    EXPECT_EQ(view.lineCount(), 6);
    EXPECT_EQ(view.lines(), (store::Lines{"a", "b", "c", store::encode(QStringLiteral("Аня")), "", "local"}));
    EXPECT_EQ(view.lineAt(3), store::encode(QStringLiteral("Аня")));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("a\nb\nc\nАня\n\nlocal"));
    EXPECT_EQ(view.lineFile(), store::joinLines(view.lines()));

    view.appendLog("d\r\n");
    EXPECT_EQ(view.lineAt(4), "d");
    EXPECT_EQ(view.lineAt(5), "");
    view.clearLog();
    EXPECT_EQ(view.lines(), (store::Lines{"", "local"}));
    view.setLocalLines({});
    EXPECT_EQ(view.lineCount(), 0);
    EXPECT_EQ(view.toPlainText(), QString());
    EXPECT_EQ(view.lineFile(), QByteArray());
}

TEST(LogView, ScrollsByLinesAndStaysAtTheEndWhenResized)
{
    LogView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setLog(numbered(1000));
    QScrollBar* bar = view.verticalScrollBar();
    const int rows = view.visibleRows();
    EXPECT_GT(rows, 3);
    EXPECT_EQ(bar->maximum(), 1000 - rows);
    EXPECT_EQ(bar->pageStep(), rows);
    view.scrollToEnd();
    EXPECT_EQ(view.firstVisibleLine(), 1000 - rows);
    view.resize(300, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(view.visibleRows(), rows);
    EXPECT_EQ(bar->value(), bar->maximum()) << "still at the end";
    EXPECT_EQ(view.firstVisibleLine() + view.visibleRows(), 1000);

    // Fewer lines than rows: nothing to scroll.
    view.setLog(numbered(2));
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(bar->isVisible());
}

TEST(LogView, PaintsTheLinesInSightInThePalettesColours)
{
    LogView view;
    view.resize(300, 200);
    paintColours(view, QColor(0, 0, 0), QColor(255, 255, 255));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Empty: all background.
    QImage image = view.viewport()->grab().toImage();
    EXPECT_EQ(pixelsOf(image, QColor(0, 0, 0), image.height()), image.width() * image.height());

    // Lines at the top are drawn in the text colour; a long line does not wrap (the rows
    // below the first stay empty).
    view.setLog(QByteArray(5000, 'W') + "\r\n");
    image = view.viewport()->grab().toImage();
    const int rowHeight = view.fontMetrics().lineSpacing();
    EXPECT_GT(pixelsOf(image, QColor(255, 255, 255), 4 + rowHeight), 0);
    const int below = image.height() - (4 + rowHeight + 1);
    EXPECT_EQ(pixelsOf(image.copy(0, 4 + rowHeight + 1, image.width(), below), QColor(0, 0, 0), below),
              image.width() * below);

    // Scrolled to the end of many lines, the last lines are the ones painted: the top row
    // then shows another text than at the start.
    view.setLog(numbered(500));
    const QImage top = view.viewport()->grab().toImage().copy(0, 0, 300, 4 + rowHeight);
    view.scrollToEnd();
    const QImage end = view.viewport()->grab().toImage().copy(0, 0, 300, 4 + rowHeight);
    EXPECT_NE(top, end);

    // Colours change with the palette.
    paintColours(view, QColor(255, 251, 240), QColor(0, 0, 0));
    image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(255, 251, 240));
    EXPECT_GT(pixelsOf(image, QColor(0, 0, 0), image.height()), 0);
    EXPECT_EQ(pixelsOf(image, QColor(255, 255, 255), image.height()), 0);
}

// Lines that come in at the end move what is drawn up (a blit) and paint only the new rows:
// the screen then shows what a whole repaint shows.
TEST(LogView, AScrollByAFewLinesShowsWhatAWholeRepaintShows)
{
    LogView view;
    view.resize(300, 203);   // not a whole number of rows
    paintColours(view, QColor(0, 0, 0), QColor(255, 255, 255));
    view.setLog(numbered(100));
    view.setLocalLines({""});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.scrollToEnd();
    QCoreApplication::processEvents();
    auto onScreen = [&] { return QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage(); };
    for (const QByteArray& more : {QByteArray("a\r\n"), QByteArray("b\r\nc\r\nd\r\n"), numbered(7)}) {
        SCOPED_TRACE(more.toStdString());
        view.appendLog(more);
        view.scrollToEnd();
        QCoreApplication::processEvents();
        const QImage incremental = onScreen();
        view.viewport()->update();
        QCoreApplication::processEvents();
        EXPECT_EQ(incremental, onScreen());
    }
}

TEST(LogView, TheMouseNeitherSelectsNorTakesTheFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new LogView;
    auto* edit = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(edit);
    view->setLog(numbered(50));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    const QImage before = view->viewport()->grab().toImage();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(view->viewport(), QPoint(200, 60));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(200, 60));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(view->viewport()->grab().toImage(), before) << "nothing is shown selected";
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
}

} // namespace
