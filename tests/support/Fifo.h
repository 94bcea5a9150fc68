#pragma once

#include <QString>

// A FIFO at path, for the cases of what may stand where a file or folder is expected
// (FifoPosix.cpp: mkfifo). Windows has no FIFO in the file system (FifoWin32.cpp): false, and
// fifoUnavailable() gives the reason, else nullptr.
bool makeFifo(const QString& path);
const char* fifoUnavailable();
