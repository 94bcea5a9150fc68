#pragma once

#include "store/Lines.h"
#include "store/LogText.h"

#include <QAbstractScrollArea>
#include <unordered_map>

class QLineEdit;
class QTextLayout;
class QToolButton;

// A read-only view of a chat log of any length: it holds the log's bytes once, with an
// index of line starts, and after them a few lines of its own (an empty line, lines not yet
// written); it lays out and draws only the lines in sight, decoding them from Windows-1251
// as it paints. A line wider than the view wraps at word boundaries; the vertical scroll bar
// counts whole lines. The mouse selects text but never takes the focus; copying, paging
// and finding are reached from the fields named by readKeysFrom, the context menu and the
// window's shortcuts. Background and text take the palette's Base and Text.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // The log part: bytes of complete lines (see store::completeLinesLength).
    void setLog(QByteArray bytes);
    void appendLog(QByteArrayView bytes);
    void clearLog();
    const store::LogText& log() const { return m_log; }

    // The lines shown after the log's.
    void setLocalLines(store::Lines lines);
    const store::Lines& localLines() const { return m_local; }

    qsizetype lineCount() const { return m_log.lineCount() + m_local.size(); }
    QByteArrayView lineAt(qsizetype i) const;
    // Every line as a line list, and as a line file (each line followed by CR LF): copies,
    // for export and tests, not for painting.
    store::Lines lines() const;
    QByteArray lineFile() const;
    // The lines decoded and joined by "\n", as a text field's plain text.
    QString toPlainText() const;

    // Scrolls so that the last lines are in sight.
    void scrollToEnd();
    // After a reload: back to the end when the end was in sight, otherwise the first
    // visible line stays and, when lines came in below, the sign says so until the end is
    // reached. The reader who holds the scroll bar's thumb is never moved.
    void followRefresh();
    bool showsEnd() const;
    bool newLinesSignShown() const;
    // The first line in sight.
    qsizetype firstVisibleLine() const;
    // Rows of the font's height that fit in the view.
    int visibleRows() const;
    // The lines in sight, the last one perhaps in part: [first, end).
    qsizetype endOfVisibleLines() const;
    // Rows line i takes at the view's width.
    int rowsOf(qsizetype i) const;

    // A place in the text: a line and a character in it.
    struct Place {
        qsizetype line = 0;
        qsizetype column = 0;
        auto operator<=>(const Place&) const = default;
    };
    bool hasSelection() const { return m_anchor != m_cursor; }
    Place selectionStart() const { return qMin(m_anchor, m_cursor); }
    Place selectionEnd() const { return qMax(m_anchor, m_cursor); }
    // The selected text decoded, lines joined by the platform's line end.
    QString selectedText() const;
    void select(Place from, Place to);
    void selectAll();
    void copy() const;
    Place placeAt(const QPoint& viewportPoint) const;

    // Finding: the text is looked for case-blind over every line, from after the current hit
    // (or the first line in sight); each hit is selected and scrolled into sight.
    void openFind();
    bool findNext(const QString& text, bool backwards = false);
    QLineEdit* findField() const { return m_findField; }

    // Keys typed in field that read the view: Page Up, Page Down, Ctrl+Home, Ctrl+End, and
    // Ctrl+C while the view has a selection and the field none.
    void readKeysFrom(QWidget* field);

    // Character offsets of the plain text (lines joined by one "\n"), for assistive technology.
    qsizetype characterCount() const;
    qsizetype offsetOf(Place place) const;
    Place placeOfOffset(qsizetype offset) const;
    // Where line i's row lies in the viewport, if it is in sight.
    QRect lineRect(qsizetype i) const;
    // The lines in sight, decoded and joined by "\n".
    QString visibleText() const;

    // The sign shown while lines came in below what the member reads.
    static QString newLinesSign();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void linesChanged(qsizetype from = 0);
    void updateRange();
    void scrolled(int value);
    void placeSign();
    int rowHeight() const;
    int textWidth() const;
    void layOut(QTextLayout& layout, qsizetype i) const;
    void scrollIntoSight(qsizetype line);
    bool findFrom(const QString& text, Place from, bool backwards);

    store::LogText m_log;
    store::Lines m_local;
    // Rows per line at the current width, for the lines laid out so far.
    mutable std::unordered_map<qsizetype, int> m_rows;
    // Character offset of each line's start; built when first asked, dropped on change.
    mutable std::vector<qsizetype> m_offsets;
    bool m_atEnd = true;
    qsizetype m_linesSeenAtEnd = 0;
    QToolButton* m_sign = nullptr;
    Place m_anchor;
    Place m_cursor;
    bool m_selecting = false;
    QLineEdit* m_findField = nullptr;
};
