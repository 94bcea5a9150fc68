#pragma once

#include "store/Error.h"
#include "store/formats/Lines.h"
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary shared folder, laid out as "razeve-share init" lays one out unless told not to.
class TempShare {
public:
    explicit TempShare(bool layOut = true);

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const;
    QByteArray read(const QString& relative) const; // exact bytes; empty when missing
    bool exists(const QString& relative) const;
    void write(const QString& relative, const QByteArray& bytes) const;
    // A profile of ten lines: state, points received, password, messages, points removed,
    // then "Ничего нет", home, e-mail, about, "1" (Windows-1251, CR LF).
    void writeProfile(const QString& name, const QByteArray& state = "1", const QByteArray& received = "0",
                      const QByteArray& password = "pw", const QByteArray& messages = "0",
                      const QByteArray& removed = "0") const;

private:
    QTemporaryDir m_dir;
};

// Makes an application object for a store test and installs the client's compiled Russian into
// it, so that the store's texts read as a member reads them; false when it cannot be loaded.
bool installClientTranslation();

// Bytes from UTF-8 source text, encoded in Windows-1251, for fixtures and expectations.
QByteArray cp(const char* utf8);
// Lines joined by CR LF, each followed by one.
QByteArray crlf(std::initializer_list<const char*> utf8Lines);

// For the lock helpers' races (store_counter, store_race): the guest profile's messages-written
// counter in lines raised by one; and whether a failed step wrote nothing and may be tried again
// (the folder busy, its lock lost), counted in busy or lost.
void raiseGuestCounter(store::Lines& lines);
bool countedRetry(const store::StoreError& error, int& busy, int& lost);

// A program of the build (in RAZEVE_BIN_DIR) at a path from which other accounts may run it:
// the built one when every folder above it lets them through, else a copy in a temporary
// folder of mode 0755 that lasts as long as the test program (a clone in a folder only its
// owner may enter, such as root's home). Empty when other accounts cannot reach that one either.
QString runnableByOthers(const char* name);

// While it lives, the first append the store makes (its write, fileio::appendWrite) lands in
// full, and right after it the lock of the shared folder at root is taken over by another
// client (the holder's lock folder moved aside, another's in its place), as when this client
// stalls past the stale time between its append and what it writes next: that write is fenced
// out. Gone, it puts the real write back and removes both lock folders.
class TakeOverAfterAppend {
public:
    explicit TakeOverAfterAppend(const QString& root);
    ~TakeOverAfterAppend();
    TakeOverAfterAppend(const TakeOverAfterAppend&) = delete;
    TakeOverAfterAppend& operator=(const TakeOverAfterAppend&) = delete;
    // The lock was taken over.
    bool tookOver() const;
};
