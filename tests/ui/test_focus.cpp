// The focus model of every window with real events: a focus move is the window's focused
// control changing; window switches, popups and the menu bar raise nothing; the first
// activation starts at the first control of the tab order. Enter presses the focused
// button. The menu bar keeps the system's colours under every style.

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "admin/Administrator.h"
#include "admin/CPRO.h"
#include "chat/CHAT.h"
#include "extras/Developers.h"
#include "extras/His.h"
#include "extras/Save.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "tools/BAN.h"
#include "tools/Smile.h"
#include "tools/pos.h"
#include "ui/WindowChecks.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>

namespace {

const QString Text = QStringLiteral("text.fil");

void activate(QWidget* window)
{
    if (auto* w = qobject_cast<Window*>(window))
        w->showFront();
    else
        window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

struct Focus : ::testing::Test {
    TempShare share;
    TestClient client{share.root()};
    TCAT& cat = *client->CAT;

    void SetUp() override { share.write(Text, {}); }
    void TearDown() override
    {
        for (QWidget* w : client->windows())
            w->hide();
    }
};

} // namespace

TEST_F(Focus, FirstActivationStartsAtTheFirstControlOfEachWindow)
{
    const struct {
        QWidget* window;
        const char* first;
        const char* text; // its text afterwards; nullptr: not a text field
    } rows[] = {
        {client->CAT, "M2", ""},    // dm2Click empties it
        {client->IntP, "pas", ""},  // pasChange empties it
        {client->Reg, "E1", "Имя"}, // keeps its prompt
        {client->hist, "Button1", nullptr},
        {client->Admin, "M1", nullptr},
        {client->Cadm, "E1", ""},
        {client->BANNER, "E1", nullptr},
        {client->PPos, "E1", nullptr},
        {client->QM, "Button1", nullptr},
        {client->SCB, "Button1", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        activate(row.window);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->window(), row.window);
        EXPECT_EQ(focused->objectName(), QLatin1String(row.first));
        if (row.text) {
            EXPECT_EQ(checks::textOf(focused), QString::fromUtf8(row.text));
        }
    }
    EXPECT_EQ(cat.PreviousNick, QStringLiteral("Имя"));
}

TEST_F(Focus, AClickIntoTheMessageLineOfAnInactiveMainWindowIsAMove)
{
    activate(&cat);
    checks::type(cat.M2, QStringLiteral("Аня"));
    cat.M3->setText(QStringLiteral("подготовлено"));
    activate(client->QM);
    ASSERT_FALSE(cat.isActiveWindow());

    // On X11 the press reaches the inactive window before its activation does.
    QTest::mouseClick(cat.M3, Qt::LeftButton);
    EXPECT_EQ(share.read(Text), QByteArray());
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    EXPECT_TRUE(cat.M3->hasFocus());
    EXPECT_EQ(cat.M3->text(), QStringLiteral("подготовлено")) << "a prepared text is no prompt: it stays";
    EXPECT_EQ(share.read(Text), crlf({"Имя вошел как Аня"}));

    // Back to the other window and again to this one, the same control focused: nothing.
    cat.M3->selectAll();
    checks::type(cat.M3, QStringLiteral("текст"));
    activate(client->QM);
    activate(&cat);
    EXPECT_EQ(cat.M3->text(), QStringLiteral("текст"));
    EXPECT_EQ(share.read(Text), crlf({"Имя вошел как Аня"}));
}

TEST_F(Focus, APickFromTheQuickInsertDropDownByMouseAddsNothing)
{
    cat.resize(1100, 800);
    activate(&cat);
    cat.setWindowState(Qt::WindowNoState);
    cat.resize(1100, 800);
    // One item, added by the focus leaving the list.
    QTest::mouseClick(cat.CB1->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(cat.CB1->hasFocus());
    cat.CB1->setEditText(QStringLiteral("Привет"));
    QTest::keyClick(cat.CB1, Qt::Key_Tab);
    ASSERT_EQ(cat.CB1->count(), 1);
    QTest::mouseClick(cat.CB1->lineEdit(), Qt::LeftButton);
    cat.CB1->setEditText(QStringLiteral("другое"));

    // The arrow opens the drop-down; a click on the item picks it.
    QTest::mouseClick(cat.CB1, Qt::LeftButton, {}, QPoint(cat.CB1->width() - 6, cat.CB1->height() / 2));
    QAbstractItemView* list = cat.CB1->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    QTest::qWait(QApplication::doubleClickInterval() + 100); // the list ignores a release right after opening
    const QPoint item = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseMove(list->viewport(), item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));

    EXPECT_TRUE(cat.CB1->hasFocus());
    EXPECT_EQ(cat.M3->text(), QStringLiteral("Привет")); // Panel1Click
    EXPECT_EQ(cat.CB1->count(), 1);                      // no CB1Change
    // Leaving the list now is a move: the picked text is added.
    QTest::keyClick(cat.CB1, Qt::Key_Tab);
    ASSERT_EQ(cat.CB1->count(), 2);
    EXPECT_EQ(cat.CB1->itemText(1), QStringLiteral("Привет"));
}

TEST_F(Focus, TheCommentFieldEmptiesOnEveryMoveAndOnNoSwitch)
{
    Thist* w = client->hist;
    activate(w);
    QTest::mouseClick(w->Edit1, Qt::LeftButton);
    EXPECT_TRUE(w->Edit1->text().isEmpty());
    checks::type(w->Edit1, QStringLiteral("хорошо"));
    activate(&cat);
    activate(w);
    EXPECT_TRUE(w->Edit1->hasFocus());
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("хорошо"));
    // Away by Tab and back by Backtab: the field empties again.
    QTest::keyClick(w->Edit1, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(w->Edit1->hasFocus());
    EXPECT_TRUE(w->Edit1->text().isEmpty());
}

TEST_F(Focus, TheRegistrationAboutFieldEmptiesOnAMoveOnly)
{
    TReg* w = client->Reg;
    activate(w);
    ASSERT_TRUE(w->E1->hasFocus());
    QTest::mouseClick(w->M1->viewport(), Qt::LeftButton);
    EXPECT_TRUE(w->M1->toPlainText().isEmpty());
    checks::type(w->M1, QStringLiteral("о себе"));
    // Another window and back: the about field was not left for another control.
    activate(client->IntP);
    activate(w);
    EXPECT_TRUE(w->M1->hasFocus());
    EXPECT_EQ(w->M1->toPlainText(), QStringLiteral("о себе"));
}

TEST_F(Focus, EnterAndSpacePressTheFocusedButtonInEveryWindow)
{
    int pressed = 0;
    for (QWidget* window : client->windows()) {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
                SCOPED_TRACE(window->objectName().toStdString() + "." + button->objectName().toStdString());
                // A client of its own each time: the handlers run for real and may end it.
                TempShare fresh;
                fresh.write(Text, {});
                TestClient c(fresh.root());
                auto* w = c->windows().at(client->windows().indexOf(window));
                auto* b = w->findChild<QPushButton*>(button->objectName());
                activate(w);
                b->setFocus(Qt::TabFocusReason);
                QSignalSpy clicks(b, &QPushButton::clicked);
                QTest::keyClick(b, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                EXPECT_EQ(clicks.size(), 1) << key;
                pressed += clicks.size();
                for (QWidget* any : c->windows())
                    any->hide();
            }
        }
    }
    EXPECT_GT(pressed, 40 * 3);
}

