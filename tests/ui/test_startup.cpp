// The start-up sequence: the main window, then the registration window alone, then the main
// window with the login window in front once the registration window has left the screen.

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "chat/CHAT.h"
#include "store/formats/Lines.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "ui/WindowChecks.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Which of the client's windows are on the screen, by name.
QStringList shownWindows(Client& client)
{
    QStringList names;
    for (QWidget* w : client.windows())
        if (w->isVisible())
            names << w->objectName();
    return names;
}

int ratingLines(const TempShare& share)
{
    return int(store::splitLines(share.read(QStringLiteral("Comms.fil"))).size());
}

// How long a running timer may take to bring a window: generous for a busy machine, and
// each wait ends as soon as its condition holds.
constexpr int TimerDeadlineMs = 30000;

struct StartUp : ::testing::Test {
    void TearDown() override
    {
        for (QWidget* w : client->windows())
            w->hide();
    }
    // Program start and the start-up tick: the registration window alone.
    void startAndReachRegistration()
    {
        client->start();
        ASSERT_EQ(shownWindows(*client), QStringList{QStringLiteral("CAT")});
        EXPECT_TRUE(cat.isMaximized());
        cat.Timer2Timer();
        ASSERT_EQ(shownWindows(*client), QStringList{QStringLiteral("Reg")});
        EXPECT_FALSE(cat.ChatShown);
        // While it shows, the refresh cycle leaves the windows alone.
        cat.Timer1Timer();
        cat.Timer1Timer();
        EXPECT_EQ(shownWindows(*client), QStringList{QStringLiteral("Reg")});
        EXPECT_FALSE(cat.ChatShown);
    }

    TempShare share;
    TestClient client{share.root()};
    TCAT& cat = *client->CAT;
    TReg& reg = *client->Reg;
};

} // namespace

