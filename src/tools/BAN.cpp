#include "tools/BAN.h"

TBANNER::TBANNER(Client& client) : Window(client)
{
}
