/*
 * Raises real signals in the test's own process, one per entry.
 */
#include "support/SystemEnd.h"

#include <csignal>

QList<SystemEnd> systemEnds()
{
    return {{"SIGTERM", [](Program&) { ::raise(SIGTERM); }}, {"SIGHUP", [](Program&) { ::raise(SIGHUP); }}};
}
