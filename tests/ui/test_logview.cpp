// The chat view widget on its own: lines, scrolling, painting, the mouse.

#include "store/formats/Codec.h"
#include "ui/WindowChecks.h"
#include "widgets/LogView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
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

    // Lines at the top are drawn in the text colour; a line wider than the view wraps, so
    // the row below the first shows text too, and nothing is drawn past the right margin.
    view.setLog(QByteArray(200, 'W') + "\r\n");
    image = view.viewport()->grab().toImage();
    const int rowHeight = view.fontMetrics().lineSpacing();
    EXPECT_GT(pixelsOf(image, QColor(255, 255, 255), 4 + rowHeight), 0);
    EXPECT_GT(pixelsOf(image.copy(0, 4 + rowHeight, image.width(), rowHeight), QColor(255, 255, 255), rowHeight), 0);
    EXPECT_EQ(pixelsOf(image.copy(image.width() - 3, 0, 3, image.height()), QColor(0, 0, 0), image.height()),
              3 * image.height());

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
    view.resize(300, 203); // not a whole number of rows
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

// A view above a field that reads it, as the main window has them; the field has the focus.
struct ReadingWindow {
    QWidget window;
    LogView* view = new LogView;
    QLineEdit* edit = new QLineEdit;

    explicit ReadingWindow(const QByteArray& log, store::Lines local = {})
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(edit);
        view->readKeysFrom(edit);
        view->setLog(log);
        view->setLocalLines(std::move(local));
        window.resize(300, 300);
    }
    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        edit->setFocus();
        return edit->hasFocus();
    }
};

// Words wrap inside the view's width; the scroll bar still counts whole lines, and the
// last lines fit at its end.
TEST(LogView, WrapsLongLinesAtWordsAndScrollsByWholeLines)
{
    LogView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QByteArray words;
    for (int i = 0; i < 40; ++i)
        words += "word" + QByteArray::number(i % 10) + ' ';
    view.setLog(numbered(20) + words + "\r\n" + "short\r\n");
    const int rows = view.rowsOf(20);
    EXPECT_GT(rows, 2);
    EXPECT_EQ(view.rowsOf(21), 1);
    // At the end, the wrapped line and the short one fill the rows: fewer lines fit.
    view.scrollToEnd();
    EXPECT_EQ(view.endOfVisibleLines(), view.lineCount());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 22 - (view.visibleRows() - rows) - 1);
    // Each row ends at a word's end: a place at the start of the second row is a word's start.
    const QRect row = view.lineRect(20);
    ASSERT_FALSE(row.isEmpty());
    const LogView::Place second = view.placeAt(
        QPoint(row.left() + 1, row.top() + view.fontMetrics().lineSpacing() + 2));
    EXPECT_EQ(second.line, 20);
    EXPECT_EQ(second.column % 6, 0) << second.column;
    // Narrower: more rows, computed afresh.
    view.resize(200, 200);
    QCoreApplication::processEvents();
    EXPECT_GT(view.rowsOf(20), rows);
    EXPECT_TRUE(view.showsEnd());
}

TEST(LogView, AReloadFollowsTheEndOnlyForAReaderAtTheEnd)
{
    LogView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.verticalScrollBar();
    QByteArray log = numbered(100);
    view.setLog(log);
    view.setLocalLines({""});
    view.followRefresh();
    EXPECT_TRUE(view.showsEnd());

    // At the end: new lines are followed.
    view.appendLog("a\r\n");
    view.followRefresh();
    EXPECT_TRUE(view.showsEnd());
    EXPECT_FALSE(view.newLinesSignShown());

    // Scrolled back by the wheel: the first line stays, the sign comes with new lines only.
    QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120 * 5),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    const int back = bar->value();
    ASSERT_LT(back, bar->maximum());
    view.followRefresh();
    EXPECT_FALSE(view.newLinesSignShown()) << "nothing new yet";
    view.appendLog("b\r\nc\r\n");
    view.followRefresh();
    EXPECT_EQ(bar->value(), back);
    EXPECT_TRUE(view.newLinesSignShown());
    view.setLog(numbered(300)); // the log rewritten whole
    view.followRefresh();
    EXPECT_EQ(bar->value(), back);

    // The sign takes the reader to the end and goes.
    auto* sign = view.findChild<QToolButton*>(QStringLiteral("newLinesSign"));
    ASSERT_TRUE(sign);
    EXPECT_EQ(sign->text(), QStringLiteral("Новые сообщения ниже ↓"));
    QTest::mouseClick(sign, Qt::LeftButton);
    EXPECT_TRUE(view.showsEnd());
    EXPECT_FALSE(view.newLinesSignShown());

    // A reader holding the thumb is not moved, even at the end.
    bar->setSliderDown(true);
    bar->setValue(bar->maximum() - 10);
    const int held = bar->value();
    view.appendLog("d\r\n");
    view.followRefresh();
    EXPECT_EQ(bar->value(), held);
    bar->setValue(bar->maximum());
    view.appendLog("e\r\n");
    view.followRefresh();
    EXPECT_NE(bar->value(), bar->maximum()) << "held at the old end, the thumb does not jump";
    bar->setSliderDown(false);
}