TEST_F(StartUp, EachWayOutOfRegistrationLeadsToTheLoginOncePerRun)
{
    enum class Way { CloseBox, Button1, Button2 };
    const struct {
        const char* name;
        Way way;
        int ratings; // lines it adds to the rating journal
    } rows[] = {{"close box", Way::CloseBox, 0}, {"Button1", Way::Button1, 1}, {"Button2", Way::Button2, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempShare fresh;
        TestClient c(fresh.root());
        TCAT& main = *c->CAT;
        c->start();
        main.Timer2Timer();
        ASSERT_EQ(shownWindows(*c), QStringList{QStringLiteral("Reg")});
        ASSERT_TRUE(QTest::qWaitForWindowActive(c->Reg));

        switch (row.way) {
        case Way::CloseBox:
            c->Reg->close();
            break;
        case Way::Button1:
            QTest::mouseClick(c->Reg->Button1, Qt::LeftButton);
            break;
        case Way::Button2:
            c->Reg->E1->setText(u("Вася"));
            c->Reg->E2->setText(u("pw"));
            c->Reg->E4->setText(u("a@b"));
            QTest::mouseClick(c->Reg->Button2, Qt::LeftButton);
            break;
        }
        EXPECT_TRUE(c.dialogs.texts().isEmpty()) << c.dialogs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(c->Reg->isVisible());
        EXPECT_EQ(ratingLines(fresh), row.ratings);
        // "Смена пользователя" shows the main window itself; the others leave it to the tick.
        EXPECT_EQ(main.isVisible(), row.way == Way::Button1);
        EXPECT_FALSE(c->IntP->isVisible());

        main.Timer1Timer();
        EXPECT_EQ(shownWindows(*c), QStringList({QStringLiteral("CAT"), QStringLiteral("IntP")}));
        EXPECT_TRUE(main.ChatShown);
        // The login window lies in front of the main window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(c->IntP));

        // Once per run: a cancelled login is not offered again, and Default stays current.
        QTest::mouseClick(c->IntP->NO, Qt::LeftButton);
        main.Timer1Timer();
        main.Timer1Timer();
        EXPECT_EQ(shownWindows(*c), QStringList{QStringLiteral("CAT")});
        EXPECT_EQ(main.CurrentUser, QStringLiteral("Default"));
        for (QWidget* w : c->windows())
            w->hide();
    }
}

TEST_F(StartUp, CancelAndExitEndsTheProgram)
{
    startAndReachRegistration();
    QSignalSpy ended(&*client, &Client::ended);
    QTest::mouseClick(reg.Button3, Qt::LeftButton);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(client->hasEnded());
    EXPECT_TRUE(shownWindows(*client).isEmpty());
    EXPECT_EQ(ratingLines(share), 1);
    // Nothing marks any profile: Default keeps its state line.
    EXPECT_EQ(store::lineAt(store::splitLines(share.read(QStringLiteral("Users/Default.fil"))), 0), "1");
}

TEST_F(StartUp, RefreshBeforeTheStartUpTickShowsTheLoginAgainLater)
{
    client->start();
    cat.Timer1Timer(); // creating the windows took longer than half a second
    ASSERT_EQ(shownWindows(*client), QStringList({QStringLiteral("CAT"), QStringLiteral("IntP")}));
    ASSERT_TRUE(cat.ChatShown);
    cat.Timer2Timer();
    EXPECT_FALSE(cat.ChatShown);
    // The login window stays on the screen beside the registration window.
    EXPECT_EQ(shownWindows(*client), QStringList({QStringLiteral("IntP"), QStringLiteral("Reg")}));
    reg.close();
    cat.Timer1Timer();
    EXPECT_EQ(shownWindows(*client), QStringList({QStringLiteral("CAT"), QStringLiteral("IntP")}));
    EXPECT_TRUE(cat.ChatShown);
}

TEST(StartUpRunning, RegisterThenLogInWithTheTimersRunning)
{
    TempShare share;
    share.write(QStringLiteral("text.fil"), crlf({"---Анна---", "привет", " "}));
    TestClient c(share.root(), true);
    TCAT& cat = *c->CAT;
    TReg& reg = *c->Reg;
    TIntP& login = *c->IntP;
    c->start();

    // The start-up tick replaces the main window by the registration window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reg.isVisible(); }, TimerDeadlineMs));
    EXPECT_FALSE(cat.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&reg));
    QTest::mouseClick(reg.E1, Qt::LeftButton);
    reg.E1->selectAll();
    checks::type(reg.E1, u("Вася"));
    QTest::keyClick(reg.E1, Qt::Key_Tab);
    reg.E2->selectAll();
    checks::type(reg.E2, u("тайна"));
    QTest::keyClick(reg.E2, Qt::Key_Tab);
    QTest::keyClick(reg.E3, Qt::Key_Tab);
    reg.E4->selectAll();
    checks::type(reg.E4, u("v@x"));
    QTest::mouseClick(reg.Button2, Qt::LeftButton);
    ASSERT_FALSE(reg.isVisible());
    EXPECT_EQ(store::lineAt(store::splitLines(share.read(u("Users/Вася.fil"))), 0), "1");

    // The next refresh tick brings the main window and the login window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login.isVisible(); }, TimerDeadlineMs));
    EXPECT_TRUE(cat.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    QTest::mouseClick(login.name, Qt::LeftButton);
    checks::type(login.name, u("Вася"));
    QTest::mouseClick(login.pas, Qt::LeftButton);
    checks::type(login.pas, u("тайна"));
    QTest::mouseClick(login.OK, Qt::LeftButton);
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(cat.CurrentUser, u("Вася"));

    // The refresh cycle now works under the new profile, marked present.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store::lineAt(cat.PP, 0) == "2"; }, TimerDeadlineMs));
    EXPECT_EQ(store::splitLines(share.read(u("Users/Вася.fil"))), cat.PP);
    EXPECT_EQ(cat.viewLines().size(), 4);
    EXPECT_TRUE(c.dialogs.texts().isEmpty()) << c.dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(login.isVisible());
    EXPECT_FALSE(reg.isVisible());
    c->end();
}
