#pragma once

#include "store/formats/Lines.h"
#include "store/formats/LogText.h"

#include <QAbstractScrollArea>
#include <functional>
#include <unordered_map>
#include <vector>

class QAccessibleTextInsertEvent;
class QLineEdit;
class QTextLayout;
class QToolButton;

// A read-only view of a chat log of any length: it holds the log's bytes once, with an
// index of line starts, and after them a few lines of its own (an empty line, lines not yet
// written); it lays out and draws only the lines in sight, decoding them from Windows-1251
// as it paints. A line wider than the view wraps at word boundaries; the view scrolls by
// display rows, so a line of any length is read through, and at the end its last row sits
// at the bottom. The vertical scroll bar counts lines, and the rows of the line the end
// starts in, so that its cost stays flat in the log's size. The mouse selects text but
// never takes the focus; Tab does: then a caret moves with the arrow keys, Page Up/Down,
// Home/End (Shift selects). Copying, paging and finding are reached from the fields named by
// readKeysFrom too, the context menu and the window's shortcuts. New log lines are announced
// to assistive technology as inserted text. Background and text take the palette's Base and Text.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // The log part: bytes of complete lines (see store::completeLinesLength).
    void setLog(QByteArray bytes);
    // The same for a log whose end alone was shown until now: where bytes end with the lines
    // shown, the place in sight, the selection and the caret stay on their lines, which the
    // older lines before them move down.
    void setLogBefore(QByteArray bytes);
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
    // The first row in sight: a line and a row of its wrapped text.
    struct Top {
        qsizetype line = 0;
        int row = 0;
        auto operator<=>(const Top&) const = default;
    };
    Top top() const { return m_top; }
    // Scrolls by rows (negative: up), the rows of wrapped lines counted one by one.
    void scrollRows(qsizetype rows);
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
    // The caret: the moving end of the selection.
    Place cursor() const { return m_cursor; }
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
    // Where line i's rows lie in the viewport (the first ones perhaps above it), if it is in sight.
    QRect lineRect(qsizetype i) const;
    // Where the character at place is drawn in the viewport; empty when out of sight.
    QRect placeRect(Place place) const;
    // The lines in sight, decoded and joined by "\n".
    QString visibleText() const;

    // Sees every text-inserted event the view raises, also where no assistive technology
    // listens (tests on a platform without one).
    static std::function<void(const QAccessibleTextInsertEvent&)>& insertedTextHook();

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
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void linesChanged(qsizetype from = 0);
    void rowsChanged();
    void updateRange();
    void scrolled(int value);
    // The reader sees the end: it is followed, and the sign of new lines goes.
    void reachedEnd();
    void placeSign();
    int rowHeight() const;
    int textWidth() const;
    // A long line is laid out in pieces of a few thousand characters, each cut where a row
    // starts: its rows are counted once and only the pieces in sight drawn.
    struct Piece {
        qsizetype from = 0;
        qsizetype to = 0;
        int rows = 1;
    };
    std::vector<Piece> pieces(qsizetype i) const;
    void layOut(QTextLayout& layout, qsizetype i, const Piece& piece) const;
    int rowsOfPiece(qsizetype i, const Piece& piece) const;
    // Where a place is: its line, its row in the line and its x in that row.
    struct Spot {
        qsizetype line = 0;
        int row = 0;
        qreal x = 0;
    };
    Spot spotOf(Place place) const;
    // The place nearest x in a row of a line.
    Place placeInRow(qsizetype line, int row, qreal x) const;
    // A row rows further down (up when negative), held within the lines.
    Top moved(Top from, qsizetype rows) const;
    // The row's index in sight counted from the top: negative above, past visibleRows() below.
    qsizetype rowInView(Top row) const;
    void setTop(Top top);
    int barValue(Top top) const;
    void scrollIntoSight(Place place);
    void moveCursor(Place to, bool extend);
    void showCursor();
    void announceInserted(qsizetype from, qsizetype to);
    bool findFrom(const QString& text, Place from, bool backwards);

    store::LogText m_log;
    store::Lines m_local;
    // Rows per line at the current width, for the lines laid out so far.
    mutable std::unordered_map<qsizetype, int> m_rows;
    // The pieces of the long lines among them.
    mutable std::unordered_map<qsizetype, std::vector<Piece>> m_pieces;
    Top m_top;
    // The top at the end: from it the last row sits at the bottom.
    Top m_end;
    bool m_settingBar = false;
    // The x a run of Up and Down keys keeps to; negative when none runs.
    qreal m_goalX = -1;
    int m_wheelRest = 0;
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
