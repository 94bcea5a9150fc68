// The main window: layout, the refresh cycle, sending and announcements.

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "chat/CHAT.h"
#include "extras/Developers.h"
#include "store/formats/Codec.h"
#include "support/LockTimes.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "tools/Smile.h"
#include "ui/WindowChecks.h"
#include "widgets/LogView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Text = QStringLiteral("text.fil");
const QString Default = QStringLiteral("Users/Default.fil");

QString viewText(const TCAT& cat)
{
    return cat.M1->toPlainText();
}

// The drawn view must always be the line list it stands for.
void expectDrawnMatchesLines(const TCAT& cat)
{
    QStringList lines;
    for (const QByteArray& l : cat.viewLines())
        lines << store::decode(l);
    EXPECT_EQ(cat.M1->toPlainText(), lines.join(QLatin1Char('\n')));
}

struct ChatTest : ::testing::Test {
    TempShare share;
    TestClient client{share.root()};
    TCAT& cat = *client->CAT;

    void tick() { cat.Timer1Timer(); }
};

} // namespace

TEST(ChatLayout, ControlsStandWhereTheTableSays)
{
    TempShare share;
    TestClient client(share.root());
    TCAT& cat = *client->CAT;

    struct Row {
        const char* name;
        const char* kind;
        QRect geometry;
        const char* text; // nullptr: not checked
        const char* hint;
    };
    const Row rows[] = {
        {"GroupBox1", "QGroupBox", {804, 104, 209, 121}, "Сменить активный профиль", ""},
        {"M1", "LogView", {32, 0, 761, 585}, "", "Основное окно Чата"},
        {"M2", "QLineEdit", {32, 592, 761, 21}, "Имя", "Имя на данный момент"},
        {"M3",
         "QLineEdit",
         {32, 640, 985, 21},
         "Введите здесь текст сообщения, который Вы желаете отправить",
         "Текст сообщения"},
        {"B1", "QPushButton", {808, 472, 193, 105}, "Отправить", "Отправка сообщения из нижней строки"},
        {"R1", "QProgressBar", {0, 0, 33, 689}, nullptr, "Полоса рейтинга"},
        {"B3", "QPushButton", {810, 231, 193, 106}, "Забанить", "Пожаловаться на собеседника"},
        {"B2", "QPushButton", {810, 353, 193, 107}, "Вставка", "Окно быстрой вставки"},
        {"Panel2", "QLabel", {32, 663, 145, 26}, "Гость", "Текущий статус"},
        {"Panel3",
         "QLabel",
         {184, 663, 835, 25},
         "Написано сообщений - 0         Баллов получено - 0         Баллов снято - 0          Итог баллов - 0"
         "         Дополнительно - ничего нет",
         "Расширенный статус"},
        {"B4", "QPushButton", {810, 119, 193, 97}, "Сменить", "Сменить текущего пользователя на нового"},
        {"CB1",
         "QComboBox",
         {796, 591, 221, 21},
         "<-   <-   <-   Быстрая вставка   ->   ->   ->",
         "Список быстрой вставки (В него можно добавлять свои фразы и выражения)"},
        {"GroupBox2", "QGroupBox", {804, 8, 209, 97}, "Времени в чате", "Время нахождения в режиме общения"},
    };
    // The places of a content area of the design's size (tests/ui/test_layout.cpp: others).
    cat.content->layout()->setGeometry(QRect(0, 0, 1019, 689));
    QWidget* previous = cat.col;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* w = cat.content->findChild<QWidget*>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(row.kind));
        EXPECT_EQ(w->geometry(), row.geometry);
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(row.hint));
        // Listed bottom of the stacking order up: each lies above the one before.
        const QObjectList& siblings = cat.content->children();
        EXPECT_GT(siblings.indexOf(w), siblings.indexOf(previous));
        previous = w;
        if (!row.text)
            continue;
        QString text;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            text = c->currentText();
        else if (auto* v = qobject_cast<LogView*>(w))
            text = v->toPlainText();
        EXPECT_EQ(text, QString::fromUtf8(row.text));
    }

    EXPECT_EQ(cat.windowTitle(), QStringLiteral("Razeve-Chat  ( This program was created by Zudazar )"));
    EXPECT_EQ(cat.col->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(cat.M1->focusPolicy(), Qt::TabFocus) << "Tab reaches the view, a click does not";
    EXPECT_EQ(cat.M1->viewport()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(cat.M1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(cat.M1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(cat.M1->font(), cat.font());
    EXPECT_EQ(cat.R1->orientation(), Qt::Vertical);
    EXPECT_EQ(cat.R1->minimum(), 0);
    EXPECT_EQ(cat.R1->maximum(), 2000);
    EXPECT_TRUE(cat.CB1->isEditable());
    EXPECT_EQ(cat.CB1->count(), 0);
    for (QPushButton* b : {cat.B1, cat.B2, cat.B3, cat.B4}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
        EXPECT_EQ(b->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_TRUE(b->font().bold());
    }
    EXPECT_EQ(cat.B1->font().pointSize(), 26);
    EXPECT_TRUE(cat.B1->font().italic());
    EXPECT_EQ(cat.B4->font().pointSize(), 24);
    EXPECT_FALSE(cat.B4->font().italic());

    // Tab order: M2, M3, the chat view, B1, B3, B2, B4, CB1; the background takes no focus.
    const QList<QWidget*> order = {cat.M2, cat.M3, cat.M1, cat.B1, cat.B3, cat.B2, cat.B4, cat.CB1};
    EXPECT_EQ(cat.col->focusPolicy(), Qt::NoFocus);
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || !order.contains(next))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << i;
    }

    // The clock panels inside GroupBox2.
    struct Clock {
        QLabel* panel;
        int left;
        const char* text;
    };
    for (const Clock& c : {Clock{cat.P1, 16, "0"}, Clock{cat.Hours, 48, "ч"}, Clock{cat.P2, 80, "0"},
                           Clock{cat.Minutes, 112, "м"}, Clock{cat.P3, 144, "0"}, Clock{cat.Seconds, 168, "с"}}) {
        EXPECT_EQ(c.panel->parentWidget(), cat.GroupBox2);
        EXPECT_EQ(c.panel->geometry(), QRect(c.left, 16, 33, 73));
        EXPECT_EQ(c.panel->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.panel->font().family(), QStringLiteral("Arial Black"));
        EXPECT_EQ(c.panel->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }

    // The menu: four drop-downs, every item in order, separators included, each with its Alt letter.
    QStringList menus;
    for (QAction* a : cat.MainMenu1->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&Окно чата"), QStringLiteral("&Стили"),
                                  QStringLiteral("&Дополнительно"), QStringLiteral("&Помощь")}));
    auto items = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text()) + QLatin1Char('/') + a->objectName();
        return out.join(QLatin1Char('|'));
    };
    EXPECT_EQ(items(cat.N1), QStringLiteral("&Очистить/N2|О&бновить/N3|&Сохранить/N16|-/N15|&ВЫХОД/N5"));
    EXPECT_EQ(items(cat.N6), QStringLiteral("&Синий/N7|&Красный/N4|Се&рый/N9|&Зеленый/N10|&Белый/N11|&Черный/N12|"
                                            "-/N14|Смешаный &1/N13|Смешаный &2/N21|Смешаный &3/N31|-/N29|"
                                            "Свой &цвет/N30"));
    EXPECT_EQ(items(cat.N17), QStringLiteral("&Администрирование/N18|&Проиграть 'Beep'/N19|&Выдать ошибку/N20|-/N28|"
                                             "&Сбросить таймер/N27|&Уведомлять о новых сообщениях/NNotify"));
    EXPECT_EQ(items(cat.N8), QStringLiteral("&История версий программы/N23|&О разработчиках/N24|&Помощь в работе/N25|"
                                            "-/N26|&Сведения о других людях/N22"));
    EXPECT_EQ(cat.Timer1->interval(), 500);
    EXPECT_EQ(cat.Timer2->interval(), 10);
    EXPECT_EQ(cat.Time->interval(), 1000);
}

