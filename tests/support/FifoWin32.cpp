/*
 * Refuses every FIFO and gives callers the reason to report.
 */
#include "support/Fifo.h"

bool makeFifo(const QString&)
{
    return false;
}

const char* fifoUnavailable()
{
    return "Windows has no FIFO in the file system";
}
