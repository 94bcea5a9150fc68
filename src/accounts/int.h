#pragma once

#include "app/Window.h"

class TIntP : public Window {
    Q_OBJECT
public:
    explicit TIntP(Client& client);
};
