#include "extras/Save.h"

TSCB::TSCB(Client& client) : Window(client)
{
}
