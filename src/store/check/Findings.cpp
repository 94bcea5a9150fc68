// The findings' texts and the one function that writes a finding out, in English (the
// source texts) or Russian (translations/razeve-share_ru.ts).

#include "store/check/Check.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <array>

namespace store {

// Holds the English problem and remedy texts of the findings, one entry for each message, and
// turns a finding into a sentence in English or Russian. A text is first translated whole, with
// its %N marks still in it, and only then filled with the finding's parameters and the folder,
// because the translation is looked up by the exact source text. Parameters are worded by their
// type: sizes, ages, phrases, and paths quoted for this system's shell. The table is indexed by
// the message's value, so table and enum must keep the same order.
Language systemLanguage()
{
    // The list is in the user's order of preference and only its first entry counts: "ru-RU"
    // before "en-US" gives Russian, the other way round English. An empty list gives English, and
    // the emptiness test must come before first(), which needs an element.
    const QStringList languages = QLocale::system().uiLanguages();
    return !languages.isEmpty() && languages.first().startsWith(QLatin1String("ru")) ? Language::Russian
                                                                                     : Language::English;
}

// Looks the source text up under its context and falls back to the English source itself, so a
// text without a translation still shows. The source must be UTF-8 and, to be found, match the
// translated entry exactly, %N marks included; rewording an English text without its entry in the
// translations makes the Russian output fall back to English for it.
QString translated(Language language, const char* context, const char* source)
{
    if (language == Language::Russian) {
        // Built into the store, so that the client shows the findings in Russian whatever
        // the locale, without touching the translators the application installed.
        static const QTranslator* const russian = [] {
            // Made once, at the first Russian text, and kept until the process ends; it is never
            // installed in the application, so it has to be asked directly below.
            auto* translator = new QTranslator;
            // A failed load is reported once, as this initializer runs only once. The translator
            // is returned all the same: it finds nothing, and each lookup then ends in the English
            // text.
            if (!translator->load(QStringLiteral(":/i18n/razeve-share_ru.qm")))
                qWarning("razeve-share_ru.qm is missing from the resources");
            return translator;
        }();
        // An empty result means that the context holds no such entry, which is why the next step
        // tests for emptiness before it returns.
        const QString text = russian->translate(context, source);
        if (!text.isEmpty())
            return text;
    }
    // Reached for English, and for Russian when no translation was found.
    return QString::fromUtf8(source);
}

// Makes one word of a command line out of a text, for the commands shown in the remedies. A text
// of harmless ASCII characters stays bare so that it reads easily; a space or a Cyrillic letter
// brings quotes. The patterns need at least one character, so an empty text becomes a pair of
// quotes and still counts as an argument.
QString shellWord(const QString& text)
{
    // Files without owners stand for Windows here, as in commandPath and remedyOf; the three must
    // agree, or a remedy would mix one system's commands with the other's quoting or separators.
    if (!filesHaveOwners()) {
        // The command prompt's: no name on Windows holds a double quote.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./\\\\:+-]+$"));
        // The colon and the backslash are in this pattern, so C:\chat stays bare, while C:\chat
        // room becomes "C:\chat room".
        return plain.match(text).hasMatch() ? text : QLatin1Char('"') + text + QLatin1Char('"');
    }
    // The backslash and the colon are left out here, unlike in the Windows pattern: the Unix shell
    // takes a bare backslash as an escape, so a name holding one needs quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    // Within single quotes the shell takes every character literally except the single quote
    // itself. Each one therefore closes the quotes, adds an escaped quote and opens them again:
    // it's becomes 'it'\''s'. The replacement works on a copy, as replace changes the string it is
    // called on.
    return QLatin1Char('\'') + QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

namespace {

// A path in the separators of this system's commands: "\" in the Windows form.
QString commandPath(const QString& path)
{
    // On Unix the path stays untouched, since a backslash may be part of a name there. On Windows
    // C:/chat/Users becomes C:\chat\Users; commands such as del and rmdir would read a slash as
    // the start of an option.
    return filesHaveOwners() ? path : QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

namespace {

// Must stay equal to the context written out in each QT_TRANSLATE_NOOP for a finding's text. The
// macro needs a literal there, because Qt's lupdate collects the texts from the source, while the
// lookup at run time uses this constant; if they differ, the translations are not found and
// English is shown.
constexpr const char* Context = "store::Finding";

using M = Finding::Message;

// One message's source texts, as pointers to string literals that are neither translated nor
// filled in yet. A text may use only the parameters its finding carries, and the translation has
// to keep the same %N marks and the word DIR.
struct Texts {
    // Repeats the enum value that the entry's position in the table already implies, so that
    // textsOf can check the order.
    M message;
    // Written without a capital where it can follow "path: ", and without a full stop at the end,
    // because render adds the ". " between problem and remedy.
    const char* problem;
    // A complete sentence or more, with its own punctuation. The mount messages hold just "%2"
    // here: their whole remedy comes from the finding's second parameter.
    const char* remedy;
    const char* windowsRemedy = nullptr; // where it names Unix commands: the same in Windows's
};

// Expands to a single literal, so an entry using it has no Windows form and shows the same words
// on both systems. The word DIR in it is replaced by the folder when the text is filled in.
#define RUN_INIT                                                                                                       \
    QT_TRANSLATE_NOOP(                                                                                                 \
        "store::Finding",                                                                                              \
        "Any account that may write the folder (a member, its owner or root) can run \"razeve-share init "             \
        "DIR\": it creates what is missing and keeps every file that exists.")
// Shared by the shared folder and the profile folder when they cannot be listed. It takes no
// parameters, and "it" refers to the path or folder named in the problem before it.
#define GIVE_ACCESS                                                                                                    \
    QT_TRANSLATE_NOOP("store::Finding",                                                                                \
                      "Its owner or root can give every participant's account read, write and search permission on "   \
                      "it.")
// Serves both byte-order mark findings: saving as Windows-1251 without the mark cures the UTF-8
// and the UTF-16 case alike.
#define RESAVE                                                                                                         \
    QT_TRANSLATE_NOOP("store::Finding",                                                                                \
                      "Save it again as Windows-1251 text with no byte-order mark, or restore it from a copy.")
// Names the ten lines in their order in the file, so the list must change together with the
// profile's layout and with the words "ten lines" in the two problems that use it.
#define COMPLETE                                                                                                       \
    QT_TRANSLATE_NOOP("store::Finding", "Complete it to ten lines: state, points received, password, messages "        \
                                        "written, points removed, extra, home, e-mail, about, 1.")
#define MOVE_OUT QT_TRANSLATE_NOOP("store::Finding", "Move it out of the shared folder.")
// Here razeve-chat is a literal group name and NAME is left for the reader to fill in; only DIR is
// replaced. The -a in usermod matters: -G without it would take the member out of the other
// supplementary groups. The order matters too, as the group must exist before members are added to
// it or the folder is given to it.
#define NEW_GROUP                                                                                                      \
    QT_TRANSLATE_NOOP("store::Finding",                                                                                \
                      "As root, create a group for the chat and lay the folder out for it: groupadd razeve-chat, "     \
                      "then usermod -aG razeve-chat NAME for each member (who must then log out and log in again), "   \
                      "then razeve-share init --group razeve-chat DIR")
// Expands to two initializers, the Unix remedy and then the Windows one, so it must stand last in
// an entry and fills both fields. It uses %5, %6 and %7, so a stale lock without an owner record
// still needs its parameters at these positions, although its problem text does not mention %1 and
// %2.
#define STALE_LOCK_REMEDY                                                                                              \
    QT_TRANSLATE_NOOP("store::Finding", "If it stays while clients run, %6 can remove it (its owner: %7): rm -r %5"),  \
        QT_TRANSLATE_NOOP("store::Finding",                                                                            \
                          "If it stays while clients run, %6 can remove it (its owner: %7): rmdir /s /q %5")
// Two initializers again, for rm and for del. %4 is the temporary file's path in the numbering the
// temporary files' messages share; an entry with another numbering would name the wrong file for
// deletion.
#define DELETE_TEMP                                                                                                    \
    QT_TRANSLATE_NOOP("store::Finding", "Delete it: rm %4"), QT_TRANSLATE_NOOP("store::Finding", "Delete it: del %4")
// The group's remedies: %8 the entry's owner, who may change it, as root may.
#define GIVE_TO_GROUP                                                                                                  \
    QT_TRANSLATE_NOOP("store::Finding", "Its owner (%8) or root can give it to the group: chmod %5 %6. Root can fix "  \
                                        "the whole folder at once: razeve-share init --group %1 DIR")
// The group is changed first, so that the rights chmod then gives go to the members of the
// folder's group and not to those of the entry's old group. With && the mode stays as it was when
// chgrp fails, for instance for an owner who is not a member of group %1.
#define REGROUP                                                                                                        \
    QT_TRANSLATE_NOOP("store::Finding", "Its owner (%8) or root can give it to the group: chgrp %1 %6 && chmod %5 "    \
                                        "%6. Root can fix the whole folder at once: razeve-share init --group %1 DIR")
// The common problem of the messages about the account's own rights; their remedies differ by why
// the account has no access. The numbering is not that of the group's messages: %5 is the entry's
// group here but the chmod mode there, so remedies cannot be moved between the two kinds without
// renumbering.
#define OWN_PROBLEM                                                                                                    \
    QT_TRANSLATE_NOOP("store::Finding",                                                                                \
                      "you (%1) may not %2 %3 (owner %4, group %5, mode %6), so your client cannot work here")

// Every message's problem and remedy, in the order of Finding::Message. %1, %2 … are the
// finding's parameters; the word DIR is the shared folder.
const Texts AllTexts[] = {
    {M::FolderMissing, QT_TRANSLATE_NOOP("store::Finding", "the shared folder %1 does not exist"),
     QT_TRANSLATE_NOOP("store::Finding", "Check the path, or lay the folder out with \"razeve-share init DIR\".")},
    {M::FolderIsFile, QT_TRANSLATE_NOOP("store::Finding", "the shared folder %1 is a file, not a folder"),
     QT_TRANSLATE_NOOP("store::Finding", "Give the path of the shared folder itself.")},
    {M::FolderUnlistable, QT_TRANSLATE_NOOP("store::Finding", "the shared folder cannot be listed or entered"),
     GIVE_ACCESS},
    {M::UsersMissing,
     QT_TRANSLATE_NOOP("store::Finding", "the profile folder is missing; no client can register, and no client can "
                                         "work before it has Users/Default.fil"),
     RUN_INIT},
    {M::UsersIsFile, QT_TRANSLATE_NOOP("store::Finding", "a file where the profile folder must be"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Move the file away, then run \"razeve-share init DIR\" to create the folder.")},
    {M::UsersUnlistable, QT_TRANSLATE_NOOP("store::Finding", "the profile folder cannot be listed or entered"),
     GIVE_ACCESS},
    {M::RequiredNotAFile, QT_TRANSLATE_NOOP("store::Finding", "not a file, but %1 must be a file here"),
     QT_TRANSLATE_NOOP("store::Finding", "Move it away, then run \"razeve-share init DIR\" to create the file.")},
    {M::RequiredMissing, QT_TRANSLATE_NOOP("store::Finding", "missing: %1"), RUN_INIT},
    {M::RequiredMissingWithTemp, QT_TRANSLATE_NOOP("store::Finding", "missing: %1"),
     QT_TRANSLATE_NOOP("store::Finding", "A temporary file of it is left in its folder: move that back first (see its "
                                         "finding), before running \"razeve-share init DIR\".")},
    {M::LinkProfileFolder,
     QT_TRANSLATE_NOOP("store::Finding", "the profile folder is a symbolic link to %1; clients never follow a link "
                                         "inside the shared folder, so no client can log in, register or work"),
     QT_TRANSLATE_NOOP("store::Finding", "Put the folder itself in its place: rm %2, then move the folder it points to "
                                         "there (mv %3 %2), or run \"razeve-share init DIR\" for a new one."),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Put the folder itself in its place: rmdir %2 (without /s it removes the link alone), then move "
                       "the folder it points to there (move %3 %2), or run \"razeve-share init DIR\" for a new one.")},
    {M::LinkDataFile,
     QT_TRANSLATE_NOOP("store::Finding", "a symbolic link to %1 in place of a line file; clients refuse to read, write "
                                         "or replace a file through a link"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Put the file itself in its place (cp --remove-destination %3 %2), or remove the link (rm %2)."),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Put the file itself in its place (del %2, then copy %3 %2), or remove the link (del %2).")},
    {M::LinkOther,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "a symbolic link to %1; nothing inside the shared folder may be a link, clients never follow one"),
     QT_TRANSLATE_NOOP("store::Finding", "Remove it (rm %2), or put what it points to in its place."),
     QT_TRANSLATE_NOOP("store::Finding", "Remove it (rmdir %2 for a link to a folder, del %2 for a link to a file; "
                                         "neither touches what it points to), or put what it points to in its place.")},
    {M::FolderNamedLikeFile,
     QT_TRANSLATE_NOOP("store::Finding", "a folder named like a data file; clients cannot read or write this file"),
     MOVE_OUT},
    {M::SpecialNamedLikeFile,
     QT_TRANSLATE_NOOP("store::Finding", "neither a file nor a folder; clients cannot read or write it"), MOVE_OUT},
    {M::HardLink,
     QT_TRANSLATE_NOOP("store::Finding", "the file has %1 names (hard links); under its other names, maybe outside the "
                                         "shared folder, the same file can be read and changed"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "When no client is writing, give it a file of its own: cp -p %2 %2.new && mv %2.new %2"),
     QT_TRANSLATE_NOOP("store::Finding", "When no client is writing, give it a file of its own: copy it to a new name "
                                         "in its folder, then move that copy over it (move /y).")},
    {M::BadName,
     QT_TRANSLATE_NOOP("store::Finding",
                       "a profile name holding \"\\\" or \":\", which no client can log in to or look up"),
     QT_TRANSLATE_NOOP("store::Finding", "Rename the file so that its name holds neither character.")},
    {M::FileUnreadable, QT_TRANSLATE_NOOP("store::Finding", "cannot be read (%1)"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Its owner or root can give every participant's account read and write permission on it.")},
    // The temporary files' messages: %1 size and %2 age of the temporary file, %3 its data
    // file, %4 the temporary file's path, %5 the data file's, %6 what the data file holds,
    // %7 and %8 the data file's size and age.
    {M::TempEmptyOfMissing,
     QT_TRANSLATE_NOOP("store::Finding",
                       "an empty temporary file (%1, %2) of %3, which is missing; a client stopped while creating it"),
     DELETE_TEMP},
    {M::TempOfMissing,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "%3 is missing, but this temporary file (%1, %2) holds %6 as a client was writing it when it stopped"),
     QT_TRANSLATE_NOOP("store::Finding", "Move it back before a client starts a new file: mv -n %4 %5"),
     QT_TRANSLATE_NOOP("store::Finding", "Move it back before a client starts a new file: move %4 %5")},
    {M::TempOfNoPlainFile,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "a temporary file (%1, %2) of %3, left by a client that stopped while writing; %3 is no plain file"),
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "Deal with %3 first (see its own finding), then move this file in its place or delete it (rm %4)."),
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "Deal with %3 first (see its own finding), then move this file in its place or delete it (del %4).")},
    {M::TempNewerAndLarger,
     QT_TRANSLATE_NOOP("store::Finding", "a temporary file (%1, %2) of %3, newer and larger than %3 (%7, %8): it may "
                                         "hold what %3 lost when a client stopped while writing"),
     QT_TRANSLATE_NOOP("store::Finding", "Compare them (diff %5 %4). When no client is writing, put it in place if it "
                                         "holds more (mv %4 %5), else delete it (rm %4)."),
     QT_TRANSLATE_NOOP("store::Finding", "Compare them (fc /b %5 %4). When no client is writing, put it in place if it "
                                         "holds more (move /y %4 %5), else delete it (del %4).")},
    {M::TempLarger,
     QT_TRANSLATE_NOOP("store::Finding", "a temporary file (%1, %2) of %3, left by a client that stopped while "
                                         "writing; it is larger than %3 (%7, %8), which is newer"),
     QT_TRANSLATE_NOOP("store::Finding", "Look into it first (diff %5 %4); then delete it: rm %4"),
     QT_TRANSLATE_NOOP("store::Finding", "Look into it first (fc /b %5 %4); then delete it: del %4")},
    {M::TempNotSmaller,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "a temporary file (%1, %2) of %3, left by a client that stopped while writing; %3 (%7, %8) is not smaller"),
     DELETE_TEMP},
    {M::Utf8Bom,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "starts with a UTF-8 byte-order mark; clients show it as the letters \"п»ї\" and read the first line wrongly"),
     RESAVE},
    {M::Utf16Bom,
     QT_TRANSLATE_NOOP("store::Finding",
                       "starts with a UTF-16 byte-order mark: the file is UTF-16 text, which clients cannot read"),
     RESAVE},
    {M::Utf8Text,
     QT_TRANSLATE_NOOP("store::Finding",
                       "written in UTF-8; clients read Windows-1251 and show its Russian letters garbled"),
     QT_TRANSLATE_NOOP("store::Finding", "Convert it, e.g. iconv -f UTF-8 -t WINDOWS-1251, or restore it from a copy."),
     QT_TRANSLATE_NOOP("store::Finding", "Convert it: open it in a text editor and save it again as Windows-1251 "
                                         "text, or restore it from a copy.")},
    {M::NulByte,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "holds a NUL byte (line %1 as an editor counts lines, byte %2); the file is damaged or not text"),
     QT_TRANSLATE_NOOP("store::Finding", "Restore it from a copy, or remove the NUL bytes (e.g. tr -d '\\000')."),
     QT_TRANSLATE_NOOP("store::Finding", "Restore it from a copy, or remove the NUL bytes with an editor that shows "
                                         "them.")},
    {M::NotInteger,
     QT_TRANSLATE_NOOP("store::Finding",
                       "line %1 (%2) is \"%3\", not an integer; every client that uses this profile fails"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Put a whole number there, e.g. 0 (the administrator's profile editor can do it).")},
    {M::ShortProfileNoCounters,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "it has %1 of its ten lines; its counter lines are missing, so every client that uses this profile fails"),
     COMPLETE},
    {M::ShortProfile,
     QT_TRANSLATE_NOOP("store::Finding", "it has %1 of its ten lines; its missing lines read as empty text"), COMPLETE},
    {M::DuplicateProfiles,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "profiles that differ only in letter case: %1; which one a client reaches depends on how the name is typed"),
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "Keep one of them (merge the counters by hand if needed) and move the others out of the folder.")},
    {M::DuplicateNames,
     QT_TRANSLATE_NOOP("store::Finding",
                       "names that differ only in letter case: %1; clients may read one and write the other"),
     QT_TRANSLATE_NOOP("store::Finding", "Keep the one that holds the data and move the others out of the folder.")},
    {M::LockNotAFolder,
     QT_TRANSLATE_NOOP("store::Finding",
                       "%1 in place of the clients' lock folder; every step that writes a file fails at once"),
     QT_TRANSLATE_NOOP("store::Finding", "Remove it (a lock file of an older version of the program is one): rm %2"),
     QT_TRANSLATE_NOOP("store::Finding", "Remove it (a lock file of an older version of the program is one): del %2")},
    // The stale lock's: %1 the holder's process, %2 its host, %3 the age, %4 the clients' take-over time, %5 the
    // lock, %6 who may remove it (any member, or only its owner or root), %7 its owner.
    {M::StaleLockOwned,
     QT_TRANSLATE_NOOP("store::Finding",
                       "a lock folder held by process %1 on host \"%2\", not refreshed for %3 seconds; its holder has "
                       "stopped (clients take it over by themselves %4 seconds after its last refresh)"),
     STALE_LOCK_REMEDY},
    {M::StaleLockUnowned,
     QT_TRANSLATE_NOOP("store::Finding",
                       "a lock folder without an owner record, not refreshed for %3 seconds; its holder has stopped "
                       "(clients take it over by themselves %4 seconds after its last refresh)"),
     STALE_LOCK_REMEDY},
    // The lock watched by the check: %1 the participant, %2 the holder's computer, %3 its
    // process; held: %4 the holder's own count of seconds, %5 the longest hold; left: %4 the
    // seconds watched, %5 the clients' take-over time, %6 the lock, %7 who may remove it, %8 its
    // owner (unowned: %3 the lock, %4 who, %5 the owner; moved aside: %1, %2, %3).
    {M::LockHeld,
     QT_TRANSLATE_NOOP("store::Finding",
                       "the clients' lock is held by %1 on computer \"%2\" (process %3), for %4 seconds by its "
                       "holder's count; its holder works: its record changed while the check looked"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Nothing to do while clients work: the lock goes when the step ends. A lock held longer than %5 "
                       "seconds is taken over by the other clients whatever its holder does.")},
    // A record no client writes so: %4 what gives it away, %5 the longest hold, %6 the lock, %7
    // who may remove it, %8 its owner.
    {M::LockSuspicious,
     QT_TRANSLATE_NOOP("store::Finding",
                       "the clients' lock is held by %1 on computer \"%2\" (process %3) with a suspicious record: %4; "
                       "no client writes its record so, something else keeps the lock"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "The other clients take it over %5 seconds after they first saw this holder, whatever its "
                       "record and the folder's time do. If it keeps coming back, find what writes it on computer "
                       "\"%2\"; %7 can remove it (its owner: %8): rm -r %6"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "The other clients take it over %5 seconds after they first saw this holder, whatever its "
                       "record and the folder's time do. If it keeps coming back, find what writes it on computer "
                       "\"%2\"; %7 can remove it (its owner: %8): rmdir /s /q %6")},
    {M::LockLeft,
     QT_TRANSLATE_NOOP("store::Finding",
                       "a lock folder left by a client that no longer works (%1 on computer \"%2\", process %3): its "
                       "record did not change while the check looked for %4 seconds; it is taken over after %5 s "
                       "without a change"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Nothing to do: the next client that writes takes it over. If it stays while clients run, "
                       "%7 can remove it (its owner: %8): rm -r %6"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Nothing to do: the next client that writes takes it over. If it stays while clients run, "
                       "%7 can remove it (its owner: %8): rmdir /s /q %6")},
    {M::LockLeftUnowned,
     QT_TRANSLATE_NOOP("store::Finding",
                       "a lock folder without a readable owner record, unchanged while the check looked for %1 "
                       "seconds: left by a client that no longer works; it is taken over after %2 s without a change"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Nothing to do: the next client that writes takes it over. If it stays while clients run, "
                       "%4 can remove it (its owner: %5): rm -r %3"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Nothing to do: the next client that writes takes it over. If it stays while clients run, "
                       "%4 can remove it (its owner: %5): rmdir /s /q %3")},
    {M::LockMovedAside,
     QT_TRANSLATE_NOOP("store::Finding", "a lock folder a client moved aside and could not remove; no client uses it"),
     QT_TRANSLATE_NOOP("store::Finding", "It can be removed by %2 (its owner: %3): rm -r %1"),
     QT_TRANSLATE_NOOP("store::Finding", "It can be removed by %2 (its owner: %3): rmdir /s /q %1")},
    // The group's: %1 the folder's group, %2 what its members may not do, %3 what (it, the
    // shared folder), %4 the mode, %5 the chmod that repairs it, %6 the path, %7 the entry's group,
    // %8 the entry's owner.
    {M::GroupMayNot, QT_TRANSLATE_NOOP("store::Finding", "the folder's group %1 may not %2 %3 (mode %4)"),
     GIVE_TO_GROUP},
    {M::OtherGroupMayNot,
     QT_TRANSLATE_NOOP("store::Finding",
                       "%3 belongs to group %7, not to the folder's group %1, whose members may not %2 it (mode %4)"),
     REGROUP},
    {M::OtherGroupNoSetgid,
     QT_TRANSLATE_NOOP("store::Finding",
                       "%3 belongs to group %7, not to the folder's group %1, whose members may not %2 it (mode %4); "
                       "its folder has no setgid bit, so a file a member creates there gets that member's own group"),
     REGROUP},
    {M::Sticky,
     QT_TRANSLATE_NOOP("store::Finding",
                       "%3 has the sticky bit: a member cannot replace a file another member created"),
     GIVE_TO_GROUP},
    {M::NoSetgid,
     QT_TRANSLATE_NOOP("store::Finding",
                       "No setgid bit on %3 (mode %4): a file a member makes in it with another program than the "
                       "chat's client (an editor, cp) gets that member's own group instead of the folder's group %1, "
                       "and the other members cannot read it"),
     GIVE_TO_GROUP},
    // The account's own: %1 the account, %2 what it may not do, %3 what, %4 the owner, %5
    // the entry's group, %6 the mode, %7 the folder's group.
    {M::OwnNotInGroup, OWN_PROBLEM,
     QT_TRANSLATE_NOOP("store::Finding",
                       "Ask the machine's administrator (root) to add your account to the folder's group %7 "
                       "(usermod -aG %7 %1; you must then log out and log in again) and to run razeve-share init "
                       "--group %7 DIR")},
    {M::OwnGroupNotActive, OWN_PROBLEM,
     QT_TRANSLATE_NOOP("store::Finding",
                       "Your account is in the folder's group %7 since after this login: log out and log in again (or "
                       "start a shell in the group: newgrp %7), then start the client again.")},
    {M::OwnInGroup, OWN_PROBLEM,
     QT_TRANSLATE_NOOP("store::Finding",
                       "Ask its owner (%4) or the machine's administrator (root) to give it to the group %7; root can "
                       "do it for the whole folder at once: razeve-share init --group %7 DIR")},
    {M::OwnUnsharedGroup, OWN_PROBLEM,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "The folder's group %7 is no group to share a chat in. Ask the machine's administrator (root) to create a "
         "group for the chat and lay the folder out for it: groupadd razeve-chat, usermod -aG razeve-chat %1 (you must "
         "then log "
         "out and log in again), razeve-share init --group razeve-chat DIR")},
    // Where files have no Unix owners (Windows): %1 what the account may not do, %2 what.
    {M::OwnShareRights,
     QT_TRANSLATE_NOOP("store::Finding", "this account may not %1 %2, so its client cannot work here"),
     QT_TRANSLATE_NOOP("store::Finding",
                       "Ask the share's administrator to give this account read and write access to the shared "
                       "folder and everything in it (on the share and in its security settings).")},
    {M::UnsuitableGroup,
     QT_TRANSLATE_NOOP("store::Finding", "the shared folder is open to group %1, %2; its members would read the "
                                         "passwords in the profiles, and no member should be added to it for the chat"),
     NEW_GROUP},
    {M::RootOnly,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "the shared folder belongs to root and is shared with no group (mode %1): no member's client can write in it"),
     NEW_GROUP},
    {M::ProfileReadableByOthers,
     QT_TRANSLATE_NOOP(
         "store::Finding",
         "every account on this machine may read this profile (mode %1), and a profile holds its password in clear"),
     QT_TRANSLATE_NOOP("store::Finding", "Its owner (%3) or root can close it to others: chmod o-rwx %2 (as root, "
                                         "razeve-share init --group does it for the whole folder).")},
    // The mount's: %1 the file system's type, %2 what to do about it, %3 the reason of a failure.
    {M::MountMkdir,
     QT_TRANSLATE_NOOP("store::Finding", "on this file system (%1) mkdir succeeds on a folder that exists, so the "
                                         "clients' lock cannot keep two writers apart"),
     "%2"},
    {M::MountRename,
     QT_TRANSLATE_NOOP("store::Finding", "on this file system (%1) a rename without replace overwrote a file that "
                                         "exists, so a client could put a new file over another's"),
     "%2"},
    {M::MountAppend,
     QT_TRANSLATE_NOOP("store::Finding", "on this file system (%1) a write at the end of a file did not land at the "
                                         "end a fresh open sees, so lines of the chat log could overwrite each other"),
     "%2"},
    {M::MountStale,
     QT_TRANSLATE_NOOP("store::Finding",
                       "on this file system (%1) a fresh stat does not see the new size of a file just written (cached "
                       "attributes), so appends would overwrite lines other hosts wrote"),
     "%2"},
    {M::MountUnusable,
     QT_TRANSLATE_NOOP("store::Finding",
                       "on this file system (%1) the test of what the lock and the chat log rely on failed (%3)"),
     "%2"},
    {M::MountRclone,
     QT_TRANSLATE_NOOP("store::Finding",
                       "the shared folder is an rclone mount (%1): there mkdir of an existing folder succeeds and "
                       "creating a file may be refused, so the lock cannot keep writers apart"),
     "%2"},
};

