/*
 * Draws a conversation as read-only wrapped text that can be scrolled by rows, selected, copied
 * and searched, and offers it to screen readers. One line index runs through the log's lines, then
 * the local ones; a column is a byte and also one character. Changes of the lines end in
 * linesChanged, which forgets remembered layout from the first changed line on and has updateRange
 * find the end again. Painting, hit-testing and the caret share layOut, so they agree on where
 * rows break. setTop and scrolled keep m_top, the bar and m_atEnd in step; followRefresh then
 * takes a reader at the end to the new end.
 */
#include "widgets/LogView.h"

#include "store/files/Find.h"
#include "store/formats/Codec.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>

namespace {

// Space around the text, as a text field leaves it.
constexpr int Margin = 4;
// A line is laid out in pieces of at most this many characters (one byte is one character in
// Windows-1251): a long line's rows are counted once, and only the pieces in sight are drawn.
constexpr qsizetype PieceBytes = 4096;
// Rows remembered per width before the memory is started afresh.
constexpr size_t MaxRememberedLines = 20000;

// The line break for text that goes to the clipboard. The plain text and the character offsets use
// a single "\n" instead, so a length taken from selectedText() does not match a difference of
// offsets where this is two characters.
QString lineEnd()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

} // namespace

// ---- Accessibility: the view is read-only multi-line text ------------------------------

namespace {

// Presents the view as one text whose lines are joined by "\n". Offsets in that text become
// places, and places offsets, through placeOfOffset and offsetOf; nothing is stored here, so the
// answers follow the view's present lines.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) { }

    LogView* view() const { return static_cast<LogView*>(widget()); }

    // Qt asks for the text interface through this cast. The base class does not know that this
    // class implements it, so without this branch a screen reader would find a widget with no text
    // to walk through.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // The value is what a reader sees: the lines in sight.
        if (t == QAccessible::Value)
            return view()->visibleText();
        // The name set on the widget goes first; the tool tip stands in for it when there is none,
        // so that the view is not announced without a name.
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            s = view()->toolTip();
        return s;
    }

    // The view has one selection, so index 0 is the one that can give a range; another index, or
    // no selection, gives 0 and 0.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && view()->hasSelection()) {
            const auto [a, b] = ordered();
            *start = int(view()->offsetOf(a));
            *end = int(view()->offsetOf(b));
        }
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // With a single selection to hold, adding one replaces the one that was there.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Puts both ends at the start of the text: the selection is gone and the caret stands at the
    // first line. An empty range does not scroll, so the reader's view stays where it is.
    void removeSelection(int) override { view()->select({}, {}); }
    void setSelection(int, int start, int end) override
    {
        view()->select(view()->placeOfOffset(start), view()->placeOfOffset(end));
    }
    int cursorPosition() const override { return int(view()->offsetOf(view()->cursor())); }
    void setCursorPosition(int position) override
    {
        const LogView::Place p = view()->placeOfOffset(position);
        view()->select(p, p);
    }
    // Joins the parts of the lines between two offsets. With the lines "abc" and "de" the second
    // line starts at offset 4, so text(2, 5) runs from column 2 of the first to column 1 of the
    // second and gives "c", a break and "d": three characters, as 5 - 2 asks.
    QString text(int start, int end) const override
    {
        const qsizetype count = view()->characterCount();
        // Start is bounded first and end then by start, so a reversed or oversized range gives a
        // shorter or empty text and the lengths below cannot become negative.
        start = int(qBound(qsizetype(0), qsizetype(start), count));
        end = int(qBound(qsizetype(start), qsizetype(end), count));
        const LogView::Place a = view()->placeOfOffset(start);
        const LogView::Place b = view()->placeOfOffset(end);
        QString out;
        for (qsizetype i = a.line; i <= b.line && i < view()->lineCount(); ++i) {
            const QString line = store::decode(view()->lineAt(i));
            const qsizetype from = i == a.line ? a.column : 0;
            const qsizetype to = i == b.line ? b.column : line.size();
            if (i > a.line)
                out += QLatin1Char('\n');
            out += line.mid(from, to - from);
        }
        return out;
    }
    int characterCount() const override { return int(view()->characterCount()); }
    // placeRect answers in the viewport's coordinates, the interface wants the screen's. A place
    // out of sight has an empty rectangle and must stay empty, not become a point on the screen.
    QRect characterRect(int offset) const override
    {
        const QRect r = view()->placeRect(view()->placeOfOffset(offset));
        if (r.isEmpty())
            return {};
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The bounds are tested before placeAt, because placeAt answers a point outside with a
        // nearby place instead of none.
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(at))
            return -1;
        return int(view()->offsetOf(view()->placeAt(at)));
    }
    void scrollToSubstring(int start, int end) override
    {
        view()->select(view()->placeOfOffset(start), view()->placeOfOffset(end));
    }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    std::pair<LogView::Place, LogView::Place> ordered() const
    {
        return {view()->selectionStart(), view()->selectionEnd()};
    }
};

// Null for other objects lets Qt go on to its other factories. A class derived from LogView passes
// the cast too and gets the same interface.
QAccessibleInterface* logViewFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<LogView*>(object))
        return new LogViewAccessible(view);
    return nullptr;
}

} // namespace

// ---- Lines ---------------------------------------------------------------------------

