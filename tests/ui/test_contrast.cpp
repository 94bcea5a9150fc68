// Every text that a style or an own colour shows reads against what is painted behind it: the
// contrast of the colours the real widgets paint with, after the style has spread, is at least
// 4.5:1 (WCAG 2), in the main window and in the windows that follow StyleColour.

#include "accounts/int.h"
#include "admin/CPRO.h"
#include "chat/CHAT.h"
#include "extras/His.h"
#include "extras/Save.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "tools/BAN.h"
#include "tools/Smile.h"
#include "tools/pos.h"
#include "widgets/LogView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// WCAG 2: relative luminance of sRGB and the contrast ratio.
double luminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Shown {
    QString where;
    QColor text, background;
};

// What Qt's style paints behind a control that fills no background of its own: the nearest
// enclosing control's that does, or the window's.
QColor behind(const QWidget* w)
{
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    return {};
}

// The pair of colours each kind of control draws its text with (the roles Qt's Fusion style
// uses); nothing for controls that show no text.
std::optional<Shown> textOf(const QWidget* w)
{
    const QPalette& p = w->palette();
    const QString where = w->window()->objectName() + QLatin1Char('/') + w->objectName() + QLatin1Char(' ') +
                          QLatin1String(w->metaObject()->className());
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
        return Shown{where, p.color(QPalette::WindowText), behind(w)};
    if (qobject_cast<const QAbstractButton*>(w))
        return Shown{where, p.color(QPalette::ButtonText), p.color(QPalette::Button)};
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        if (combo->isEditable()) // its line edit is measured
            return std::nullopt;
        return Shown{where, p.color(QPalette::ButtonText), p.color(QPalette::Button)};
    }
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w))
        return Shown{where, p.color(QPalette::Text), p.color(QPalette::Base)};
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w))
        return Shown{where, p.color(QPalette::WindowText), behind(w)};
    return std::nullopt;
}

// The main window's refresh spreads the colours (the panels one tick after the view), the
// other windows take StyleColour at their own timers' ticks.
void spread(Client& client)
{
    client.CAT->Timer1Timer();
    client.CAT->Timer1Timer();
    client.BANNER->Timer1Timer();
    client.IntP->Timer1Timer();
    client.QM->Timer1Timer();
    client.SCB->Timer1Timer();
    client.Cadm->Timer1Timer();
    client.PPos->Timer1Timer();
    client.hist->Timer1Timer();
}

// Every text on the screen of the main window and the following windows, the sign of new
// lines and the quick-insert list's drop-down included, though hidden now.
QList<Shown> texts(const Client& client)
{
    QList<Shown> out;
    const TCAT* cat = client.CAT;
    const QList<const QWidget*> windows = {cat,        client.BANNER, client.IntP, client.QM,
                                           client.SCB, client.Cadm,   client.PPos, client.hist};
    for (const QWidget* window : windows)
        for (const QWidget* w : window->findChildren<QWidget*>())
            // Disabled controls are left out, as WCAG leaves out inactive ones.
            if (w->isVisibleTo(window) && w->isEnabled() && w->window() == window)
                if (auto t = textOf(w))
                    out.append(*t);
    for (const QWidget* w :
         {static_cast<const QWidget*>(cat->M1->findChild<QToolButton*>(QStringLiteral("newLinesSign"))),
          static_cast<const QWidget*>(cat->CB1->view())})
        if (auto t = textOf(w))
            out.append(*t);
    return out;
}

void expectReadable(const Client& client, const std::string& what)
{
    const QList<Shown> all = texts(client);
    ASSERT_GT(all.size(), 40) << what;
    for (const Shown& t : all)
        EXPECT_GE(ratio(t.text, t.background), 4.5)
            << what << ": " << t.where.toStdString() << " " << t.text.name().toStdString() << " on "
            << t.background.name().toStdString();
}

struct ContrastTest : ::testing::Test {
    TempShare share;
    TestClient client{share.root()};
    TCAT& cat = *client->CAT;
};

} // namespace

TEST_F(ContrastTest, EveryStyle)
{
    spread(*client);
    expectReadable(*client, "at start");
    for (QAction* item : {cat.N7, cat.N4, cat.N9, cat.N10, cat.N11, cat.N12, cat.N13, cat.N21, cat.N31}) {
        item->trigger();
        spread(*client);
        expectReadable(*client, item->text().toStdString());
    }
}

TEST_F(ContrastTest, OwnColours)
{
    // Both dialogs of "Свой цвет" confirmed, or only one of them (the other colours stay).
    const QColor own[] = {{0, 0, 128},    {0, 0, 1},     {0, 0, 255},     {255, 0, 0},     {0, 128, 0},
                          {128, 0, 128},  {64, 64, 64},  {118, 118, 118}, {119, 119, 119}, {128, 128, 128},
                          {150, 100, 50}, {255, 255, 0}, {0, 255, 255},   {255, 255, 255}, {0, 0, 0}};
    const struct {
        const char* name;
        bool first, second;
    } dialogs[] = {{"both", true, true}, {"window only", true, false}, {"fields only", false, true}};
    for (const auto& which : dialogs)
        for (const QColor& colour : own) {
            // A fresh client: the chat view shows the window's colour until it gets one.
            TestClient c(share.root());
            c.dialogs.colourAnswers.enqueue(which.first ? std::optional<QColor>(colour) : std::nullopt);
            c.dialogs.colourAnswers.enqueue(which.second ? std::optional<QColor>(colour) : std::nullopt);
            c->CAT->N30Click();
            spread(*c);
            expectReadable(*c, std::string(which.name) + " " + colour.name().toStdString());
        }
}

TEST_F(ContrastTest, TheClockKeepsItsBlueWhereItReadsAndMovesAsLittleAsItMust)
{
    // On the button face the blue reads as it is; on "Синий" and "Смешаный 3" it is darkened
    // and lightened, and stays blue.
    spread(*client);
    EXPECT_EQ(cat.P1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    const struct {
        QAction* item;
        bool darker;
    } rows[] = {{cat.N7, true}, {cat.N31, false}};
    for (const auto& row : rows) {
        row.item->trigger();
        spread(*client);
        for (QLabel* digit : {cat.P1, cat.Hours, cat.P2, cat.Minutes, cat.P3, cat.Seconds}) {
            const QColor shown = digit->palette().color(QPalette::WindowText);
            const QColor behind = cat.GroupBox2->palette().color(QPalette::Window);
            EXPECT_GE(ratio(shown, behind), 4.5);
            EXPECT_LT(ratio(shown, behind), 5.0); // no further than it takes
            EXPECT_GT(shown.blue(), std::max(shown.red(), shown.green()));
            EXPECT_EQ(luminance(shown) < luminance(QColor(0, 0, 255)), row.darker);
        }
    }
}
