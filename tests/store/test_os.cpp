// The store's door to the system, the same cases on Linux and under Windows (Wine): what the
// lock and the formats above it rely on.

#include "store/platform/Os.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <unistd.h>
#endif

namespace os = store::os;

namespace {

bool underWine()
{
#ifdef _WIN32
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

class Os : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        root = os::openAt(os::CurrentFolder, os::encodeName(m_temp.path()).constData(), os::ReadOnly | os::FolderOnly);
        ASSERT_GE(root, 0) << os::errorText(errno).toStdString();
    }
    void TearDown() override
    {
        if (root >= 0)
            os::close(root);
    }

    int open(const char* name, unsigned flags, int dir = -1)
    {
        return os::openAt(dir < 0 ? root : dir, name, flags, 0644);
    }

    void put(const char* name, const QByteArray& bytes, int dir = -1)
    {
        const int fd = open(name, os::WriteOnly | os::Create | os::Exclusive | os::NoFollow, dir);
        ASSERT_GE(fd, 0) << name << ": " << os::errorText(errno).toStdString();
        EXPECT_EQ(os::write(fd, bytes.constData(), bytes.size()), bytes.size());
        os::close(fd);
    }

    QByteArray content(const char* name, int dir = -1)
    {
        const int fd = open(name, os::ReadOnly | os::NoFollow, dir);
        EXPECT_GE(fd, 0) << name << ": " << os::errorText(errno).toStdString();
        QByteArray out(1 << 16, '\0');
        const std::int64_t got = fd < 0 ? 0 : os::readAt(fd, out.data(), out.size(), 0);
        os::close(fd);
        out.truncate(qsizetype(std::max<std::int64_t>(got, 0)));
        return out;
    }

    QTemporaryDir m_temp;
    int root = -1;
};

// errno of a failed call, -1 when it succeeded (its descriptor closed).
int failure(int r)
{
    if (r >= 0)
        return -1;
    EXPECT_FALSE(os::errorText(errno).trimmed().isEmpty());
    return errno;
}

int opened(int fd)
{
    if (fd >= 0)
        os::close(fd);
    return failure(fd);
}

