#include "admin/Administrator.h"

TAdmin::TAdmin(Client& client) : Window(client)
{
}
