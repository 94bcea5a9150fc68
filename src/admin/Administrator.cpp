#include "admin/Administrator.h"

#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"
#include "store/formats/Lines.h"
#include "widgets/Client.h"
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
    Button5 = controls::button(this, "Button5", QRect(336, 256, 145, 57), tr("Find all and write"), buttonFont);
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

std::optional<QString> TAdmin::typedName() const
{
    // A typed name with a separator or a drive colon would reach files outside the profile folder.
    const QString name = E1->text();
    if (!store::profile::isValidName(name))
        return std::nullopt;
    return name;
}

bool TAdmin::found(const store::SharedFolder& folder, const std::optional<QString>& name)
{
    return name && !folder.locateFile(*name + Extension, QStringLiteral("users")).isEmpty();
}

store::Lines TAdmin::loadEntry(const store::SharedFolder& folder, const QString& fileName)
{
    // Always from the profile folder, whatever folder E3 listed.
    return folder.load(QStringLiteral("users/") + fileName);
}

void TAdmin::showEntry(const QString& fileName, store::Lines lines)
{
    setEditorLines(std::move(lines));
    if (fileName.endsWith(Extension, Qt::CaseInsensitive))
        m_heldProfile = fileName.chopped(Extension.size());
    else
        m_heldProfile.reset();
}

void TAdmin::post(QPushButton* button, work::Queue::Work work, std::function<void()> then)
{
    Client::Step step;
    step.once = button;
    step.busy = button;
    step.work = std::move(work);
    // What the work read is shown also when a later step of it failed.
    step.then = [then = std::move(then)](bool) { then(); };
    m_client.post(std::move(step));
}

// What a step of the editor read, for the window to show.
struct TAdmin::Read {
    std::optional<QString> name;       // the profile found
    std::optional<QString> shownEntry; // the entry put into E2
    std::optional<store::Lines> lines; // what the editor takes
    std::optional<QString> entry;      // the entry to remember
};

// "Загрузить"
void TAdmin::Button1Click()
{
    auto read = std::make_shared<Read>();
    post(
        Button1,
        [read, name = typedName()](const store::SharedFolder& folder) {
            if (!found(folder, name))
                return;
            read->lines = folder.load(store::profile::pathLower(*name));
            read->name = name;
        },
        [this, read] {
            if (!read->name)
                return;
            setEditorLines(std::move(*read->lines));
            m_heldProfile = read->name;
        });
}

// "Сохранить": the editor's lines, whole and unchecked, over the profile.
void TAdmin::Button2Click()
{
    auto read = std::make_shared<Read>();
    post(
        Button2,
        [read, name = typedName(), lines = editorLines()](const store::SharedFolder& folder) {
            const auto held = folder.lock();
            if (!found(folder, name))
                return;
            // The editor's lines replace the profile whole (atomically): any line may have changed.
            folder.save(store::profile::pathLower(*name), lines);
            read->name = name;
        },
        [this, read] {
            if (read->name)
                m_heldProfile = read->name;
        });
}

// "Найти первый"
void TAdmin::Button3Click()
{
    auto read = std::make_shared<Read>();
    post(
        Button3,
        [read, search = m_search,
         pattern = QString(E3->text() + QLatin1Char('/') + E2->text())](const store::SharedFolder& folder) {
            search->listing.start(folder, pattern);
            // Nothing matches: the new listing is empty and everything else stays as it was.
            const std::optional<QString> first = search->listing.advance();
            if (!first)
                return;
            search->entry = *first;
            read->entry = read->shownEntry = *first;
            read->lines = loadEntry(folder, *first);
        },
        [this, read] { showRead(*read); });
}

// "Найти следующий": shows the next entry and passes over the one after it.
void TAdmin::Button4Click()
{
    auto read = std::make_shared<Read>();
    post(
        Button4,
        [read, search = m_search](const store::SharedFolder& folder) {
            if (const std::optional<QString> next = search->listing.advance())
                search->entry = *next;
            read->entry = read->shownEntry = search->entry;
            read->lines = loadEntry(folder, search->entry);
            const std::optional<QString> skipped = search->listing.advance();
            search->entry = skipped ? *skipped : QStringLiteral("Default.fil");
            read->entry = search->entry;
        },
        [this, read] { showRead(*read); });
}

void TAdmin::showRead(Read& read)
{
    if (read.entry)
        m_entry = *read.entry;
    if (read.shownEntry)
        E2->setText(*read.shownEntry);
    if (read.lines)
        showEntry(*read.shownEntry, std::move(*read.lines));
}

// "Найти всех и записать": one line of every matching name, each after a blank.
void TAdmin::Button5Click()
{
    setEditorLines({});
    m_heldProfile.reset();
    auto read = std::make_shared<Read>();
    post(
        Button5,
        [read, search = m_search,
         pattern = QString(E3->text() + QLatin1Char('/') + E2->text())](const store::SharedFolder& folder) {
            search->listing.start(folder, pattern);
            // Nothing matches: the editor stays empty.
            std::optional<QString> entry = search->listing.advance();
            if (!entry)
                return;
            QByteArray line;
            for (; entry; entry = search->listing.advance())
                line += ' ' + store::encode(*entry);
            read->lines = store::Lines{line};
        },
        [this, read] {
            if (read->lines)
                setEditorLines(std::move(*read->lines));
        });
}

// "ЗАБЛОКИРОВАТЬ"
void TAdmin::Button6Click()
{
    store::Lines lines = editorLines();
    store::replaceLine(lines, store::profile::State, "0");
    setEditorLines(lines);
    post(
        Button6,
        [name = typedName(), heldProfile = m_heldProfile, lines](const store::SharedFolder& folder) {
            const auto held = folder.lock();
            if (!found(folder, name))
                return;
            const QString path = store::profile::pathLower(*name);
            // Holding the profile, the editor's lines are written as they stand, however many.
            const bool holdsIt = heldProfile &&
                                 folder.resolve(store::profile::pathLower(*heldProfile)) == folder.resolve(path);
            if (holdsIt) {
                folder.save(path, lines);
                return;
            }
            // The editor holds something else (nothing, the name list, another profile): writing
            // it would break the profile's layout, so the profile's own lines are blocked instead.
            store::setState(folder, path, "0");
        },
        [] {});
}