TEST_F(ChatTest, ReloadShowsTheLogPlusOneEmptyLine)
{
    share.write(Text, crlf({"---Аня---", "привет", " "}));
    tick();
    EXPECT_EQ(cat.CurrentUser, QStringLiteral("Default"));
    EXPECT_EQ(cat.viewLines(), (store::Lines{cp("---Аня---"), cp("привет"), " ", ""}));
    expectDrawnMatchesLines(cat);
    EXPECT_EQ(viewText(cat), QStringLiteral("---Аня---\nпривет\n \n"));

    // Another client appends: only the new lines are drawn, the result is the same.
    share.write(Text, crlf({"---Аня---", "привет", " ", "---Боря---", "и тебе", " "}));
    tick();
    EXPECT_EQ(cat.viewLines().size(), 7);
    EXPECT_EQ(cat.viewLines().constLast(), QByteArray());
    expectDrawnMatchesLines(cat);

    // The log cleared by someone: one empty line.
    share.write(Text, {});
    tick();
    EXPECT_EQ(cat.viewLines(), store::Lines{QByteArray()});
    expectDrawnMatchesLines(cat);
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

// A reload follows the end only for a reader who was at the end; a reader scrolled back
// keeps the first line in sight and is told of new lines below. Their own send goes to the end.
TEST_F(ChatTest, AReloadKeepsTheReadersPlaceUnlessTheyWereAtTheEnd)
{
    cat.show();
    auto numbered = [](int from, int to) {
        store::Lines lines;
        for (int i = from; i < to; ++i)
            lines << QByteArray::number(i);
        return lines;
    };
    QScrollBar* bar = cat.M1->verticalScrollBar();
    const struct {
        const char* name;
        store::Lines log; // empty: the log stays as it is
        int scrollTo;     // -1: left where it is
        bool atEnd;       // afterwards
        bool sign;
    } rows[] = {
        {"first reload", numbered(0, 300), -1, true, false},
        {"scrolled back, log unchanged", {}, 10, false, false},
        {"scrolled back, lines appended", numbered(0, 400), 10, false, true},
        {"still back, log replaced", numbered(1000, 1500), -1, false, true},
        {"back at the end, lines appended", numbered(1000, 1600), INT_MAX, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.log.isEmpty())
            share.write(Text, store::joinLines(row.log));
        if (row.scrollTo >= 0)
            bar->setValue(row.scrollTo);
        const int before = bar->value();
        tick();
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value() == bar->maximum(), row.atEnd);
        if (!row.atEnd) {
            EXPECT_EQ(bar->value(), before) << "the first line in sight stays";
        }
        EXPECT_EQ(cat.M1->newLinesSignShown(), row.sign);
        EXPECT_EQ(cat.viewLineCount(), store::splitLines(share.read(Text)).size() + 1);
        expectDrawnMatchesLines(cat);
    }

    // The member's own message brings the view to the end, scrolled back or not.
    bar->setValue(5);
    cat.M2->setText(QStringLiteral("Аня"));
    cat.M3->setText(QStringLiteral("привет"));
    cat.B1Click();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(cat.M1->newLinesSignShown());
    cat.hide();
}

TEST_F(ChatTest, AnAnnouncementThatCannotBeWrittenStaysInTheViewUntilTheNextReload)
{
    share.write(Text, crlf({"a"}));
    tick();
    cat.M2->setText(QStringLiteral("Аня"));
    {
        // Another client holds the shared folder's lock longer than a step may wait.
        TestClient other(share.root());
        const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(500)));
        const auto held = other->folder().lock();
        cat.N25Click();
    }
    ASSERT_EQ(
        client.dialogs.texts(),
        QStringList{QStringLiteral(
                        "Общая папка занята другим участником (компьютер %1). Ничего не записано, попробуйте ещё раз.")
                        .arg(QSysInfo::machineHostName())});
    EXPECT_EQ(share.read(Text), crlf({"a"}));
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", "", cp("Аня запросил помощь в работе с программой")}));
    expectDrawnMatchesLines(cat);
    tick();
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", ""}));
    expectDrawnMatchesLines(cat);
}

TEST_F(ChatTest, ReloadKeepsTheViewWhenTheLogOrTheProfileIsMissing)
{
    share.write(Text, crlf({"a"}));
    tick();
    ASSERT_EQ(cat.viewLines().size(), 2);
    QFile::remove(share.path(Text));
    tick();
    EXPECT_EQ(cat.viewLines().size(), 2);
    EXPECT_TRUE(client.dialogs.shown.isEmpty());

    // No profile for the current user: the view stays, the profile load fails, reported once.
    share.write(Text, crlf({"a", "b"}));
    QFile::remove(share.path(Default));
    tick();
    tick();
    tick();
    EXPECT_EQ(cat.viewLines().size(), 2);
    ASSERT_EQ(client.dialogs.texts().size(), 1);
    EXPECT_TRUE(client.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся открыть файл \"")));
    EXPECT_TRUE(client.dialogs.texts()[0].endsWith(QLatin1Char('.')));

    // Once the cause clears and comes back, it is reported again.
    share.writeProfile(QStringLiteral("Default"));
    tick();
    EXPECT_EQ(cat.viewLines().size(), 3);
    QFile::remove(share.path(Default));
    tick();
    EXPECT_EQ(client.dialogs.texts().size(), 2);
}

