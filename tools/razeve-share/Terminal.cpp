#include "Terminal.h"

#include "store/platform/Os.h"
#include "store/platform/Terminal.h"

#include <cstdio>

namespace share {

namespace {

// The terminal's echo, off while it lives (put back also when a signal ends the program).
class EchoOff {
public:
    EchoOff() { store::os::setInputEcho(false); }
    ~EchoOff() { store::os::setInputEcho(true); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

} // namespace

bool inputIsTerminal()
{
    return store::os::inputIsTerminal();
}

std::optional<QByteArray> readInputLine()
{
    return store::os::readLineOf(stdin);
}

std::optional<QByteArray> readHidden(const QString& prompt)
{
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed.
    const EchoOff quiet;
    store::os::tellTerminal(prompt);
    return store::os::readTerminalLine();
}

} // namespace share
