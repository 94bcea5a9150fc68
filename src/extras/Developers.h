#pragma once

#include "app/Window.h"

class TDev : public Window {
    Q_OBJECT
public:
    explicit TDev(Client& client);
};
