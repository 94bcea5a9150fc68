// Process-test helper: rewrites the chat log over and over, alternating two versions.
//   store_rewrite ROOT COUNT FILE_A FILE_B   saves the bytes of FILE_A and FILE_B in turn as
//   ROOT's "text.fil", COUNT times (0: until killed); prints "started" after the first save

#include "store/Error.h"
#include "store/files/SharedFolder.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray readAll(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return file.readAll();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: store_rewrite ROOT COUNT FILE_A FILE_B\n");
        return 2;
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    const long count = std::atol(argv[2]);
    const QByteArray versions[2] = {readAll(argv[3]), readAll(argv[4])};
    try {
        for (long i = 0; count == 0 || i < count; ++i) {
            folder.saveBytes(QStringLiteral("text.fil"), versions[i % 2]);
            if (i == 0) {
                std::printf("started\n");
                std::fflush(stdout);
            }
        }
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
