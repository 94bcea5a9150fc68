/*
 * Shows a read-only log as wrapped lines: the log's own lines first, then a list of local lines,
 * numbered as one sequence. The scroll bar's value is the index of the top line, and painting, hit
 * testing and paging walk down from it, adding up row counts remembered per line. Changes to the
 * lines go through linesChanged, which drops stale row counts and offsets and recomputes the
 * scroll range; followRefresh then scrolls to the end or shows the new-lines sign. The selection
 * is an anchor and a cursor, shared by mouse, search, copying and the accessibility interface.
 */
#include "widgets/LogView.h"

#include "store/Codec.h"
#include "store/Find.h"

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
// A longer line is laid out only this far (one byte is one character in Windows-1251).
constexpr qsizetype MaxDrawnBytes = 16384;
// Rows remembered per width before the memory is started afresh.
constexpr size_t MaxRememberedLines = 20000;

// Separates lines only in text taken from the selection; the other texts built here use a plain
// line feed, which counts as one character in the offsets.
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

// Screen readers address the text by one flat character offset, while the view works with line and
// column. Nearly every method here translates with placeOfOffset and offsetOf and leaves the state
// in the view.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) { }

    LogView* view() const { return static_cast<LogView*>(widget()); }

    // The base class does not offer the text interface, so without this readers would find no text
    // methods. The cast comes before the conversion to void* because the second base class lies at
    // another address within the object.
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
        QString s = QAccessibleWidget::text(t);
        // A view without an accessible name of its own is announced by its tool tip.
        if (t == QAccessible::Name && s.isEmpty())
            s = view()->toolTip();
        return s;
    }

    // At most one selection exists, so any index but 0 gives the empty range 0 to 0.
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
    // With a single selection to hold, adding one replaces the current one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { view()->select({}, {}); }
    void setSelection(int, int start, int end) override
    {
        view()->select(view()->placeOfOffset(start), view()->placeOfOffset(end));
    }
    // The caret is reported at the end of the selection, whichever way it was dragged.
    int cursorPosition() const override { return int(view()->offsetOf(ordered().second)); }
    void setCursorPosition(int position) override
    {
        const LogView::Place p = view()->placeOfOffset(position);
        view()->select(p, p);
    }
    // Offsets are clamped to the text, and the end to no less than the start. Lines are joined by
    // one line feed each, matching offsetOf: with the lines "ab", "" and "cde", offsets 1 to 5
    // give "b", two line feeds and "c", four characters.
    QString text(int start, int end) const override
    {
        const qsizetype count = view()->characterCount();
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
    QRect characterRect(int offset) const override
    {
        const LogView::Place p = view()->placeOfOffset(offset);
        const QRect row = view()->lineRect(p.line);
        // A line that is not in sight has no place on the screen, so its characters get an empty
        // rectangle.
        if (row.isEmpty())
            return {};
        const QString line = store::decode(view()->lineAt(p.line));
        const QFontMetrics fm(view()->font());
        const int x = fm.horizontalAdvance(line.left(p.column));
        // The position after the last character has no glyph to measure, so it gets a width of one
        // pixel, like a caret.
        const int w = p.column < line.size() ? fm.horizontalAdvance(line.at(p.column)) : 1;
        const QRect r(row.left() + x, row.top(), w, fm.height());
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(at))
            return -1;
        return int(view()->offsetOf(view()->placeAt(at)));
    }
    // The scrolling is done by select(), which brings a non-empty range into sight.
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

