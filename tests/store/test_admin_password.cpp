/*
 * Tests how the administrator password is stored, checked, replaced and removed, first through
 * AdminPassword directly, then by running the razeve-share program. Each test works on a settings
 * file in its own temporary folder, and that file is the only state that passes between the steps:
 * an AdminPassword or a run of the program writes it, and another AdminPassword, QSettings or a
 * raw read checks what came out. The command tests feed the program through a pipe, while the
 * terminal tests give it a pseudo-terminal and answer its prompts. Both need razeve-share to be
 * built in RAZEVE_BIN_DIR beforehand.
 */
#include "store/Error.h"
#include "store/files/AdminPassword.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreTesting.h"

using store::AdminPassword;
using store::StoreError;

namespace {

// gtest builds a new fixture for every test, so no test sees a password that another one set. The
// command and terminal fixtures inherit the folder and both helpers.
class AdminPasswordTest : public ::testing::Test {
protected:
    // Only puts the path together. The file does not exist until a test or the code under test
    // writes it.
    QString file(const char* name = "admin.conf") const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // A missing or unreadable file gives the same empty result as an empty one, so a check that
    // some text is absent says nothing by itself about whether the file was written.
    QByteArray bytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Removed with its contents when the fixture goes, also after a failed assertion has left the
    // test early.
    QTemporaryDir dir;
};

TEST_F(AdminPasswordTest, DefaultSettingsFileIsTheInstallations)
{
    EXPECT_EQ(AdminPassword::defaultSettingsPath(), QStringLiteral("/etc/razeve-chat/admin.conf"));
}

TEST_F(AdminPasswordTest, OnlyTheExactPasswordVerifies)
{
    const AdminPassword password(file());
    password.set(QStringLiteral("Пароль Админа"));
    ASSERT_TRUE(password.isSet());

    EXPECT_TRUE(password.verify(QStringLiteral("Пароль Админа")));
    // Each entry differs from the password in one respect, so trimming, case folding or joining of
    // blanks before the hash would let one of them through. The last is a null string.
    const QString wrong[] = {
        QStringLiteral("пароль админа"), // letter case
        QStringLiteral("ПАРОЛЬ АДМИНА"),
        QStringLiteral("Пароль Админа "), // trailing blank
        QStringLiteral(" Пароль Админа"), // leading blank
        QStringLiteral("Пароль  Админа"), // blank doubled
        QStringLiteral("ПарольАдмина"),   QStringLiteral("Пароль Админ"), QString(),
    };
    for (const QString& attempt : wrong)
        EXPECT_FALSE(password.verify(attempt)) << attempt.toStdString();
}

TEST_F(AdminPasswordTest, NothingVerifiesWhenNoPasswordIsSet)
{
    const AdminPassword missing(file("missing.conf"));
    EXPECT_FALSE(missing.isSet());
    EXPECT_FALSE(missing.verify(QString()));
    EXPECT_FALSE(missing.verify(QStringLiteral("anything")));

    // A settings file without the key (or with an empty value) holds no password either.
    QFile other(file("other.conf"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // The hash under [general] is a decoy: a reader that looks for the key without minding its
    // section would take "x" for a password here.
    other.write("[general]\nhash=\"x\"\n[admin]\nhash=\n");
    other.close();
    const AdminPassword empty(file("other.conf"));
    EXPECT_FALSE(empty.isSet());
    EXPECT_FALSE(empty.verify(QString()));
    EXPECT_FALSE(empty.verify(QStringLiteral("x")));
}

TEST_F(AdminPasswordTest, TheFileHoldsASaltedArgon2idHashNotThePassword)
{
    const QString secret = QStringLiteral("correct horse");
    AdminPassword(file()).set(secret);
    const QByteArray text = bytes(file());
    EXPECT_FALSE(text.contains(secret.toUtf8()));

    // The same key QSettings reads, holding a libsodium Argon2id string that verifies.
    const QString hash = QSettings(file(), QSettings::IniFormat).value(QStringLiteral("admin/hash")).toString();
    // An Argon2id string has commas between its parameters, and QSettings splits an unquoted value
    // at commas into a list, whose toString() is empty. So this fails too when the value was
    // written without quotes.
    ASSERT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << text.toStdString();
    // sodium_init gives 0 the first time and 1 when the library is already set up, as it may be
    // after set(); only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    const QByteArray utf8 = secret.toUtf8();
    // Checked with libsodium itself, over the UTF-8 bytes of the password, so a fault shared by
    // set() and verify() cannot hide.
    EXPECT_EQ(crypto_pwhash_str_verify(hash.toLatin1().constData(), utf8.constData(), utf8.size()), 0);

    // Salted: the same password hashed again gives another string.
    AdminPassword(file("second.conf")).set(secret);
    const QString again =
        QSettings(file("second.conf"), QSettings::IniFormat).value(QStringLiteral("admin/hash")).toString();
    EXPECT_NE(hash, again);

    // Only a hash, so readable by the clients of every user; not writable by them.
    EXPECT_EQ(QFileInfo(file()).permissions() & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

TEST_F(AdminPasswordTest, ReadsAFileThatQSettingsWrote)
{
    ASSERT_GE(sodium_init(), 0);
    char hash[crypto_pwhash_STRBYTES];
    // 14 is the length in bytes of "pw,with,commas"; the terminating zero is not hashed.
    ASSERT_EQ(crypto_pwhash_str(hash, "pw,with,commas", 14, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    {
        // The inner block matters: QSettings writes its changes out at the latest when it is
        // destroyed, and the file must be complete before AdminPassword reads it.
        QSettings settings(file(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("admin/hash"), QString::fromLatin1(hash));
    }
    const AdminPassword password(file());
    EXPECT_TRUE(password.verify(QStringLiteral("pw,with,commas")));
    EXPECT_FALSE(password.verify(QStringLiteral("pw")));
}

TEST_F(AdminPasswordTest, ChangingReplacesAndRemovingClears)
{
    const AdminPassword password(file());
    password.set(QStringLiteral("first"));
    password.set(QStringLiteral("second"));
    EXPECT_FALSE(password.verify(QStringLiteral("first")));
    EXPECT_TRUE(password.verify(QStringLiteral("second")));

    // clear() tells whether there was something to remove: true here, false on the second call
    // below, when the file is already gone.
    EXPECT_TRUE(password.clear());
    EXPECT_FALSE(password.isSet());
    EXPECT_FALSE(password.verify(QStringLiteral("second")));
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_FALSE(password.clear());
}

TEST_F(AdminPasswordTest, CreatesTheSettingsFolderWhenMissing)
{
    // At an administrator's umask of 077 too, the folders made are open to every account's
    // client (0755) and the file is readable (0644); the folder that was there keeps its mode.
    const auto modeOf = [](const QString& path) {
        // Hides the helper of the same name in StoreTesting.h and gives the mode alone. A missing
        // path gives ~0u, which no mode cut to 07777 can equal, so it fails the comparisons below.
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : ~0u;
    };
    const unsigned before = modeOf(dir.path());
    // Under this mask a plain mkdir with 0777 would leave 0700, and a file made with 0666 would
    // get 0600. The 0755 and 0644 expected below therefore come about only when the modes are set
    // regardless of the mask. The mask belongs to the whole process, so it is put back right after
    // set().
    const mode_t mask = ::umask(077);
    const AdminPassword password(dir.path() + QStringLiteral("/etc/razeve-chat/admin.conf"));
    password.set(QStringLiteral("pw"));
    ::umask(mask);
    EXPECT_TRUE(password.verify(QStringLiteral("pw")));
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/etc")), 0755u);
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/etc/razeve-chat")), 0755u);
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/etc/razeve-chat/admin.conf")), 0644u);
    EXPECT_EQ(modeOf(dir.path()), before);
}

TEST_F(AdminPasswordTest, AFileThatCannotBeWrittenFailsWithTheCreateMessageAndKeepsTheOld)
{
    // A regular file used as a folder in the path makes the creation fail for root as well, which
    // taking away permissions would not.
    QFile blocker(file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = file("blocker") + QStringLiteral("/admin.conf");
    try {
        AdminPassword(path).set(QStringLiteral("pw"));
        FAIL() << "no failure";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Create);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ")))
            << e.message().toStdString();
    }

    // A folder standing where the file should be: the write fails, the folder stays.
    const AdminPassword onFolder(dir.path());
    EXPECT_THROW(onFolder.set(QStringLiteral("pw")), StoreError);
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

TEST_F(AdminPasswordTest, AFullDiskKeepsTheOldPassword)
{
    const AdminPassword password(file());
    password.set(QStringLiteral("old"));
    const QByteArray before = bytes(file());
    {
        // The limit holds for the whole process, so the block ends before the old password is
        // checked. The failing write has to leave the old file untouched, not cut it to 16 bytes.
        FileSizeLimit limit(16); // the settings file is about a hundred bytes
        const auto error = storeErrorOf([&] { password.set(QStringLiteral("new")); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(),
                  QStringLiteral("Cannot create file \"%1\". The file is too large: the file size limit is exceeded")
                      .arg(file()));
    }
    EXPECT_EQ(bytes(file()), before);
    EXPECT_TRUE(password.verify(QStringLiteral("old")));
    // entriesOf lists hidden entries too, so a temporary file left behind by the failed write
    // would show up here.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("admin.conf")});
}

TEST_F(AdminPasswordTest, AnUnreadableFileIsAnOpenFailureNotAMissingPassword)
{
    // A folder where the file should be cannot be read, even by root.
    try {
        // The exception is the point: an answer of false would make a settings file that cannot be
        // read look like one without a password.
        AdminPassword(dir.path()).isSet();
        FAIL() << "no failure";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Open);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot open file \"") + dir.path() + QStringLiteral("\". ")))
            << e.message().toStdString();
    }

    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const AdminPassword password(file());
    password.set(QStringLiteral("pw"));
    // Leaves the owner write permission only (0200), so opening the file for reading fails even
    // for the account that made it. Root is not stopped by this, hence the skip above.
    ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::WriteOwner));
    try {
        password.isSet();
        FAIL() << "no failure";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Open);
    }
}

// The installation tool: razeve-share admin-password [--config FILE] [--remove].
class AdminPasswordCommandTest : public AdminPasswordTest {
protected:
    // exitCode is -1 when the program did not start or was ended by a signal, so such a run also
    // passes a check for "not 0"; tests of refusals therefore look at more than the code.
    struct Result {
        int exitCode;
        QByteArray out;
        QByteArray err;
    };

    Result run(const QStringList& args, const QByteArray& input = {}) const
    {
        QProcess process;
        process.start(QStringLiteral(RAZEVE_BIN_DIR "/razeve-share"),
                      QStringList{QStringLiteral("admin-password")} + args);
        if (!process.waitForStarted())
            return {-1, {}, "razeve-share did not start"};
        process.write(input);
        // Gives the program the end of its input once the bytes are written. Without it a password
        // with no line end, or an empty input, would leave the program waiting for more.
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    // Points the program at the test's own file; a run without these arguments does not name it.
    QStringList config() const { return {QStringLiteral("--config"), file()}; }
};

TEST_F(AdminPasswordCommandTest, StoresTheHashOfTheLineReadFromStandardInput)
{
    const Result r = run(config(), QByteArray("Пароль с пробелом \n"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(bytes(file()).contains("Пароль"));
    const AdminPassword password(file());
    // Only the line end is taken off: the trailing blank belongs to the password.
    EXPECT_TRUE(password.verify(QStringLiteral("Пароль с пробелом ")));
    EXPECT_FALSE(password.verify(QStringLiteral("Пароль с пробелом")));
}

// On a terminal the password is asked twice and not echoed.
class AdminPasswordTerminalTest : public AdminPasswordTest {
protected:
    struct Result {
        int exitCode = -1;
        QByteArray screen; // everything the terminal showed
    };

    // Runs the program with a new pseudo-terminal as its input, output and error, and plays the
    // person at the keyboard from the master end. The loop collects output and sends one answer
    // per prompt until the program closes the terminal or falls silent.
    Result runOnTerminal(const QList<QByteArray>& answers) const
    {
        // Both strings are made before the fork, so the child has nothing left to do but exec.
        const QByteArray program = RAZEVE_BIN_DIR "/razeve-share";
        const QByteArray config = QFile::encodeName(file());
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0)
            return {};
        if (pid == 0) {
            ::execl(program.constData(), program.constData(), "admin-password", "--config", config.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        Result result;
        qsizetype answered = 0;
        // The first entry is only the end of "New administrator password: ". The second is the
        // full text, so that the first prompt, still at the end of the screen, cannot be taken for
        // the second and answered twice.
        const QByteArray prompts[] = {"password: ", "Repeat the password: "};
        for (;;) {
            pollfd p{master, POLLIN, 0};
            // The 20 seconds are counted anew for each wait, so they limit the program's silence
            // and not its whole run.
            if (::poll(&p, 1, 20000) <= 0)
                break;
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break; // the child closed the terminal (EIO)
            // Prompts are looked for in the collected text and not in the last read alone, as one
            // prompt may arrive in several pieces.
            result.screen.append(buffer, n);
            // Answer each prompt once it is on the screen.
            if (answered < answers.size() && answered < 2 && result.screen.endsWith(prompts[answered])) {
                // The line end stands for the Enter key. Advancing answered here moves the check
                // on to the next prompt.
                const QByteArray line = answers[answered++] + '\n';
                if (::write(master, line.constData(), size_t(line.size())) != line.size())
                    break;
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }
};

TEST_F(AdminPasswordTerminalTest, AsksTwiceWithoutEcho)
{
    const Result r = runOnTerminal({"Tайна 1", "Tайна 1"});
    ASSERT_EQ(r.exitCode, 0) << r.screen.toStdString();
    EXPECT_TRUE(r.screen.contains("New administrator password: ")) << r.screen.toStdString();
    // With echo on, the terminal would send the typed answer back to the master end, and it would
    // be part of the screen.
    EXPECT_FALSE(r.screen.contains("Tайна")) << r.screen.toStdString();
    EXPECT_TRUE(AdminPassword(file()).verify(QStringLiteral("Tайна 1")));
}

TEST_F(AdminPasswordTerminalTest, TwoDifferentAnswersChangeNothing)
{
    const Result r = runOnTerminal({"one", "two"});
    EXPECT_EQ(r.exitCode, 1) << r.screen.toStdString();
    EXPECT_TRUE(r.screen.contains("differ")) << r.screen.toStdString();
    // The first answer must not be stored before the second has confirmed it, so no file may
    // appear at all.
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(AdminPasswordCommandTest, TakesACarriageReturnLineEndAndNoLineEnd)
{
    ASSERT_EQ(run(config(), "secret\r\n").exitCode, 0);
    EXPECT_TRUE(AdminPassword(file()).verify(QStringLiteral("secret")));
    // Replaces "secret" from the run before, so the check below cannot pass on the old hash.
    ASSERT_EQ(run(config(), "other").exitCode, 0);
    EXPECT_TRUE(AdminPassword(file()).verify(QStringLiteral("other")));
}

TEST_F(AdminPasswordCommandTest, RefusesAnEmptyPasswordAndKeepsTheOldOne)
{
    ASSERT_EQ(run(config(), "old\n").exitCode, 0);
    // In turn: no input at all, an empty line, and two bytes that never occur in valid UTF-8. The
    // old password is checked after each, so a refusal that had already cleared the file would be
    // noticed.
    for (const QByteArray& input : {QByteArray(), QByteArray("\n"), QByteArray("\xff\xfe\n")}) {
        const Result r = run(config(), input);
        EXPECT_NE(r.exitCode, 0) << input.toHex().toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(AdminPassword(file()).verify(QStringLiteral("old")));
    }
}

TEST_F(AdminPasswordCommandTest, RemovesThePassword)
{
    ASSERT_EQ(run(config(), "pw\n").exitCode, 0);
    const Result removed = run(config() + QStringList{QStringLiteral("--remove")});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_FALSE(AdminPassword(file()).isSet());
    EXPECT_FALSE(QFileInfo::exists(file()));
    // Removing again is no failure, but says that none was set.
    const Result again = run(config() + QStringList{QStringLiteral("--remove")});
    EXPECT_EQ(again.exitCode, 0);
    // Either stream may carry the notice; the test asks only that the program is not silent.
    EXPECT_FALSE(QByteArray(again.out + again.err).isEmpty());
}

TEST_F(AdminPasswordCommandTest, FailsClearlyOnBadArgumentsAndUnwritableFiles)
{
    // Here --config lacks its value; the next run has an unknown option, with a password waiting
    // on the input.
    EXPECT_NE(run({QStringLiteral("--config")}).exitCode, 0);
    EXPECT_NE(run({QStringLiteral("--bogus")}, "pw\n").exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(file()));

    // A folder in place of the file, as in the test of AdminPassword above: the StoreError has to
    // reach the user as a message on standard error and an exit code other than 0.
    const Result r = run({QStringLiteral("--config"), dir.path()}, "pw\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Cannot create file")) << r.err.toStdString();
}

} // namespace
