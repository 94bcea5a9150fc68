#pragma once

#include "app/Window.h"

class TSCB : public Window {
    Q_OBJECT
public:
    explicit TSCB(Client& client);
};
