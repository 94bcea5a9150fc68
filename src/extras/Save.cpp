#include "extras/Save.h"

#include "chat/CHAT.h"
#include "store/files/Export.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/LogView.h"

#include <QPushButton>

const QString TSCB::TextFilter = QStringLiteral("Textfile (*.fil)");
const QString TSCB::FilFilter = QStringLiteral("Fixed Information Lines (*.fil)");

TSCB::TSCB(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    controls::setUpWindow(this, "SCB", tr("Saving"), 291, 141, controls::Opacity::Opaque);

    const QFont buttonFont = controls::font("Times New Roman", 24, true, true);
    Button1 = controls::button(this, "Button1", QRect(8, 8, 129, 89), QStringLiteral(".txt"), buttonFont);
    Button2 = controls::button(this, "Button2", QRect(136, 8, 137, 89), QStringLiteral(".fil"), buttonFont);
    connect(Button1, &QPushButton::clicked, this, &TSCB::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TSCB::Button2Click);
    controls::tabOrder({Button1, Button2});

    Timer1 = makeTimer("Timer1", 1000, true, [this] { Timer1Timer(); });
}

void TSCB::Button1Click()
{
    exportView(TextFilter, QStringLiteral(".txt"));
}

void TSCB::Button2Click()
{
    exportView(FilFilter, QStringLiteral(".fil"));
}

void TSCB::Timer1Timer()
{
    followStyleColour();
}

void TSCB::exportView(const QString& filter, const QString& extension)
{
    // An export still being written: no second one.
    if (m_client.pending(this))
        return;
    const auto choice = m_client.dialogs().saveFile(QString(), {filter});
    if (!choice) {
        hide();
        return;
    }
    // The view's bytes as they are now, written on the work queue; never over one of the
    // chat's own files in the shared folder.
    auto refused = std::make_shared<bool>(false);
    Client::Step step;
    step.once = this;
    step.busy = this;
    step.work = [refused, path = QString(choice->path + extension),
                 bytes = m_client.CAT->M1->lineFile()](const store::SharedFolder& folder) {
        *refused = store::isChatsOwnFile(folder, path);
        if (!*refused)
            store::saveBytesTo(path, bytes);
    };
    // A failed write ends the handler, so the window then stays shown; after a refusal it
    // stays too, so that another name can be chosen.
    step.then = [this, refused](bool done) {
        if (*refused)
            m_client.dialogs().error(tr("This file is part of the chat in the shared folder, an export cannot be "
                                        "written over it. Choose another name or folder."));
        else if (done)
            hide();
    };
    m_client.post(std::move(step));
}
