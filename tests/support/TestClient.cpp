/*
 * Builds a client whose clocks and alerts are closures over this object's public fields, so a test
 * moves time by assigning now or monotonicMs.
 */
#include "support/TestClient.h"
#include "app/Program.h"

#include <QFontDatabase>

TestClient::TestClient(const QString& root, bool runTimers, work::Queue::Mode work, bool desktopNotices,
                       const QString& settingsFile, QSettings::Format settingsFormat)
{
    Client::Options options;
    options.root = root;
    options.dialogs = &dialogs;
    options.adminSettingsPath = settings.path() + QStringLiteral("/admin.conf");
    options.runTimers = runTimers;
    options.now = [this] { return now; };
    options.monotonicMs = [this] { return monotonicMs; };
    options.work = work;
    options.locale = QLocale(QLocale::Russian, QLocale::Russia);
    options.alert = [this](QWidget* window) { alerts.append(window); };
    // No notifications on the desktop of whoever runs the tests, unless a test asks for them.
    options.desktopNotices = desktopNotices;
    options.settingsFile = settingsFile;
    options.settingsFormat = settingsFormat;
    client = std::make_unique<Program>(std::move(options));
}

// client is declared last and so destroyed first, while the dialogs, clock fields and alert list
// that its options refer to still exist.
TestClient::~TestClient() = default;

bool platformHasNoFonts()
{
    return QFontDatabase::families().isEmpty();
}
