// razeve-share admin-password [--config FILE] [--remove]
// Sets, changes or removes the administrator password of the installation. The new
// password is read from standard input, one line, without echo on a terminal; only its
// salted Argon2id hash is stored.

#include "Commands.h"
#include "Terminal.h"

#include "store/Error.h"
#include "store/files/AdminPassword.h"

#include <QStringDecoder>
#include <optional>

namespace {

using share::printErr;
using share::printOut;

QString helpText()
{
    // The joined literal is a single key in the translation file: after a change to any line of
    // it, the old translation is no longer found and the English text shows.
    return ShareText::tr("Usage: razeve-share admin-password [--config FILE] [--remove]\n"
                         "\n"
                         "Reads the new administrator password from standard input, one line (asked\n"
                         "twice and not echoed on a terminal), and stores only its salted Argon2id hash\n"
                         "in FILE, by default %1. Letter case and blanks count;\n"
                         "only the line end is taken off.\n"
                         "  --remove  Remove the password: the administrator gate then opens nothing.")
        .arg(store::AdminPassword::defaultSettingsPath());
}

void fail(const QString& text)
{
    printErr(QStringLiteral("razeve-share admin-password: ") + text);
}

// The password as text: UTF-8 bytes, refused when they are not valid UTF-8 (the gate
// compares the text typed, so undecodable bytes could never be typed there).
std::optional<QString> decoded(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, instead of being kept for a
    // next call: a lone byte D0 is refused.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to a QString, so hasError() tells something
    // only after this line.
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// Gives nothing only after the reason was printed, so the caller just returns its exit code.
std::optional<QString> readPassword()
{
    const bool terminal = share::inputIsTerminal();
    const std::optional<QByteArray> first = terminal ? share::readHidden(ShareText::tr("New administrator password: "))
                                                     : share::readInputLine();
    // No value means that input ended before any byte; a bare line end gives an empty value
    // instead, refused below.
    if (!first) {
        fail(ShareText::tr("no password on standard input; nothing was changed"));
        return std::nullopt;
    }
    if (first->isEmpty()) {
        fail(ShareText::tr("the password is empty; nothing was changed"));
        return std::nullopt;
    }
    // Piped input is read once, with no repeat, so a script gives a single line.
    if (terminal) {
        const std::optional<QByteArray> again = share::readHidden(ShareText::tr("Repeat the password: "));
        // The raw bytes are compared, before any decoding; an end of input at the repeat counts as
        // a difference.
        if (!again || *again != *first) {
            fail(ShareText::tr("the two passwords differ; nothing was changed"));
            return std::nullopt;
        }
    }
    std::optional<QString> text = decoded(*first);
    if (!text)
        fail(ShareText::tr("the password is not valid UTF-8 text; nothing was changed"));
    return text;
}

} // namespace

// The whole command line is read before anything is touched, so a usage error changes nothing. If
// --config is given more than once, the last one counts.
int share::adminPasswordCommand(const QStringList& args)
{
    QString config = store::AdminPassword::defaultSettingsPath();
    bool remove = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--remove")) {
            remove = true;
        } else if (arg == QLatin1String("--config")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return share::usageError(ShareText::tr("admin-password: --config needs a file name"));
            // Steps over the file name, so that the loop does not take it for an argument of its
            // own.
            config = args[++i];
        } else if (arg.startsWith(QLatin1String("--config=")) && arg.size() > 9) {
            // "--config=" has 9 characters: "--config=a" gives "a", while the bare "--config="
            // falls through to the unknown argument error.
            config = arg.mid(9);
        } else if (share::isHelp(arg)) {
            printOut(helpText());
            return share::ExitOk;
        } else {
            return share::usageError(ShareText::tr("admin-password: unknown argument \"%1\"").arg(arg));
        }
    }

    const store::AdminPassword password(config);
    try {
        // Removing asks for no password and leaves standard input unread; finding none set is a
        // success too.
        if (remove) {
            if (password.clear())
                printOut(ShareText::tr("The administrator password was removed from %1.").arg(config));
            else
                printOut(ShareText::tr("No administrator password was set in %1; nothing to remove.").arg(config));
            return share::ExitOk;
        }
        const std::optional<QString> text = readPassword();
        if (!text)
            return share::ExitFailed;
        password.set(*text);
    } catch (const store::StoreError& error) {
        // The closing full stop is added here, as for the texts of StoreError it is not part of
        // the message.
        fail(error.text() + QLatin1Char('.'));
        return share::ExitFailed;
    }
    printOut(ShareText::tr("The administrator password was stored, as a salted hash, in %1.").arg(config));
    return share::ExitOk;
}
