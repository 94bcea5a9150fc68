/*
 * Wires a Program to the test's own members: boxes go to the script, alerts to a list,
 * administrator settings to a temporary folder.
 */
#include "support/TestClient.h"
#include "app/Program.h"

TestClient::TestClient(const QString& root, bool runTimers, work::Queue::Mode work)
{
    Client::Options options;
    options.root = root;
    options.dialogs = &dialogs;
    options.adminSettingsPath = settings.path() + QStringLiteral("/admin.conf");
    options.runTimers = runTimers;
    // Read at every call, so a test moves the clock by assigning to now.
    options.now = [this] { return now; };
    options.monotonicMs = [this] { return monotonicMs; };
    options.work = work;
    options.locale = QLocale(QLocale::Russian, QLocale::Russia);
    options.alert = [this](QWidget* window) { alerts.append(window); };
    client = std::make_unique<Program>(std::move(options));
}

TestClient::~TestClient() = default;