TEST_F(Os, OpensAndCreatesTellWhatIsThere)
{
    put("text.fil", "a\r\n");
    ASSERT_EQ(os::makeFolderAt(root, "Users", 0777), 0);
    const struct {
        const char* name;
        unsigned flags;
        int err;
    } cases[] = {
        {"text.fil", os::WriteOnly | os::Create | os::Exclusive, EEXIST},
        {"Users", os::WriteOnly | os::Create | os::Exclusive, EEXIST},
        {"missing.fil", os::ReadOnly, ENOENT},
        {"missing/text.fil", os::ReadOnly, ENOENT},
        {"missing/text.fil", os::WriteOnly | os::Create, ENOENT},
        {"", os::ReadOnly, ENOENT},
        {"text.fil", os::ReadOnly | os::FolderOnly, ENOTDIR},
        {"Users", os::WriteOnly, EISDIR},
        {"Users", os::ReadOnly | os::FolderOnly, -1},
        {"text.fil", os::ReadWrite | os::NoFollow, -1},
        {"Users/../text.fil", os::ReadOnly, -1},
        {"./Users/./", os::ReadOnly | os::FolderOnly, -1},
        {"new.fil", os::WriteOnly | os::Create | os::Exclusive, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opened(open(c.name, c.flags)), c.err) << "\"" << c.name << "\" " << c.flags;
    EXPECT_EQ(failure(os::makeFolderAt(root, "Users", 0777)), EEXIST);
    EXPECT_EQ(failure(os::makeFolderAt(root, "text.fil", 0777)), EEXIST);
    EXPECT_EQ(opened(os::openAt(12345, "text.fil", os::ReadOnly)), EBADF);
    const int file = open("text.fil", os::ReadOnly);
    EXPECT_EQ(opened(os::openAt(file, "x", os::ReadOnly)), ENOTDIR);
    os::close(file);
    // Truncate empties what is there; Create alone keeps it.
    int fd = open("text.fil", os::WriteOnly | os::Create);
    os::close(fd);
    EXPECT_EQ(content("text.fil"), "a\r\n");
    fd = open("text.fil", os::WriteOnly | os::Truncate);
    ASSERT_GE(fd, 0);
    os::close(fd);
    EXPECT_EQ(content("text.fil"), "");
}

TEST_F(Os, ReadsAndWritesAtOffsetsAndAppendsAtTheTrueEnd)
{
    put("text.fil", "0123456789");
    const int reader = open("text.fil", os::ReadOnly);
    ASSERT_GE(reader, 0);
    char out[32] = {};
    EXPECT_EQ(os::readAt(reader, out, 3, 4), 3);
    EXPECT_EQ(QByteArray(out, 3), "456");
    EXPECT_EQ(os::readAt(reader, out, 100, 8), 2);
    EXPECT_EQ(os::readAt(reader, out, 10, 50), 0);
    // A read at an offset leaves the position where plain reads go.
    EXPECT_EQ(os::position(reader), 0);
    EXPECT_EQ(os::read(reader, out, 2), 2);
    EXPECT_EQ(QByteArray(out, 2), "01");
    EXPECT_EQ(os::position(reader), 2);
    ASSERT_TRUE(os::setPosition(reader, 7));
    EXPECT_EQ(os::read(reader, out, 10), 3);
    EXPECT_EQ(os::read(reader, out, 10), 0);

    // Two appenders, each opened before the other wrote: every write lands at the end the file
    // has at that moment, never where the descriptor's own end was.
    const int a = open("text.fil", os::WriteOnly | os::Append);
    const int b = open("text.fil", os::ReadWrite | os::Append);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(os::write(a, "A1", 2), 2);
    EXPECT_EQ(os::write(b, "B1", 2), 2);
    // Each one's position is past what it wrote: where its bytes landed can be told.
    EXPECT_EQ(os::position(a), 12);
    EXPECT_EQ(os::position(b), 14);
    // Also a write at an offset of an appending descriptor (as Linux's pwrite with O_APPEND).
    EXPECT_EQ(os::writeAt(a, "A2", 2, 0), 2);
    EXPECT_EQ(os::sync(a), 0) << os::errorText(errno).toStdString();
    EXPECT_EQ(content("text.fil"), "0123456789A1B1A2");
    // The reader opened first sees what the others wrote.
    EXPECT_EQ(os::readAt(reader, out, 100, 10), 6);
    EXPECT_EQ(QByteArray(out, 6), "A1B1A2");

    // Without append, writes go where they are told; with it again, to the end.
    ASSERT_EQ(os::setAppend(b, false), 0);
    EXPECT_EQ(os::writeAt(b, "xy", 2, 0), 2);
    ASSERT_TRUE(os::setPosition(b, 2));
    EXPECT_EQ(os::write(b, "z", 1), 1);
    EXPECT_EQ(os::truncate(b, 14), 0);
    ASSERT_EQ(os::setAppend(b, true), 0);
    EXPECT_EQ(os::write(b, "!", 1), 1);
    EXPECT_EQ(content("text.fil"), "xyz3456789A1B1!");
    // Truncating an appending descriptor, and a descriptor's copy sharing its position.
    EXPECT_EQ(os::truncate(a, 3), 0);
    EXPECT_EQ(content("text.fil"), "xyz");
    EXPECT_EQ(failure(os::truncate(reader, 0)), EINVAL);
    const int copy = os::duplicate(reader);
    ASSERT_GE(copy, 0);
    ASSERT_TRUE(os::setPosition(copy, 1));
    EXPECT_EQ(os::position(reader), 1);
    EXPECT_EQ(os::read(reader, out, 10), 2);
    for (int fd : {reader, a, b, copy})
        EXPECT_EQ(os::close(fd), 0);
    EXPECT_EQ(failure(os::close(copy)), EBADF);
    EXPECT_EQ(failure(int(os::read(copy, out, 1))), EBADF);
}

// Appenders at the same moment, each with its own descriptor as another client has: no write
// lands over another's, none is lost, none is torn.
TEST_F(Os, AppendsAtTheSameMomentAllLandWhole)
{
    put("text.fil", "");
    constexpr int Writers = 4, Lines = 500;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            const int fd = open("text.fil", os::WriteOnly | os::Append);
            ASSERT_GE(fd, 0);
            for (int i = 0; i < Lines; ++i) {
                const QByteArray line = "writer " + QByteArray::number(w) + " line " + QByteArray::number(i) + "\r\n";
                ASSERT_EQ(os::write(fd, line.constData(), line.size()), line.size());
            }
            os::close(fd);
        });
    for (std::thread& t : writers)
        t.join();
    os::Stat st;
    ASSERT_EQ(os::statAt(root, "text.fil", &st, 0), 0);
    const int fd = open("text.fil", os::ReadOnly);
    QByteArray all(qsizetype(st.size), '\0');
    ASSERT_EQ(os::readAt(fd, all.data(), all.size(), 0), st.size);
    os::close(fd);
    QList<QByteArray> lines = all.split('\n');
    EXPECT_TRUE(lines.takeLast().isEmpty());
    // Wine writes at the end as a look at the size and a write there, two steps another
    // appender can come between (real Windows appends in one, as Linux does).
    if (underWine() && lines.size() < Writers * Lines)
        GTEST_SKIP() << "Wine's appends are not atomic: " << lines.size() << " of " << Writers * Lines
                     << " lines are there";
    ASSERT_EQ(lines.size(), Writers * Lines);
    QList<int> next(Writers, 0);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        ASSERT_EQ(words.size(), 4) << line.constData();
        const int w = words[1].toInt();
        ASSERT_TRUE(w >= 0 && w < Writers) << line.constData();
        EXPECT_EQ(words[3].toInt(), next[w]++) << line.constData();
    }
}

