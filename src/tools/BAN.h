#pragma once

#include "app/Window.h"

class TBANNER : public Window {
    Q_OBJECT
public:
    explicit TBANNER(Client& client);
};