// The log's end shown first, then the whole log: a reader at the end stays at the end, one
// who scrolled back in the end stays on the same line, and the caret keeps its line.
TEST(LogView, TheWholeLogAfterItsEndKeepsThePlaceInSight)
{
    LogView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QByteArray whole = numbered(300);
    const QByteArray end = numbered(300).sliced(numbered(200).size());
    view.setLog(end);
    view.followRefresh();
    ASSERT_TRUE(view.showsEnd());
    view.setLogBefore(whole);
    view.followRefresh();
    EXPECT_EQ(view.lineCount(), 300);
    EXPECT_TRUE(view.showsEnd());

    view.setLog(end);
    view.followRefresh();
    view.scrollRows(-30);
    const qsizetype first = view.firstVisibleLine();
    ASSERT_EQ(view.lineAt(first), QByteArray("line " + QByteArray::number(200 + first)));
    view.setLogBefore(whole);
    view.followRefresh();
    EXPECT_EQ(view.lineAt(view.firstVisibleLine()), QByteArray("line " + QByteArray::number(200 + first)));
    EXPECT_FALSE(view.showsEnd());

    // Lines that came after the end was read: nothing moves by guess, the end is followed.
    view.setLog(end);
    view.scrollToEnd();
    view.setLogBefore(whole + "new\r\n");
    view.followRefresh();
    EXPECT_TRUE(view.showsEnd());
}

// The log rewritten shorter (cleared, or cut back) while the reader is at the end, there in
// the rows of a long last line: the reader stays at the new end and follows what comes next.
TEST(LogView, AReaderAtTheEndStaysThereWhenTheLogShrinks)
{
    LogView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QByteArray words;
    for (int i = 0; i < 400; ++i)
        words += "word" + QByteArray::number(i % 10) + ' ';
    view.setLog(numbered(100) + words + "\r\n");
    view.followRefresh();
    ASSERT_TRUE(view.showsEnd());
    ASSERT_EQ(view.top().line, 100) << "the end lies in the long line's rows";
    view.setLog(numbered(60));
    view.followRefresh();
    EXPECT_TRUE(view.showsEnd()) << "top " << view.top().line;
    view.appendLog("new\r\n");
    view.followRefresh();
    EXPECT_TRUE(view.showsEnd()) << "top " << view.top().line;
    EXPECT_FALSE(view.newLinesSignShown());
}

TEST(LogView, TheMouseSelectsWithoutTakingTheFocusAndCopiesDecodedText)
{
    ReadingWindow w(store::encode(QStringLiteral("первая строка\r\nвторая\r\nтретья\r\n")));
    ASSERT_TRUE(w.show());
    LogView* view = w.view;
    QLineEdit* edit = w.edit;
    const QImage before = view->viewport()->grab().toImage();
    const QRect first = view->lineRect(0);
    const QRect third = view->lineRect(2);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(first.left(), first.center().y()));
    QTest::mouseMove(view->viewport(), QPoint(third.right(), third.center().y()));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(third.right(), third.center().y()));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(view->focusPolicy(), Qt::TabFocus) << "Tab reaches the view, a click does not";
    EXPECT_NE(view->viewport()->grab().toImage(), before) << "the selection is shown";
#ifdef Q_OS_WIN
    const QString end = QStringLiteral("\r\n");
#else
    const QString end = QStringLiteral("\n");
