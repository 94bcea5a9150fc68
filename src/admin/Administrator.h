#pragma once

#include "app/Window.h"

class TAdmin : public Window {
    Q_OBJECT
public:
    explicit TAdmin(Client& client);
};