QString LogView::newLinesSign()
{
    return tr("New messages below ↓");
}

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The initialiser of a local static runs once in the process, so the factory is installed with
    // the first view, however many follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(logViewFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    // Lines wrap to the width, so there is nothing to scroll sideways. The vertical bar stays on
    // because one that came and went would change the viewport's width, and with it the rows of
    // the lines.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab reaches the view, a click does not: the mouse selects without moving the focus. (The
    // viewport's policy goes on to the view, its focus proxy: set first.)
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::TabFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QScrollBar* bar = verticalScrollBar();
    // One step of the bar is a whole line, or a single row within the line the end starts in; see
    // barValue.
    bar->setSingleStep(1);
    connect(bar, &QScrollBar::valueChanged, this, &LogView::scrolled);
    // Letting go of the thumb may leave the value unchanged, and then no valueChanged comes. The
    // release has scrolled judge once more whether the reader is at the end.
    connect(bar, &QScrollBar::sliderReleased, this, [this] { scrolled(verticalScrollBar()->value()); });

    // A child of the view and not of the viewport: it lies over the text and is placed by
    // placeSign. It takes no focus, so a click on it leaves the keyboard with the field the reader
    // was typing in.
    m_sign = new QToolButton(this);
    m_sign->setObjectName(QStringLiteral("newLinesSign"));
    m_sign->setText(newLinesSign());
    m_sign->setToolTip(tr("Go to the end of the conversation"));
    m_sign->setAccessibleName(m_sign->text());
    m_sign->setAccessibleDescription(m_sign->toolTip());
    m_sign->setFocusPolicy(Qt::NoFocus);
    m_sign->setCursor(Qt::PointingHandCursor);
    m_sign->hide();
    connect(m_sign, &QToolButton::clicked, this, &LogView::scrollToEnd);

    m_findField = new QLineEdit(this);
    m_findField->setObjectName(QStringLiteral("findField"));
    m_findField->setPlaceholderText(tr("Find in the conversation: Enter, F3 — next, Esc — close"));
    m_findField->setToolTip(tr("Search in the conversation"));
    m_findField->setAccessibleName(m_findField->toolTip());
    m_findField->hide();
    m_findField->installEventFilter(this);
    // Typing refines the hit in place: the search starts at the current hit, or the lines in sight.
    connect(m_findField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Unlike findNext this does not step past the current hit: with "he" found at column 5,
        // typing "l" looks from column 5 again, and "hel" at that place stays the hit.
        if (!text.isEmpty())
            findFrom(text, hasSelection() ? selectionStart() : Place{firstVisibleLine(), 0}, false);
    });

    // Makes an action that works while the focus is elsewhere in the same window. The actions are
    // direct children of the view, and contextMenuEvent finds them there by their object names, so
    // the names given below must match the ones it looks for.
    auto shortcut = [this](const QString& text, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    shortcut(tr("Copy"), QKeySequence::Copy, [this] { copy(); })->setObjectName(QStringLiteral("copy"));
    // Ctrl+A belongs to the focused field: it selects the whole conversation only from the view.
    QAction* all = shortcut(tr("Select all"), QKeySequence::SelectAll, [this] { selectAll(); });
    all->setObjectName(QStringLiteral("selectAll"));
    all->setShortcutContext(Qt::WidgetShortcut);
    shortcut(tr("Find…"), QKeySequence::Find, [this] { openFind(); })->setObjectName(QStringLiteral("find"));
    // Works with the field hidden too: Esc hides the field but leaves its text, and the search
    // goes on with that. With no text there is nothing to look for, so the field opens instead.
    shortcut(tr("Find the next hit"), QKeySequence::FindNext, [this] {
        if (m_findField->text().isEmpty())
            openFind();
        else
            findNext(m_findField->text());
    });
    shortcut(tr("Find the previous hit"), QKeySequence::FindPrevious, [this] {
        if (m_findField->text().isEmpty())
            openFind();
        else
            findNext(m_findField->text(), true);
    });
    // Sets the range for an empty view. Top and end are then the same place, which counts the
    // reader as at the end, so the first followRefresh after lines arrive goes to their end.
    linesChanged();
}

// Replaces the log but moves no position along with the text: top and selection keep their line
// numbers as far as such lines still exist. For older lines put in front of the shown ones use
// setLogBefore.
void LogView::setLog(QByteArray bytes)
{
    m_log.assign(std::move(bytes));
    linesChanged();
}

void LogView::setLogBefore(QByteArray bytes)
{
    // Compared and counted before assign, which replaces the bytes this depends on.
    const bool endsWithShown = bytes.endsWith(m_log.bytes());
    const qsizetype shown = m_log.lineCount();
    m_log.assign(std::move(bytes));
    if (endsWithShown) {
        const qsizetype older = m_log.lineCount() - shown;
        m_top.line += older;
        m_anchor.line += older;
        m_cursor.line += older;
        // Moved along with the rest, or the older lines would pass for new ones below the reader
        // and bring up the sign.
        m_linesSeenAtEnd += older;
    }
    linesChanged();
}

void LogView::appendLog(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // The count before the append is the index of the first new line. Local lines come after the
    // log, so they move up from this index as well and are forgotten with it; the layout of the
    // earlier lines is kept.
    const qsizetype from = m_log.lineCount();
    m_log.append(bytes);
    linesChanged(from);
    // Comes after linesChanged, which has cut the offsets back to the first new line; the position
    // announced is counted from those.
    announceInserted(from, m_log.lineCount());
}

void LogView::clearLog()
{
    // The local lines stay and become the first lines of the view.
    m_log.clear();
    linesChanged();
}

void LogView::setLocalLines(store::Lines lines)
{
    // Setting the same lines again costs no layout, no repaint and no event to screen readers.
    if (lines == m_local)
        return;
    m_local = std::move(lines);
    linesChanged(m_log.lineCount());
}

// Log lines first, then the local ones: with 10 lines in the log, index 12 is m_local[2]. The
// index must be below lineCount(), it is not checked here. The result points into the stored
// bytes, so it must not be kept over a change of the lines.
QByteArrayView LogView::lineAt(qsizetype i) const
{
    const qsizetype inLog = m_log.lineCount();
    return i < inLog ? m_log.line(i) : QByteArrayView(m_local[i - inLog]);
}

store::Lines LogView::lines() const
{
    store::Lines out = m_log.lines();
    out += m_local;
    return out;
}

QByteArray LogView::lineFile() const
{
    // Where allCrLf() holds, the log's bytes are used whole, which spares splitting and joining a
    // long log; otherwise the log's lines and the local ones go through joinLines together.
    if (!m_log.allCrLf())
        return store::joinLines(lines());
    return m_log.bytes() + store::joinLines(m_local);
}

