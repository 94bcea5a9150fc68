#include "store/files/AdminPassword.h"

#include "store/Error.h"
#include "store/files/FileIo.h"
#include "store/platform/Installation.h"
#include "store/platform/Os.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sodium.h>

namespace store {

namespace {

// The settings file is a small INI file that QSettings (IniFormat) reads as "admin/hash":
//   [admin]
//   hash="$argon2id$v=19$m=65536,t=2,p=1$..."
// The value is quoted because QSettings would read an unquoted value holding commas as a list.
const QLatin1String Section("[admin]");
const QLatin1String Key("hash");

// Libsodium's interactive cost (64 MiB, two passes): a person waits well under a second.
constexpr unsigned long long OpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t MemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool sodiumReady()
{
    return sodium_init() >= 0;
}

// The stored hash, or empty text when the file is missing or holds none.
// A file that exists but cannot be read fails with the open-failure message, so that an
// unreadable setting is not taken for a missing one.
QByteArray readHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            return {};
        throw StoreError::open(QFileInfo(path).absoluteFilePath(), trimmedReason(file.errorString()));
    }
    // Where accounts other than the administrators could have made the installation's file, a
    // hash they wrote would open the gate to them.
    if (path == AdminPassword::defaultSettingsPath() && !os::writtenByAdministrator(path))
        throw StoreError::open(
            QFileInfo(path).absoluteFilePath(),
            QStringLiteral(QT_TRANSLATE_NOOP("store", "The file is not the administrators': another "
                                                      "account may have written it. An administrator "
                                                      "sets the password again with razeve-share "
                                                      "admin-password")));
    bool inSection = false;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inSection = line == QByteArrayView(Section.data(), Section.size());
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inSection || eq < 0 || line.left(eq).trimmed() != QByteArrayView(Key.data(), Key.size()))
            continue;
        QByteArray value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

[[noreturn]] void failCreate(const QString& path, const QString& reason)
{
    throw StoreError::create(QFileInfo(path).absoluteFilePath(), trimmedReason(reason));
}

// A reason of the store's own, marked for translation where it is written.
[[noreturn]] void failCreate(const QString& path, Text reason)
{
    throw StoreError::create(QFileInfo(path).absoluteFilePath(), std::move(reason));
}

// Creates the folders missing on the way to folder with mode 0755 whatever the umask, so that
// the clients of every account can reach the file; a folder that exists is left as it is.
void makeFolders(const QString& path, const QString& folder)
{
    QStringList missing;
    for (QString at = folder; !QFileInfo::exists(at); at = QFileInfo(at).absolutePath())
        missing.prepend(at);
    for (const QString& at : std::as_const(missing)) {
        const QByteArray name = os::encodeName(at);
        if (os::makeFolderAt(os::CurrentFolder, name.constData(), 0755) == 0)
            os::changeModeAt(os::CurrentFolder, name.constData(), 0755);
        else if (errno != EEXIST)
            failCreate(path, Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "Cannot create the folder %1")),
                                      {Text::plain(at)}));
    }
}

} // namespace

QString AdminPassword::defaultSettingsPath()
{
    return QDir::toNativeSeparators(QDir(os::installationFolder()).filePath(QStringLiteral("admin.conf")));
}

AdminPassword::AdminPassword(QString settingsPath) : m_path(std::move(settingsPath))
{
}

bool AdminPassword::isSet() const
{
    return !readHash(m_path).isEmpty();
}

bool AdminPassword::verify(const QString& password) const
{
    const QByteArray hash = readHash(m_path);
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES || !sodiumReady())
        return false;
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str_verify wants the hash as a NUL-terminated string: QByteArray keeps one.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) ==
           0;
}

void AdminPassword::set(const QString& password) const
{
    if (!sodiumReady())
        failCreate(m_path, Text::of(QStringLiteral(
                               QT_TRANSLATE_NOOP("store", "The cryptographic library could not be initialised"))));
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()), OpsLimit, MemLimit) !=
        0)
        failCreate(m_path,
                   Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "Not enough memory to hash the password"))));

    const QFileInfo info(m_path);
    makeFolders(m_path, info.absolutePath());
    // The installation's folder is closed to all but the administrators before the file is
    // made in it, so that the file inherits that.
    if (m_path == defaultSettingsPath())
        if (const QString reason = os::protectInstallationFolder(info.absolutePath()); !reason.isEmpty())
            failCreate(m_path, reason);

    // Written beside the old file, synced and renamed over it: a reader sees the old setting
    // or the new, and a full disk leaves the old one.
    fileio::writeWhole(info.absoluteFilePath(), QByteArray("[admin]\nhash=\"") + hash + "\"\n");
    // Only a hash is stored, so every user may read it (the clients run as ordinary users).
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
}

bool AdminPassword::clear() const
{
    const bool wasSet = isSet();
    QFile file(m_path);
    if (file.exists() && !file.remove())
        failCreate(m_path, file.errorString());
    return wasSet;
}

} // namespace store
