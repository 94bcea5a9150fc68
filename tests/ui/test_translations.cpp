// Every text the eleven windows show is in the member's language: no English source text of
// the client's translation shows anywhere, and the only Latin letters are those of the few
// texts the program gives in Latin (its name, its makers, addresses, emoticons).

#include "chat/CHAT.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "ui/WindowChecks.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QXmlStreamReader>

namespace {

// The English source texts of the client's translation.
QSet<QString> englishSources()
{
    // RAZEVE_SOURCE_DIR must expand to a quoted string, as it is joined to the path at compile
    // time; the texts thus come from the .ts file in the source tree.
    QFile ts(QStringLiteral(RAZEVE_SOURCE_DIR "/translations/razeve-chat_ru.ts"));
    EXPECT_TRUE(ts.open(QIODevice::ReadOnly)) << ts.fileName().toStdString();
    QSet<QString> sources;
    QXmlStreamReader xml(&ts);
    // readNextStartElement() gives false at an end tag as well as at the end of the document, so
    // atEnd() decides whether to go on. At </translation>, for instance, it gives false while
    // atEnd() is false too, and the last branch steps past the tag. An XML error also makes
    // atEnd() true, so damaged input ends the loop.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        // readElementText() needs the reader on the start tag and leaves it on the matching end
        // tag, from where the next turn goes on. Other start tags match neither branch, so the
        // loop walks down into them.
        if (xml.isStartElement() && xml.name() == u"source")
            sources.insert(xml.readElementText());
        else if (!xml.isStartElement())
            xml.readNext();
    }
    // A source that stands in several contexts counts once, so the size is the number of distinct
    // texts.
    return sources;
}

// The texts the program itself gives in Latin letters, as they are.
const QSet<QString> LatinTexts = {
    QStringLiteral("Razeve-Chat  ( This program was created by Zudazar )"),
    QString::fromUtf8("Вход пользователя в Чат (Author: Zudazar)"),
    QString::fromUtf8("Проиграть 'Beep'"),
    QString::fromUtf8("&Проиграть 'Beep'"),
    QString::fromUtf8("История версий программы (v.1.3)"),
    QStringLiteral("Zidodi-Studio"),
    QStringLiteral("Zedadiz"),
    QStringLiteral("Zudazar"),
    QStringLiteral("E-Mail:"),
    QStringLiteral("zs@example.org"),
    QStringLiteral("zed@example.org"),
    QStringLiteral("zu@example.org"),
    QStringLiteral("v.1.0"),
    QStringLiteral("v.1.5"),
    QStringLiteral("v.2.0"),
    QStringLiteral("v.2.5"),
    QStringLiteral("v.3.0"),
    QStringLiteral("v.4.0"),
    QStringLiteral(".txt"),
    QStringLiteral(".fil"),
    QStringLiteral("BANNER"),
    QStringLiteral(":-I"),
    QStringLiteral(":-o"),
    QStringLiteral("E-Mail"),
    // The administrator's search fields start with a name and a folder of the shared folder.
    QStringLiteral("Default"),
    QStringLiteral("*.fil"),
    QStringLiteral("Users"),
    // Names of keys, and accessible names that carry a caption of the program's own.
    QString::fromUtf8("Найти в беседе: Enter, F3 — далее, Esc — закрыть"),
    QString::fromUtf8("Вставить смайлик :-I"),
    QString::fromUtf8("Вставить смайлик :-o"),
    QString::fromUtf8("Сохранить беседу в файл .txt"),
    QString::fromUtf8("Сохранить беседу в файл .fil"),
    QString::fromUtf8("История версии v.1.0"),
    QString::fromUtf8("История версии v.1.5"),
    QString::fromUtf8("История версии v.2.0"),
    QString::fromUtf8("История версии v.2.5"),
    QString::fromUtf8("История версии v.3.0"),
    QString::fromUtf8("История версии v.4.0"),
};

// One text and the place it was found; where serves only the failure messages, while text is what
// gets checked.
struct Shown {
    QString where;
    QString text;
};