TEST_F(ChatTest, StatusLineRatingBarAndRank)
{
    struct Case {
        const char* received;
        const char* messages;
        const char* removed;
        QString status;
        int bar;
        const char* rank;
    };
    const QString e(8, QLatin1Char(' '));
    auto status = [&](const char* m, const char* r, const char* rm, const char* total) -> QString {
        return QStringLiteral("Написано сообщений - ") + QLatin1String(m) + e + QStringLiteral("Баллов получено - ") +
               QLatin1String(r) + e + QStringLiteral("Баллов снято - ") + QLatin1String(rm) + e +
               QStringLiteral("Общий итог - ") + QLatin1String(total) + e +
               QStringLiteral("Дополнительно - Ничего нет");
    };
    const Case cases[] = {
        {"12", "40", "2", status("40", "12", "2", "50"), 50, "Пользователь"},
        {"0", "0", "3", status("0", "0", "3", "-3"), 0, "Гость"},
        {"2001", "0", "0", status("0", "2001", "0", "2001"), 2000, "Нереальный!"},
        {"0", "007", "0", status("007", "0", "0", "7"), 7, "Посетитель"},
        {"0", "901", "0", status("901", "0", "0", "901"), 901, "Нереальный!"},
        {"0", "900", "0", status("900", "0", "0", "900"), 900, "Лидер"},
        {"11", "0", "0", status("0", "11", "0", "11"), 11, "Знакомый"},
        {"0", "0", "-3", status("0", "0", "-3", "3"), 3, "Посетитель"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        share.writeProfile(QStringLiteral("Default"), "1", c.received, "", c.messages, c.removed);
        tick();
        EXPECT_EQ(cat.Panel3->text(), c.status);
        EXPECT_EQ(cat.R1->value(), c.bar);
        EXPECT_EQ(cat.Panel2->text(), QString::fromUtf8(c.rank));
    }
    // A profile of five lines: the extra line reads as empty text.
    share.write(Default, crlf({"1", "4", "", "5", "0"}));
    tick();
    EXPECT_EQ(cat.Panel3->text(), status("5", "4", "0", "9").chopped(QStringLiteral("Ничего нет").size()));
    EXPECT_TRUE(cat.Panel3->text().endsWith(QStringLiteral("Дополнительно - ")));
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

TEST_F(ChatTest, ANonIntegerCounterFailsTheTickAndKeepsTheDisplays)
{
    share.writeProfile(QStringLiteral("Default"), "1", "5", "", "1", "0");
    tick();
    const QString before = cat.Panel3->text();
    EXPECT_EQ(cat.R1->value(), 6);

    share.writeProfile(QStringLiteral("Default"), "1", "5", "", "1x", "-60");
    tick();
    tick();
    EXPECT_EQ(client.dialogs.texts(), QStringList{QStringLiteral("'1x' не является допустимым целым числом.")});
    EXPECT_EQ(cat.Panel3->text(), before);
    EXPECT_EQ(cat.R1->value(), 6);
    // No automatic block ran: the failing step ended the tick.
    EXPECT_TRUE(share.read(Default).startsWith("1\r\n"));
}

TEST_F(ChatTest, AutomaticBlockBelowMinusFifty)
{
    share.writeProfile(QStringLiteral("Default"), "1", "0", "", "0", "-50");
    const QByteArray unblocked = share.read(Default);
    tick();
    EXPECT_EQ(share.read(Default), unblocked);

    share.writeProfile(QStringLiteral("Default"), "2", "0", "", "0", "-51");
    tick();
    QByteArray expected = unblocked;
    expected.replace("-50", "-51");
    expected[0] = '0';
    EXPECT_EQ(share.read(Default), expected);
    EXPECT_EQ(store::lineAt(cat.PP, 0), "0");

    // Sending is refused from then on.
    cat.B1Click();
    EXPECT_EQ(client.dialogs.texts(), QStringList{QStringLiteral("С этого профиля нельзя отправлять сообщения")});
    EXPECT_FALSE(share.exists(Text));
}

TEST_F(ChatTest, ABlockThatCannotBeWrittenStillRefusesSendingUntilTheNextTick)
{
    share.write(Text, {});
    share.writeProfile(QStringLiteral("Default"), "2", "0", "", "0", "-51");
    const QByteArray before = share.read(Default);
    {
        TestClient other(share.root());
        const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(500)));
        const auto held = other->folder().lock();
        tick();
    }
    ASSERT_EQ(client.dialogs.texts().size(), 1);
    EXPECT_EQ(share.read(Default), before);
    EXPECT_EQ(store::lineAt(cat.PP, 0), "0");
    EXPECT_TRUE(cat.Panel3->text().contains(QStringLiteral("Баллов снято - -51")));
    cat.B1Click();
    EXPECT_EQ(client.dialogs.texts().last(), QStringLiteral("С этого профиля нельзя отправлять сообщения"));
    EXPECT_EQ(share.read(Text), QByteArray());
    // The next tick reloads the unchanged file and blocks it.
    tick();
    EXPECT_EQ(store::lineAt(store::splitLines(share.read(Default)), 0), "0");
}

TEST_F(ChatTest, TextContrastFollowsEachBackgroundsLuminance)
{
    auto textOf = [](QWidget* w) { return w->palette().color(QPalette::Text); };
    tick();
    EXPECT_EQ(textOf(cat.M1), QColor(0, 0, 0)); // the system colour at start

    cat.setStyle(Colour::rgb(0, 0, 0), Colour::rgb(0, 0, 0));
    tick();
    for (QWidget* w : {static_cast<QWidget*>(cat.M1), static_cast<QWidget*>(cat.M2), static_cast<QWidget*>(cat.M3)})
        EXPECT_EQ(textOf(w), QColor(255, 255, 255));
    // The status panels take the chat view's colour, the rest StyleColour.
    EXPECT_EQ(colours::background(cat.Panel2), Colour::rgb(0, 0, 0));
    EXPECT_EQ(colours::background(cat.Panel3), Colour::rgb(0, 0, 0));

    // Near black reads white too; each line by its own background (the nickname and message
    // lines keep the button highlight while the view shows the window's dark colour).
    cat.setStyle(Colour::rgb(0, 0, 1), Colour::rgb(0, 0, 1));
    tick();
    EXPECT_EQ(textOf(cat.M2), QColor(255, 255, 255));
    colours::setBackground(cat.M2, Colour::buttonHighlight());
    tick();
    EXPECT_EQ(textOf(cat.M2), QColor(0, 0, 0));
    EXPECT_EQ(textOf(cat.M1), QColor(255, 255, 255));

    cat.setStyle(Colour::buttonFace(), Colour::rgb(255, 251, 240));
    tick();
    EXPECT_EQ(textOf(cat.M3), QColor(0, 0, 0));
    EXPECT_EQ(colours::background(&cat), Colour::buttonFace());
    EXPECT_EQ(colours::background(cat.CB1), Colour::buttonFace());
    EXPECT_EQ(colours::background(cat.GroupBox1), Colour::buttonFace());
    EXPECT_EQ(colours::background(cat.Panel3), Colour::rgb(255, 251, 240));
}

TEST_F(ChatTest, TheViewAndTheBackgroundShowTheWindowColourFromTheStart)
{
    const QColor face = Colour::buttonFace().resolved();
    QFile::remove(share.path(Default));
    // Before any tick, and while every tick fails before the colours are spread.
    for (int ticks : {0, 1, 2}) {
        SCOPED_TRACE(ticks);
        if (ticks > 0)
            tick();
        EXPECT_EQ(cat.M1->palette().color(QPalette::Base), face);
        EXPECT_EQ(cat.col->palette().color(QPalette::Base), face);
        EXPECT_EQ(colours::ownBackground(cat.M1), std::nullopt);
        EXPECT_EQ(colours::ownBackground(cat.col), std::nullopt);
    }
    EXPECT_EQ(client.dialogs.texts().size(), 1);
}

TEST_F(ChatTest, AViewWithoutColourOfItsOwnFollowsTheWindow)
{
    // Only col gets a colour: the window takes it at the next tick, the chat view with it,
    // and the panels one tick later (they copy the view's colour before the window changes).
    colours::setBackground(cat.col, Colour::rgb(0, 0, 0));
    tick();
    EXPECT_EQ(colours::background(&cat), Colour::rgb(0, 0, 0));
    EXPECT_EQ(colours::background(cat.M1), Colour::rgb(0, 0, 0));
    EXPECT_EQ(cat.M1->palette().color(QPalette::Base), QColor(0, 0, 0));
    tick();
    EXPECT_EQ(colours::background(cat.Panel2), Colour::rgb(0, 0, 0));
    EXPECT_EQ(cat.M1->palette().color(QPalette::Text), QColor(255, 255, 255));
}

