#pragma once

#include <QString>

class QWidget;

// Types text into a control key by key, Cyrillic included (QTest::keyClicks takes only
// Latin-1 keys): each character arrives as a key press and release carrying its text.
void typeText(QWidget* control, const QString& text);
