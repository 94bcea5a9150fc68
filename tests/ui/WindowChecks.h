#pragma once

// Checks shared by the window tests of the complaint, information and quick messages
// windows: the layout tables, the tab chain by real Tab presses, and folder snapshots.

#include "store/files/SharedFolder.h"
#include "widgets/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace checks {

struct ControlRow {
    const char* name;
    const char* kind; // Qt class the control must be
    QRect geometry;
    const char* text; // UTF-8: caption or initial text
};

struct FontRow {
    const char* name;
    const char* family;
    int pointSize;
    bool bold;
    bool italic;
};

inline QString textOf(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return m->toPlainText();
    return {};
}

inline QWidget* control(QWidget* window, const char* name)
{
    return window->findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

inline void expectWindow(QWidget* window, const char* name, const char* caption, int outerWidth, int outerHeight)
{
    EXPECT_EQ(window->objectName(), QLatin1String(name));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(caption));
    EXPECT_EQ(window->size(),
              QSize(outerWidth - 2 * Window::FrameWidth, outerHeight - Window::CaptionHeight - 2 * Window::FrameWidth));
    EXPECT_NEAR(window->windowOpacity(), 200.0 / 255.0, 0.005);
    EXPECT_EQ(window->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(window->font().pointSize(), 8);
    EXPECT_FALSE(window->isVisible());
}

inline void expectControls(QWidget* window, std::initializer_list<ControlRow> rows)
{
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = control(window, row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(row.kind)) << w->metaObject()->className();
        EXPECT_EQ(w->geometry(), row.geometry);
        EXPECT_EQ(textOf(w), QString::fromUtf8(row.text));
        EXPECT_TRUE(w->toolTip().isEmpty());
    }
}

inline void expectFonts(QWidget* window, std::initializer_list<FontRow> rows)
{
    for (const FontRow& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = control(window, row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->font().family(), QLatin1String(row.family));
        EXPECT_EQ(w->font().pointSize(), row.pointSize);
        EXPECT_EQ(w->font().bold(), row.bold);
        EXPECT_EQ(w->font().italic(), row.italic);
    }
}

// Shows the window active and walks the chain with the Tab key from its first control,
// round to the first again.
inline void expectTabOrder(QWidget* window, std::initializer_list<const char*> names)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const std::vector<const char*> order(names);
    control(window, order.front())->setFocus(Qt::TabFocusReason);
    for (size_t i = 0; i <= order.size(); ++i) {
        const char* expected = order[i % order.size()];
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QLatin1String(expected)) << "step " << i;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    window->hide();
}

// Shown from the screen's corner, the window comes up in the middle of the free area: its
// frame (what centring places) leaves as much room on the left as on the right, and above
// as below, give or take the rounding of odd sizes and the frame the platform adds on showing.
inline void expectShownCentred(Window* window)
{
    window->hide();
    window->move(0, 0);
    window->showFront();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    const int slackX = 1 + frame.width() - window->width();
    const int slackY = 1 + frame.height() - window->height();
    EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), slackX);
    EXPECT_LE(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), slackY);
    EXPECT_GT(frame.left(), area.left());
    window->hide();
}

// Types text key by key; unlike QTest::keyClicks it takes letters outside ASCII.
inline void type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Every file below root with its bytes, except the lock between clients.
inline QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1Char('/') + store::SharedFolder::lockFileName()))
            continue; // the lock folder and its owner record
        QFile f(path);
        files.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

} // namespace checks