TEST_F(Focus, EnterInTheMessageLineSendsNothing)
{
    activate(&cat);
    cat.Timer1Timer();
    QTest::mouseClick(cat.M3, Qt::LeftButton);
    const QByteArray before = share.read(Text);
    checks::type(cat.M3, QStringLiteral("не отправлять"));
    QSignalSpy clicks(cat.B1, &QPushButton::clicked);
    QTest::keyClick(cat.M3, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_EQ(share.read(Text), before);
    EXPECT_EQ(cat.M3->text(), QStringLiteral("не отправлять"));
}

TEST_F(Focus, TheMenuBarKeepsTheSystemColoursUnderEveryStyle)
{
    activate(&cat);
    const QPalette system = QApplication::palette();
    const struct {
        const char* name;
        std::function<void()> apply;
    } rows[] = {
        {"Черный", [&] { cat.N12Click(); }},
        {"Синий", [&] { cat.N7Click(); }},
        {"a dark colour of one's own", [&] { cat.setStyle(Colour::rgb(20, 20, 40), Colour::rgb(20, 20, 40)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.apply();
        cat.Timer1Timer(); // the refresh spreads the style colour over the window
        ASSERT_NE(cat.palette().color(QPalette::Window), system.color(QPalette::Window));
        for (QWidget* bar :
             {static_cast<QWidget*>(cat.MainMenu1), static_cast<QWidget*>(cat.N1), static_cast<QWidget*>(cat.N6),
              static_cast<QWidget*>(cat.N17), static_cast<QWidget*>(cat.N8)}) {
            SCOPED_TRACE(bar->objectName().toStdString());
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                             QPalette::ButtonText, QPalette::Base, QPalette::Text})
                EXPECT_EQ(bar->palette().color(role), system.color(role)) << role;
        }
        // What is drawn: the bar's background is the system's, not the style colour.
        const QImage drawn = cat.MainMenu1->grab().toImage();
        const QPoint corner(drawn.width() - 2, drawn.height() / 2);
        EXPECT_NE(drawn.pixelColor(corner), cat.palette().color(QPalette::Window));
    }
}
