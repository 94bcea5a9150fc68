// Process-test helper: one write to a shared folder, as whichever user runs it.
//   store_write ROOT save PATH TEXT     replaces (or creates) PATH with TEXT
//   store_write ROOT append PATH TEXT   appends TEXT to PATH (created when missing)
// Exits 0 when the write succeeded, 1 with the failure's message on stderr otherwise.

#include "store/Error.h"
#include "store/files/SharedFolder.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool save = argc == 5 && std::strcmp(argv[2], "save") == 0;
    if (argc != 5 || (!save && std::strcmp(argv[2], "append") != 0)) {
        std::fprintf(stderr, "usage: store_write ROOT save|append PATH TEXT\n");
        return 2;
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    const QString path = QString::fromLocal8Bit(argv[3]);
    const QByteArray text(argv[4]);
    try {
        if (save)
            folder.saveBytes(path, text);
        else
            folder.appendBytes(path, text);
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