TEST_F(ChatTest, SendingWritesABlockAndCountsIt)
{
    share.write(Text, crlf({"old"}));
    tick();
    cat.M2->setText(QStringLiteral("Аня"));
    cat.B1Click(); // the untouched prompt is sent as it stands
    cat.M3->setText(QString());
    cat.B1Click();
    EXPECT_EQ(share.read(Text), crlf({"old", "---Аня---", "Введите здесь текст сообщения, который Вы желаете отправить",
                                      " ", "---Аня---", "", " "}));
    EXPECT_EQ(store::lineAt(store::splitLines(share.read(Default)), 3), "2");
    EXPECT_EQ(cat.viewLines(), store::splitLines(share.read(Text)));
    expectDrawnMatchesLines(cat);

    // The next tick shows the count and the log plus its empty line.
    tick();
    EXPECT_TRUE(cat.Panel3->text().startsWith(QStringLiteral("Написано сообщений - 2 ")));
    EXPECT_EQ(cat.viewLines().size(), 8);
    expectDrawnMatchesLines(cat);
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

TEST_F(ChatTest, SendingWithAnEmptyNicknameAndNoLog)
{
    tick();
    cat.M2->setText(QString());
    cat.M3->setText(QStringLiteral("x"));
    cat.B1Click();
    ASSERT_EQ(client.dialogs.texts().size(), 1);
    EXPECT_TRUE(client.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся открыть файл \"")));
    EXPECT_FALSE(share.exists(Text));

    share.write(Text, {});
    cat.B1Click();
    EXPECT_EQ(client.dialogs.texts().size(), 1) << qPrintable(client.dialogs.texts().join(QLatin1Char(0x7c)));
    EXPECT_EQ(share.read(Text), crlf({"------", "x", " "}));
}

// A send whose block cannot reach the log (here a read-only log) shows the failure, counts
// nothing, and keeps the block in the view only until the next tick.
TEST_F(ChatTest, SendingThatDoesNotLandCountsNothing)
{
    share.write(Text, crlf({"a"}));
    tick();
    const QByteArray profileBefore = share.read(QStringLiteral("Users/Default.fil"));
    const store::Lines ppBefore = cat.PP;
    const QByteArray log = QFile::encodeName(share.path(Text));
    // Root writes through any mode bits: a read-only bind mount of the log itself.
    bool mounted = false;
    if (::geteuid() == 0) {
        mounted = ::mount(log.constData(), log.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                  ::mount(nullptr, log.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        if (!mounted)
            GTEST_SKIP() << "root cannot bind-mount the log read-only here";
    } else {
        ASSERT_EQ(::chmod(log.constData(), 0444), 0);
    }
    cat.M2->setText(QStringLiteral("N"));
    cat.M3->setText(QStringLiteral("m"));
    cat.B1Click();
    cat.B1Click();
    if (mounted)
        ::umount2(log.constData(), MNT_DETACH);
    ASSERT_EQ(client.dialogs.texts().size(), 2);
    EXPECT_TRUE(
        client.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся создать файл \"%1\". ").arg(share.path(Text))))
        << client.dialogs.texts()[0].toStdString();
    EXPECT_EQ(share.read(Text), crlf({"a"}));
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")), profileBefore) << "no counter raised";
    EXPECT_EQ(cat.PP, ppBefore);
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", "---N---", "m", " "})) << "the log as it is, then the block";
    expectDrawnMatchesLines(cat);
    tick();
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", ""})) << "the next tick shows the log as it is";
    expectDrawnMatchesLines(cat);
}

TEST_F(ChatTest, SendingWithABrokenCounterKeepsTheBlockInTheViewOnly)
{
    share.write(Text, crlf({"a"}));
    tick();
    share.writeProfile(QStringLiteral("Default"), "1", "0", "", "many", "0");
    cat.M3->setText(QStringLiteral("m"));
    cat.B1Click();
    EXPECT_EQ(client.dialogs.texts(), QStringList{QStringLiteral("'many' не является допустимым целым числом.")});
    EXPECT_EQ(share.read(Text), crlf({"a"}));
    EXPECT_EQ(cat.viewLines().size(), 4); // a + the block
    expectDrawnMatchesLines(cat);
}

// After this client's own writes the view catches up from where the follower stood: the
// log is not read whole again, neither by the writing step nor by the next tick. A change
// in the middle of the log made behind the follower's back (same size, outside the samples
// it compares) would show after any full reread; it stays unseen.
TEST_F(ChatTest, OwnWritesKeepTheFollowersPlace)
{
    store::Lines log;
    for (int i = 0; i < 3000; ++i)
        log.append("line " + QByteArray::number(100000 + i));
    share.write(Text, store::joinLines(log));
    tick();
    ASSERT_EQ(cat.viewLines().size(), 3001);

    struct Step {
        const char* what;
        std::function<void()> write;
        store::Lines added; // as it lands in the log
    };
    const Step steps[] = {
        {"send",
         [&] {
             cat.M2->setText(QStringLiteral("Ник"));
             cat.M3->setText(QStringLiteral("текст"));
             cat.B1Click();
         },
         store::chatlog::messageBlock(QStringLiteral("Ник"), QStringLiteral("текст"))},
        {"help request after a tick",
         [&] { cat.N25Click(); },
         {QByteArray(), store::chatlog::helpRequest(QStringLiteral("Ник"))}},
    };
    const QString path = share.path(Text);
    for (const Step& step : steps) {
        step.write();
        ASSERT_TRUE(client.dialogs.texts().isEmpty())
            << step.what << ": " << client.dialogs.texts().join(u'|').toStdString();
        log += step.added;
        EXPECT_EQ(cat.viewLines(), log) << step.what << ": the view is the log, without the refresh's empty line";
        expectDrawnMatchesLines(cat);

        // Behind the follower's back: a middle line changed in place, then another client's line.
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const QByteArray bytes = f.readAll();
            const qsizetype at = bytes.indexOf("line 101500");
            ASSERT_GT(at, 0);
            f.seek(at);
            f.write("LINE");
            f.seek(f.size());
            f.write("other\r\n");
        }
        log.append("other");
        tick();
        store::Lines shown = log;
        shown.append(QByteArray());
        EXPECT_EQ(cat.viewLines(), shown) << step.what << ": only the added line was read";
        expectDrawnMatchesLines(cat);
        EXPECT_FALSE(viewText(cat).contains(QStringLiteral("LINE"))) << step.what;
        // Undo, in place, for the next step.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qsizetype at = f.readAll().indexOf("LINE 101500");
        f.seek(at);
        f.write("line");
    }
    // An unchanged tick after an own write puts the refresh's empty line back and nothing else.
    cat.N25Click();
    log.append(QByteArray());
    log.append(store::chatlog::helpRequest(QStringLiteral("Ник")));
    tick();
    store::Lines shown = log;
    shown.append(QByteArray());
    EXPECT_EQ(cat.viewLines(), shown);
    expectDrawnMatchesLines(cat);
}