// Returning null for other objects leaves them to the remaining accessibility factories.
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
    // A static local runs its initialiser once, so the factory is installed a single time however
    // many views are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(logViewFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the text width, and with it the wrapping and the very
    // range that decides whether the bar is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view never takes the keyboard focus; its keys arrive through the event filter that
    // readKeysFrom installs on other widgets.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    connect(bar, &QScrollBar::valueChanged, this, &LogView::scrolled);
    // A range that shrinks to the current value puts the reader at the end without the value
    // changing, so valueChanged stays silent. A range that grows past the value must not count as
    // scrolling away, hence the test.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (showsEnd())
            scrolled(verticalScrollBar()->value());
    });
    // Letting go of the slider does not change the value, so the position is judged once more
    // here.
    connect(bar, &QScrollBar::sliderReleased, this, [this] { scrolled(verticalScrollBar()->value()); });

    m_sign = new QToolButton(this);
    m_sign->setObjectName(QStringLiteral("newLinesSign"));
    m_sign->setText(newLinesSign());
    m_sign->setToolTip(tr("Go to the end of the conversation"));
    m_sign->setAccessibleName(m_sign->toolTip());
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
        if (!text.isEmpty())
            findFrom(text, hasSelection() ? selectionStart() : Place{firstVisibleLine(), 0}, false);
    });

    // The window-wide context lets the keys work while the focus is in another widget of the
    // window. The object names given to the returned actions are what contextMenuEvent looks them
    // up by.
    auto shortcut = [this](const QString& text, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    shortcut(tr("Copy"), QKeySequence::Copy, [this] { copy(); })->setObjectName(QStringLiteral("copy"));
    // Has no key of its own and is reached from the context menu.
    shortcut(tr("Select all"), QKeySequence(), [this] { selectAll(); })->setObjectName(QStringLiteral("selectAll"));
    shortcut(tr("Find…"), QKeySequence::Find, [this] { openFind(); })->setObjectName(QStringLiteral("find"));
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
    linesChanged();
}

void LogView::setLog(QByteArray bytes)
{
    m_log.assign(std::move(bytes));
    linesChanged();
}

void LogView::appendLog(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // Counted before appending: new log lines take the indices from here on, and the local lines
    // behind them move down, so the row counts remembered for both are void.
    const qsizetype from = m_log.lineCount();
    m_log.append(bytes);
    linesChanged(from);
}

void LogView::clearLog()
{
    m_log.clear();
    linesChanged();
}

void LogView::setLocalLines(store::Lines lines)
{
    // An unchanged list returns early, which spares the repaint and the accessibility event.
    if (lines == m_local)
        return;
    m_local = std::move(lines);
    linesChanged(m_log.lineCount());
}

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

// The log's bytes are taken as they stand only if allCrLf() holds; otherwise log and local lines
// are all joined anew.
QByteArray LogView::lineFile() const
{
    if (!m_log.allCrLf())
        return store::joinLines(lines());
    return m_log.bytes() + store::joinLines(m_local);
}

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

int LogView::visibleRows() const
{
    return qMax(1, (viewport()->height() - 2 * Margin) / rowHeight());
}

// Breaks line i into rows set exactly rowHeight() apart, whatever height the font engine gives a
// row. The rest of the view relies on this when it computes a line's height as rowsOf(i) times the
// row height.
void LogView::layOut(QTextLayout& layout, qsizetype i) const
{
    const QByteArrayView bytes = lineAt(i);
    layout.setText(store::decode(bytes.first(qMin(bytes.size(), MaxDrawnBytes))));
    layout.setFont(font());
    QTextOption option;
    // Breaks inside a word when it is wider than the view, since there is no horizontal scroll bar
    // to reach the rest.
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

// The remembered counts hold for one width and one font only, so resizeEvent and changeEvent clear
// them, and linesChanged drops those of changed lines. An empty line takes one row and is not laid
// out.
int LogView::rowsOf(qsizetype i) const
{
    if (const auto found = m_rows.find(i); found != m_rows.end())
        return found->second;
    int rows = 1;
    if (!lineAt(i).isEmpty()) {
        QTextLayout layout;
        layOut(layout, i);
        rows = qMax(1, layout.lineCount());
    }
    if (m_rows.size() >= MaxRememberedLines)
        m_rows.clear();
    m_rows.emplace(i, rows);
    return rows;
}

qsizetype LogView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

// One past the last line that begins above the bottom margin; that line may be cut off. With a
// viewport 108 high, rows of 20 and lines of three rows, the lines start at 4 and 64 and the next
// would start at 124, past 104, so the result is the first line plus 2.
qsizetype LogView::endOfVisibleLines() const
{
    const int bottom = viewport()->height() - Margin;
    const int h = rowHeight();
    qsizetype i = firstVisibleLine();
    for (int y = Margin; i < lineCount() && y < bottom; ++i)
        y += rowsOf(i) * h;
    return i;
}

// Also true when everything fits, as value and maximum are then both 0.
bool LogView::showsEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() == bar->maximum();
}

