#pragma once

// What the Russian of razeve-share and of the check may hold in Latin letters: names of
// programs, encodings and accounts, commands and their options, paths. Any other Latin word
// is English left in a Russian text.

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// The Latin words of russian that are no name, command, option or path; names are further words
// that the text was given (a folder, an account, a group), each removed wherever it stands.
inline QStringList foreignWords(QString russian, const QStringList& names = {})
{
    static const QSet<QString> known = {
        // programs, their commands and the shell commands the advice gives
        QStringLiteral("razeve-share"), QStringLiteral("razeve-chat"), QStringLiteral("Razeve-Chat"),
        QStringLiteral("init"), QStringLiteral("check"), QStringLiteral("admin-password"), QStringLiteral("help"),
        QStringLiteral("chmod"), QStringLiteral("chgrp"), QStringLiteral("groupadd"), QStringLiteral("usermod"),
        QStringLiteral("newgrp"), QStringLiteral("rm"), QStringLiteral("mv"), QStringLiteral("cp"),
        QStringLiteral("diff"), QStringLiteral("iconv"), QStringLiteral("tr"), QStringLiteral("chown"),
        QStringLiteral("sudo"), QStringLiteral("su"),
        // the same on Windows's command prompt
        QStringLiteral("del"), QStringLiteral("rmdir"), QStringLiteral("move"), QStringLiteral("copy"),
        QStringLiteral("fc"),
        // the calls and file systems the mount's probe names
        QStringLiteral("mkdir"), QStringLiteral("rename"), QStringLiteral("stat"), QStringLiteral("cifs"),
        QStringLiteral("smbnetfs"), QStringLiteral("sshfs"), QStringLiteral("rclone"),
        // the systems a Windows member's share is on
        QStringLiteral("Windows"), QStringLiteral("Samba"), QStringLiteral("UNC"),
        // encodings, bytes, bits, the hash, the administrator account
        QStringLiteral("UTF-8"), QStringLiteral("UTF-16"), QStringLiteral("Windows-1251"),
        QStringLiteral("WINDOWS-1251"), QStringLiteral("NUL"), QStringLiteral("FIFO"), QStringLiteral("setgid"),
        QStringLiteral("sticky"), QStringLiteral("Argon2id"), QStringLiteral("root"),
        // the shared folder's word in the help and the advice, the profiles' folder
        QStringLiteral("DIR"), QStringLiteral("Users")};
    for (const QString& name : names) {
        // As a word of its own: the group "chat" leaves the command razeve-chat as it is.
        if (!name.isEmpty())
            russian.replace(QRegularExpression(QStringLiteral("(?<![\\w-])") + QRegularExpression::escape(name) +
                                               QStringLiteral("(?![\\w-])")),
                            QStringLiteral(" "));
    }
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression pathOrOption(QStringLiteral("^-|[/.=\\\\]"));
    // A mode as chmod takes it: g+rw, o-rwx, g+rwxs,-t.
    static const QRegularExpression mode(QStringLiteral("^[ugoa]*[-+=][rwxXst]+(,[ugoa]*[-+=][rwxXst]+)*$"));
    QStringList foreign;
    for (QString word : russian.split(blank, Qt::SkipEmptyParts)) {
        // The punctuation around a word.
        static const QRegularExpression edges(QStringLiteral("^[\\[(«\"',;:]+|[\\])»\"',;:.]+$"));
        word.remove(edges);
        if (!word.contains(latin) || known.contains(word) || word.contains(pathOrOption) || mode.match(word).hasMatch())
            continue;
        foreign.append(word);
    }
    return foreign;
}
