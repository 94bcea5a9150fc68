#pragma once

#include "store/Lines.h"
#include "store/LogText.h"

#include <QAbstractScrollArea>

// A read-only view of a chat log of any length: it holds the log's bytes once, with an
// index of line starts, and after them a few lines of its own (an empty line, lines not yet
// written); it draws only the lines in sight, decoding them from Windows-1251 as it paints.
// One line per row, no wrap, a vertical scroll bar only; the mouse neither selects nor takes
// the focus. Background and text take the palette's Base and Text, as a text field's do.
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
    // The first line in sight.
    qsizetype firstVisibleLine() const;
    int visibleRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void linesChanged(qsizetype from = 0);
    int rowHeight() const;

    store::LogText m_log;
    store::Lines m_local;
};