// The same text the character offsets count in: one "\n" between lines and none after the last, so
// its length is characterCount().
QString LogView::toPlainText() const
{
    QString text;
    for (qsizetype i = 0; i < lineCount(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += store::decode(lineAt(i));
    }
    return text;
}

// ---- Layout and scrolling ---------------------------------------------------------------

int LogView::rowHeight() const
{
    // At least 1, because visibleRows and placeAt divide by it.
    return qMax(1, fontMetrics().lineSpacing());
}

int LogView::textWidth() const
{
    return qMax(1, viewport()->width() - 2 * Margin);
}

// Counts whole rows only: a height of 108 with rows of 20 gives (108 - 8) / 20 = 5. It is at least
// 1 even in a view too low for a row, so that paging still moves and updateRange has a row to look
// for.
int LogView::visibleRows() const
{
    return qMax(1, (viewport()->height() - 2 * Margin) / rowHeight());
}

// Lays out one piece of a line at the present width and font. Rows are set at multiples of
// rowHeight() instead of their natural heights, which is what lets the other methods turn a row
// number into a y and back by multiplying and dividing.
void LogView::layOut(QTextLayout& layout, qsizetype i, const Piece& piece) const
{
    layout.setText(store::decode(lineAt(i).sliced(piece.from, piece.to - piece.from)));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const int h = rowHeight();
    int y = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(0, y));
        y += h;
    }
    layout.endLayout();
}

// An empty line still takes up a row, and needs no layout to know it.
int LogView::rowsOfPiece(qsizetype i, const Piece& piece) const
{
    if (piece.from == piece.to)
        return 1;
    QTextLayout layout;
    layOut(layout, i, piece);
    return qMax(1, layout.lineCount());
}

// The parts a line is laid out in, with their row counts. For a short line this asks rowsOf; for a
// long one rowsOf asks here. Both test the same size, which keeps them from calling each other
// without end. The result is a copy, so a caller can go on using it when a later call clears the
// memory.
std::vector<LogView::Piece> LogView::pieces(qsizetype i) const
{
    const QByteArrayView bytes = lineAt(i);
    if (bytes.size() <= PieceBytes)
        return {Piece{0, bytes.size(), rowsOf(i)}};
    if (const auto found = m_pieces.find(i); found != m_pieces.end())
        return found->second;
    // Each piece but the last ends where its last row starts: the rows then break where the
    // whole line's would (wrapping is greedy), and the next piece starts with that row.
    std::vector<Piece> out;
    int total = 0;
    for (qsizetype from = 0; from < bytes.size();) {
        Piece piece{from, qMin(bytes.size(), from + PieceBytes), 1};
        QTextLayout layout;
        layOut(layout, i, piece);
        piece.rows = qMax(1, layout.lineCount());
        // If the first 4096 characters fill 41 rows and the last starts at 4000, the piece becomes
        // 0 to 4000 with 40 rows, and the next begins at 4000. A piece of a single row is left
        // whole: cut at its last row it would be empty, and the loop would not get on.
        if (piece.to < bytes.size() && layout.lineCount() > 1) {
            piece.to = from + layout.lineAt(layout.lineCount() - 1).textStart();
            --piece.rows;
        }
        out.push_back(piece);
        total += piece.rows;
        from = piece.to;
    }
    // Cleared before storing, so the entry just worked out is kept. Clearing costs time but no
    // correctness, since what is missing is laid out again when asked for.
    if (m_rows.size() >= MaxRememberedLines) {
        m_rows.clear();
        m_pieces.clear();
    }
    m_rows[i] = total;
    m_pieces[i] = out;
    return out;
}

// The height of a line in rows, from memory if it was laid out before at this width and font. For
// a long line pieces() has already stored the total, so it is not stored a second time here.
int LogView::rowsOf(qsizetype i) const
{
    if (const auto found = m_rows.find(i); found != m_rows.end())
        return found->second;
    const QByteArrayView bytes = lineAt(i);
    if (bytes.size() > PieceBytes) {
        int rows = 0;
        for (const Piece& piece : pieces(i))
            rows += piece.rows;
        return rows;
    }
    const int rows = rowsOfPiece(i, Piece{0, bytes.size(), 1});
    if (m_rows.size() >= MaxRememberedLines) {
        m_rows.clear();
        m_pieces.clear();
    }
    m_rows.emplace(i, rows);
    return rows;
}

LogView::Spot LogView::spotOf(Place place) const
{
    // Turns a place into a row of its line and an x within that row; placeInRow goes the other
    // way. Rows are counted over the whole line: with a first piece of 40 rows, row 3 of the
    // second piece is row 43.
    if (lineCount() == 0)
        return {};
    const qsizetype line = qBound<qsizetype>(0, place.line, lineCount() - 1);
    const std::vector<Piece> parts = pieces(line);
    int first = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Piece& piece = parts[k];
        // A column at a piece's end belongs to the next piece, which starts with that row. The
        // last piece takes what is left, and a column past the end of the line is bounded to its
        // end.
        if (place.column < piece.to || k + 1 == parts.size()) {
            if (piece.from == piece.to)
                return Spot{line, first, 0};
            QTextLayout layout;
            layOut(layout, line, piece);
            const int at = int(qBound<qsizetype>(0, place.column - piece.from, piece.to - piece.from));
            QTextLine row = layout.lineForTextPosition(at);
            if (!row.isValid())
                row = layout.lineAt(layout.lineCount() - 1);
            // Where a row wraps, its end is the next row's start: the caret stands there.
            if (at == row.textStart() + row.textLength() && row.lineNumber() + 1 < layout.lineCount())
                row = layout.lineAt(row.lineNumber() + 1);
            return Spot{line, first + row.lineNumber(), row.cursorToX(at)};
        }
        first += piece.rows;
    }
    return Spot{line, 0, 0};
}

// Finds the place nearest to x in one row of a line. Here x is counted from the left edge of the
// text, without the margin, and the row from the start of the whole line.
LogView::Place LogView::placeInRow(qsizetype line, int row, qreal x) const
{
    if (lineCount() == 0)
        return {};
    const std::vector<Piece> parts = pieces(line);
    int first = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Piece& piece = parts[k];
        if (row < first + piece.rows || k + 1 == parts.size()) {
            if (piece.from == piece.to)
                return Place{line, piece.from};
            QTextLayout layout;
            layOut(layout, line, piece);
            const QTextLine r = layout.lineAt(qBound(0, row - first, layout.lineCount() - 1));
            qsizetype column = r.xToCursor(x);
            // The end of a wrapped row is the start of the next: stay before its break.
            const bool lastRow = k + 1 == parts.size() && r.lineNumber() == layout.lineCount() - 1;
            // If a wrapped row holds columns 0 to 79, an x far to the right gives column 80, which
            // spotOf puts on the next row; 79 keeps the caret on this one. The last row of an
            // earlier piece counts as wrapped too, because the line goes on in the next piece.
            if (!lastRow && column >= r.textStart() + r.textLength())
                column = qMax(r.textStart(), r.textStart() + r.textLength() - 1);
            return Place{line, piece.from + column};
        }
        first += piece.rows;
    }
    return Place{line, 0};
}

