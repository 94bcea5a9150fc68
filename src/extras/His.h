#pragma once

#include "app/Window.h"

class Thist : public Window {
    Q_OBJECT
public:
    explicit Thist(Client& client);
};
