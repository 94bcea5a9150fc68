#pragma once

// The POSIX error numbers the store's rules name, on every system. MinGW's <cerrno> lacks a few
// that only network file systems give; on Windows they take the numbers of their Winsock
// counterparts, which no C library call returns, so they never meet another meaning.

#include <cerrno>

#ifndef EHOSTDOWN
#define EHOSTDOWN 10064 // WSAEHOSTDOWN
#endif
#ifndef EDQUOT
#define EDQUOT 10069 // WSAEDQUOT
#endif
#ifndef ESTALE
#define ESTALE 10070 // WSAESTALE
#endif
