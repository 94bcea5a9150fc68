/*
 * Makes FIFOs with mkfifo; a path already taken gives false.
 */
#include "support/Fifo.h"

#include <QFile>
#include <sys/stat.h>

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
}

const char* fifoUnavailable()
{
    return nullptr;
}
