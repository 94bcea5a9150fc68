#include "extras/His.h"

Thist::Thist(Client& client) : Window(client)
{
}