#endif
    EXPECT_EQ(view->selectedText(),
              QStringLiteral("первая строка") + end + QStringLiteral("вторая") + end + QStringLiteral("третья"));

    // Ctrl+C in the field copies the view's selection, unless the field has one of its own.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view->selectedText());
    edit->setText(QStringLiteral("своё"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("своё"));

    // A double click selects a word.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 2, first.center().y()));
    EXPECT_EQ(view->selectedText(), QStringLiteral("первая"));
    EXPECT_TRUE(edit->hasFocus());
}

TEST(LogView, PagingKeysInTheReadingFieldScrollTheView)
{
    ReadingWindow w(numbered(500));
    ASSERT_TRUE(w.show());
    LogView* view = w.view;
    QLineEdit* edit = w.edit;
    edit->setText(QStringLiteral("текст"));
    QScrollBar* bar = view->verticalScrollBar();
    view->scrollToEnd();
    // A page is the whole rows in sight: the line cut at the bottom comes to the top.
    const int page = view->visibleRows();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected; // -1: the maximum
    } rows[] = {
        {Qt::Key_Home, Qt::ControlModifier, 0}, {Qt::Key_PageDown, {}, page},
        {Qt::Key_PageDown, {}, 2 * page},       {Qt::Key_PageUp, {}, page},
        {Qt::Key_End, Qt::ControlModifier, -1}, {Qt::Key_PageUp, {}, -2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QKeySequence(row.key | row.modifiers).toString().toStdString());
        QTest::keyClick(edit, row.key, row.modifiers);
        if (row.expected == -2)
            EXPECT_EQ(bar->value(), bar->maximum() - page);
        else
            EXPECT_EQ(bar->value(), row.expected == -1 ? bar->maximum() : row.expected);
        EXPECT_TRUE(edit->hasFocus());
    }
    EXPECT_EQ(edit->text(), QStringLiteral("текст")) << "the field's own text is untouched";
}

TEST(LogView, TheContextMenuCopiesSelectsAllAndFinds)
{
    LogView view;
    view.setLog(store::encode(QStringLiteral("один\r\nдва\r\n")));
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QStringList texts;
    QList<bool> enabled;
    QList<QKeySequence> keys;
    auto openAndPick = [&](const QString& pick) {
        texts.clear();
        keys.clear();
        enabled.clear();
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* a : menu->actions()) {
                texts << a->text().remove(QLatin1Char('&'));
                enabled << a->isEnabled();
                keys << a->shortcut();
                EXPECT_TRUE(a->text().contains(QRegularExpression(QStringLiteral("&\\p{L}")))) << "an Alt letter";
            }
            for (QAction* a : menu->actions())
                if (a->text().remove(QLatin1Char('&')) == pick)
                    a->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view.viewport(), &event);
    };
    openAndPick(QStringLiteral("Выделить всё"));
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё"), QStringLiteral("Найти…")}));
    EXPECT_EQ(enabled, (QList<bool>{false, true, true})) << "nothing selected to copy yet";
    EXPECT_EQ(keys, (QList<QKeySequence>{QKeySequence::Copy, QKeySequence::SelectAll, QKeySequence::Find}));
    EXPECT_EQ(view.selectedText().split(QRegularExpression(QStringLiteral("\r?\n"))),
              (QStringList{QStringLiteral("один"), QStringLiteral("два")}));
    QGuiApplication::clipboard()->clear();
    openAndPick(QStringLiteral("Копировать"));
    EXPECT_TRUE(enabled.value(0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.selectedText());
    openAndPick(QStringLiteral("Найти…"));
    EXPECT_TRUE(view.findField()->isVisible());
}

