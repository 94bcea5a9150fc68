#include "accounts/int.h"

TIntP::TIntP(Client& client) : Window(client)
{
}