// Goes down into submenus by calling itself, each level adding the action's object name to the
// path. Empty texts are recorded too; the test skips them.
void addActions(const QString& where, const QList<QAction*>& actions, QList<Shown>& out)
{
    for (QAction* a : actions) {
        const QString at = where + QLatin1Char('/') + a->objectName();
        // An action with no tooltip of its own answers with its text less the mnemonic mark, so
        // one caption can come out in two forms: LatinTexts has both "&Проиграть 'Beep'" and
        // "Проиграть 'Beep'".
        out << Shown{at, a->text()} << Shown{at + QStringLiteral(" tooltip"), a->toolTip()}
            << Shown{at + QStringLiteral(" status tip"), a->statusTip()};
        if (a->menu())
            addActions(at, a->menu()->actions(), out);
    }
}

// Every text a widget of window shows or tells: titles, captions, contents, items, tips, names.
QList<Shown> textsOf(QWidget* window)
{
    QList<Shown> out;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren() gives the descendants at every depth, hidden ones included, but not the
    // window itself.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        const QString at = window->objectName() + QLatin1Char('/') + w->objectName();
        // Only a widget that is a window of its own shows a title; for the others an empty string
        // goes in, which the test passes over.
        out << Shown{at + QStringLiteral(" title"), w->isWindow() ? w->windowTitle() : QString()}
            << Shown{at + QStringLiteral(" tooltip"), w->toolTip()}
            << Shown{at + QStringLiteral(" what's this"), w->whatsThis()}
            << Shown{at + QStringLiteral(" status tip"), w->statusTip()}
            << Shown{at + QStringLiteral(" accessible name"), w->accessibleName()}
            << Shown{at + QStringLiteral(" accessible description"), w->accessibleDescription()};
        // These casts are separate ifs, not a chain: each adds what its own class shows, and a
        // cast that does not fit gives null and adds nothing.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << Shown{at, b->text()};
        if (auto* l = qobject_cast<QLabel*>(w))
            out << Shown{at, l->text()};
        if (auto* g = qobject_cast<QGroupBox*>(w))
            out << Shown{at, g->title()};
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out << Shown{at, e->text()} << Shown{at + QStringLiteral(" placeholder"), e->placeholderText()};
        if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            out << Shown{at, p->toPlainText()} << Shown{at + QStringLiteral(" placeholder"), p->placeholderText()};
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            // An editable box can show a text that is none of its items, so the current text is
            // taken besides the list.
            out << Shown{at, c->currentText()};
            for (int i = 0; i < c->count(); ++i)
                out << Shown{at + QStringLiteral(" item"), c->itemText(i)};
        }
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                out << Shown{at + QStringLiteral(" tab"), t->tabText(i)}
                    << Shown{at + QStringLiteral(" tab tip"), t->tabToolTip(i)};
        if (auto* m = qobject_cast<QMenuBar*>(w))
            addActions(at, m->actions(), out);
        if (auto* m = qobject_cast<QMenu*>(w))
            out << Shown{at, m->title()};
        // Catches actions attached straight to a widget, and those of a QMenu, whose branch above
        // takes only the title.
        addActions(at, w->actions(), out);
    }
    return out;
}

} // namespace

TEST(Translations, NoWindowShowsAnEnglishSourceOrUnexpectedLatin)
{
    const QSet<QString> english = englishSources();
    // With an empty or nearly empty set the comparisons below would pass without proving anything,
    // so the test stops here.
    ASSERT_GT(english.size(), 100);
    const TempShare share;
    TestClient client(share.root());
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    int texts = 0;
    for (QWidget* window : client->windows()) {
        for (const Shown& s : textsOf(window)) {
            if (s.text.isEmpty())
                continue;
            ++texts;
            // The whole text is compared, not a part of it: an English source inside a longer text
            // is left to the Latin check below.
            EXPECT_FALSE(english.contains(s.text))
                << s.where.toStdString() << " shows the source " << s.text.toStdString();
            // A text already reported as an English source is left out here, so that it fails once
            // and not twice.
            if (s.text.contains(latin) && !english.contains(s.text)) {
                EXPECT_TRUE(LatinTexts.contains(s.text)) << s.where.toStdString() << ": " << s.text.toStdString();
            }
        }
    }
    // Guards against a pass with nothing looked at, should windows() or textsOf() give too little.
    // Repeated texts count each time.
    EXPECT_GT(texts, 150);
}

// Qt's own texts the members meet (box buttons, field menus) come in Russian too.
TEST(Translations, QtsOwnTextsAreRussian)
{
    // translate() hands back the source text when it finds no translation, so a missing Qt
    // catalogue shows as "Cancel". No client is made here: the translators must be installed
    // before this test runs.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), QString::fromUtf8("&Копировать"));
}