// Finding looks through every line, not only those in sight, without regard to case,
// Cyrillic included, goes round at the end, and gives the focus back when closed.
TEST(LogView, FindIsCaseBlindOverTheWholeLogAndGoesRound)
{
    ReadingWindow w(store::encode(QStringLiteral("Ёлка в начале\r\n")) + numbered(3000) +
                        store::encode(QStringLiteral("ещё ЁЛКА и ёлка\r\n")) + numbered(10),
                    {store::encode(QStringLiteral("ёЛка не записана"))});
    ASSERT_TRUE(w.show());
    LogView* view = w.view;
    QLineEdit* edit = w.edit;
    view->scrollToEnd();

    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = view->findField();
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    checks::type(field, QStringLiteral("ёлка"));
    // Typing finds the first hit from the top of the lines in sight, then on to the view's
    // own line, round to the top and back.
    const qsizetype own = view->lineCount() - 1;
    const struct {
        qsizetype line;
        qsizetype column;
    } hits[] = {{3001, 4}, {3001, 11}, {own, 0}, {0, 0}, {3001, 4}};
    for (size_t i = 0; i < std::size(hits); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->selectionStart(), (LogView::Place{hits[i].line, hits[i].column}));
        EXPECT_EQ(view->selectedText().toLower(), QStringLiteral("ёлка"));
        EXPECT_GE(hits[i].line, view->firstVisibleLine());
        EXPECT_LT(hits[i].line, view->endOfVisibleLines());
        QTest::keyClick(field, i % 2 ? Qt::Key_F3 : Qt::Key_Return);
    }
    // Backwards.
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionStart(), (LogView::Place{3001, 4}));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionStart(), (LogView::Place{0, 0}));
    EXPECT_EQ(view->firstVisibleLine(), 0);
    // Nothing to find: the hit stays.
    field->setText(QStringLiteral("нет такого"));
    EXPECT_FALSE(view->findNext(field->text()));
    EXPECT_EQ(view->selectionStart(), (LogView::Place{0, 0}));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(edit->hasFocus());
}

TEST(LogView, AssistiveTechnologyReadsTheTextAndTheLinesInSight)
{
    LogView view;
    view.setToolTip(QStringLiteral("Основное окно Чата"));
    view.setLog(store::encode(QStringLiteral("привет\r\nкак дела\r\n")) + numbered(200));
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.verticalScrollBar()->setValue(0);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_TRUE(a->state().readOnly);
    EXPECT_TRUE(a->state().multiLine);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Основное окно Чата"));
    QAccessibleTextInterface* text = a->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), view.toPlainText().size());
    EXPECT_EQ(text->text(0, text->characterCount()), view.toPlainText());
    EXPECT_EQ(text->text(7, 15), QStringLiteral("как дела"));
    const QStringList inSight = a->text(QAccessible::Value).split(QLatin1Char('\n'));
    EXPECT_EQ(inSight.value(0), QStringLiteral("привет"));
    EXPECT_EQ(inSight.size(), view.endOfVisibleLines());
    // The point under a character gives its offset back; selecting through the interface selects.
    const QRect r = text->characterRect(7);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(text->offsetAtPoint(r.center()), 7);
    text->setSelection(0, 7, 10);
    EXPECT_EQ(view.selectedText(), QStringLiteral("как"));
    view.scrollToEnd();
    EXPECT_NE(a->text(QAccessible::Value).split(QLatin1Char('\n')).value(0), QStringLiteral("привет"));
}

// A line of words w0000 w0001 … of the given length.
QByteArray words(int length)
{
    QByteArray line;
    for (int i = 0; line.size() < length; ++i)
        line += 'w' + QByteArray::number(i).rightJustified(4, '0') + ' ';
    line.truncate(length - 3);
    return line + "END";
}

// The rows in sight as drawn: the text of each row of each piece, top to bottom.
int bottomOfLastRow(const LogView& view)
{
    const qsizetype last = view.lineCount() - 1;
    const QRect r = view.lineRect(last);
    return r.isEmpty() ? -1 : r.bottom();
}

