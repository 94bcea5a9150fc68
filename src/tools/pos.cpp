#include "tools/pos.h"

TPPos::TPPos(Client& client) : Window(client)
{
}
