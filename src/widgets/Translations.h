#pragma once

namespace translations {

// Installs the client's Russian texts and Qt's own Russian ones (message box buttons, the folder
// dialog, text field menus) into the running application, whatever the locale says: the client
// speaks Russian to its members. Call once, after the application object exists.
void install();

} // namespace translations