TEST_F(Os, AFileKeepsItsIdentityThroughOpensAndARename)
{
    put("a.fil", "a");
    put("b.fil", "bb");
    os::Stat byName, byFd, second, other;
    ASSERT_EQ(os::statAt(root, "a.fil", &byName, os::StatNoFollow), 0);
    const int one = open("a.fil", os::ReadOnly);
    const int two = open("a.fil", os::ReadWrite);
    ASSERT_EQ(os::statOf(one, &byFd), 0);
    ASSERT_EQ(os::statOf(two, &second), 0);
    ASSERT_EQ(os::statAt(root, "b.fil", &other, 0), 0);
    EXPECT_TRUE(os::isFile(byName.mode));
    EXPECT_EQ(byName.size, 1);
    EXPECT_EQ(other.size, 2);
    EXPECT_EQ(byName.links, 1u);
    EXPECT_GT(byName.mtimeSec, 1600000000);
    EXPECT_LT(byName.mtimeNsec, 1000000000L);
    for (const os::Stat* same : {&byFd, &second}) {
        EXPECT_EQ(same->device, byName.device);
        EXPECT_EQ(same->inode, byName.inode);
    }
    EXPECT_FALSE(other.device == byName.device && other.inode == byName.inode);
    os::close(one);
    os::close(two);
    ASSERT_EQ(os::renameAt(root, "a.fil", root, "c.fil", os::NoReplace), 0);
    os::Stat renamed;
    ASSERT_EQ(os::statAt(root, "c.fil", &renamed, os::StatNoFollow), 0);
    EXPECT_EQ(renamed.inode, byName.inode);
    EXPECT_EQ(failure(os::statAt(root, "a.fil", &renamed, 0)), ENOENT);
    // A second name is the same file with two links.
    ASSERT_EQ(os::linkAt(root, "c.fil", root, "d.fil"), 0) << os::errorText(errno).toStdString();
    ASSERT_EQ(os::statAt(root, "d.fil", &renamed, 0), 0);
    EXPECT_EQ(renamed.inode, byName.inode);
    EXPECT_EQ(renamed.links, 2u);
    EXPECT_EQ(failure(os::linkAt(root, "c.fil", root, "b.fil")), EEXIST);

    os::Stat folder, itself, absolute;
    ASSERT_EQ(os::makeFolderAt(root, "Users", 0777), 0);
    ASSERT_EQ(os::statAt(root, "Users", &folder, os::StatNoFollow), 0);
    EXPECT_TRUE(os::isFolder(folder.mode));
    ASSERT_EQ(os::statAt(root, "", &itself, os::StatEmptyPath), 0);
    const QByteArray path = os::encodeName(m_temp.path());
    ASSERT_EQ(os::statAt(os::CurrentFolder, path.constData(), &absolute, os::StatFromLookup), 0);
    EXPECT_TRUE(os::isFolder(itself.mode));
    EXPECT_EQ(itself.inode, absolute.inode);
    // A relative path from the current folder reaches the same file.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_temp.path()));
    EXPECT_EQ(os::statAt(os::CurrentFolder, "c.fil", &renamed, 0), 0);
    QDir::setCurrent(before);
    EXPECT_EQ(renamed.inode, byName.inode);
}