// The view scrolls by display rows: a line taller than the view is read through by keys, row
// by row and page by page, and at the end its last row sits at the bottom.
TEST(LogView, ALineLongerThanTheViewIsReadThroughByKeys)
{
    ReadingWindow w(numbered(3) + words(5000) + "\r\n");
    ASSERT_TRUE(w.show());
    LogView* view = w.view;
    const int rowHeight = view->fontMetrics().lineSpacing();
    const int rows = view->rowsOf(3);
    ASSERT_GT(rows, 3 * view->visibleRows()) << "the line is taller than the view";

    // At the end the last row sits at the bottom, the line's first rows above the view.
    view->scrollToEnd();
    EXPECT_EQ(view->top(), (LogView::Top{3, rows - view->visibleRows()}));
    const int bottom = view->viewport()->height() - 4;
    EXPECT_LE(bottomOfLastRow(*view), bottom);
    EXPECT_GT(bottomOfLastRow(*view), bottom - rowHeight);
    EXPECT_FALSE(view->placeRect(LogView::Place{3, 4999}).isEmpty()) << "the line's end is in sight";

    // Tab from the field: the view takes the keyboard, its caret at the first row in sight.
    QTest::keyClick(w.edit, Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->top(), (LogView::Top{}));
    EXPECT_EQ(view->cursor(), (LogView::Place{}));
    // Down, row by row: the caret stays in sight and the view follows it through the line.
    qsizetype column = -1;
    int moves = 0;
    for (int i = 0; i < 1000; ++i) {
        const LogView::Place before = view->cursor();
        QTest::keyClick(view, Qt::Key_Down);
        if (view->cursor() == before)
            break; // the last row
        ++moves;
        ASSERT_FALSE(view->placeRect(view->cursor()).isEmpty()) << moves;
        if (view->cursor().line == 3) {
            ASSERT_GT(view->cursor().column, column) << "each row further into the line";
            column = view->cursor().column;
        }
    }
    EXPECT_EQ(moves, 3 + rows - 1) << "one press a row";
    EXPECT_GT(column, 5000 - 100);
    EXPECT_TRUE(view->showsEnd());
    // Shift+Home selects the last row, Shift+Up the row above too; Ctrl+C copies them.
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->cursor(), (LogView::Place{3, 5000}));
    QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_TRUE(view->hasSelection());
    const QString lastRow = view->selectedText();
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_GT(view->selectedText().size(), lastRow.size());
    EXPECT_TRUE(view->selectedText().endsWith(lastRow));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("END")))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view->selectedText());

    // Page by page from the top: a page is the rows in sight, to the end and back.
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    LogView::Top before = view->top();
    for (int i = 0; i < 100 && !view->showsEnd(); ++i) {
        QTest::keyClick(view, Qt::Key_PageDown);
        ASSERT_GT(view->top(), before);
        before = view->top();
    }
    EXPECT_TRUE(view->showsEnd());
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_EQ(view->top(), (LogView::Top{3, rows - 2 * view->visibleRows()}));
    // The scroll bar counts the rows of the line the end starts in.
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 3 + rows - view->visibleRows());
    EXPECT_EQ(view->verticalScrollBar()->value(), 3 + rows - 2 * view->visibleRows());
    // The wheel scrolls by rows too.
    QWheelEvent wheel(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(view->top(), (LogView::Top{3, rows - 2 * view->visibleRows() + QApplication::wheelScrollLines()}));
    // Tab goes on, out of the view.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_FALSE(view->hasFocus());
}

