#include "widgets/LogView.h"

#include "store/Codec.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Space around the text, as a text field leaves it.
constexpr int Margin = 4;
// No row is wider than this many characters on any screen; a longer line is cut for drawing
// (one byte is one character in Windows-1251).
constexpr qsizetype MaxDrawnBytes = 4096;

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(1);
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

int LogView::rowHeight() const
{
    return qMax(1, fontMetrics().lineSpacing());
}

int LogView::visibleRows() const
{
    return qMax(1, (viewport()->height() - 2 * Margin) / rowHeight());
}

qsizetype LogView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void LogView::scrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

// The scroll bar counts lines: its range is the lines that do not fit. The rows from line
// `from` on are painted again.
void LogView::linesChanged(qsizetype from)
{
    const qsizetype first = firstVisibleLine();
    const int top = from <= first ? 0 : int(qMin<qsizetype>(from - first, visibleRows() + 1)) * rowHeight() + Margin;
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
    QScrollBar* bar = verticalScrollBar();
    const int rows = visibleRows();
    const qsizetype hidden = qMax<qsizetype>(0, lineCount() - rows);
    bar->setRange(0, int(qMin<qsizetype>(hidden, std::numeric_limits<int>::max())));
    bar->setPageStep(rows);
}

// Only the rows the paint event asks for are drawn (a scroll by a few lines moves the rest).
void LogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const int h = rowHeight();
    const int width = viewport()->width() - Margin;
    const QRect asked = event->rect();
    const qsizetype first = firstVisibleLine();
    const qsizetype from = first + qMax(0, asked.top() - Margin) / h;
    const qsizetype end = qMin(lineCount(), first + qMax(0, asked.bottom() - Margin) / h + 1);
    for (qsizetype i = from; i < end; ++i) {
        const QByteArrayView bytes = lineAt(i);
        const QRect row(Margin, Margin + int(i - first) * h, width, h);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                         store::decode(bytes.first(qMin(bytes.size(), MaxDrawnBytes))));
    }
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    linesChanged();
    if (atEnd)
        scrollToEnd();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        linesChanged();
}

// The mouse neither selects text nor moves the focus: presses and drags are taken and dropped.
void LogView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void LogView::scrollContentsBy(int, int dy)
{
    const int rows = visibleRows();
    if (dy == 0 || qAbs(dy) >= rows) {
        viewport()->update();
        return;
    }
    // Move the whole rows that stay in sight; the rows that come in, and the partial row
    // below the last whole one, are painted anew.
    const int h = rowHeight();
    const QRect whole(0, Margin, viewport()->width(), rows * h);
    viewport()->scroll(0, dy * h, whole);
    viewport()->update(QRect(0, whole.bottom() + 1, viewport()->width(), viewport()->height() - whole.bottom() - 1));
}