TEST_F(Os, ARenameReplacesOrRefusesAndNeverLosesTheTarget)
{
    put("Default.fil", "old");
    put(".Default.fil.tmp-1", "new");
    put(".Default.fil.tmp-2", "newer");
    EXPECT_EQ(failure(os::renameAt(root, ".Default.fil.tmp-1", root, "Default.fil", os::NoReplace)), EEXIST);
    EXPECT_EQ(content("Default.fil"), "old");
    EXPECT_EQ(content(".Default.fil.tmp-1"), "new");
    ASSERT_EQ(os::renameAt(root, ".Default.fil.tmp-1", root, "Default.fil", 0), 0);
    EXPECT_EQ(content("Default.fil"), "new");
    EXPECT_EQ(failure(os::renameAt(root, "missing.fil", root, "Default.fil", 0)), ENOENT);

    // Over a file another client holds open for reading: Linux replaces it and the reader keeps
    // the bytes it opened; Windows (and Wine alike) refuses while the file is open, busy as on
    // SMB, and leaves it untouched.
    const int reader = open("Default.fil", os::ReadOnly);
    ASSERT_GE(reader, 0);
    const int r = os::renameAt(root, ".Default.fil.tmp-2", root, "Default.fil", 0);
    const int err = errno;
    if (os::hasOwners()) {
        ASSERT_EQ(r, 0) << os::errorText(err).toStdString();
        EXPECT_EQ(content("Default.fil"), "newer");
        char kept[8] = {};
        EXPECT_EQ(os::readAt(reader, kept, 8, 0), 3);
        EXPECT_EQ(QByteArray(kept, 3), "new");
        os::close(reader);
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(err, EBUSY);
        EXPECT_EQ(content("Default.fil"), "new");
        os::close(reader);
        EXPECT_EQ(os::renameAt(root, ".Default.fil.tmp-2", root, "Default.fil", 0), 0);
        EXPECT_EQ(content("Default.fil"), "newer");
    }

    // Between folders: a file written inside the lock folder moves into place.
    ASSERT_EQ(os::makeFolderAt(root, ".razeve-chat.lock", 0777), 0);
    const int lock = open(".razeve-chat.lock", os::ReadOnly | os::FolderOnly | os::NoFollow);
    ASSERT_GE(lock, 0);
    put("staged", "staged", lock);
    ASSERT_EQ(os::renameAt(lock, "staged", root, "text.fil", os::NoReplace), 0);
    EXPECT_EQ(content("text.fil"), "staged");
    // A folder renames as a whole. What is made through its descriptor afterwards lands in the
    // folder it was opened on (Linux, and Windows where the system tells where the folder went)
    // or fails as a folder that is gone (Wine), never in a new folder of the old name.
    put("owner", "1", lock);
    ASSERT_EQ(os::renameAt(root, ".razeve-chat.lock", root, ".razeve-chat.lock.old", os::NoReplace), 0)
        << os::errorText(errno).toStdString();
    EXPECT_EQ(content(".razeve-chat.lock.old/owner"), "1");
    ASSERT_EQ(os::makeFolderAt(root, ".razeve-chat.lock", 0777), 0);
    const int late = os::openAt(lock, "late", os::WriteOnly | os::Create | os::Exclusive);
    const int err2 = errno;
    os::Stat st;
    EXPECT_EQ(failure(os::statAt(root, ".razeve-chat.lock/late", &st, 0)), ENOENT);
    QList<QByteArray> names;
    if (os::hasOwners() || late >= 0) {
        ASSERT_GE(late, 0);
        EXPECT_EQ(os::statAt(root, ".razeve-chat.lock.old/late", &st, 0), 0);
        ASSERT_TRUE(os::listNames(lock, names));
        EXPECT_EQ(names.size(), 2);
        os::close(late);
    } else {
        EXPECT_EQ(err2, ENOENT);
        EXPECT_FALSE(os::listNames(lock, names));
        EXPECT_EQ(errno, ENOENT);
    }
    os::close(lock);
}

