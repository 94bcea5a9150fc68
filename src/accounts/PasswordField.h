#pragma once

#include <QLineEdit>

namespace accounts {

// A password field of the account windows: every character shown as "*", whatever the
// style's own mask character is. Its text cannot be copied out (Qt's password mode).
inline void maskWithAsterisks(QLineEdit* field)
{
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

} // namespace accounts