// Catches a message added to the enum without a text, or a text too many, when the program is
// built. It relies on MessageCount being the last enumerator, and it compares only the counts: two
// entries in the wrong order pass here.
static_assert(std::size(AllTexts) == size_t(Finding::Message::MessageCount), "a text for every message");

// Takes a message's entry straight from the table by the enum's value, without a search. The value
// must be that of a real message; MessageCount itself would lie one past the end.
const Texts& textsOf(Finding::Message message)
{
    const Texts& texts = AllTexts[size_t(message)];
    // Tells of entries whose order differs from the enum's, which the check of the counts cannot
    // see. It works only in builds with assertions on, and only for the messages that are really
    // asked for.
    Q_ASSERT(texts.message == message);
    return texts;
}

// The remedy in the words of this system's commands.
const char* remedyOf(const Texts& texts)
{
    // A null Windows form means that the remedy names no system's commands or that its commands
    // fit both, so the common text is used on Windows too.
    return texts.windowsRemedy && !filesHaveOwners() ? texts.windowsRemedy : texts.remedy;
}

// "300 bytes", "12 KB", "5 MB", "1.5 GB".
QString sizeText(qint64 bytes, Language language)
{
    // Below 1024 the count is exact. One byte has a text of its own because the other is in the
    // plural.
    if (bytes < 1024)
        return bytes == 1 ? translated(language, Context, QT_TRANSLATE_NOOP("store::Finding", "1 byte"))
                          : translated(language, Context, QT_TRANSLATE_NOOP("store::Finding", "%1 bytes")).arg(bytes);
    // The order is that of the powers of 1024, as the loop below counts its divisions to choose
    // the unit. Each text is marked for translation here, where it is a literal; the lookup later
    // sees only the pointer.
    static const char* const units[] = {
        QT_TRANSLATE_NOOP("store::Finding", "%1 KB"), QT_TRANSLATE_NOOP("store::Finding", "%1 MB"),
        QT_TRANSLATE_NOOP("store::Finding", "%1 GB"), QT_TRANSLATE_NOOP("store::Finding", "%1 TB")};
    // A double keeps the fraction that the one decimal place is made from; integer division would
    // lose it.
    double value = double(bytes);
    // Starts one before the first unit. The size is at least 1024 here, so the loop runs at least
    // once and the index is 0 or more when it is used.
    int unit = -1;
    // Stops at the last unit even if the value is still large: 5000 TB is shown as such. 1536
    // bytes take one division to 1.5 and KB; 5242880 bytes take two to 5 and MB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // One decimal place below 10, whole numbers from there on: 1536 bytes give "1.5", while 10752
    // bytes are 10.5 KB and give "11".
    QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(qRound64(value));
    // Drops a decimal place that says nothing: 2048 bytes give "2.0" and then "2", and 10200
    // bytes, 9.96 KB, are rounded to "10.0" and then "10". This must come before the point is
    // turned into a comma, or ".0" would not be found.
    if (number.endsWith(QStringLiteral(".0")))
        number.chop(2);
    // QString::number writes a point whatever the locale, so the Russian decimal comma has to be
    // put in by hand: "1.5" becomes "1,5".
    if (language == Language::Russian)
        number.replace(QLatin1Char('.'), QLatin1Char(','));
    return translated(language, Context, units[unit]).arg(number);
}