// A folder with a file open in it (a reader's lock record): Linux renames it; Windows refuses
// while the file is open, busy (a sharing violation, not a want of rights), as SMB does.
TEST_F(Os, AFolderWithAFileOpenInItIsBusyToRenameOnWindows)
{
    ASSERT_EQ(os::makeFolderAt(root, ".razeve-chat.lock", 0777), 0);
    put(".razeve-chat.lock/owner", "1");
    const int record = open(".razeve-chat.lock/owner", os::ReadOnly);
    ASSERT_GE(record, 0);
    const int moved = os::renameAt(root, ".razeve-chat.lock", root, ".razeve-chat.lock.stale", os::NoReplace);
    const int err = errno;
    os::close(record);
    if (!os::hasOwners() && moved == 0 && underWine())
        GTEST_SKIP() << "Wine renames a folder with a file open in it; Windows refuses";
    if (os::hasOwners()) {
        EXPECT_EQ(moved, 0) << os::errorText(err).toStdString();
    } else {
        EXPECT_EQ(moved, -1);
        EXPECT_EQ(err, EBUSY) << os::errorText(err).toStdString();
        EXPECT_EQ(os::renameAt(root, ".razeve-chat.lock", root, ".razeve-chat.lock.stale", os::NoReplace), 0);
    }
    EXPECT_EQ(content(".razeve-chat.lock.stale/owner"), "1");
}

TEST_F(Os, FoldersAreMadeListedAndRemovedOnlyWhenEmpty)
{
    ASSERT_EQ(os::makeFolderAt(root, ".razeve-chat.lock", 0777), 0);
    const int lock = open(".razeve-chat.lock", os::ReadOnly | os::FolderOnly);
    ASSERT_GE(lock, 0);
    put("owner", "1", lock);
    EXPECT_EQ(failure(os::removeAt(root, ".razeve-chat.lock", os::RemoveFolder)), ENOTEMPTY);
    EXPECT_EQ(failure(os::removeAt(root, ".razeve-chat.lock", 0)), EISDIR);
    EXPECT_EQ(failure(os::removeAt(lock, "owner", os::RemoveFolder)), ENOTDIR);
    EXPECT_EQ(failure(os::removeAt(root, "missing.fil", 0)), ENOENT);
    // A file this process still holds open goes too. Its name is gone at once on Linux; on
    // Windows it may wait for the last handle to close, and until then every open of it is
    // refused as busy; Wine still opens it meanwhile.
    put("taken.fil", "x");
    const int held = open("taken.fil", os::ReadWrite | os::Append);
    ASSERT_GE(held, 0);
    EXPECT_EQ(os::removeAt(root, "taken.fil", 0), 0) << os::errorText(errno).toStdString();
    const int meanwhile = opened(open("taken.fil", os::ReadOnly));
    if (os::hasOwners())
        EXPECT_EQ(meanwhile, ENOENT);
    else if (underWine())
        EXPECT_EQ(meanwhile, -1);
    else
        EXPECT_TRUE(meanwhile == ENOENT || meanwhile == EBUSY) << meanwhile;
    os::close(held);
    os::Stat gone;
    EXPECT_EQ(failure(os::statAt(root, "taken.fil", &gone, 0)), ENOENT);
    // Cyrillic names are kept as they are, both ways.
    const QString anna = QString::fromUtf8("Анна.fil");
    put(os::encodeName(anna).constData(), "x");
    QList<QByteArray> names;
    ASSERT_TRUE(os::listNames(root, names));
    QStringList decoded;
    for (const QByteArray& name : names)
        decoded.append(os::decodeName(name));
    decoded.sort();
    EXPECT_EQ(decoded, (QStringList{QStringLiteral(".razeve-chat.lock"), anna}));
    EXPECT_EQ(QDir(m_temp.path()).entryList(QDir::Files), QStringList{anna});
    ASSERT_TRUE(os::listNames(lock, names));
    EXPECT_EQ(names, QList<QByteArray>{"owner"});
    const int file = open("owner", os::ReadOnly, lock);
    EXPECT_FALSE(os::listNames(file, names));
    EXPECT_EQ(errno, ENOTDIR);
    os::close(file);
    // A file without write permission goes by the folder's rights.
    ASSERT_EQ(os::changeModeAt(lock, "owner", 0444), 0);
    EXPECT_EQ(os::removeAt(lock, "owner", 0), 0) << os::errorText(errno).toStdString();
    ASSERT_TRUE(os::listNames(lock, names));
    EXPECT_TRUE(names.isEmpty());
    os::close(lock);
    EXPECT_EQ(os::removeAt(root, ".razeve-chat.lock", os::RemoveFolder), 0) << os::errorText(errno).toStdString();
}

