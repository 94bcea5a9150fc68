#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace share {

// The one DIR operand of init or check among args (options already taken out; "--" ends the
// options), or nothing after a usage error was printed. usage is the command's synopsis.
std::optional<QString> folderArgument(const QString& command, const QString& usage, const QStringList& args);

} // namespace share