LogView::Top LogView::moved(Top from, qsizetype rows) const
{
    if (lineCount() == 0)
        return {};
    // Walks line by line, so only the lines passed are laid out, and stops at the first or last
    // row. With lines of 3, 1 and 4 rows, three rows down from row 1 of the first: two are used up
    // leaving it, one by the second, and the walk ends at row 0 of the third.
    Top t = from;
    while (rows > 0) {
        const int here = rowsOf(t.line);
        if (t.row + rows < here) {
            t.row += int(rows);
            break;
        }
        if (t.line + 1 >= lineCount()) {
            t.row = here - 1;
            break;
        }
        rows -= here - t.row;
        ++t.line;
        t.row = 0;
    }
    while (rows < 0) {
        if (t.row + rows >= 0) {
            t.row += int(rows);
            break;
        }
        if (t.line == 0) {
            t.row = 0;
            break;
        }
        rows += t.row + 1;
        --t.line;
        t.row = rowsOf(t.line) - 1;
    }
    return t;
}

// How many rows below the top of the view a row lies; negative means above. Counting stops once a
// line starts beyond the view, so a far line does not cause the ones between to be laid out.
// Results up to visibleRows() are exact, a larger one may only mean "somewhere below".
qsizetype LogView::rowInView(Top row) const
{
    if (row.line < m_top.line)
        return -1;
    const qsizetype limit = visibleRows();
    qsizetype index = -m_top.row;
    for (qsizetype i = m_top.line; i < row.line; ++i) {
        index += rowsOf(i);
        if (index > limit)
            return limit + 1;
    }
    return index + row.row;
}

// The scroll bar counts the lines before the one the end starts in, then that line's rows.
int LogView::barValue(Top top) const
{
    const qsizetype value = top.line < m_end.line ? top.line : m_end.line + top.row;
    return int(qMin<qsizetype>(value, std::numeric_limits<int>::max()));
}

void LogView::setTop(Top top)
{
    top = qMin(top, m_end);
    // Staying where it is repaints nothing (a tick at the end follows the end every time).
    if (top != m_top) {
        m_top = top;
        // Keeps scrolled from acting on the value set here: the value lacks the row in most lines,
        // and the exact place is already in m_top.
        m_settingBar = true;
        verticalScrollBar()->setValue(barValue(top));
        m_settingBar = false;
        viewport()->update();
    }
    // Called without the flag and also when the top did not move. The value now fits m_top, so
    // nothing scrolls; this settles whether the reader is at the end and hides the sign if so.
    scrolled(verticalScrollBar()->value());
}

void LogView::scrollRows(qsizetype rows)
{
    setTop(moved(m_top, rows));
}

qsizetype LogView::firstVisibleLine() const
{
    return m_top.line;
}

qsizetype LogView::endOfVisibleLines() const
{
    // The index after the last line in sight, counting a line that is cut off at the bottom. The
    // sum starts above the view when the top line is partly scrolled out: at row 2 with rows of
    // 20, y starts at 4 - 40 = -36.
    const int bottom = viewport()->height() - Margin;
    const int h = rowHeight();
    qsizetype i = m_top.line;
    for (int y = Margin - m_top.row * h; i < lineCount() && y < bottom; ++i)
        y += rowsOf(i) * h;
    return i;
}

bool LogView::showsEnd() const
{
    return m_top == m_end;
}

bool LogView::newLinesSignShown() const
{
    return !m_sign->isHidden();
}

void LogView::scrollToEnd()
{
    setTop(m_end);
}

void LogView::followRefresh()
{
    // Meant for after the lines have changed, since changing them scrolls nothing down by itself.
    // A thumb held by the reader is not pulled from under the mouse. Only lines of the log bring
    // up the sign: local lines are not in the count.
    const bool newBelow = m_log.lineCount() > m_linesSeenAtEnd;
    if (m_atEnd && !verticalScrollBar()->isSliderDown()) {
        scrollToEnd();
        return;
    }
    if (newBelow && !showsEnd()) {
        placeSign();
        m_sign->show();
        m_sign->raise();
    }
}

// Whether the reader is at the end is what they did last: a range that grows below them
// does not change it, a move of the scroll bar does. The view setting the bar to its own top
// is no move: when the end moves on past the line it started in, the same top has another
// value (its line alone, no longer that line's rows).
void LogView::scrolled(int value)
{
    if (m_settingBar)
        return;
    // Moved on the bar itself (its thumb, arrows or page areas): whole lines, or the rows
    // of the line the end starts in.
    if (value != barValue(m_top)) {
        m_top = value <= m_end.line ? Top{value, 0}
                                    : Top{m_end.line, int(qMin<qsizetype>(value - m_end.line, m_end.row))};
        viewport()->update();
    }
    if (verticalScrollBar()->isSliderDown() && !showsEnd()) {
        m_atEnd = false;
        return;
    }
    m_atEnd = showsEnd();
    if (m_atEnd)
        reachedEnd();
}

// Notes how much of the log has been seen; followRefresh compares with this count to tell whether
// lines have come since.
void LogView::reachedEnd()
{
    m_atEnd = true;
    m_linesSeenAtEnd = m_log.lineCount();
    m_sign->hide();
}

