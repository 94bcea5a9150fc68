// Desktop notifications of new messages, through a stand-in notification service on a private
// session bus of this test: sent while the main window is inactive for another client's lines
// (the sender and the text), one per burst, none for this client's own lines, none when turned
// off in the main menu; without a service nothing fails.

#include "chat/CHAT.h"
#include "extras/Developers.h"
#include "support/Share.h"
#include "support/TestClient.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// What org.freedesktop.Notifications is told.
class StandInService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString app, summary, body;
    };
    QList<Notice> notices;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        notices.append({app, summary, body});
        return uint(notices.size());
    }
};

// A session bus of the test's own: the client's connection is the process's session bus.
class PrivateBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(m_daemon.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    void TearDown() override
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    static inline QString address;

private:
    QProcess m_daemon;
};

[[maybe_unused]] const auto* const bus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

const QString Text = QStringLiteral("text.fil");

struct NotifyTest : ::testing::Test {
    void SetUp() override
    {
        if (PrivateBus::address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(PrivateBus::address, QStringLiteral("stand-in service")));
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &stand,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.Notifications")));

        share.write(Text, {});
        cat.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cat));
        cat.Timer1Timer(); // the first load draws nothing new
        b->CAT->Timer1Timer();
        makeInactive();
    }
    void TearDown() override
    {
        if (service) {
            service->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            service->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in service"));
        }
        for (QWidget* w : a->windows())
            w->hide();
    }
    void makeInactive()
    {
        other.hide();
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_FALSE(cat.isActiveWindow());
    }
    // Another client sends; this one's next tick draws the message.
    void otherSends(const QString& text)
    {
        b->CAT->M2->setText(QStringLiteral("Борис"));
        b->CAT->M3->setText(text);
        b->CAT->B1Click();
        cat.Timer1Timer();
    }
    // Waits for the bus to bring what was sent: count notices, or a second's quiet for none.
    void expectNotices(qsizetype count)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < (count > stand.notices.size() ? 5000 : 1000) && stand.notices.size() < count + 1)
            QTest::qWait(20);
        EXPECT_EQ(stand.notices.size(), count);
    }

    StandInService stand;
    std::unique_ptr<QDBusConnection> service;
    TempShare share;
    TestClient a{share.root(), false, work::Queue::Mode::Inline, true};
    TestClient b{share.root()};
    TCAT& cat = *a->CAT;
    QWidget other;
};

} // namespace

TEST_F(NotifyTest, AnotherClientsMessageWhileInactiveOnePerBurst)
{
    otherSends(QStringLiteral("привет всем"));
    expectNotices(1);
    ASSERT_FALSE(stand.notices.isEmpty());
    EXPECT_EQ(stand.notices[0].app, QStringLiteral("Razeve-Chat"));
    EXPECT_EQ(stand.notices[0].summary, QStringLiteral("Борис"));
    EXPECT_EQ(stand.notices[0].body, QStringLiteral("привет всем"));
    EXPECT_EQ(cat.windowTitle(), TCAT::Caption);

    // More of the same burst: the window still asks for attention, no further notification.
    a.monotonicMs += 20 * 1000;
    otherSends(QStringLiteral("второе"));
    a.monotonicMs += 50 * 1000;
    b->CAT->N25Click(); // an announcement
    cat.Timer1Timer();
    expectNotices(1);
    EXPECT_EQ(a.alerts.size(), 3);

    // A minute of quiet ends the burst; an announcement is told with the program's name.
    a.monotonicMs += 61 * 1000;
    b->CAT->N25Click();
    cat.Timer1Timer();
    expectNotices(2);
    ASSERT_EQ(stand.notices.size(), 2);
    EXPECT_EQ(stand.notices[1].summary, QStringLiteral("Razeve-Chat"));
    EXPECT_EQ(stand.notices[1].body, QStringLiteral("Борис запросил помощь в работе с программой"));

    // Having been active starts a new burst at once.
    QApplication::setActiveWindow(&cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cat));
    otherSends(QStringLiteral("пока активно")); // the window is active: nothing
    makeInactive();
    otherSends(QStringLiteral("снова"));
    expectNotices(3);
    ASSERT_EQ(stand.notices.size(), 3);
    EXPECT_EQ(stand.notices[2].body, QStringLiteral("снова"));
}

TEST_F(NotifyTest, NoneForOwnLinesNorWhenTurnedOff)
{
    cat.M3->setText(QStringLiteral("моё"));
    cat.B1Click();
    cat.N25Click();
    cat.Timer1Timer();
    expectNotices(0);

    // Turned off in the main menu: the choice is kept, the urgency hint stays.
    ASSERT_TRUE(cat.NNotify->isChecked());
    cat.NNotify->trigger();
    EXPECT_FALSE(a->desktopNotices());
    otherSends(QStringLiteral("не видно"));
    expectNotices(0);
    EXPECT_EQ(a.alerts.size(), 1);

    cat.NNotify->trigger();
    a.monotonicMs += 61 * 1000;
    otherSends(QStringLiteral("видно"));
    expectNotices(1);
}

TEST_F(NotifyTest, NoServiceNothingFails)
{
    service->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QElapsedTimer took;
    took.start();
    otherSends(QStringLiteral("никто не слушает"));
    EXPECT_LT(took.elapsed(), 2000); // nothing waited for the missing service
    expectNotices(0);
    EXPECT_EQ(a.alerts.size(), 1);
    EXPECT_TRUE(a.dialogs.shown.isEmpty());
}

#include "test_notify.moc"
