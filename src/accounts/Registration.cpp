#include "accounts/Registration.h"

TReg::TReg(Client& client) : Window(client)
{
}