TEST_F(ChatTest, AnnouncementsAppendToTheViewAsTheLastReloadLeftIt)
{
    share.write(Text, crlf({"a", "b"}));
    tick();
    cat.M2->setText(QStringLiteral("Аня"));
    cat.N25Click();
    cat.N25Click();
    EXPECT_EQ(share.read(Text), crlf({"a", "b", "", "Аня запросил помощь в работе с программой",
                                      "Аня запросил помощь в работе с программой"}));
    expectDrawnMatchesLines(cat);

    // A block sent after an announcement follows it directly; an announcement right after
    // sending has no empty line before it.
    cat.M3->setText(QStringLiteral("m"));
    cat.B1Click();
    cat.PreviousNick = QStringLiteral("Имя");
    cat.CNClick();
    EXPECT_EQ(share.read(Text),
              crlf({"a", "b", "", "Аня запросил помощь в работе с программой",
                    "Аня запросил помощь в работе с программой", "---Аня---", "m", " ", "Имя вошел как Аня"}));
}

// The view's log bytes, shared with the write rather than copied as a list, make the log new
// where it is gone: its lines as the view read them (every line end written as CR LF), the
// refresh's empty line, the announcement; and the view takes further lines without a reread.
TEST_F(ChatTest, AnAnnouncementMakesAGoneLogNewFromTheView)
{
    share.write(Text, QByteArray("a\nb\rc\r\n"));
    tick();
    ASSERT_EQ(cat.viewLines(), (store::Lines{"a", "b", "c", ""}));
    ASSERT_TRUE(QFile::remove(share.path(Text)));
    cat.M2->setText(QStringLiteral("Аня"));
    cat.N25Click();
    const QByteArray made = crlf({"a", "b", "c", "", "Аня запросил помощь в работе с программой"});
    EXPECT_EQ(share.read(Text), made);
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
    QFile log(share.path(Text));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(crlf({"d"}));
    log.close();
    tick();
    EXPECT_EQ(cat.viewLines(), store::splitLines(QByteArray(made + crlf({"d", ""}))));
    expectDrawnMatchesLines(cat);
}

// A large log's first reload: its end first, then at once the whole log, at the end.
TEST_F(ChatTest, ALargeLogIsShownWholeRightAfterItsEnd)
{
    QByteArray log;
    int lines = 0;
    for (; log.size() <= store::ChatLogFollower::EndFirstMin; ++lines)
        log += "line " + QByteArray::number(lines) + "\r\n";
    share.write(Text, log);
    tick();
    EXPECT_EQ(cat.viewLineCount(), lines + 1);
    EXPECT_EQ(cat.M1->lineAt(0), "line 0");
    EXPECT_TRUE(cat.M1->showsEnd());
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

TEST_F(ChatTest, FocusDrivesTheNicknameAnnouncement)
{
    share.write(Text, {});
    cat.show();
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    // The first activation puts the focus into the nickname line, which empties itself.
    EXPECT_TRUE(cat.M2->hasFocus());
    EXPECT_EQ(cat.PreviousNick, QStringLiteral("Имя"));
    EXPECT_EQ(cat.M2->text(), QString());
    tick();

    checks::type(cat.M2, QStringLiteral("Аня"));
    // Tab: the announcement, then the message line empties itself.
    QTest::keyClick(cat.M2, Qt::Key_Tab);
    EXPECT_TRUE(cat.M3->hasFocus());
    EXPECT_EQ(cat.M3->text(), QString());
    EXPECT_EQ(share.read(Text), crlf({"", "Имя вошел как Аня"}));

    // A click back into the nickname line and out again without typing announces nothing
    // and puts the nickname back.
    QTest::mouseClick(cat.M2, Qt::LeftButton);
    EXPECT_EQ(cat.PreviousNick, QStringLiteral("Аня"));
    EXPECT_EQ(cat.M2->text(), QString());
    QTest::mouseClick(cat.M3, Qt::LeftButton);
    EXPECT_EQ(cat.M2->text(), QStringLiteral("Аня"));
    EXPECT_EQ(share.read(Text), crlf({"", "Имя вошел как Аня"}));
    // Another nickname is announced as before.
    QTest::mouseClick(cat.M2, Qt::LeftButton);
    checks::type(cat.M2, QStringLiteral("Боря"));
    QTest::mouseClick(cat.M3, Qt::LeftButton);
    EXPECT_EQ(share.read(Text), crlf({"", "Имя вошел как Аня", "Аня вошел как Боря"}));

    // A click on the background takes no focus, so nothing typed goes into it.
    QTest::mouseClick(cat.col->viewport(), Qt::LeftButton, {}, QPoint(5, 680));
    EXPECT_TRUE(cat.M3->hasFocus());

    // A click on the chat view does not move the focus; setting text raises nothing.
    QTest::mouseClick(cat.M1->viewport(), Qt::LeftButton);
    EXPECT_TRUE(cat.M3->hasFocus());
    cat.M2->setText(QStringLiteral("Вера"));
    EXPECT_EQ(share.read(Text), crlf({"", "Имя вошел как Аня", "Аня вошел как Боря"}));
    cat.hide();
}

// Entering the message line takes away only the prompt: a draft stays through Tab and
// Shift+Tab, the find field, the menu bar and another window.
TEST_F(ChatTest, ADraftIsKeptWhereverTheFocusGoes)
{
    share.write(Text, {});
    cat.show();
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    ASSERT_TRUE(cat.M2->hasFocus());
    checks::type(cat.M2, QStringLiteral("Аня"));
    QTest::keyClick(cat.M2, Qt::Key_Tab);
    ASSERT_TRUE(cat.M3->hasFocus());
    EXPECT_EQ(cat.M3->text(), QString()) << "the prompt goes";
    checks::type(cat.M3, QStringLiteral("черновик"));
    const QString draft = QStringLiteral("черновик");

    const auto focused = [] { return QApplication::focusWidget()->objectName(); };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    };
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("M1"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("M3"));
    EXPECT_EQ(cat.M3->text(), draft);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("M2"));
    key(Qt::Key_Tab);
    EXPECT_EQ(cat.M3->text(), draft);

    // Find, then Escape: back in the message line with the draft.
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focused(), QStringLiteral("findField"));
    key(Qt::Key_Escape);
    EXPECT_EQ(focused(), QStringLiteral("M3"));
    EXPECT_EQ(cat.M3->text(), draft);

    // F10 opens the menu bar; Escape twice closes it.
    key(Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cat.N1->isVisible(); }, 2000));
    QTest::keyClick(cat.N1, Qt::Key_Escape);
    QTest::keyClick(cat.MainMenu1, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("M3"); }, 2000));
    EXPECT_EQ(cat.M3->text(), draft);

    // Alt with a menu's letter opens that menu ("&Стили").
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(0x421), QStringLiteral("с"),
                        Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cat.N6->isVisible(); }, 2000));
    QTest::keyClick(cat.N6, Qt::Key_Escape);
    QTest::keyClick(cat.MainMenu1, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("M3"); }, 2000));
    EXPECT_EQ(cat.M3->text(), draft);

    // Another window and back.
    client->QM->showFront();
    QApplication::setActiveWindow(client->QM);
    ASSERT_TRUE(QTest::qWaitForWindowActive(client->QM));
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    EXPECT_EQ(cat.M3->text(), draft);
    // The prompt put back by the program goes again on entering the line.
    cat.M3->setText(QStringLiteral("Введите здесь текст сообщения, который Вы желаете отправить"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("M3"));
    EXPECT_EQ(cat.M3->text(), QString());
    EXPECT_EQ(share.read(Text), crlf({"Имя вошел как Аня"})) << "nothing else written";
    client->QM->hide();
    cat.hide();
}

