#pragma once

#include "app/Window.h"

class TReg : public Window {
    Q_OBJECT
public:
    explicit TReg(Client& client);
};