// The end is the row from which the rows below fill the view: found from the last line up,
// so only the lines near the end are laid out.
void LogView::updateRange()
{
    // Rows still to fill, counted upwards. With 10 rows in the view and last lines of 1, 3 and 8
    // rows from the bottom up, 10 falls to 9 and 6, and the line of 8 rows covers the rest: the
    // end is its row 8 - 6 = 2. If the lines run out first, everything fits and the end is the
    // very first row.
    qsizetype need = visibleRows();
    qsizetype line = lineCount();
    Top end;
    while (line > 0) {
        const int rows = rowsOf(line - 1);
        if (rows >= need) {
            end = Top{line - 1, int(rows - need)};
            break;
        }
        need -= rows;
        --line;
    }
    m_end = end;
    Top top = qMin(m_top, m_end);
    // A line may have fewer rows than before, after widening for instance: row 7 of a line that
    // now has 4 becomes row 3. With no lines there is nothing to ask rowsOf about.
    if (lineCount() > 0)
        top.row = qMin(top.row, rowsOf(top.line) - 1);
    m_top = top;
    QScrollBar* bar = verticalScrollBar();
    // Setting the range may make the bar correct its value and report it. Under the flag that does
    // not pass for a move by the reader, so m_atEnd keeps what they did last.
    m_settingBar = true;
    bar->setRange(0, barValue(m_end));
    bar->setValue(barValue(m_top));
    m_settingBar = false;
    bar->setPageStep(visibleRows());
    // The end came up to the top (lines gone, a taller view): the reader is at the end.
    if (showsEnd())
        reachedEnd();
}

// Lines from `from` on are new or moved: what was laid out of them is forgotten.
void LogView::linesChanged(qsizetype from)
{
    std::erase_if(m_rows, [from](const auto& entry) { return entry.first >= from; });
    std::erase_if(m_pieces, [from](const auto& entry) { return entry.first >= from; });
    // The offsets of the lines up to `from` stay: only what follows it changed.
    if (m_offsets.size() > size_t(from) + 1)
        m_offsets.resize(size_t(from) + 1);
    // If the line of either end of the selection is gone, both ends go back to the start: one end
    // moved alone would select text nobody chose.
    const qsizetype count = lineCount();
    if (m_anchor.line >= count || m_cursor.line >= count)
        m_anchor = m_cursor = Place{};
    // The top's line is gone: the nearest place left is the end (past every line, the range
    // puts it there).
    if (m_top.line >= count)
        m_top = Top{count, 0};
    // Needs the top corrected first, and brings it down to the end if it now lies beyond.
    updateRange();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// One function shared by all views that receives the insert events. While it is set,
// announceInserted builds events even if no screen reader is active.
std::function<void(const QAccessibleTextInsertEvent&)>& LogView::insertedTextHook()
{
    static std::function<void(const QAccessibleTextInsertEvent&)> hook;
    return hook;
}

void LogView::announceInserted(qsizetype from, qsizetype to)
{
    if ((!QAccessible::isActive() && !insertedTextHook()) || to <= from)
        return;
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        if (i > from)
            text += QLatin1Char('\n');
        text += store::decode(lineAt(i));
    }
    // For "ab", "cd" and an appended "ef" this is 6. With nothing after it the text becomes "\nef"
    // at 5, the end of the old text; with a local line following it is "ef\n" at 6. Either way,
    // inserting the text at the position in the old plain text gives the new one.
    qsizetype position = offsetOf(Place{from, 0});
    // The plain text joins lines by "\n": the new lines bring the break before the lines after them,
    // or, at the end, the one after the line before them.
    if (to < lineCount()) {
        text += QLatin1Char('\n');
    } else if (from > 0) {
        text.prepend(QLatin1Char('\n'));
        --position;
    }
    QAccessibleTextInsertEvent event(this, int(position), text);
    if (insertedTextHook())
        insertedTextHook()(event);
    QAccessible::updateAccessibility(&event);
}

void LogView::scrollIntoSight(Place place)
{
    // A place whose row is already in sight moves nothing, so going from hit to hit within the
    // view leaves the text still.
    const Spot spot = spotOf(place);
    const Top at{spot.line, spot.row};
    const qsizetype index = rowInView(at);
    if (index >= 0 && index < visibleRows())
        return;
    // A few rows of context above the hit.
    setTop(moved(at, -2));
}

void LogView::showCursor()
{
    // Scrolls as little as needed: a row above becomes the first, a row below the last. With 10
    // rows and the caret at index 10, the top moves by 1. Farther down the index is no longer
    // exact, so the top is counted back from the caret's row instead.
    const Spot spot = spotOf(m_cursor);
    const Top at{spot.line, spot.row};
    const qsizetype index = rowInView(at);
    const qsizetype rows = visibleRows();
    if (index < 0)
        setTop(at);
    else if (index >= rows)
        setTop(index <= rows ? moved(m_top, index - rows + 1) : moved(at, -(rows - 1)));
}

void LogView::placeSign()
{
    // Places the sign and the find field in the corners of the viewport, in the view's own
    // coordinates. A hidden field is passed over, which is why openFind shows the field before
    // calling this.
    const QRect area = viewport()->geometry();
    const QSize size = m_sign->sizeHint();
    m_sign->setGeometry(area.right() - size.width() - 12, area.bottom() - size.height() - 8, size.width(),
                        size.height());
    if (!m_findField->isHidden()) {
        const int w = qMin(260, area.width() - 16);
        m_findField->setGeometry(area.right() - w - 8, area.top() + 4, w, m_findField->sizeHint().height());
    }
}

// The line's full rectangle in the viewport, not cut to it: for a top line scrolled by two rows of
// 20 it starts at y = -36. A line out of sight gives an empty one.
QRect LogView::lineRect(qsizetype i) const
{
    if (i < firstVisibleLine() || i >= lineCount())
        return {};
    const int h = rowHeight();
    const qsizetype index = rowInView(Top{i, 0});
    if (index > visibleRows())
        return {};
    return QRect(Margin, Margin + int(index) * h, textWidth(), rowsOf(i) * h);
}

QRect LogView::placeRect(Place place) const
{
    if (lineCount() == 0)
        return {};
    const Spot spot = spotOf(place);
    const qsizetype index = rowInView(Top{spot.line, spot.row});
    // One row more than the whole rows is let through, since a row cut at the bottom edge may
    // still be partly seen.
    if (index < 0 || index >= visibleRows() + 1)
        return {};
    const QByteArrayView line = lineAt(spot.line);
    const QFontMetrics fm(font());
    const int w = place.column < line.size() ? fm.horizontalAdvance(store::decode(line.sliced(place.column, 1)).at(0))
                                             : 1;
    return QRect(Margin + int(spot.x), Margin + int(index) * rowHeight(), qMax(1, w), fm.height());
}

