#include "tools/Smile.h"

TQM::TQM(Client& client) : Window(client)
{
}
