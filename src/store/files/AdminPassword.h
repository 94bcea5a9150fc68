#pragma once

#include <QString>

namespace store {

// The administrator password of an installation. Only a salted, slow hash
// (libsodium crypto_pwhash_str, Argon2id) is stored, in a small settings file.
class AdminPassword {
public:
    // The installation's settings file: /etc/razeve-chat/admin.conf; on Windows
    // %ProgramData%\Razeve-Chat\admin.conf.
    static QString defaultSettingsPath();

    explicit AdminPassword(QString settingsPath);

    const QString& settingsPath() const { return m_path; }
    // A password is set (the file holds a hash).
    bool isSet() const;
    // Exact comparison (letter case and blanks count) against the stored hash.
    bool verify(const QString& password) const;
    // Stores the hash of password (UTF-8); throws StoreError (create) when it cannot write.
    void set(const QString& password) const;
    // Removes the password; returns whether one was set.
    bool clear() const;

private:
    QString m_path;
};

} // namespace store
