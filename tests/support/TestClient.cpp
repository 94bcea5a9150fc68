#include "app/Program.h"
#include "support/TestClient.h"

TestClient::TestClient(const QString& root, bool runTimers)
{
    Client::Options options;
    options.root = root;
    options.dialogs = &dialogs;
    options.adminSettingsPath = settings.path() + QStringLiteral("/admin.conf");
    options.runTimers = runTimers;
    options.now = [this] { return now; };
    options.locale = QLocale(QLocale::Russian, QLocale::Russia);
    options.alert = [this](QWidget* window) { alerts.append(window); };
    client = std::make_unique<Program>(std::move(options));
}

TestClient::~TestClient() = default;
