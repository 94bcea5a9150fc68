#pragma once

#include "app/Window.h"

class TQM : public Window {
    Q_OBJECT
public:
    explicit TQM(Client& client);
};
