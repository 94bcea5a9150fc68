#include "admin/Administrator.h"

#include "widgets/Client.h"
#include "store/Codec.h"
#include "store/Lines.h"
#include "store/Profile.h"
#include "store/SharedFolder.h"
#include "widgets/Controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QLatin1String Extension(".fil");

} // namespace

TAdmin::TAdmin(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    // The editor is not transparent.
    controls::setUpWindow(this, "Admin", tr("Administration (For administrators only)"), 660, 349,
                          controls::Opacity::Opaque);

    M1 = new QPlainTextEdit(this);
    M1->setObjectName(QStringLiteral("M1"));
    M1->setGeometry(0, 0, 649, 185);
    M1->setLineWrapMode(QPlainTextEdit::NoWrap);
    M1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, as in every other field; the editor takes no tabs.
    M1->setTabChangesFocus(true);

    const QFont buttonFont = font();
    Button1 = controls::button(this, "Button1", QRect(16, 193, 145, 56), tr("Load"), buttonFont);
    Button2 = controls::button(this, "Button2", QRect(16, 256, 145, 57), tr("Save"), buttonFont);
    Button3 = controls::button(this, "Button3", QRect(336, 192, 145, 57), tr("Find first"), buttonFont);
    Button4 = controls::button(this, "Button4", QRect(488, 192, 145, 57), tr("Find next"), buttonFont);
    E1 = controls::lineEdit(this, "E1", QRect(184, 200, 129, 21), QStringLiteral("Default"));
    E2 = controls::lineEdit(this, "E2", QRect(184, 240, 129, 21), QStringLiteral("*.fil"));
    E3 = controls::lineEdit(this, "E3", QRect(184, 280, 129, 21), QStringLiteral("Users"));
    Button5 = controls::button(this, "Button5", QRect(336, 256, 145, 57), tr("Find all and write"),
                            buttonFont);
    Button6 = controls::button(this, "Button6", QRect(488, 256, 145, 57), tr("BLOCK"), buttonFont);
    connect(Button1, &QPushButton::clicked, this, &TAdmin::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TAdmin::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TAdmin::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TAdmin::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TAdmin::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TAdmin::Button6Click);

    controls::tabOrder({M1, Button1, Button2, Button3, Button4, E1, E2, E3, Button5, Button6});
}

store::Lines TAdmin::editorLines() const
{
    const QString text = controls::plainText(M1);
    // Untouched text gives back the very bytes that were loaded, whatever the field made of them.
    if (text == m_shownText)
        return m_lines;
    // Cut by the line rule: a line break at the very end closes the last line, and adds none.
    store::Lines lines;
    if (!text.isEmpty())
        store::appendText(lines, store::encode(text));
    return lines;
}

void TAdmin::setEditorLines(store::Lines lines)
{
    // A last line that is empty is shown closed by its line break, so that the line rule reads
    // it back.
    QString text = store::decodeLines(lines);
    if (!lines.isEmpty() && lines.last().isEmpty())
        text += QLatin1Char('\n');
    M1->setPlainText(text);
    m_lines = std::move(lines);
    m_shownText = controls::plainText(M1);
}

std::optional<QString> TAdmin::foundName() const
{
    // A typed name with a separator or a drive colon would reach files outside the profile folder.
    const QString name = E1->text();
    if (!store::profile::isValidName(name))
        return std::nullopt;
    if (m_client.folder().locateFile(name + Extension, QStringLiteral("users")).isEmpty())
        return std::nullopt;
    return name;
}

void TAdmin::loadEntry(const QString& fileName)
{
    // Always from the profile folder, whatever folder E3 listed.
    setEditorLines(m_client.folder().load(QStringLiteral("users/") + fileName));
    if (fileName.endsWith(Extension, Qt::CaseInsensitive))
        m_heldProfile = fileName.chopped(Extension.size());
    else
        m_heldProfile.reset();
}

// "Загрузить"
void TAdmin::Button1Click()
{
    m_client.run([this] {
        const std::optional<QString> name = foundName();
        if (!name)
            return;
        setEditorLines(m_client.folder().load(store::profile::pathLower(*name)));
        m_heldProfile = *name;
    });
}

// "Сохранить": the editor's lines, whole and unchecked, over the profile.
void TAdmin::Button2Click()
{
    m_client.run([this] {
        const store::SharedFolder& folder = m_client.folder();
        const auto held = folder.lock();
        const std::optional<QString> name = foundName();
        if (!name)
            return;
        // The editor's lines replace the profile whole (atomically): any line may have changed.
        folder.save(store::profile::pathLower(*name), editorLines());
        m_heldProfile = *name;
    });
}

// "Найти первый"
void TAdmin::Button3Click()
{
    m_client.run([this] {
        m_listing.start(m_client.folder(), E3->text() + QLatin1Char('/') + E2->text());
        // Nothing matches: the new listing is empty and everything else stays as it was.
        const std::optional<QString> first = m_listing.advance();
        if (!first)
            return;
        m_entry = *first;
        E2->setText(m_entry);
        loadEntry(m_entry);
    });
}

// "Найти следующий": shows the next entry and passes over the one after it.
void TAdmin::Button4Click()
{
    m_client.run([this] {
        if (const std::optional<QString> next = m_listing.advance())
            m_entry = *next;
        E2->setText(m_entry);
        loadEntry(m_entry);
        const std::optional<QString> skipped = m_listing.advance();
        m_entry = skipped ? *skipped : QStringLiteral("Default.fil");
    });
}

// "Найти всех и записать": one line of every matching name, each after a blank.
void TAdmin::Button5Click()
{
    m_client.run([this] {
        setEditorLines({});
        m_heldProfile.reset();
        m_listing.start(m_client.folder(), E3->text() + QLatin1Char('/') + E2->text());
        // Nothing matches: the editor stays empty.
        std::optional<QString> entry = m_listing.advance();
        if (!entry)
            return;
        QByteArray line;
        for (; entry; entry = m_listing.advance())
            line += ' ' + store::encode(*entry);
        setEditorLines({line});
    });
}

// "ЗАБЛОКИРОВАТЬ"
void TAdmin::Button6Click()
{
    m_client.run([this] {
        store::Lines lines = editorLines();
        store::replaceLine(lines, store::profile::State, "0");
        setEditorLines(lines);

        const store::SharedFolder& folder = m_client.folder();
        const auto held = folder.lock();
        const std::optional<QString> name = foundName();
        if (!name)
            return;
        const QString path = store::profile::pathLower(*name);
        // Holding the profile, the editor's lines are written as they stand, however many.
        const bool holdsIt = m_heldProfile &&
                             folder.resolve(store::profile::pathLower(*m_heldProfile)) == folder.resolve(path);
        if (holdsIt) {
            folder.save(path, lines);
            return;
        }
        // The editor holds something else (nothing, the name list, another profile): writing
        // it would break the profile's layout, so the profile's own lines are blocked instead.
        store::setState(folder, path, "0");
    });
}