// A reader at the end keeps following whatever the reloads bring: a message taller than the
// view (the end then starts inside it), a block after it, and the log rewritten shorter than the
// line the top stood in. Each step is a tick's: the log's change, the view's own empty line,
// then the follow.
TEST(LogView, AReaderAtTheEndOfALongMessageKeepsFollowing)
{
    LogView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto reload = [&](const auto& change) {
        change();
        view.setLocalLines({""});
        view.followRefresh();
    };
    const QByteArray log = numbered(100);
    reload([&] { view.setLog(log); });
    ASSERT_TRUE(view.showsEnd());

    const QByteArray block = "---Boris---\r\n" + words(5000) + "\r\n \r\n";
    reload([&] { view.appendLog(block); });
    ASSERT_GT(view.rowsOf(101), view.visibleRows()) << "the message is taller than the view";
    EXPECT_TRUE(view.showsEnd());
    EXPECT_GT(view.top().row, 0) << "the end starts inside the message";
    EXPECT_FALSE(view.placeRect(LogView::Place{101, 4999}).isEmpty()) << "its end is in sight";
    // A larger text: more rows, and the end still in sight before any reload.
    QFont larger = view.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    view.setFont(larger);
    EXPECT_TRUE(view.showsEnd());
    EXPECT_FALSE(view.placeRect(LogView::Place{101, 4999}).isEmpty());

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a block after the long message", [&] { view.appendLog("---Anna---\r\nshort\r\n \r\n"); }},
        {"the long message again", [&] { view.appendLog(block); }},
        {"the log cut back before the line in sight", [&] { view.setLog(log); }},
        {"the long message after the cut", [&] { view.appendLog(block); }},
        {"the log rewritten with fewer lines than a screen", [&] { view.setLog(numbered(3)); }},
        {"the log grown again", [&] { view.appendLog(numbered(50)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reload(c.change);
        EXPECT_TRUE(view.showsEnd());
        EXPECT_FALSE(view.newLinesSignShown());
        EXPECT_EQ(view.endOfVisibleLines(), view.lineCount());
        EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    }

    // A reader scrolled back stays where they read when a block comes; when the log is cut
    // back before that line, the view stands at the new end, which they then follow.
    view.scrollRows(-20);
    ASSERT_FALSE(view.showsEnd());
    const LogView::Top back = view.top();
    reload([&] { view.appendLog("---Anna---\r\nshort\r\n \r\n"); });
    EXPECT_EQ(view.top(), back);
    EXPECT_TRUE(view.newLinesSignShown());
    reload([&] { view.setLog(numbered(20)); });
    EXPECT_TRUE(view.showsEnd());
    EXPECT_FALSE(view.newLinesSignShown());
    reload([&] { view.appendLog(block); });
    EXPECT_TRUE(view.showsEnd());
}

// Lines of any length: at the end the last rows are drawn, the line's end among them.
TEST(LogView, AVeryLongLineShowsItsEndAtTheEnd)
{
    for (const int length : {16384 + 10, 100000}) {
        SCOPED_TRACE(length);
        LogView view;
        view.resize(400, 200);
        paintColours(view, QColor(0, 0, 0), QColor(255, 255, 255));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setLog(words(length) + "\r\n");
        // Laid out in pieces, the line wraps into the rows it has laid out whole.
        QTextLayout whole(QString::fromLatin1(words(length)), view.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        whole.setTextOption(option);
        whole.beginLayout();
        for (QTextLine row = whole.createLine(); row.isValid(); row = whole.createLine())
            row.setLineWidth(view.viewport()->width() - 8);
        whole.endLayout();
        EXPECT_EQ(view.rowsOf(0), whole.lineCount());
        view.scrollToEnd();
        EXPECT_GT(view.top().row, 0);
        const QRect end = view.placeRect(LogView::Place{0, length - 1});
        ASSERT_FALSE(end.isEmpty()) << "the last character is in sight";
        const QImage image = view.viewport()->grab().toImage();
        EXPECT_GT(pixelsOf(image.copy(0, end.top(), image.width(), end.height()), QColor(255, 255, 255), end.height()),
                  0)
            << "the last row is drawn";
        EXPECT_GT(pixelsOf(image, QColor(255, 255, 255), image.height()), 50 * view.visibleRows()) << "every row";
        // A local line after it comes right below, at the bottom.
        view.setLocalLines({"tail"});
        view.scrollToEnd();
        EXPECT_EQ(view.top().line, 0);
        EXPECT_EQ(view.endOfVisibleLines(), 2);
    }
}

// New log lines are announced to assistive technology as text inserted where they stand in
// the plain text, so a screen reader reads incoming messages.
TEST(LogView, NewLinesRaiseTheTextInsertedEvent)
{
    struct Seen {
        int position;
        QString text;
    };
    QList<Seen> seen;
    LogView view;
    view.setLog("one\r\n");
    LogView::insertedTextHook() = [&](const QAccessibleTextInsertEvent& event) {
        EXPECT_EQ(event.type(), QAccessible::TextInserted);
        EXPECT_EQ(event.object(), &view);
        seen.append({event.changePosition(), event.textInserted()});
    };
    view.appendLog(store::encode(QStringLiteral("два\r\nтри\r\n")));
    view.setLocalLines({""});
    view.appendLog("four\r\n");
    view.appendLog("");
    LogView::insertedTextHook() = nullptr;
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].position, 3);
    EXPECT_EQ(seen[0].text, QStringLiteral("\nдва\nтри"));
    // Before the view's own empty line: the break after the new line comes along.
    EXPECT_EQ(seen[1].position, 12);
    EXPECT_EQ(seen[1].text, QStringLiteral("four\n"));
    EXPECT_EQ(view.toPlainText().mid(seen[1].position, 5), seen[1].text);
}

} // namespace