TEST_F(ChatTest, TabWalksTheEightControlsInTheirOrder)
{
    cat.show();
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    ASSERT_TRUE(cat.M2->hasFocus());
    auto walk = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QStringList seen;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            seen << QApplication::focusWidget()->objectName();
        }
        return seen.join(QLatin1Char(' '));
    };
    // Round and back to the nickname line: nothing else of the window is a tab stop.
    EXPECT_EQ(walk(Qt::Key_Tab, Qt::NoModifier), QStringLiteral("M3 M1 B1 B3 B2 B4 CB1 M2"));
    EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier), QStringLiteral("CB1 B4 B2 B3 B1 M1 M3 M2"));
    cat.hide();
}

TEST_F(ChatTest, NoFocusEventsWithoutAMoveBetweenControls)
{
    share.write(Text, {});
    client->start();
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    ASSERT_TRUE(cat.M2->hasFocus());
    checks::type(cat.M2, QStringLiteral("Аня"));
    const struct {
        const char* name;
        std::function<void()> away;
    } rows[] = {
        {"the menu bar takes the keyboard by Alt and gives it back by Escape",
         [&] {
             QTest::keyClick(cat.M2, Qt::Key_Alt, Qt::AltModifier);
             ASSERT_EQ(QApplication::focusWidget(), cat.MainMenu1);
             QTest::keyClick(cat.MainMenu1, Qt::Key_Escape);
         }},
        {"another window is activated and then the main window again",
         [&] {
             client->QM->showFront();
             QApplication::setActiveWindow(client->QM);
             ASSERT_TRUE(QTest::qWaitForWindowActive(client->QM));
             client->QM->hide();
             QApplication::setActiveWindow(&cat);
         }},
        {"the start-up tick hides the main window, the refresh shows it again",
         [&] {
             cat.Timer2Timer();
             client->Reg->hide();
             cat.Timer1Timer();
             client->IntP->hide();
             QApplication::setActiveWindow(&cat);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.away();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
        EXPECT_TRUE(cat.M2->hasFocus());
        EXPECT_EQ(cat.M2->text(), QStringLiteral("Аня"));
        EXPECT_EQ(cat.PreviousNick, QStringLiteral("Имя"));
        EXPECT_EQ(share.read(Text), QByteArray());
    }
    client->end();
}

TEST_F(ChatTest, TheNicknameAndMessageLinesHoldOneLine)
{
    share.write(Text, {});
    cat.show();
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    const struct {
        QLineEdit* edit;
        const char* before;
        int cursor;
        const char* pasted;
        const char* after;
        int cursorAfter;
    } rows[] = {
        // Each line break, CR LF as one, becomes one blank: no line is lost.
        {cat.M3, "ab", 1, "x\r\ny", "ax yb", 4},          {cat.M3, "", 0, "one\ntwo\nthree", "one two three", 13},
        {cat.M3, "end", 3, "\r\nlost", "end lost", 8},    {cat.M3, "", 0, "a\n\r\n\rb\r\n", "a   b ", 6},
        {cat.M2, "Аня", 3, " К\rБоря", "Аня К Боря", 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pasted);
        row.edit->setText(QString::fromUtf8(row.before));
        row.edit->setCursorPosition(row.cursor);
        QApplication::clipboard()->setText(QString::fromUtf8(row.pasted));
        QTest::keyClick(row.edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(row.edit->text(), QString::fromUtf8(row.after));
        EXPECT_EQ(row.edit->cursorPosition(), row.cursorAfter);
    }
    // Set by the program, too.
    cat.M3->setText(QStringLiteral("first\nsecond"));
    EXPECT_EQ(cat.M3->text(), QStringLiteral("first second"));

    // So a message block is three lines.
    tick();
    cat.B1Click();
    EXPECT_EQ(share.read(Text), crlf({"---Аня К Боря---", "first second", " "}));
    EXPECT_EQ(cat.viewLines(), store::splitLines(share.read(Text)));
    cat.hide();
}

TEST_F(ChatTest, QuickInsertList)
{
    cat.resize(1100, 800); // B1 within the visible area, for the click
    cat.show();
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    cat.CB1->setFocus(Qt::TabFocusReason);
    cat.M3->setFocus(Qt::TabFocusReason); // leaving it untouched adds the prompt
    ASSERT_EQ(cat.CB1->count(), 1);
    EXPECT_EQ(cat.CB1->itemText(0), QStringLiteral("<-   <-   <-   Быстрая вставка   ->   ->   ->"));

    cat.M3->setText(QStringLiteral("before"));
    cat.CB1->setFocus(Qt::MouseFocusReason);
    cat.CB1->setEditText(QStringLiteral("Привет всем"));
    cat.B1->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(cat.CB1->count(), 2);

    // Leaving the list, or Enter, with the text of another item selects nothing: the item
    // is added again and the message line keeps its text.
    cat.CB1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cat.CB1, Qt::Key_Return);
    cat.B1->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(cat.CB1->count(), 3);
    EXPECT_EQ(cat.CB1->itemText(2), QStringLiteral("Привет всем"));
    EXPECT_EQ(cat.M3->text(), QStringLiteral("before"));

    // Choosing an item with the arrow keys puts its text into the message line.
    cat.CB1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cat.CB1, Qt::Key_Down);
    EXPECT_EQ(cat.CB1->currentIndex(), 1);
    EXPECT_EQ(cat.M3->text(), QStringLiteral("Привет всем"));
    QTest::keyClick(cat.CB1, Qt::Key_Up);
    EXPECT_EQ(cat.M3->text(), QStringLiteral("<-   <-   <-   Быстрая вставка   ->   ->   ->"));

    // A click on B1 sends the item's text; the focus leaving for the button adds it again.
    share.write(Text, {});
    tick();
    cat.M2->setText(QStringLiteral("Аня"));
    QTest::mouseClick(cat.B1, Qt::LeftButton);
    EXPECT_EQ(cat.CB1->count(), 4);
    EXPECT_EQ(cat.CB1->itemText(3), QStringLiteral("<-   <-   <-   Быстрая вставка   ->   ->   ->"));
    EXPECT_EQ(share.read(Text), crlf({"---Аня---", "<-   <-   <-   Быстрая вставка   ->   ->   ->", " "}));
    cat.hide();
}

TEST(ChatTwoClients, AMessageReachesTheOtherViewAndAnnouncementsLoseNothing)
{
    TempShare share;
    TestClient a(share.root());
    TestClient b(share.root());
    share.write(Text, {});
    a->CAT->Timer1Timer();
    b->CAT->Timer1Timer();

    a->CAT->M2->setText(QStringLiteral("A"));
    a->CAT->M3->setText(QStringLiteral("from a"));
    a->CAT->B1Click();
    b->CAT->Timer1Timer();
    EXPECT_EQ(b->CAT->viewLines(), (store::Lines{"---A---", "from a", " ", ""}));
    expectDrawnMatchesLines(*b->CAT);

    // A sends again; B, whose view is now stale, announces before its next reload.
    a->CAT->B1Click();
    b->CAT->M2->setText(QStringLiteral("B"));
    b->CAT->N25Click();
    EXPECT_EQ(share.read(Text), crlf({"---A---", "from a", " ", "---A---", "from a", " ", "",
                                      "B запросил помощь в работе с программой"}));
    a->CAT->Timer1Timer();
    b->CAT->Timer1Timer();
    EXPECT_EQ(a->CAT->viewLines(), b->CAT->viewLines());
    expectDrawnMatchesLines(*a->CAT);
}

TEST_F(ChatTest, StartUpTickHidesTheMainWindowAndRefusesItsCloseButton)
{
    client->start();
    ASSERT_TRUE(cat.isVisible());
    EXPECT_TRUE(cat.isMaximized());
    cat.Timer2Timer();
    EXPECT_FALSE(cat.isVisible());
    EXPECT_TRUE(client->Reg->isVisible());
    EXPECT_FALSE(cat.ChatShown);
    EXPECT_TRUE(cat.closeRefused());
    EXPECT_FALSE(cat.windowFlags() & Qt::WindowCloseButtonHint);

    client->Reg->hide();
    tick();
    EXPECT_TRUE(cat.isVisible());
    EXPECT_TRUE(cat.isMaximized());
    EXPECT_TRUE(client->IntP->isVisible());
    EXPECT_TRUE(cat.ChatShown);
    // The close box does nothing; the program's own way out still ends it.
    cat.close();
    EXPECT_TRUE(cat.isVisible());
    EXPECT_FALSE(client->hasEnded());
    client->end();
    EXPECT_TRUE(client->hasEnded());
    EXPECT_FALSE(cat.isVisible());
}

namespace {

// The log's complete lines, as a view following it shows them before the refresh's empty line.
store::Lines completeLines(const QByteArray& bytes)
{
    return store::splitLines(bytes.first(store::completeLinesLength(bytes)));
}

void appendInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

} // namespace

TEST_F(ChatTest, TheViewIsTheLogsLinesAfterEveryKindOfChange)
{
    cat.show();
    const QString log = share.path(Text);
    QByteArray bytes;
    auto replace = [&](const QByteArray& b) {
        share.write(QStringLiteral("text.fil.new"), b);
        ASSERT_TRUE(QFile::remove(log));
        ASSERT_TRUE(QFile::rename(share.path(QStringLiteral("text.fil.new")), log));
    };
    QByteArray many;
    for (int i = 0; i < 500; ++i)
        many += cp("строка ") + QByteArray::number(i) + "\r\n";
    const struct {
        const char* name;
        std::function<void()> change;
    } rows[] = {
        {"first reload",
         [&] {
             share.write(Text, bytes = crlf({"---Аня---", "привет", " "}));
         }},
        {"another client appends",
         [&] {
             appendInPlace(log, "---B---\r\nhi\r\n \r\n");
             bytes += "---B---\r\nhi\r\n \r\n";
         }},
        {"a torn last line is left out",
         [&] {
             appendInPlace(log, "half a li");
             bytes += "half a li";
         }},
        {"its CR comes, not yet its LF",
         [&] {
             appendInPlace(log, "ne\r");
             bytes += "ne\r";
         }},
        {"the line is complete",
         [&] {
             appendInPlace(log, "\n");
             bytes += "\n";
         }},
        {"lone CR and LF line ends",
         [&] {
             appendInPlace(log, "a\rb\nc\r\n");
             bytes += "a\rb\nc\r\n";
         }},
        {"a lone CR is the last byte handed over",
         [&] {
             appendInPlace(log, "two\rthr");
             bytes += "two\rthr";
         }},
        {"the line after it completes",
         [&] {
             appendInPlace(log, "ee\r\n");
             bytes += "ee\r\n";
         }},
        // The follower hands over "d\r" (the "e" after it shows the CR ends a line) and keeps
        // "e\r" back: the view takes the lone CR as the line end it is.
        {"a lone CR the last byte handed over",
         [&] {
             appendInPlace(log, "d\re\r");
             bytes += "d\re\r";
         }},
        {"the held line completed",
         [&] {
             appendInPlace(log, "f\r\n");
             bytes += "f\r\n";
         }},
        {"replaced by a longer log", [&] { replace(bytes = many); }},
        {"replaced, same size, same start",
         [&] {
             bytes = many;
             bytes[bytes.size() - 3] = 'X';
             replace(bytes);
         }},
        {"shrunk", [&] { replace(bytes = crlf({"short"})); }},
        {"cleared by another client", [&] { replace(bytes = QByteArray()); }},
        {"grows from empty",
         [&] {
             appendInPlace(log, "x\r\n");
             bytes += "x\r\n";
         }},
    };
    QScrollBar* bar = cat.M1->verticalScrollBar();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        tick();
        store::Lines expected = completeLines(bytes);
        expected.append(QByteArray());
        EXPECT_EQ(cat.viewLines(), expected);
        EXPECT_EQ(cat.viewLineCount(), expected.size());
        expectDrawnMatchesLines(cat);
        EXPECT_EQ(bar->value(), bar->maximum());
    }

    // "Очистить": the log becomes empty and the view one empty line at the next reload.
    client.dialogs.yesNoAnswers.enqueue(true);
    cat.N2Click();
    ASSERT_EQ(client.dialogs.shown.size(), 1); // the question
    client.dialogs.clear();
    EXPECT_EQ(share.read(Text), QByteArray());
    EXPECT_EQ(cat.viewLines(), store::Lines{});
    tick();
    EXPECT_EQ(cat.viewLines(), store::Lines{QByteArray()});
    // "Обновить" shows a torn last line as it stands, without the empty line.
    share.write(Text, "a\r\nb");
    cat.N3Click();
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", "b"}));
    tick();
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", ""}));
    appendInPlace(log, "c\r\n");
    tick();
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", "bc", ""}));
    EXPECT_TRUE(client.dialogs.shown.isEmpty()) << qPrintable(client.dialogs.texts().join(QLatin1Char('|')));
    cat.hide();
}