bool LogView::newLinesSignShown() const
{
    // Asks for the hidden flag, not for visibility, so the answer holds even while the window
    // itself is not shown.
    return !m_sign->isHidden();
}

void LogView::scrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    // Called directly because setValue emits nothing when the bar already stands at its maximum,
    // and the sign would then stay up.
    scrolled(bar->value());
}

// To be called after the lines were changed. m_atEnd still tells where the reader was before the
// range grew, so a reader at the end is taken along. Otherwise the sign appears if the log has
// more lines than when the end was last seen, say 43 against 40; local lines do not count. A held
// slider is not pulled away.
void LogView::followRefresh()
{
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
// does not change it, a move of the scroll bar does.
void LogView::scrolled(int value)
{
    if (verticalScrollBar()->isSliderDown() && value != verticalScrollBar()->maximum()) {
        m_atEnd = false;
        return;
    }
    m_atEnd = value == verticalScrollBar()->maximum();
    if (m_atEnd) {
        // The mark against which followRefresh decides whether there are new lines below.
        m_linesSeenAtEnd = m_log.lineCount();
        m_sign->hide();
    }
}

// The scroll bar counts lines: its range ends at the first line from which the rest fits.
void LogView::updateRange()
{
    const int avail = viewport()->height() - 2 * Margin;
    const int h = rowHeight();
    // Walks up from the last line until the next one would not fit. With 100 pixels and rows of
    // 20, lines of 1, 2 and 3 rows from the end use 20, 60 and 120, so the range ends at the
    // second line from the end.
    qsizetype first = lineCount();
    int used = 0;
    while (first > 0) {
        const int rows = rowsOf(first - 1) * h;
        // The last line is taken even if it alone is taller than the view; otherwise the range
        // would end past the last line.
        if (used + rows > avail && first < lineCount())
            break;
        used += rows;
        --first;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(qMin<qsizetype>(first, std::numeric_limits<int>::max())));
    bar->setPageStep(visibleRows());
}

// Lines from `from` on are new or moved: what was laid out of them is forgotten.
void LogView::linesChanged(qsizetype from)
{
    // Must come before updateRange, which asks rowsOf and would be given the old counts.
    std::erase_if(m_rows, [from](const auto& entry) { return entry.first >= from; });
    m_offsets.clear();
    const qsizetype count = lineCount();
    // A selection reaching past the remaining lines is dropped whole. Only line numbers are
    // tested, so a column may exceed its line afterwards; selectedText clamps for that.
    if (m_anchor.line >= count || m_cursor.line >= count)
        m_anchor = m_cursor = Place{};
    updateRange();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void LogView::scrollIntoSight(qsizetype line)
{
    // The last line in sight may be cut off, so it counts as out of sight.
    if (line >= firstVisibleLine() && line < endOfVisibleLines() - 1)
        return;
    // A few lines of context above the hit.
    verticalScrollBar()->setValue(int(qMax<qsizetype>(0, line - 2)));
    scrolled(verticalScrollBar()->value());
}

void LogView::placeSign()
{
    // The sign and the find field are children of the view, not of the viewport, so the viewport's
    // place within the view is what counts.
    const QRect area = viewport()->geometry();
    const QSize size = m_sign->sizeHint();
    m_sign->setGeometry(area.right() - size.width() - 12, area.bottom() - size.height() - 8, size.width(),
                        size.height());
    if (!m_findField->isHidden()) {
        // The field is 260 wide, or less in a narrow view: a viewport of 200 leaves 184.
        const int w = qMin(260, area.width() - 16);
        m_findField->setGeometry(area.right() - w - 8, area.top() + 4, w, m_findField->sizeHint().height());
    }
}

// The rectangle is empty for lines above the view, past the last line or starting below the bottom
// edge. The walk stops at that edge, so asking for a far line does not lay out everything before
// it.
QRect LogView::lineRect(qsizetype i) const
{
    if (i < firstVisibleLine() || i >= lineCount())
        return {};
    const int h = rowHeight();
    int y = Margin;
    for (qsizetype j = firstVisibleLine(); j < i; ++j) {
        y += rowsOf(j) * h;
        if (y >= viewport()->height())
            return {};
    }
    return QRect(Margin, y, textWidth(), rowsOf(i) * h);
}

QString LogView::visibleText() const
{
    QString text;
    for (qsizetype i = firstVisibleLine(), end = endOfVisibleLines(); i < end; ++i) {
        // Testing the index as well keeps the line break after an empty first line.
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
    int y = Margin;
    for (qsizetype i = firstVisibleLine(); i < lineCount() && y < viewport()->height(); ++i) {
        const int height = rowsOf(i) * h;
        // Lines outside the area to repaint are not laid out again, but their height still moves y
        // on for those below.
        if (y + height > asked.top() && y <= asked.bottom()) {
            QTextLayout layout;
            layOut(layout, i);
            QList<QTextLayout::FormatRange> ranges;
            if (selFrom != selTo && i >= selFrom.line && i <= selTo.line) {
                selected.start = int(i == selFrom.line ? selFrom.column : 0);
                // In a line the selection runs on from, the range reaches one position past the
                // text: "abc" selected from column 1 onwards gives start 1, end 4 and length 3.
                const int end = int(i == selTo.line ? selTo.column : layout.text().size() + 1);
                selected.length = end - selected.start;
                ranges << selected;
            }
            layout.draw(&painter, QPointF(Margin, y), ranges);
        }
        y += height;
    }
}

void LogView::resizeEvent(QResizeEvent* event)
{
    // Read first, because the new range computed below can move the bar and overwrite m_atEnd.
    const bool atEnd = m_atEnd;
    QAbstractScrollArea::resizeEvent(event);
    m_rows.clear(); // another width, other rows
    linesChanged();
    if (atEnd)
        scrollToEnd();
    placeSign();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_rows.clear();
        linesChanged();
    }
}

void LogView::scrollContentsBy(int, int)
{
    // Rows differ in height: what comes into sight is laid out anew, lines in sight only.
    viewport()->update();
}

// ---- Selection and copying ---------------------------------------------------------------

LogView::Place LogView::placeAt(const QPoint& point) const
{
    if (lineCount() == 0)
        return {};
    const int h = rowHeight();
    int y = Margin;
    qsizetype i = firstVisibleLine();
    // A point above the text belongs to the start of the top line, one below all lines to the end
    // of the last.
    if (point.y() < y)
        return Place{i, 0};
    for (; i < lineCount(); ++i) {
        const int height = rowsOf(i) * h;
        if (point.y() < y + height) {
            QTextLayout layout;
            layOut(layout, i);
            // The row follows from the distance to the line's top: at y 50, with the line starting
            // at 4 and rows of 20, it is row 2, the third. The column counts from the start of the
            // whole line, not of the row.
            const QTextLine row = layout.lineAt(qBound(0, (point.y() - y) / h, layout.lineCount() - 1));
            return Place{i, row.xToCursor(point.x() - Margin)};
        }
        y += height;
    }
    return Place{lineCount() - 1, lineAt(lineCount() - 1).size()};
}

// An empty selection does not scroll, so clearing it leaves the reader's place alone.
void LogView::select(Place from, Place to)
{
    m_anchor = from;
    m_cursor = to;
    viewport()->update();
    if (from != to)
        scrollIntoSight(qMin(from, to).line);
}

void LogView::selectAll()
{
    if (lineCount() == 0)
        return;
    // Set directly and not through select(), which would scroll to the first line.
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
    const Place at = placeAt(event->position().toPoint());
    // With Shift held the anchor stays, so the click extends the selection.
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
    // Taken after the scrolling, as placeAt counts from the line now at the top.
    m_cursor = placeAt(at);
    viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_selecting)
        return;
    m_selecting = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only platforms with a separate selection clipboard, such as X11, get the text here; the
    // ordinary clipboard changes through copy() alone.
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
    qsizetype from = at.column;
    qsizetype to = at.column;
    // Both ends walk outwards while they meet letters or digits: in "see log42, ok" a click at
    // column 6 selects columns 4 to 9. Between two other characters neither moves and the
    // selection is empty.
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
    for (const char* name : {"copy", "selectAll", "find"}) {
        QAction* action = findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (qstrcmp(name, "copy") == 0)
            action->setEnabled(hasSelection());
        menu.addAction(action);
    }
    menu.exec(event->globalPos());
    // Disabled only while the menu was open: a disabled action would ignore its shortcut too.
    // Without a selection copy() does nothing.
    findChild<QAction*>(QStringLiteral("copy"), Qt::FindDirectChildrenOnly)->setEnabled(true);
}

// ---- Keys from the fields that read the view, and finding ------------------------------------

void LogView::readKeysFrom(QWidget* field)
{
    field->installEventFilter(this);
}

bool LogView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QAbstractScrollArea::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QScrollBar* bar = verticalScrollBar();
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
    // Compared exactly, so combinations with further modifiers, such as Ctrl+Shift+End, stay with
    // the field.
    const bool ctrl = key->modifiers() == Qt::ControlModifier;
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    if (plain && key->key() == Qt::Key_PageDown) {
        // The last line in sight becomes the first, since it may have been cut off: first 10 and
        // end 18 give 17. A line that fills the view alone still moves on by one.
        bar->setValue(int(qMax(firstVisibleLine() + 1, endOfVisibleLines() - 1)));
    } else if (plain && key->key() == Qt::Key_PageUp) {
        // Back by as many lines as fill the view above the first one.
        qsizetype first = firstVisibleLine();
        int room = viewport()->height() - 2 * Margin;
        while (first > 0 && (room -= rowsOf(first - 1) * rowHeight()) >= 0)
            --first;
        // Goes back at least one line, even when the line above is taller than the view.
        bar->setValue(int(qMin(first, qMax<qsizetype>(0, firstVisibleLine() - 1))));
    } else if (ctrl && key->key() == Qt::Key_Home) {
        bar->setValue(0);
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

void LogView::openFind()
{
    // The focus is remembered only on opening. With the field already open it could be the field
    // itself, and Esc would have nowhere to return to.
    if (m_findField->isHidden()) {
        m_findField->setProperty("focusBefore", QVariant::fromValue<QWidget*>(QApplication::focusWidget()));
        m_findField->show();
        // Comes after show() because placeSign skips a hidden find field.
        placeSign();
        m_findField->raise();
    }
    m_findField->selectAll();
    m_findField->setFocus(Qt::ShortcutFocusReason);
}

// The current hit is simply the selection, so text selected with the mouse is also a starting
// point.
bool LogView::findNext(const QString& text, bool backwards)
{
    // Just after (or before) the current hit, else from the lines in sight.
    Place from = hasSelection() ? selectionStart() : Place{backwards ? endOfVisibleLines() : firstVisibleLine(), 0};
    // One column on, not past the whole hit, so overlapping hits are found: "aa" in "aaaa" is hit
    // at 0, then 1, then 2.
    if (hasSelection() && !backwards)
        from.column += 1;
    return findFrom(text, from, backwards);
}

bool LogView::findFrom(const QString& text, Place from, bool backwards)
{
    // Searching in the encoded bytes makes byte positions serve directly as columns.
    const store::CaseBlindFinder finder(store::encode(text));
    if (finder.size() == 0 || lineCount() == 0)
        return false;
    const qsizetype inLog = m_log.lineCount();
    const QByteArrayView all(m_log.bytes());
    // Subtracting the pointers gives the offset of a line and relies on the log's lines being
    // views into the same buffer as bytes(). Local lines count as starting at its end.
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
            const qsizetype pos = finder.indexIn(all, qMin(startOf(start.line) + start.column, all.size()));
            if (pos >= 0) {
                const qsizetype line = lineOfByte(pos);
                return found(Place{line, pos - startOf(line)});
            }
            // Nothing in the rest of the log, so the search goes on at the first local line.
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
            // The starting column limits only the line the search starts in; the lines above are
            // searched whole.
            const qsizetype before = i == start.line ? start.column : lineAt(i).size() + 1;
            const qsizetype pos = finder.lastIndexIn(lineAt(i), before);
            if (pos >= 0)
                return found(Place{i, pos});
        }
        if (inLog == 0)
            return false;
        // Coming from the local lines, the whole log lies before the start.
        const qsizetype before = start.line < inLog ? startOf(start.line) + start.column : all.size();
        const qsizetype pos = finder.lastIndexIn(all, before);
        if (pos < 0)
            return false;
        const qsizetype line = lineOfByte(pos);
        return found(Place{line, pos - startOf(line)});
    };
    // The second pass covers everything again from the far end, so a text that occurs once is
    // found anew at the same place.
    if (backwards)
        backward(from) || backward(Place{lineCount(), 0});
    else
        forward(from) || forward(Place{});

    QPalette p = m_findField->palette();
    p.setColor(QPalette::Base, hit ? QApplication::palette().color(QPalette::Base) : QColor(255, 200, 200));
    m_findField->setPalette(p);
    m_findField->setAccessibleDescription(hit ? QString() : tr("Not found"));
    // On a miss the old selection and scroll position stay as they were.
    if (!hit)
        return false;
    // The anchor is the start of the hit, from which findNext goes on; select() also scrolls
    // there.
    select(*hit, Place{hit->line, hit->column + finder.size()});
    return true;
}

// ---- Character offsets ---------------------------------------------------------------------

qsizetype LogView::characterCount() const
{
    if (lineCount() == 0)
        return 0;
    // Each line counts one extra for its line break, and the last has none.
    return offsetOf(Place{lineCount(), 0}) - 1;
}

qsizetype LogView::offsetOf(Place place) const
{
    if (m_offsets.empty()) {
        m_offsets.reserve(size_t(lineCount()) + 1);
        qsizetype at = 0;
        m_offsets.push_back(0);
        for (qsizetype i = 0; i < lineCount(); ++i)
            m_offsets.push_back(at += lineAt(i).size() + 1);
    }
    const qsizetype line = qBound<qsizetype>(0, place.line, lineCount());
    return m_offsets[size_t(line)] + place.column;
}

LogView::Place LogView::placeOfOffset(qsizetype offset) const
{
    if (lineCount() == 0)
        return {};
    offsetOf({}); // builds the offsets
    const auto after = std::upper_bound(m_offsets.begin(), m_offsets.end() - 1, offset);
    const qsizetype line = qMax<qsizetype>(0, (after - m_offsets.begin()) - 1);
    return Place{line, qMin(offset - m_offsets[size_t(line)], lineAt(line).size())};
}
