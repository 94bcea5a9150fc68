#pragma once

#include "app/Window.h"

class TPPos : public Window {
    Q_OBJECT
public:
    explicit TPPos(Client& client);
};
