// The shared folder reached by every form of path the system gives for it (on Windows a drive
// letter with either separator, a long path, a UNC share), the files' names found whatever their
// letter case, and absolute paths (a save dialog's) taken as such: the same cases on Linux and,
// cross-built, under Windows (Wine).

#include "store/files/Export.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"
#include "store/platform/Os.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace os = store::os;

namespace {

QByteArray cp1251(const char* utf8)
{
    return store::encode(QString::fromUtf8(utf8));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of folder whose names equal name without regard to letter case.
QStringList entriesLike(const QString& folder, const QString& name)
{
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found.append(entry);
    return found;
}

// A profile and a file outside the folder, through the folder's path spelled root: found in any
// letter case (Cyrillic too), replaced without a second name beside it, the bytes Windows-1251 as
// written; and a save dialog's path outside the folder, in the separators of root, taken as such.
void reachesTheSameFiles(const QString& temp, const QString& chat, const QString& root)
{
    SCOPED_TRACE(root.toStdString());
    const QByteArray before = cp1251("Иван\r\n5\r\n");
    writeFile(chat + QStringLiteral("/Users/Иван.fil"), before);
    const store::SharedFolder folder(root);
    EXPECT_EQ(folder.loadBytes(QStringLiteral("users\\ИВАН.FIL")), before);
    EXPECT_TRUE(folder.fileExists(QStringLiteral("USERS/иван.Fil")));

    const QByteArray after = cp1251("Иван\r\n6\r\n");
    folder.saveBytes(QStringLiteral("Users/иВАН.fil"), after);
    const QStringList names = entriesLike(chat + QStringLiteral("/Users"), QStringLiteral("иван.fil"));
    ASSERT_EQ(names.size(), 1) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readFile(chat + QStringLiteral("/Users/") + names.first()), after);

    const QString outside = temp + QStringLiteral("/Сохранено.txt");
    const QString there = root.contains(QLatin1Char('\\')) ? QDir::toNativeSeparators(outside) : outside;
    folder.saveBytes(there, cp1251("сохранено"));
    EXPECT_EQ(readFile(outside), cp1251("сохранено"));
    EXPECT_EQ(folder.loadBytes(there), cp1251("сохранено"));
    EXPECT_TRUE(QFile::remove(outside));
    EXPECT_TRUE(QFile::remove(chat + QStringLiteral("/Users/") + names.first()));
}

class SharePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        temp = m_temp.path();
        chat = temp + QStringLiteral("/chat");
        ASSERT_TRUE(QDir().mkpath(chat + QStringLiteral("/Users")));
    }
    QString temp, chat;

private:
    QTemporaryDir m_temp;
};

} // namespace

TEST(PathRoot, OfAnAbsolutePath)
{
    const struct {
        const char* path;
        qsizetype root;
    } cases[] = {
        {"Users/a.fil", 0},
        {"a.fil", 0},
        {"", 0},
        {"/srv/chat", 1},
#ifdef _WIN32
        {"C:\\chat", 3},
        {"C:/chat", 3},
        {"c:", 2},
        {"C:chat", 2},
        {"\\chat", 1},
        {"\\\\server\\share\\chat", 14},
        {"//server/share", 14},
        {"\\\\server", 8},
        {"\\\\?\\C:\\chat", 7},
        {"\\\\?\\UNC\\server\\share\\chat", 20},
        {"\\\\?\\unc\\server", 14},
        {"\\\\?\\", 4},
        {"\\\\.\\C:\\chat", 7},
        {"Users\\a.fil", 0},
        {"1:chat", 0},
#else
        {"C:\\chat", 0},
        {"\\\\server\\share", 0},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::pathRootLength(QString::fromUtf8(c.path)), c.root) << c.path;
}

// Where the folder's path is given as Qt gives it, with a separator at its end, and on Windows
// in native separators and in the long form.
TEST_F(SharePaths, EveryLocalSpellingOfTheRootReachesTheSameFiles)
{
    QStringList roots{chat, chat + QLatin1Char('/')};
#ifdef _WIN32
    const QString native = QDir::toNativeSeparators(chat);
    roots << native << QStringLiteral("\\\\?\\") + native;
#else
    roots << QString(chat).replace(QLatin1Char('/'), QStringLiteral("//"));
#endif
    for (const QString& root : std::as_const(roots))
        reachesTheSameFiles(temp, chat, root);
}

#ifdef _WIN32
// The same folder as a UNC path, through the host's administrative share of its drive.
TEST_F(SharePaths, AUncRootReachesTheSameFiles)
{
    const QString native = QDir::toNativeSeparators(chat);
    const QString unc = QStringLiteral("\\\\localhost\\") + native.at(0) + QLatin1Char('$') + native.mid(2);
    os::Stat st;
    if (os::statAt(os::CurrentFolder, os::encodeName(unc).constData(), &st, 0) != 0)
        GTEST_SKIP() << "the host's administrative share " << unc.toStdString()
                     << " is not reachable here: " << os::errorText(errno).toStdString();
    reachesTheSameFiles(temp, chat, unc);
    reachesTheSameFiles(temp, chat, QStringLiteral("\\\\?\\UNC\\") + unc.mid(2));
}
#endif

#ifdef _WIN32
// A shared folder at the root of a drive (a mapped network drive's Z:\): its files are found, and a
// save dialog's path to one of them is known as the chat's own. The drive is RAZEVE_TEST_DRIVE
// where it is set, an empty folder's (Wine's DefineDosDeviceW makes none: scripts/build-windows.sh
// gives one in the prefix), else one given to the test's folder here.
TEST_F(SharePaths, ADriveRootIsASharedFolderToo)
{
    QString given = qEnvironmentVariable("RAZEVE_TEST_DRIVE");
    wchar_t drive[] = L"R:";
    if (given.isEmpty()) {
        for (; drive[0] > L'K' && ::GetLogicalDrives() & (1u << (drive[0] - L'A')); --drive[0]) { }
        if (!::DefineDosDeviceW(0, drive, reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(chat).utf16())))
            GTEST_SKIP() << "no drive letter can be given to a folder here: " << ::GetLastError();
    }
    const QString root = (given.isEmpty() ? QString::fromWCharArray(drive) : given) + QLatin1Char('\\');
    const QString top = QDir::fromNativeSeparators(root);
    const bool reached = QDir().mkpath(top + QStringLiteral("Users"));
    if (reached) {
        reachesTheSameFiles(temp, top, root);
        const store::SharedFolder folder(root);
        EXPECT_TRUE(store::isChatsOwnFile(folder, root + QStringLiteral("Users\\Анна.fil")));
        EXPECT_TRUE(store::isChatsOwnFile(folder, top + QStringLiteral("comms.FIL")));
        EXPECT_FALSE(store::isChatsOwnFile(folder, temp + QStringLiteral("/Users/Анна.fil")));
        if (!given.isEmpty()) {
            EXPECT_TRUE(QDir(top + QStringLiteral("Users")).removeRecursively());
        }
    }
    if (given.isEmpty())
        ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, nullptr);
    if (!reached)
        GTEST_SKIP() << "the drive " << root.toStdString() << " does not reach a folder here";
}
#endif