// "45 s old", "2 min old", "3 h old", "4 days old".
QString ageText(qint64 seconds, Language language)
{
    // Translates first and puts the number in afterwards, as the lookup needs the text with its
    // %1.
    const auto say = [language](const char* text, qint64 n) { return translated(language, Context, text).arg(n); };
    // A file's time can lie in the future when another computer's clock set it. The sign is
    // turned, so that -90 reads as 90 s ahead.
    if (seconds < 0)
        return say(QT_TRANSLATE_NOOP("store::Finding", "dated %1 s ahead of this machine's clock"), -seconds);
    // Each unit is kept until two of the next are full, so a count of one never appears for
    // minutes, hours or days and the fixed plural "days" fits: 119 gives "119 s old", 120 gives "2
    // min old".
    if (seconds < 120)
        return say(QT_TRANSLATE_NOOP("store::Finding", "%1 s old"), seconds);
    // Whole minutes, rounded down: 7199 seconds give 119 min, and 7200 already fall to the hours
    // as 2 h.
    if (seconds < 2 * 3600)
        return say(QT_TRANSLATE_NOOP("store::Finding", "%1 min old"), seconds / 60);
    // Up to 47 h; from 172800 seconds on the age is given in days, beginning with 2.
    if (seconds < 2 * 86400)
        return say(QT_TRANSLATE_NOOP("store::Finding", "%1 h old"), seconds / 3600);
    // Days are the largest unit, so an old file's age simply grows in days, rounded down.
    return say(QT_TRANSLATE_NOOP("store::Finding", "%1 days old"), seconds / 86400);
}

