/*
 * Fixtures for the store's tests: temporary shared folders with files written directly, the
 * client's translation, helper programs that other accounts can run, and a lock lost in the middle
 * of a step. TakeOverAfterAppend works through state at file scope: its constructor sets the root
 * and hooks the store's append write, the hook swaps the lock folder once after a complete write,
 * and the destructor unhooks it and clears up. Only one such object may therefore live at a time.
 */
#include "support/Share.h"

#include "store/files/FileIo.h"
#include "store/files/Layout.h"
#include "store/files/Profile.h"
#include "store/formats/Codec.h"
#include "store/formats/Integer.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>
#include <atomic>
#include <stdexcept>

bool installClientTranslation()
{
    // QCoreApplication keeps references to argc and argv, so they have to live as long as it does;
    // nothing here deletes the application.
    static int argc = 1;
    static char name[] = "store-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // The translator must outlive its installation. Loading is tried once, and later calls return
    // that first result, also when it was a failure.
    static QTranslator translator;
    static const bool installed = translator.load(QStringLiteral(RAZEVE_CLIENT_QM)) &&
                                  QCoreApplication::installTranslator(&translator);
    return installed;
}

TempShare::TempShare(bool layOut)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    if (layOut)
        store::layout::init(m_dir.path());
}

QString TempShare::path(const QString& relative) const
{
    return m_dir.path() + QLatin1Char('/') + relative;
}

// A missing file reads like an empty one; exists() tells them apart.
QByteArray TempShare::read(const QString& relative) const
{
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TempShare::exists(const QString& relative) const
{
    return QFileInfo(path(relative)).isFile();
}

void TempShare::write(const QString& relative, const QByteArray& bytes) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
}

void TempShare::writeProfile(const QString& name, const QByteArray& state, const QByteArray& received,
                             const QByteArray& password, const QByteArray& messages, const QByteArray& removed) const
{
    QByteArray bytes;
    for (const QByteArray& line : {state, received, password, messages, removed, cp("Ничего нет"), QByteArray("home"),
                                   QByteArray("a@b"), QByteArray("about"), QByteArray("1")})
        bytes += line + "\r\n";
    write(QStringLiteral("Users/") + name + QStringLiteral(".fil"), bytes);
}

QByteArray cp(const char* utf8)
{
    return store::encode(QString::fromUtf8(utf8));
}

QByteArray crlf(std::initializer_list<const char*> utf8Lines)
{
    QByteArray out;
    for (const char* line : utf8Lines)
        out += cp(line) + "\r\n";
    return out;
}

namespace {

namespace os = store::os;

// Whether accounts other than the owner may run path: it and every folder above it let others through.
bool othersMayRun(const QString& path)
{
    // Climbs from the file to the root, as one closed folder is enough to bar others: for
    // /a/b/tool it checks the tool, /a/b, /a and /.
    for (QString at = QFileInfo(path).absoluteFilePath();; at = QFileInfo(at).path()) {
        os::Stat st;
        if (os::statAt(os::CurrentFolder, os::encodeName(at).constData(), &st, 0) != 0 ||
            !(st.mode & os::mode::OtherExec))
            return false;
        if (QFileInfo(at).isRoot())
            return true;
    }
}

bool mayRunForAll(const QString& path)
{
    return os::changeModeAt(os::CurrentFolder, os::encodeName(path).constData(), 0755) == 0;
}

} // namespace

QString runnableByOthers(const char* name)
{
    const QString built = QStringLiteral(RAZEVE_BIN_DIR "/") + QLatin1String(name);
    if (othersMayRun(built))
        return built;
    // QTemporaryDir makes its folder for the owner alone, hence the change of mode. Being static,
    // the folder and its copies serve later calls too.
    static QTemporaryDir copies(QDir::tempPath() + QStringLiteral("/razeve-bin-XXXXXX"));
    if (!copies.isValid() || !mayRunForAll(copies.path()))
        return {};
    const QString copy = copies.path() + QLatin1Char('/') + QLatin1String(name);
    if (!QFileInfo::exists(copy) && (!QFile::copy(built, copy) || !mayRunForAll(copy)))
        return {};
    // Checked again, since a folder above the temporary one may still be closed to others; an
    // empty result means there is no copy they can run.
    return othersMayRun(copy) ? copy : QString();
}

namespace {
QString takeOverRoot;
std::atomic<bool> tried{false};
std::atomic<bool> takenOver{false};

std::int64_t writeThenTakeOver(int fd, const void* bytes, std::int64_t size)
{
    const std::int64_t written = store::os::write(fd, bytes, size);
    // A short write returns before tried is set, so the take-over waits for a write that is
    // complete at once; later writes pass straight through.
    if (written != size || tried.exchange(true))
        return written;
    const QString lock = takeOverRoot + QLatin1Char('/') + store::FolderLock::name();
    const QByteArray name = os::encodeName(lock);
    // The held lock folder is moved aside, not deleted, and a new one with another participant's
    // record takes its name, so the holder finds a lock that is not its own.
    if (os::renameAt(os::CurrentFolder, name.constData(), os::CurrentFolder,
                     os::encodeName(lock + QStringLiteral(".taken")).constData(), 0) == 0 &&
        os::makeFolderAt(os::CurrentFolder, name.constData(), 0777) == 0) {
        QFile record(lock + QLatin1Char('/') + store::FolderLock::recordName());
        if (record.open(QIODevice::WriteOnly))
            record.write("another-host\nanother participant\n4242\nanother-token\n1\n");
        takenOver = true;
    }
    return written;
}
} // namespace

TakeOverAfterAppend::TakeOverAfterAppend(const QString& root)
{
    takeOverRoot = root;
    tried = false;
    takenOver = false;
    // Hooked last, so that the hook never runs with the root or flags of an earlier object.
    store::fileio::setAppendWriteForTesting(writeThenTakeOver);
}

TakeOverAfterAppend::~TakeOverAfterAppend()
{
    store::fileio::setAppendWriteForTesting(nullptr);
    const QString lock = takeOverRoot + QLatin1Char('/') + store::FolderLock::name();
    QDir(lock).removeRecursively();
    QDir(lock + QStringLiteral(".taken")).removeRecursively();
}

bool TakeOverAfterAppend::tookOver() const
{
    return takenOver;
}

// Changes the lines in memory only; the caller has to save them.
void raiseGuestCounter(store::Lines& lines)
{
    lines[store::profile::MessagesWritten] = store::writeInteger(
        store::readInteger(store::lineAt(lines, store::profile::MessagesWritten)) + 1);
}

// Gives false for other kinds of failure and leaves both counts as they were, so the caller can
// tell a lost race from a fault.
bool countedRetry(const store::StoreError& error, int& busy, int& lost)
{
    if (error.kind() == store::StoreError::Kind::LockLost)
        ++lost;
    else if (error.kind() == store::StoreError::Kind::Busy)
        ++busy;
    else
        return false;
    return true;
}