QString LogView::visibleText() const
{
    QString text;
    for (qsizetype i = firstVisibleLine(), end = endOfVisibleLines(); i < end; ++i) {
        if (!text.isEmpty() || i > firstVisibleLine())
            text += QLatin1Char('\n');
        text += store::decode(lineAt(i));
    }
    return text;
}

void LogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const int h = rowHeight();
    const QRect asked = event->rect();
    const auto [selFrom, selTo] = std::minmax(m_anchor, m_cursor);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    const bool caret = hasFocus();
    int y = Margin - m_top.row * h;
    for (qsizetype i = firstVisibleLine(); i < lineCount() && y < viewport()->height(); ++i) {
        const std::vector<Piece> parts = pieces(i);
        for (size_t k = 0; k < parts.size() && y < viewport()->height(); ++k) {
            const Piece& piece = parts[k];
            const bool last = k + 1 == parts.size();
            const int height = piece.rows * h;
            // Only pieces that touch the area to repaint are laid out; the others just add their
            // remembered height to y.
            if (y + height > asked.top() && y <= asked.bottom()) {
                QTextLayout layout;
                layOut(layout, i, piece);
                QList<QTextLayout::FormatRange> ranges;
                if (selFrom != selTo && i >= selFrom.line && i <= selTo.line) {
                    // The selection past a line's end takes its line break along.
                    const qsizetype from = qMax(i == selFrom.line ? selFrom.column : 0, piece.from);
                    // The column after the last character stands for the line break: in a line of
                    // 10 characters, a selection running on into the next line ends at 11. Only
                    // the last piece gets this extra column, as an earlier one ends in the middle
                    // of the line.
                    const qsizetype to = qMin(i == selTo.line ? selTo.column : lineAt(i).size() + 1,
                                              last ? piece.to + 1 : piece.to);
                    if (to > from) {
                        selected.start = int(from - piece.from);
                        selected.length = int(to - from);
                        ranges << selected;
                    }
                }
                layout.draw(&painter, QPointF(Margin, y), ranges);
                // At the border of two pieces the caret goes with the later one, as in spotOf, so
                // it is not drawn twice.
                if (caret && m_cursor.line == i && m_cursor.column >= piece.from &&
                    (m_cursor.column < piece.to || last))
                    layout.drawCursor(&painter, QPointF(Margin, y), int(m_cursor.column - piece.from));
            }
            y += height;
        }
    }
}

// Another width or font, other rows: every line is laid out anew, and a reader at the end
// stays there.
void LogView::rowsChanged()
{
    m_rows.clear();
    m_pieces.clear();
    // Sets the bar under m_settingBar, so a reader who was at the end still counts as there in the
    // test that follows.
    linesChanged();
    if (m_atEnd)
        scrollToEnd();
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    rowsChanged();
    placeSign();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        rowsChanged();
}

void LogView::scrollContentsBy(int, int)
{
    // Rows differ in height: what comes into sight is laid out anew, lines in sight only.
    viewport()->update();
}

void LogView::wheelEvent(QWheelEvent* event)
{
    // A notch (120) scrolls the desktop's number of rows; a touchpad's small steps add up.
    m_wheelRest += event->angleDelta().y();
    // With 3 rows to a notch, touchpad steps of 15 give 0, 0 and then 45 * 3 / 120 = 1 row.
    const int rows = m_wheelRest * QApplication::wheelScrollLines() / 120;
    if (rows != 0) {
        // Takes off just the part scrolled, 40 in that example, and leaves 5 for the next step. A
        // setting of 0 rows never gets here, so this does not divide by zero.
        m_wheelRest -= rows * 120 / QApplication::wheelScrollLines();
        scrollRows(-rows);
    }
    event->accept();
}

// ---- Selection and copying ---------------------------------------------------------------

LogView::Place LogView::placeAt(const QPoint& point) const
{
    if (lineCount() == 0)
        return {};
    const int h = rowHeight();
    const qreal x = point.x() - Margin;
    // A point above the text means the first row in sight, not the rows of the top line that are
    // scrolled out above it.
    if (point.y() < Margin)
        return placeInRow(m_top.line, m_top.row, x);
    int y = Margin - m_top.row * h;
    for (qsizetype i = firstVisibleLine(); i < lineCount(); ++i) {
        const int height = rowsOf(i) * h;
        if (point.y() < y + height)
            return placeInRow(i, (point.y() - y) / h, x);
        y += height;
        if (y > viewport()->height() + h)
            break;
    }
    return Place{lineCount() - 1, lineAt(lineCount() - 1).size()};
}

// Sets anchor and caret, and brings the earlier end into sight if the range is not empty. Empty
// ranges just place the caret without scrolling. The places are taken as given, so callers pass
// ones that exist.
void LogView::select(Place from, Place to)
{
    m_anchor = from;
    m_cursor = to;
    viewport()->update();
    if (from != to)
        scrollIntoSight(qMin(from, to));
}

void LogView::selectAll()
{
    if (lineCount() == 0)
        return;
    // Does not scroll: the reader keeps their place while the whole conversation is selected.
    m_anchor = Place{};
    m_cursor = Place{lineCount() - 1, lineAt(lineCount() - 1).size()};
    viewport()->update();
}

QString LogView::selectedText() const
{
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    if (from == to)
        return {};
    QString text;
    const QString end = lineEnd();
    for (qsizetype i = from.line; i <= to.line && i < lineCount(); ++i) {
        const QByteArrayView bytes = lineAt(i);
        // The columns are bounded because linesChanged keeps a selection as long as its lines
        // exist, even if a line has become shorter; sliced must not be asked for more than there
        // is.
        const qsizetype a = i == from.line ? qMin(from.column, bytes.size()) : 0;
        const qsizetype b = i == to.line ? qMin(to.column, bytes.size()) : bytes.size();
        if (i > from.line)
            text += end;
        text += store::decode(bytes.sliced(a, b - a));
    }
    return text;
}