TEST_F(ChatTest, OwnLinesComeInThroughTheFollowerWithoutAReread)
{
    share.write(Text, crlf({"a"}));
    tick();
    // Another client writes just before this one sends: both come in, in the log's order.
    appendInPlace(share.path(Text), "from b\r\n");
    cat.M2->setText(QStringLiteral("Аня"));
    cat.M3->setText(QStringLiteral("m"));
    cat.B1Click();
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", "from b", cp("---Аня---"), "m", " "}));
    cat.N25Click();
    EXPECT_EQ(cat.viewLines(), store::splitLines(share.read(Text)));
    tick();
    EXPECT_EQ(cat.viewLines().constLast(), QByteArray());
    EXPECT_EQ(cat.viewLineCount(), store::splitLines(share.read(Text)).size() + 1);
    expectDrawnMatchesLines(cat);
}

TEST_F(ChatTest, TheViewPaintsWithTheStylesColours)
{
    cat.show();
    share.write(Text, crlf({"WWWWWWWW", "WWWWWWWW"}));
    cat.setStyle(Colour::rgb(0, 0, 0), Colour::rgb(0, 0, 0));
    tick();
    // The lightness of the text's pixels: the extreme one among the first rows' first pixels.
    auto textLightness = [](const QImage& image, bool brightest) {
        int found = brightest ? 0 : 255;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                found = brightest ? std::max(found, image.pixelColor(x, y).lightness())
                                  : std::min(found, image.pixelColor(x, y).lightness());
        return found;
    };
    const QImage black = cat.M1->viewport()->grab().toImage();
    // Exactly black behind white text.
    EXPECT_EQ(black.pixelColor(black.width() - 2, black.height() - 2), QColor(0, 0, 0));
    EXPECT_GT(textLightness(black, true), 200);

    cat.setStyle(Colour::rgb(100, 100, 255), Colour::rgb(100, 100, 255));
    tick();
    const QImage blue = cat.M1->viewport()->grab().toImage();
    EXPECT_EQ(blue.pixelColor(blue.width() - 2, blue.height() - 2), QColor(100, 100, 255));
    EXPECT_LT(textLightness(blue, false), 60) << "black text";
    cat.hide();
}

