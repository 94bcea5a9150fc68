#pragma once

// Small tools the store tests share.

#include "store/Error.h"

#include <QDir>
#include <QStringList>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>

// Runs f and gives the StoreError it raised; a test failure when it raised none.
inline std::optional<store::StoreError> storeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const store::StoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no StoreError was raised";
    return std::nullopt;
}

// The message of the StoreError f raises, empty text when it raises none.
inline QString messageOf(const std::function<void()>& f)
{
    const auto error = storeErrorOf(f);
    return error ? error->message() : QString();
}

// While it lives, writes past `bytes` in any regular file fail with EFBIG ("File too
// large"): a full disk for this process, without root or a special file system.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Every entry of a folder, hidden ones included, sorted.
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Lets gtest print QStrings and QByteArrays readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
QT_END_NAMESPACE