TEST_F(Os, LongPathsWork)
{
    // Well past Windows' 260 characters of a plain path, reached one folder at a time, as one
    // relative path, and as one absolute path.
    const QByteArray name(60, 'd');
    int at = os::duplicate(root);
    QByteArray relative;
    for (int depth = 0; depth < 6; ++depth) {
        ASSERT_EQ(os::makeFolderAt(at, name.constData(), 0777), 0)
            << depth << ": " << os::errorText(errno).toStdString();
        const int next = os::openAt(at, name.constData(), os::ReadOnly | os::FolderOnly | os::NoFollow);
        ASSERT_GE(next, 0) << depth;
        os::close(at);
        at = next;
        relative += name + '/';
    }
    put("text.fil", "deep", at);
    os::close(at);
    EXPECT_EQ(content(QByteArray(relative + "text.fil").constData()), "deep");
    const QByteArray full = os::encodeName(m_temp.path()) + '/' + relative + "text.fil";
    ASSERT_GT(full.size(), 360);
    os::Stat st;
    ASSERT_EQ(os::statAt(os::CurrentFolder, full.constData(), &st, 0), 0) << os::errorText(errno).toStdString();
    EXPECT_EQ(st.size, 4);
    EXPECT_EQ(os::renameAt(root, QByteArray(relative + "text.fil").constData(), root, "up.fil", os::NoReplace), 0);
    EXPECT_EQ(content("up.fil"), "deep");
}

#ifdef _WIN32
std::string lastError()
{
    return "Win32 error " + std::to_string(::GetLastError());
}

// A junction (a mount point reparse point) from link to the folder target.
bool makeLink(const QString& target, const QString& link, bool folder)
{
    if (!folder)
        return false;
    if (!::CreateDirectoryW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()), nullptr))
        return false;
    const HANDLE dir = ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()),
                                     GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\?"
                                    L"?\\" +
                                    QDir::toNativeSeparators(target).toStdWString();
    const std::wstring print = QDir::toNativeSeparators(target).toStdWString();
    // REPARSE_DATA_BUFFER's mount point form: tag, lengths, then both names, each ending in NUL.
    std::vector<char> buffer(16 + (substitute.size() + print.size() + 2) * sizeof(wchar_t) + 8);
    auto* header = reinterpret_cast<DWORD*>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    auto* words = reinterpret_cast<USHORT*>(buffer.data() + 8);
    const USHORT substituteBytes = USHORT(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = USHORT(print.size() * sizeof(wchar_t));
    words[0] = 0;                                         // substitute name offset
    words[1] = substituteBytes;                           // its length
    words[2] = USHORT(substituteBytes + sizeof(wchar_t)); // print name offset
    words[3] = printBytes;
    auto* names = reinterpret_cast<wchar_t*>(buffer.data() + 16);
    std::copy(substitute.begin(), substitute.end(), names);
    std::copy(print.begin(), print.end(), names + substitute.size() + 1);
    const DWORD dataBytes = DWORD(8 + substituteBytes + printBytes + 2 * sizeof(wchar_t));
    reinterpret_cast<USHORT*>(buffer.data() + 4)[0] = USHORT(dataBytes);
    DWORD returned = 0;
    const bool made = ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(), 8 + dataBytes, nullptr, 0,
                                        &returned, nullptr);
    ::CloseHandle(dir);
    return made;
}
#else
std::string lastError()
{
    return std::strerror(errno);
}