void LogView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    // Taken here so that no press moves the focus (the view and its viewport take none).
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Shift keeps the old anchor, so the press extends the selection up to the mouse; without it,
    // both ends start here.
    const Place at = placeAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_cursor = at;
    m_selecting = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_selecting)
        return;
    const QPoint at = event->position().toPoint();
    // Dragging past an edge scrolls a line at a time.
    if (at.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Found after the scrolling, so that the selection reaches the text now under the mouse.
    m_cursor = placeAt(at);
    viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_selecting)
        return;
    m_selecting = false;
    // Where the platform has a separate selection clipboard, as X11 does, selected text goes there
    // at once; the ordinary clipboard is left to copy().
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// A double click selects the word under the mouse.
void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const Place at = placeAt(event->position().toPoint());
    const QString line = store::decode(lineAt(at.line));
    // Widens both ways over letters and digits: in "say hello", a click at column 6 gives 4 to 9.
    // Where neither neighbour is one, both ends stay equal and nothing is selected.
    qsizetype from = at.column;
    qsizetype to = at.column;
    while (from > 0 && line.at(from - 1).isLetterOrNumber())
        --from;
    while (to < line.size() && line.at(to).isLetterOrNumber())
        ++to;
    m_anchor = Place{at.line, from};
    m_cursor = Place{at.line, to};
    m_selecting = false;
    viewport()->update();
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("logMenu"));
    // The menu shows the very actions that carry the shortcuts, so turning "copy" off here turns
    // its shortcut off as well.
    for (const char* name : {"copy", "selectAll", "find"}) {
        QAction* action = findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (qstrcmp(name, "copy") == 0)
            action->setEnabled(hasSelection());
        menu.addAction(action);
    }
    menu.exec(event->globalPos());
    // Turned on again once the menu has closed: left off, the shortcut would do nothing for a
    // selection made later.
    findChild<QAction*>(QStringLiteral("copy"), Qt::FindDirectChildrenOnly)->setEnabled(true);
}

// ---- Keys from the fields that read the view, and finding ------------------------------------

void LogView::readKeysFrom(QWidget* field)
{
    // Lets the reader page through the conversation while the focus stays in this field;
    // eventFilter takes those keys before the field sees them.
    field->installEventFilter(this);
}

bool LogView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QAbstractScrollArea::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_findField) {
        const bool back = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            findNext(m_findField->text(), back);
            return true;
        case Qt::Key_Escape:
            m_findField->hide();
            if (QWidget* before = m_findField->property("focusBefore").value<QWidget*>())
                before->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            return false;
        }
    }
    const bool ctrl = key->modifiers() == Qt::ControlModifier;
    // Keys of the numeric keypad carry a modifier of their own and count as plain. With Shift or
    // others held, the page keys are left to the field.
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    if (plain && key->key() == Qt::Key_PageDown) {
        scrollRows(visibleRows());
    } else if (plain && key->key() == Qt::Key_PageUp) {
        scrollRows(-visibleRows());
    } else if (ctrl && key->key() == Qt::Key_Home) {
        setTop(Top{});
    } else if (ctrl && key->key() == Qt::Key_End) {
        scrollToEnd();
    } else if (key->matches(QKeySequence::Copy) && hasSelection()) {
        // The field's own selection goes first.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && edit->hasSelectedText())
            return false;
        copy();
    } else {
        return false;
    }
    return true;
}

// ---- Keys in the view: a caret that reads, and selects with Shift -----------------------

void LogView::moveCursor(Place to, bool extend)
{
    // Noted before the change: a selection that has just been given up has to be announced as well
    // as a new one.
    const bool hadSelection = hasSelection();
    m_cursor = to;
    if (!extend)
        m_anchor = to;
    showCursor();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, int(offsetOf(m_cursor)));
        QAccessible::updateAccessibility(&moved);
        if (hadSelection || hasSelection()) {
            QAccessibleTextSelectionEvent selection(this, int(offsetOf(selectionStart())),
                                                    int(offsetOf(selectionEnd())));
            QAccessible::updateAccessibility(&selection);
        }
    }
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (lineCount() == 0) {
        event->ignore();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qsizetype last = lineCount() - 1;
    const Place end{last, lineAt(last).size()};
    const Spot spot = spotOf(m_cursor);
    // Moves the caret by rows and keeps the x it started from. From x 300 down to a row only 80
    // wide the caret stands at 80, and one more step onto a long row brings it back to 300. A
    // negative m_goalX means that no such x is held.
    const auto vertical = [&](qsizetype rows) {
        if (m_goalX < 0)
            m_goalX = spot.x;
        const Top to = moved(Top{spot.line, spot.row}, rows);
        const qreal x = m_goalX;
        moveCursor(placeInRow(to.line, to.row, x), shift);
        m_goalX = x;
    };
    switch (event->key()) {
    case Qt::Key_Up:
        vertical(-1);
        return;
    case Qt::Key_Down:
        vertical(1);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A page is the whole rows in sight: the row cut at the bottom comes to the top.
        const qsizetype rows = visibleRows() * (event->key() == Qt::Key_PageUp ? -1 : 1);
        // The caret's row was taken before this scroll, so view and caret move by the same number
        // of rows and the caret keeps its height in the view, except near the start and the end.
        scrollRows(rows);
        vertical(rows);
        return;
    }
    default:
        break;
    }
    // The keys below end a run of vertical moves; the next one starts from the caret's own x.
    m_goalX = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_cursor.column > 0)
            moveCursor(Place{m_cursor.line, m_cursor.column - 1}, shift);
        else if (m_cursor.line > 0)
            moveCursor(Place{m_cursor.line - 1, lineAt(m_cursor.line - 1).size()}, shift);
        return;
    case Qt::Key_Right:
        if (m_cursor.column < lineAt(m_cursor.line).size())
            moveCursor(Place{m_cursor.line, m_cursor.column + 1}, shift);
        else if (m_cursor.line < last)
            moveCursor(Place{m_cursor.line + 1, 0}, shift);
        return;
    case Qt::Key_Home:
        moveCursor(ctrl ? Place{} : placeInRow(spot.line, spot.row, 0), shift);
        return;
    case Qt::Key_End:
        if (ctrl) {
            moveCursor(end, shift);
            scrollToEnd();
        } else {
            // An x beyond the text's width gives the end of the row, and on a wrapped row
            // placeInRow stops before the break, so the caret does not slip to the next row.
            moveCursor(placeInRow(spot.line, spot.row, textWidth() + Margin), shift);
        }
        return;
    default:
        // Left for the parent widget, as keys without a meaning here may have one there.
        event->ignore();
    }
}