// Makes the full path of an entry from the folder and the path relative to it, as a word for a
// command. "/srv/chat room" and "Users/Default.fil" give '/srv/chat room/Users/Default.fil' on
// Unix, with the quotes.
QString pathIn(const QString& folder, const QString& relativePath)
{
    // A relative path of "." stands for the folder itself, which then appears without "/." behind
    // it. The path is joined and its separators changed before it is quoted, so that the quotes
    // enclose the whole path and the pattern judges the form that is shown.
    return shellWord(
        commandPath(relativePath == QLatin1String(".") ? folder : folder + QLatin1Char('/') + relativePath));
}

// Words one parameter by its type; only paths use the folder, and plain text and paths are the
// same in both languages. The switch has no default, so a compiler that warns of unhandled
// enumerators points out a new type that has no case yet.
QString argText(const Finding::Arg& arg, const QString& folder, Language language)
{
    using T = Finding::Arg::Type;
    switch (arg.type) {
    case T::Plain:
        // Goes in exactly as the check gave it, neither translated nor quoted.
        return arg.text;
    case T::Phrase: {
        // One of the check's phrases, or a system reason as the store words its failures.
        const QByteArray source = arg.text.toUtf8();
        // The context of the findings is asked first. As translated gives the source back when it
        // finds nothing, getting the same text again is the sign that this context does not know
        // the phrase.
        const QString own = translated(language, Context, source.constData());
        // The second lookup uses the context "store". If that fails too, the phrase appears in its
        // source wording; in English both lookups return it unchanged.
        return own != arg.text ? own : translated(language, "store", source.constData());
    }
    case T::Path:
        // The parameter is relative to the shared folder, as pathIn expects.
        return pathIn(folder, arg.text);
    case T::Bytes:
        return sizeText(arg.number, language);
    case T::Seconds:
        return ageText(arg.number, language);
    }
    // Reached only by a type without a case above: the parameter then vanishes from the text and
    // the rest of the message still shows.
    return {};
}

