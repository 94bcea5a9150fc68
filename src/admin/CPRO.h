#pragma once

#include "app/Window.h"

class TCadm : public Window {
    Q_OBJECT
public:
    explicit TCadm(Client& client);
};
