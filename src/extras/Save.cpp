#include "extras/Save.h"

#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "chat/CHAT.h"
#include "store/Export.h"
#include "widgets/Controls.h"
#include "widgets/LogView.h"

#include <QPushButton>

const QString TSCB::TextFilter = QStringLiteral("Textfile (*.fil)");
const QString TSCB::FilFilter = QStringLiteral("Fixed Information Lines (*.fil)");

TSCB::TSCB(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    controls::setUpWindow(this, "SCB", QStringLiteral("Сохранение"), 291, 141, controls::Opacity::Opaque);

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
    // Captured by value: a step that comes while another waits for the lock runs later.
    m_client.run([this, filter, extension] {
        const auto choice = m_client.dialogs().saveFile(QString(), {filter});
        if (choice && store::isChatsOwnFile(m_client.folder(), choice->path + extension)) {
            // The window stays, so that another name can be chosen.
            m_client.dialogs().error(QStringLiteral("Этот файл — часть чата в общей папке, записать выгрузку поверх него нельзя. Выберите другое имя или папку."));
            return;
        }
        if (choice)
            store::saveBytesTo(choice->path + extension, m_client.CAT->M1->lineFile());
        // A failed write ends the handler above, so the window then stays shown.
        hide();
    });
}