void LogView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret starts in sight: at the first row shown, unless a selection is there.
    const Spot spot = spotOf(m_cursor);
    const qsizetype index = rowInView(Top{spot.line, spot.row});
    if (!hasSelection() && (index < 0 || index >= visibleRows()))
        m_anchor = m_cursor = placeInRow(m_top.line, m_top.row, 0);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LogView::openFind()
{
    // The focused widget is noted only while the field is hidden. A second call with the field
    // open would otherwise note the field itself, and Esc could not give the focus back.
    if (m_findField->isHidden()) {
        m_findField->setProperty("focusBefore", QVariant::fromValue<QWidget*>(QApplication::focusWidget()));
        m_findField->show();
        placeSign();
        m_findField->raise();
    }
    m_findField->selectAll();
    m_findField->setFocus(Qt::ShortcutFocusReason);
}

bool LogView::findNext(const QString& text, bool backwards)
{
    // Just after (or before) the current hit, else from the lines in sight.
    Place from = hasSelection() ? selectionStart() : Place{backwards ? endOfVisibleLines() : firstVisibleLine(), 0};
    // One column on, so that a hit at column 5 is searched from 6 and not found again, while a hit
    // that overlaps it still is.
    if (hasSelection() && !backwards)
        from.column += 1;
    return findFrom(text, from, backwards);
}

bool LogView::findFrom(const QString& text, Place from, bool backwards)
{
    // The text is encoded as the lines are, so the search runs over bytes, and the positions it
    // gives can be used as columns directly.
    const store::CaseBlindFinder finder(store::encode(text));
    if (finder.size() == 0 || lineCount() == 0)
        return false;
    const qsizetype inLog = m_log.lineCount();
    const QByteArrayView all(m_log.bytes());
    // The byte at which a line starts in the whole log. Line views point into the same bytes, so
    // the difference of the pointers is the position; lines after the log all count as its end.
    const auto startOf = [&](qsizetype line) -> qsizetype {
        return line < inLog ? m_log.line(line).data() - all.data() : all.size();
    };
    const auto lineOfByte = [&](qsizetype pos) {
        qsizetype lo = 0, hi = inLog - 1;
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (startOf(mid) <= pos)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    };
    std::optional<Place> hit;
    const auto found = [&](Place p) {
        hit = p;
        return true;
    };
    // Forward through the log's bytes, then the view's own lines; then round from the top.
    const auto forward = [&](Place start) {
        if (start.line < inLog) {
            // The log is searched as one block instead of line by line. The start is bounded
            // because the step past the current hit may lead beyond the last byte.
            const qsizetype pos = finder.indexIn(all, qMin(startOf(start.line) + start.column, all.size()));
            if (pos >= 0) {
                const qsizetype line = lineOfByte(pos);
                return found(Place{line, pos - startOf(line)});
            }
            // Nothing more in the log: the local lines are searched from their beginning, not from
            // the column asked for in the log.
            start = Place{inLog, 0};
        }
        for (qsizetype i = start.line; i < lineCount(); ++i) {
            const qsizetype pos = finder.indexIn(lineAt(i), i == start.line ? start.column : 0);
            if (pos >= 0)
                return found(Place{i, pos});
        }
        return false;
    };
    const auto backward = [&](Place start) {
        for (qsizetype i = qMin(start.line, lineCount() - 1); i >= inLog; --i) {
            const qsizetype before = i == start.line ? start.column : lineAt(i).size() + 1;
            const qsizetype pos = finder.lastIndexIn(lineAt(i), before);
            if (pos >= 0)
                return found(Place{i, pos});
        }
        if (inLog == 0)
            return false;
        const qsizetype before = start.line < inLog ? startOf(start.line) + start.column : all.size();
        const qsizetype pos = finder.lastIndexIn(all, before);
        if (pos < 0)
            return false;
        const qsizetype line = lineOfByte(pos);
        return found(Place{line, pos - startOf(line)});
    };
    // The second search runs only if the first found nothing, and starts from the far end. It
    // covers the part already searched again, so a sole hit is found once more by going forward.
    if (backwards)
        backward(from) || backward(Place{lineCount(), 0});
    else
        forward(from) || forward(Place{});

    QPalette p = m_findField->palette();
    // A tinted background and a description for screen readers both tell that nothing was found.
    // The normal colour comes from the application's palette, since the field's own may still hold
    // the tint.
    p.setColor(QPalette::Base, hit ? QApplication::palette().color(QPalette::Base) : QColor(255, 200, 200));
    m_findField->setPalette(p);
    m_findField->setAccessibleDescription(hit ? QString() : tr("Not found"));
    if (!hit)
        return false;
    // The start of this selection is where the next search sets out. After a search without a hit
    // the old selection stays.
    select(*hit, Place{hit->line, hit->column + finder.size()});
    return true;
}

// ---- Character offsets ---------------------------------------------------------------------

qsizetype LogView::characterCount() const
{
    if (lineCount() == 0)
        return 0;
    // The start of the line after the last one counts a break behind every line, one more than the
    // text has: lines of 3 and 2 characters give 4 + 3 - 1 = 6.
    return offsetOf(Place{lineCount(), 0}) - 1;
}

qsizetype LogView::offsetOf(Place place) const
{
    // Extended as far as asked: the offsets of the lines before a change stay.
    const qsizetype line = qBound<qsizetype>(0, place.line, lineCount());
    if (m_offsets.empty())
        m_offsets.push_back(0);
    // Entry k is the offset at which line k starts, and lines of 3 and 2 characters give 0, 4 and
    // 7. The entry after the last line is allowed as well; characterCount and placeOfOffset ask
    // for it.
    while (m_offsets.size() <= size_t(line)) {
        const qsizetype before = qsizetype(m_offsets.size()) - 1;
        m_offsets.push_back(m_offsets.back() + lineAt(before).size() + 1);
    }
    return m_offsets[size_t(line)] + place.column;
}

LogView::Place LogView::placeOfOffset(qsizetype offset) const
{
    if (lineCount() == 0)
        return {};
    offsetOf(Place{lineCount(), 0}); // builds the offsets
    const auto after = std::upper_bound(m_offsets.begin(), m_offsets.end() - 1, offset);
    const qsizetype line = qMax<qsizetype>(0, (after - m_offsets.begin()) - 1);
    return Place{line, qMin(offset - m_offsets[size_t(line)], lineAt(line).size())};
}