TEST(ChatAttention, AnotherClientsLineAsksForAttentionWhileTheWindowIsInactive)
{
    TempShare share;
    TestClient a(share.root());
    TestClient b(share.root());
    share.write(Text, {});
    TCAT& cat = *a->CAT;
    cat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cat));
    // Another window is the active one.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(cat.isActiveWindow());
    cat.Timer1Timer();
    b->CAT->Timer1Timer();
    EXPECT_TRUE(a.alerts.isEmpty()) << "the first reload draws no new lines";

    const struct {
        const char* name;
        std::function<void()> step;
        int alerts; // how many there are afterwards
    } rows[] = {
        {"a tick with nothing new", [] {}, 0},
        {"another client's message",
         [&] {
             b->CAT->M3->setText(QStringLiteral("hi"));
             b->CAT->B1Click();
         },
         1},
        {"another client's announcement", [&] { b->CAT->N25Click(); }, 2},
        {"this client's own message", [&] { cat.B1Click(); }, 2},
        {"this client's own announcement, from another of its windows", [&] { cat.N25Click(); }, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.step();
        cat.Timer1Timer();
        EXPECT_EQ(a.alerts.size(), row.alerts);
        for (QWidget* w : a.alerts)
            EXPECT_EQ(w, &cat);
        // b's window is shown (by its first tick) and inactive: its own lines ask nothing.
        EXPECT_TRUE(b.alerts.isEmpty());
    }

    // Own lines that come in with another client's: the other's ask for attention.
    b->CAT->N25Click();
    cat.N25Click();
    EXPECT_EQ(a.alerts.size(), 3);

    // One of the program's own secondary windows active: still asked.
    a->Dev->showFront();
    QApplication::setActiveWindow(a->Dev);
    ASSERT_TRUE(QTest::qWaitForWindowActive(a->Dev));
    b->CAT->N25Click();
    cat.Timer1Timer();
    EXPECT_EQ(a.alerts.size(), 4);
    a->Dev->hide();

    // With the main window active, no request.
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    b->CAT->N25Click();
    cat.Timer1Timer();
    EXPECT_EQ(a.alerts.size(), 4);
    EXPECT_EQ(cat.viewLines(), [&] {
        store::Lines l = store::splitLines(share.read(Text));
        l.append("");
        return l;
    }());
    EXPECT_TRUE(a.dialogs.shown.isEmpty()) << qPrintable(a.dialogs.texts().join(QLatin1Char('|')));
    cat.hide();
}

TEST(ChatAttention, TurnedOffByTheOption)
{
    TempShare share;
    share.write(Text, {});
    ScriptedDialogs dialogs;
    QList<QWidget*> alerts;
    Client::Options options;
    options.root = share.root();
    options.dialogs = &dialogs;
    options.runTimers = false;
    options.notifyAttention = false;
    options.alert = [&](QWidget* w) { alerts.append(w); };
    options.work = work::Queue::Mode::Inline;
    Program quiet(std::move(options));
    quiet.CAT->show();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    quiet.CAT->Timer1Timer();
    appendInPlace(share.path(Text), "new\r\n");
    quiet.CAT->Timer1Timer();
    EXPECT_EQ(quiet.CAT->viewLines(), (store::Lines{"new", ""}));
    EXPECT_TRUE(alerts.isEmpty());
    quiet.CAT->hide();
}

// Over Qt's accessibility interfaces every control of every window has a Russian name, the
// chat view is read-only text, and the secondary windows are dialogs.
TEST(ChatAccessibility, EveryControlHasARussianNameAndSecondaryWindowsAreDialogs)
{
    TempShare share;
    TestClient client(share.root());
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    for (QWidget* window : client->windows()) {
        SCOPED_TRACE(window->objectName().toStdString());
        QAccessibleInterface* w = QAccessible::queryAccessibleInterface(window);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->role(), window == client->CAT ? QAccessible::Window : QAccessible::Dialog);
        for (QWidget* c : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                                 qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractScrollArea*>(c) ||
                                 qobject_cast<QProgressBar*>(c);
            // Parts of Qt's own composite widgets (a tab bar's arrows) are Qt's to name.
            if (!control || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")) ||
                qobject_cast<QTabBar*>(c->parentWidget()))
                continue;
            // The name given; Qt's interface reports it (an editable combo box on Unix reports
            // its text, and its name through the label relation).
            const QString name = c->accessibleName();
            EXPECT_TRUE(name.contains(cyrillic)) << c->objectName().toStdString() << ": " << name.toStdString();
            // A button is named by its caption where it has words; a hint that is not the name
            // is the description.
            const auto* button = qobject_cast<QAbstractButton*>(c);
            if (button && button->text().contains(QRegularExpression(QStringLiteral("\\p{L}{2}"))) &&
                window->objectName() != QLatin1String("SCB")) {
                EXPECT_EQ(name, button->text().remove(QLatin1Char('&')).simplified()) << c->objectName().toStdString();
            }
            if (!c->toolTip().isEmpty() && name != c->toolTip()) {
                EXPECT_EQ(c->accessibleDescription(), c->toolTip()) << c->objectName().toStdString();
            }
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->text(QAccessible::Name), name) << c->objectName().toStdString();
        }
    }
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(client->CAT->M1);
    EXPECT_EQ(view->role(), QAccessible::EditableText);
    EXPECT_TRUE(view->state().readOnly);
    EXPECT_TRUE(view->textInterface());
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Основное окно Чата"));

    // What is written on the main window's controls names them.
    const struct {
        QWidget* control;
        const char* name;
        const char* description;
    } named[] = {
        {client->CAT->B1, "Отправить", "Отправка сообщения из нижней строки"},
        {client->CAT->B4, "Сменить", "Сменить текущего пользователя на нового"},
        {client->CAT->CB1, "Быстрая вставка", "Список быстрой вставки (В него можно добавлять свои фразы и выражения)"},
        {client->CAT->M3, "Текст сообщения", "Текст сообщения"},
        {client->CAT->M1, "Основное окно Чата", "Основное окно Чата"},
    };
    for (const auto& n : named) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(n.control);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(n.name));
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(n.description));
    }
    // The quick-insert list keeps its text as its value, whatever is typed into it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(client->CAT->CB1);
    EXPECT_EQ(list->role(), QAccessible::ComboBox);
    client->CAT->CB1->setEditText(QStringLiteral("Привет"));
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Быстрая вставка"));
    EXPECT_EQ(list->text(QAccessible::Value), QStringLiteral("Привет"));
    // Its field, which has the focus with it, bears the same name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(client->CAT->CB1->lineEdit())->text(QAccessible::Name),
              QStringLiteral("Быстрая вставка"));
}