bool makeLink(const QString& target, const QString& link, bool)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}
#endif

TEST_F(Os, LinksBelowTheFolderAreRefused)
{
    ASSERT_EQ(os::makeFolderAt(root, "realdir", 0777), 0);
    put("realdir/real.fil", "secret");
    const QString base = m_temp.path() + QLatin1Char('/');
    const bool fileLink = makeLink(base + QStringLiteral("realdir/real.fil"), base + QStringLiteral("text.fil"), false);
    if (!makeLink(base + QStringLiteral("realdir"), base + QStringLiteral("Users"), true))
        GTEST_SKIP() << "this system makes no junction or symbolic link here (" << lastError() << ")";
    os::Stat st;
    ASSERT_EQ(os::statAt(root, "Users", &st, os::StatNoFollow), 0);
    EXPECT_TRUE(os::isLink(st.mode));
    ASSERT_EQ(os::statAt(root, "Users", &st, 0), 0);
    EXPECT_TRUE(os::isFolder(st.mode));
    EXPECT_EQ(opened(open("Users", os::ReadOnly | os::NoFollow)), ELOOP);
    // Linux tells a link where a folder is asked for as no folder.
    const int err = opened(open("Users", os::ReadOnly | os::FolderOnly | os::NoFollow));
    EXPECT_TRUE(err == ELOOP || (os::hasOwners() && err == ENOTDIR)) << err;
    const int below = open("Users/real.fil", os::ReadOnly | os::NoLinksBelow);
    if (!(below < 0 && errno == ENOSYS)) {
        EXPECT_EQ(opened(below), ELOOP);
    }
    // Followed where the caller allows it: the shared folder itself may be a link.
    EXPECT_EQ(opened(open("Users/real.fil", os::ReadOnly | os::NoFollow)), -1);
    if (fileLink) {
        EXPECT_EQ(opened(open("text.fil", os::ReadOnly | os::NoFollow)), ELOOP);
        EXPECT_EQ(opened(open("text.fil", os::WriteOnly | os::Append | os::Create | os::NoFollow)), ELOOP);
    }
    EXPECT_EQ(content("realdir/real.fil"), "secret");
    // What the link says, as it was made.
    char target[4096];
    const std::int64_t length = os::readLinkAt(root, "Users", target, sizeof target);
    ASSERT_GT(length, 0) << os::errorText(errno).toStdString();
    const QString made = base + QStringLiteral("realdir");
    EXPECT_EQ(os::decodeName(QByteArray(target, int(length))), os::hasOwners() ? made : QDir::toNativeSeparators(made));
    EXPECT_EQ(failure(int(os::readLinkAt(root, "realdir", target, sizeof target))), EINVAL);
    // Removing the link leaves what it pointed to.
    EXPECT_EQ(os::removeAt(root, "Users", os::hasOwners() ? 0u : unsigned(os::RemoveFolder)), 0);
    EXPECT_EQ(content("realdir/real.fil"), "secret");
}

