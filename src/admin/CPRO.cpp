#include "admin/CPRO.h"

TCadm::TCadm(Client& client) : Window(client)
{
}