// Decides where the word DIR begins and ends: a letter, a digit or an underscore next to it makes
// it part of a longer word, so "DIRECTORY" stays as it is, while a quote, a space or a colon
// beside it lets it be replaced.
bool wordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The message with its parameters in place of %1 … %99 and the folder in place of each word
// DIR, in one pass: nothing a parameter holds is replaced again.
QString fill(const QString& message, const Finding& finding, const QString& folder, Language language)
{
    // Parameters are only added here and the loop reads only the message, so a file name holding
    // "%2" or "DIR" comes out as it is. Chained QString::arg calls would not give that.
    QString out;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message.at(i);
        // A percent sign that ends the message or stands before anything but a digit is ordinary
        // text.
        if (c == QLatin1Char('%') && i + 1 < message.size() && message.at(i + 1).isDigit()) {
            // Runs over the digits and ends at the first character after the mark.
            qsizetype end = i + 1;
            int number = 0;
            // Reads at most two digits: "%2.new" gives 2, "%12" gives 12. A text must therefore
            // not put a digit right after a one-digit mark, as "%1" followed by 0 would be read as
            // parameter 10.
            while (end < message.size() && message.at(end).isDigit() && end < i + 3)
                number = number * 10 + message.at(end++).digitValue();
            // Marks count from 1, the list from 0. A number with no parameter, such as %9 in a
            // finding with seven, is not replaced: the percent sign is copied below and the digits
            // in the next rounds, so the mark stays visible in the output.
            if (number >= 1 && number <= finding.args.size()) {
                out += argText(finding.args.at(number - 1), folder, language);
                // Set to the mark's last character, as the loop's own step moves on to the next
                // one. For "%5" at position 10, end is 12 and i becomes 11.
                i = end - 1;
                continue;
            }
        }
        // The comparison with 'D' comes first and spares the others for nearly every character.
        // Near the end of the message mid gives fewer than three characters, which cannot equal
        // "DIR", so the later look at i + 3 stays within the message.
        if (c == QLatin1Char('D') && QStringView(message).mid(i, 3) == QLatin1String("DIR") &&
            (i == 0 || !wordCharacter(message.at(i - 1))) &&
            (i + 3 == message.size() || !wordCharacter(message.at(i + 3)))) {
            // Quoted as one word, because DIR mostly stands as an argument in a command. If the
            // folder passed in is itself "DIR", the same word comes out again.
            out += shellWord(commandPath(folder));
            // Skips "IR"; the loop's step passes the third character.
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

// Gives the problem alone, without the finding's path before it and without a capital at its
// start.
QString Finding::problem(Language language) const
{
    // No folder is known here, so the word DIR takes its place: it stays DIR in the text, and a
    // path parameter reads like DIR/Users/Default.fil, with a backslash as separator on Windows.
    return fill(translated(language, Context, textsOf(message).problem), *this, QStringLiteral("DIR"), language);
}

// Gives the remedy alone, in this system's form, with the real folder in its commands.
QString Finding::remedy(const QString& folder, Language language) const
{
    return fill(translated(language, Context, remedyOf(textsOf(message))), *this, folder, language);
}

QString Finding::text(const QString& folder, Language language) const
{
    return render(*this, folder, language);
}

// Joins path, problem and remedy. A profile with 7 lines in Users/Default.fil gives
// "Users/Default.fil: it has 7 of its ten lines; its missing lines read as empty text. Complete it
// to ten lines: ..." The path before the colon is for reading, so it stays relative and unquoted,
// unlike the paths in the commands.
QString render(const Finding& finding, const QString& folder, Language language)
{
    // A finding about the folder itself names it in its problem already.
    const QString prefix = finding.path == QLatin1String(".") ? QString() : finding.path + QStringLiteral(": ");
    const Texts& texts = textsOf(finding.message);
    // Filled before the first letter is made a capital, since some problems open with a parameter,
    // such as "%3 has the sticky bit": the capital has to go to the parameter's own first letter,
    // not to the percent sign.
    QString problem = fill(translated(language, Context, texts.problem), finding, folder, language);
    // The problem goes on after the path; without one it opens the sentence.
    if (prefix.isEmpty() && !problem.isEmpty())
        problem[0] = problem.at(0).toUpper();
    // The full stop added here closes the problem, whose text has none; the remedy is filled on
    // its own with the same parameters, so a number means the same in both texts.
    return prefix + problem + QStringLiteral(". ") +
           fill(translated(language, Context, remedyOf(texts)), finding, folder, language);
}

} // namespace store
