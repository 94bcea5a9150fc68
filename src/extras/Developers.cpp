#include "extras/Developers.h"

TDev::TDev(Client& client) : Window(client)
{
}
