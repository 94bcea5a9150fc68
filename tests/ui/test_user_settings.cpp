// The member's own settings in the system's usual form (an INI file; on Windows the registry):
// what the windows keep there is found again by the next client, which reopens them by the name
// and form the program gives.

#include "app/UserSettings.h"
#include "chat/CHAT.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "widgets/LogView.h"

#include <QAction>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(UserSettings, TheChatViewsSizeComesBackFromTheSystemsSettings)
{
    // On Linux an INI file below ~/.qttest, not the member's; the registry has no test mode, so
    // the test takes away what it wrote there.
    QStandardPaths::setTestModeEnabled(true);
    const auto settings = userSettings();
    const QString key = QStringLiteral("view/pointSize");
    settings->remove(key);
    settings->sync();
    TempShare share;
    int kept = 0;
    {
        TestClient first(share.root(), false, work::Queue::Mode::Inline, false, settings->fileName(),
                         settings->format());
        first->CAT->findChild<QAction*>(QStringLiteral("zoomIn"))->trigger();
        first->CAT->findChild<QAction*>(QStringLiteral("zoomIn"))->trigger();
        kept = first->CAT->M1->font().pointSize();
        ASSERT_GT(kept, first->CAT->font().pointSize());
    }
    settings->sync();
    EXPECT_EQ(settings->value(key).toInt(), kept);
    TestClient next(share.root(), false, work::Queue::Mode::Inline, false, settings->fileName(), settings->format());
    EXPECT_EQ(next->CAT->M1->font().pointSize(), kept);
    settings->remove(key);
    settings->sync();
}
