#pragma once

#include <QByteArray>
#include <QList>

namespace store {

// A line list: the in-memory form of a line file. Lines are kept as the file's own
// bytes (Windows-1251, never decoded here), so a file loaded and written back
// unchanged is byte for byte what was read.
using Lines = QList<QByteArray>;

// Cuts bytes into lines at CR LF, lone CR and lone LF (LF CR is two line ends).
// A line end at the very end closes the last line; zero bytes give no lines.
Lines splitLines(QByteArrayView bytes);

// Every line followed by CR LF.
QByteArray joinLines(const Lines& lines);

// Line i, or empty when the list has no line i.
QByteArray lineAt(const Lines& lines, qsizetype i);

// Replaces line i when it exists; an empty list with i == 0 becomes that one line.
// Any other index past the end is left alone (no step of the program asks for it).
void replaceLine(Lines& lines, qsizetype i, const QByteArray& text);

// Appends the text cut by the line rule: no line end adds exactly one line, empty
// text adds one empty line, a line end at the very end adds no empty line after it.
void appendText(Lines& lines, QByteArrayView text);

} // namespace store