TEST_F(Os, WritePermissionAndTimes)
{
    put("text.fil", "x");
    EXPECT_EQ(os::mayWriteAt(root, "text.fil"), 0);
    EXPECT_EQ(os::mayWriteAt(root, ".", true), 0);
    EXPECT_EQ(failure(os::mayWriteAt(root, "missing.fil")), ENOENT);
    const int fd = open("text.fil", os::ReadOnly);
    ASSERT_EQ(os::changeMode(fd, 0444), 0);
    os::Stat st;
    ASSERT_EQ(os::statOf(fd, &st), 0);
    EXPECT_EQ(st.mode & 0222, 0u);
    // The account's rights decide; root may write whatever the mode says.
    if (os::hasOwners() && os::userId() == 0)
        EXPECT_EQ(os::mayWriteAt(root, "text.fil"), 0);
    else
        EXPECT_EQ(failure(os::mayWriteAt(root, "text.fil")), EACCES);
    ASSERT_EQ(os::changeMode(fd, 0644), 0);
    EXPECT_EQ(os::mayWriteAt(root, "text.fil"), 0);
    // Times are set to now, through a descriptor open for reading too.
    ASSERT_EQ(os::touch(fd), 0) << os::errorText(errno).toStdString();
    ASSERT_EQ(os::touchAt(root, "text.fil"), 0);
    ASSERT_EQ(os::statOf(fd, &st), 0);
    EXPECT_LE(std::abs(st.mtimeSec - std::int64_t(QDateTime::currentSecsSinceEpoch())), 5);
    EXPECT_EQ(os::changeOwner(fd, -1, -1), 0);
    // Or to a given time, to the 100 ns Windows keeps.
    ASSERT_EQ(os::setTimes(fd, 1700000000, 250000000L), 0) << os::errorText(errno).toStdString();
    ASSERT_EQ(os::statAt(root, "text.fil", &st, 0), 0);
    EXPECT_EQ(st.mtimeSec, 1700000000);
    EXPECT_EQ(st.mtimeNsec, 250000000L);
    os::close(fd);
    ASSERT_EQ(os::setTimesAt(root, "text.fil", 1600000000, 0), 0);
    ASSERT_EQ(os::statAt(root, "text.fil", &st, 0), 0);
    EXPECT_EQ(st.mtimeSec, 1600000000);
    EXPECT_EQ(failure(os::touchAt(root, "missing.fil")), ENOENT);
    EXPECT_EQ(failure(os::setTimesAt(root, "missing.fil", 1600000000, 0)), ENOENT);
    EXPECT_EQ(os::mayAccessAt(root, "text.fil", os::MayRead | os::MayWrite), 0);
    EXPECT_EQ(os::mayAccessAt(root, ".", os::MayRead | os::MayWrite | os::MayEnter), 0);
    EXPECT_EQ(failure(os::mayAccessAt(root, "missing.fil", os::MayRead)), ENOENT);
}

TEST_F(Os, TheSystemsWords)
{
    EXPECT_FALSE(os::hostName().isEmpty());
    EXPECT_TRUE(os::processAlive(os::processId()));
    EXPECT_TRUE(os::processAlive(0));
    QProcess child;
#ifdef _WIN32
    child.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("exit")});
#else
    child.start(QStringLiteral("true"), {});
#endif
    ASSERT_TRUE(child.waitForStarted());
    const int pid = int(child.processId());
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_FALSE(os::processAlive(pid)) << pid;
    const os::FileSystem fs = os::fileSystemOf(root);
    EXPECT_TRUE(fs.known);
    EXPECT_FALSE(fs.network);
    // Windows keeps an open file's name on every volume; Linux only on the kernel's SMB client.
    EXPECT_EQ(fs.pinsOpen, !os::hasOwners());
    // One boot of one host, told apart from any Linux host's; a clock that only goes forward.
    const QByteArray boot = os::bootId();
    EXPECT_FALSE(boot.isEmpty());
    EXPECT_EQ(os::bootId(), boot);
    EXPECT_EQ(boot.startsWith("win:"), !os::hasOwners()) << boot.constData();
    const std::int64_t before = os::bootClockNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(os::bootClockNs() - before, 15000000);
    // Accounts and groups where there are such.
    if (os::hasOwners()) {
        EXPECT_EQ(os::userIdOf(os::userName(os::userId())), int(os::userId()));
        EXPECT_EQ(os::groupIdOf(os::groupName(os::groupId())), int(os::groupId()));
    }
    EXPECT_EQ(os::userIdOf(QStringLiteral("no-such-account-here")), -1);
    EXPECT_EQ(os::groupIdOf(QStringLiteral("no-such-group-here")), -1);
    // Every failure has words, the system's own or the C library's.
    for (int err : {ENOENT, EEXIST, EBUSY, ENOTEMPTY, ENOSPC, EIO, ELOOP, EACCES})
        EXPECT_FALSE(os::errorText(err).isEmpty()) << err;
    EXPECT_EQ(opened(open("missing.fil", os::ReadOnly)), ENOENT);
    const QString reason = os::errorText(ENOENT);
    RecordProperty("missingFileReason", reason.toStdString());
    EXPECT_FALSE(reason.contains(QLatin1String("Unknown"))) << reason.toStdString();
    EXPECT_EQ(os::decodeName(os::encodeName(QString::fromUtf8("Пётр ё"))), QString::fromUtf8("Пётр ё"));
}

} // namespace
