// Soak-test driver: one real client (the program's own windows, scripted boxes, offscreen)
// that works on a shared folder at random for a while and writes down what it did, and the
// checker that compares the shared folder with what all drivers wrote down.
//
//   soak_client run ROOT ID CLIENTS SECONDS RECORD
//       registers and logs in "УчастникID", waits until "Участник0".."Участник<CLIENTS-1>"
//       exist, then for SECONDS sends, asks for help, complains, registers, changes the
//       profile it works under and runs refresh ticks, at random. RECORD gets one line per
//       effect expected in the folder (UTF-8, tab-separated), and a closing "done" line.
//       Exits 1 when a step went wrong (an unexpected box, a login that did not happen).
//   soak_client check ROOT RECORD...
//       checks that every effect the records name is in the folder exactly as often as it
//       was caused, prints the figures, and exits 1 when anything is lost or surplus.

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "app/Program.h"
#include "chat/CHAT.h"
#include "store/Error.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"
#include "tools/BAN.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Plays one scripted client against a shared folder at random, notes each effect it caused, and
// later compares those notes with the folder's files. Driver owns the client and its scripted
// boxes, and writes an effect to its Record once step() has seen exactly the boxes it expected.
// readRecord() gathers the records of all drivers into one Expected, and checkMode() looks each
// entry up in the files and lets Tally count the differences. Both halves rely on texts no other
// step uses, which Driver::next() supplies, and on counters that started at zero.
const QString HelpEnding = QStringLiteral(" запросил помощь в работе с программой");
// This text is looked for in text.fil and the next one in Banner.fil. Both stand between the
// target's name and the complainer's, with their own spaces at each end.
const QString ComplaintNotice = QStringLiteral(" был забанен собеседником с ником ");
const QString ComplaintRecord = QStringLiteral(" был забанен ником ");
// step() compares the box texts whole, so these two must match the program's letter for letter.
const QString NameTakenBox = QStringLiteral("Данное имя уде занято");
const QString UnknownNameBox = QStringLiteral("Пользователя с таким именем не существует");

// Windows-1251 bytes of a text (also of a QStringBuilder expression).
QByteArray enc(const QString& text)
{
    return store::encode(text);
}

QString mainName(int id)
{
    return QStringLiteral("Участник") + QString::number(id);
}

void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    // Into a pipe or a file stdout is buffered; without the flush a killed driver would take its
    // last lines with it.
    std::fflush(stdout);
}

// The record of one driver, written line by line so that a driver that is killed leaves
// what it did up to then.
class Record {
public:
    explicit Record(const QString& path) : m_file(path)
    {
        // Unbuffered hands each write straight to the system, which keeps the lines of a killed
        // driver. Truncate drops what an earlier run left at the same path.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw std::runtime_error("cannot write the record file");
    }
    // Nothing is escaped: readRecord() splits at the same tab and line end, so a field must hold
    // neither.
    void add(const QStringList& fields) { m_file.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n'); }

private:
    QFile m_file;
};

struct Profile {
    QString name;
    QString password;
};

// Performs the random steps of one participant. Call start() first and run() only if it succeeded;
// finish() belongs after both, also when start() failed.
class Driver {
public:
    Driver(const QString& root, int id, int clients, Record& record)
        : m_id(id),
          m_clients(clients),
          m_record(record),
          m_rng(std::random_device{}() ^ (id * 7919u))
    {
        Client::Options options;
        options.root = root;
        options.dialogs = &m_dialogs;
        // The admin settings lie in this driver's own temporary directory, so drivers on one
        // machine do not share them.
        options.adminSettingsPath = m_settings.filePath(QStringLiteral("admin.conf"));
        // refresh() calls the tick handlers by hand, so a box they show falls inside a step() that
        // checks it.
        options.runTimers = false;
        // Driven step by step: each handler's result is there when it returns.
        options.work = work::Queue::Mode::Inline;
        options.locale = QLocale(QLocale::Russian, QLocale::Russia);
        m_client = std::make_unique<Program>(std::move(options));
        m_name = mainName(id);
    }

    // Registers and logs in its own profile, then waits for the others' profiles.
    bool start()
    {
        const Profile own{m_name, QStringLiteral("пароль ") + QString::number(m_id)};
        QElapsedTimer started;
        started.start();
        // What the start took, on the driver's output: where a slow share spends it.
        auto mark = [&](const char* what) {
            say(QStringLiteral("%1: %2 after %3 s").arg(m_name, QLatin1String(what)).arg(started.elapsed() / 1000.0));
        };
        // The own profile comes before the wait for the others: if each driver waited first, no
        // profile would ever appear.
        if (!registerProfile(own))
            return false;
        mark("registered");
        if (!logIn(own))
            return false;
        mark("logged in");
        QElapsedTimer waited;
        waited.start();
        // complain() and registerTaken() pick any participant's name and count on its profile
        // being there, so no random step may run before all exist. The loop also meets this
        // driver's own profile, which is there already.
        for (int i = 0; i < m_clients; ++i) {
            while (!m_client->folder().fileExists(store::profile::path(mainName(i)))) {
                // The limit covers the whole wait, not each profile: if the first takes 100 s to
                // appear, 80 s are left for all the rest.
                if (waited.elapsed() > 180000) { // the others' start, on a slow share too
                    fail(QStringLiteral("profile of %1 never appeared").arg(mainName(i)));
                    return false;
                }
                QThread::msleep(20);
            }
        }
        mark("saw every profile");
        // The first writer creates the chat log: an announcement writes without reading.
        help();
        mark("announced");
        // help() returns nothing; an unexpected box in it shows up only as a raised failure count.
        return m_failures == 0;
    }

    void run(qint64 seconds)
    {
        QElapsedTimer clock;
        clock.start();
        // The time is looked at between steps only, so the last step may run past the limit.
        while (clock.elapsed() < seconds * 1000) {
            // One draw from 0 to 99 chooses the step, and the bounds are running totals: 35 in 100
            // send, 25 refresh, 10 ask for help, 14 complain, 2 complain about an unknown name, 5
            // register, 3 try a taken name and 6 switch profile. A draw of 85 fails "< 84" and
            // passes "< 86", so it is a complaint about an unknown name.
            const int pick = std::uniform_int_distribution<int>(0, 99)(m_rng);
            QElapsedTimer took;
            took.start();
            QString kind;
            if (pick < 35) {
                kind = QStringLiteral("send");
                send();
            } else if (pick < 60) {
                kind = QStringLiteral("refresh");
                refresh();
            } else if (pick < 70) {
                kind = QStringLiteral("help");
                help();
            } else if (pick < 84) {
                kind = QStringLiteral("complain");
                complain();
            } else if (pick < 86) {
                kind = QStringLiteral("complain-unknown");
                complainUnknown();
            } else if (pick < 91) {
                kind = QStringLiteral("register");
                registerNew();
            } else if (pick < 94) {
                kind = QStringLiteral("register-taken");
                registerTaken();
            } else {
                kind = QStringLiteral("switch");
                switchProfile();
            }
            // Read before the events and the pause below, so that neither counts as part of the
            // step.
            const qint64 ms = took.elapsed();
            ++m_counts[kind];
            if (ms > m_slowestMs) {
                m_slowestMs = ms;
                m_slowestKind = kind;
            }
            QCoreApplication::processEvents();
            // The random pause shifts the drivers' steps against each other, so that they meet in
            // changing orders.
            QThread::msleep(std::uniform_int_distribution<int>(2, 20)(m_rng));
        }
    }

    void finish()
    {
        qint64 total = 0;
        QStringList counts;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
            total += it.value();
            counts << it.key() + QLatin1Char('=') + QString::number(it.value());
        }
        // These figures cover the steps of run() alone, not the registration, login and
        // announcement of start(). The checker reads the first three values; the counts per kind
        // are for a person reading the record.
        m_record.add({QStringLiteral("stats"), QString::number(total), QString::number(m_slowestMs), m_slowestKind,
                      counts.join(QLatin1Char(' '))});
        // Must be the last line: readRecord() takes a record without it for that of a driver that
        // was stopped. It says that the driver reached its end, not that all went well, hence the
        // failure count beside it.
        m_record.add({QStringLiteral("done"), QString::number(m_failures)});
    }

    int failures() const { return m_failures; }

private:
    // Runs one step and checks the boxes it showed: none, or exactly the expected one.
    bool step(const std::function<void()>& action, const QString& expectedBox = {})
    {
        // The list of shown boxes only grows, so the entries from this index on are the ones this
        // action caused.
        const qsizetype before = m_dialogs.shown.size();
        action();
        QStringList shown;
        for (qsizetype i = before; i < m_dialogs.shown.size(); ++i)
            shown << m_dialogs.shown[i].text;
        const QStringList expected = expectedBox.isEmpty() ? QStringList() : QStringList{expectedBox};
        // Whole lists are compared, so the expected box shown twice fails just as a missing or a
        // different one does.
        if (shown != expected) {
            fail(QStringLiteral("boxes shown: [%1], expected: [%2]")
                     .arg(shown.join(QStringLiteral(" | ")), expected.join(QStringLiteral(" | "))));
            return false;
        }
        return true;
    }

    void fail(const QString& what)
    {
        ++m_failures;
        // The checker prints this line but does not count it; the number of failures reaches it
        // through the "done" line.
        m_record.add({QStringLiteral("fail"), what});
        say(m_name + QStringLiteral(": ") + what);
    }

    // A text that no other step of this run uses, for example "Участник2 №5": the name tells the
    // drivers apart, the number the steps. m_name stays the main profile's name after a switch, so
    // the numbering goes on under it. A step that fails uses up its number too. A second run with
    // the same ID on the same folder would repeat the texts.
    QString next() { return QStringLiteral("%1 №%2").arg(m_name).arg(++m_seq); }

    void fillRegistration(const Profile& p, const QString& rating)
    {
        TReg* reg = m_client->Reg;
        reg->E1->setText(p.name);
        reg->E2->setText(p.password);
        reg->E3->setText(QStringLiteral("дом ") + p.name);
        reg->E4->setText(QStringLiteral("soak@example"));
        reg->M1->setPlainText(QStringLiteral("о себе ") + p.name);
        reg->CB->setEditText(rating);
    }

    bool registerProfile(const Profile& p)
    {
        const QString rating = QStringLiteral("оценка ") + next();
        fillRegistration(p, rating);
        if (!step([this] { m_client->Reg->Button2Click(); }))
            return false;
        // Two lines for one registration, as it leaves two effects: the profile file and a line in
        // the rating journal.
        m_record.add({QStringLiteral("profile"), p.name, p.password});
        m_record.add({QStringLiteral("rating"), rating});
        // start() registers the main profile first, so m_own[0] is that one and the list is never
        // empty once run() begins.
        m_own << p;
        return true;
    }

    bool logIn(const Profile& p)
    {
        TIntP* login = m_client->IntP;
        login->name->setText(p.name);
        login->pas->setText(p.password);
        if (!step([login] { login->OKClick(); }))
            return false;
        // The absence of a box does not prove the login; the current user does. Later records name
        // that user as sender or complainer.
        if (m_client->CAT->CurrentUser != p.name) {
            fail(QStringLiteral("login as %1 did not happen").arg(p.name));
            return false;
        }
        return true;
    }

    void send()
    {
        TCAT* cat = m_client->CAT;
        const QString user = cat->CurrentUser;
        const QString text = QStringLiteral("сообщение ") + next();
        // help() puts a nick of its own into this field, so it is set again before each message;
        // the header in the log must carry the nick that is recorded.
        cat->M2->setText(user);
        cat->M3->setText(text);
        // The user goes into the record twice: first as the owner of the counter that rises, then
        // as the nick in the message header.
        if (step([cat] { cat->B1Click(); }))
            m_record.add({QStringLiteral("send"), user, user, text});
    }

    void help()
    {
        TCAT* cat = m_client->CAT;
        // A fresh nick for each request makes its line in the log unique, so the checker can ask
        // for exactly one.
        const QString nick = QStringLiteral("помощь ") + next();
        cat->M2->setText(nick);
        if (step([cat] { cat->N25Click(); }))
            m_record.add({QStringLiteral("help"), nick});
    }

    void refresh()
    {
        if (!step([this] { m_client->CAT->Timer1Timer(); }))
            return;
        // One refresh in five also ticks the other two windows.
        if (std::uniform_int_distribution<int>(0, 4)(m_rng) == 0)
            step([this] {
                m_client->BANNER->Timer1Timer();
                m_client->IntP->Timer1Timer();
            });
    }

    void complain()
    {
        // Any participant's main profile (itself included), or one this driver registered.
        const int pick = std::uniform_int_distribution<int>(0, m_clients + int(m_own.size()) - 1)(m_rng);
        // With 4 clients and 3 own profiles the draw runs from 0 to 6: 0 to 3 name the
        // participants, and 5 gives m_own[1]. The driver's own main name can come up both ways.
        const QString target = pick < m_clients ? mainName(pick) : m_own[pick - m_clients].name;
        const QString comment = QStringLiteral("жалоба ") + next();
        TBANNER* banner = m_client->BANNER;
        banner->E1->setText(target);
        banner->M3->setPlainText(comment);
        const QString user = m_client->CAT->CurrentUser;
        if (step([banner] { banner->Button1Click(); }))
            m_record.add({QStringLiteral("complain"), target, user, comment});
    }

    void complainUnknown()
    {
        // The name is new each time, so a notice about it in the log could only stem from this
        // refused complaint.
        const QString target = QStringLiteral("Никто ") + next();
        TBANNER* banner = m_client->BANNER;
        banner->E1->setText(target);
        banner->M3->setPlainText(QStringLiteral("ошибочная жалоба"));
        if (step([banner] { banner->Button1Click(); }, UnknownNameBox))
            m_record.add({QStringLiteral("nocomplain"), target});
    }

    void registerNew()
    {
        // The braces are evaluated from left to right: next() raises m_seq before the password
        // uses it. With m_seq at 7 the name ends in "№8" and the password is "пароль 8";
        // registerProfile() then takes 9 for the rating.
        registerProfile({QStringLiteral("Новый ") + next(), QStringLiteral("пароль ") + QString::number(m_seq)});
    }

    // A participant's name in other letter case is taken: a box, and nothing written.
    void registerTaken()
    {
        const int other = std::uniform_int_distribution<int>(0, m_clients - 1)(m_rng);
        // The refused rating gets a text of its own, so that the checker could find it if it were
        // written after all.
        const QString rating = QStringLiteral("отказ ") + next();
        fillRegistration({mainName(other).toUpper(), QStringLiteral("x")}, rating);
        if (step([this] { m_client->Reg->Button2Click(); }, NameTakenBox))
            m_record.add({QStringLiteral("norating"), rating});
    }

    void switchProfile()
    {
        const auto pick = std::uniform_int_distribution<qsizetype>(0, m_own.size() - 1)(m_rng);
        logIn(m_own[pick]);
    }

    int m_id;
    int m_clients;
    // Not owned: the Record must outlive the driver, so runMode() creates it first.
    Record& m_record;
    std::mt19937 m_rng;
    QTemporaryDir m_settings;
    ScriptedDialogs m_dialogs;
    // Declared after m_settings and m_dialogs and so destroyed before them: the client was given a
    // path in the one and a pointer to the other.
    std::unique_ptr<Program> m_client;
    QString m_name;
    QList<Profile> m_own;
    int m_seq = 0;
    int m_failures = 0;
    QMap<QString, qint64> m_counts;
    qint64 m_slowestMs = 0;
    QString m_slowestKind;
};

int runMode(int argc, char** argv)
{
    // Counted before QApplication takes its own options out of argv, so a Qt option on the command
    // line, such as -platform, ends in the usage message. The platform can be chosen through
    // QT_QPA_PLATFORM instead.
    if (argc != 7) {
        std::fprintf(stderr, "usage: soak_client run ROOT ID CLIENTS SECONDS RECORD\n");
        return 2;
    }
    QApplication app(argc, argv);
    translations::install();
    const QString root = QString::fromLocal8Bit(argv[2]);
    const int id = std::atoi(argv[3]);
    const int clients = std::atoi(argv[4]);
    const qint64 seconds = std::atoll(argv[5]);
    Record record(QString::fromLocal8Bit(argv[6]));
    Driver driver(root, id, clients, record);
    if (driver.start())
        driver.run(seconds);
    driver.finish();
    return driver.failures() == 0 ? 0 : 1;
}

// What all records together say the folder must hold.
struct Expected {
    struct Send {
        // user is the profile whose counter rises, nick the name in the message header.
        QString user, nick, text;
    };
    struct Complaint {
        QString target, user, comment;
    };
    QList<Send> sends;
    QStringList helps;
    QList<Complaint> complaints;
    QStringList unknownTargets;
    QStringList ratings;
    QStringList refusedRatings;
    QList<Profile> profiles;
    int clients = 0;
    // Records that could not be opened and records without a "done" line.
    int unfinished = 0;
    int driverFailures = 0;
    qint64 operations = 0;
    qint64 slowestMs = 0;
    QString slowestKind;
};

// Adds one record to e, so it can be called for one file after another. A missing file is noted in
// e.unfinished, which is what fails the check; checkMode() does not look at the return value.
bool readRecord(const QString& path, Expected& e)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("no record %1").arg(path));
        ++e.unfinished;
        return false;
    }
    ++e.clients;
    bool done = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // The line end after the last record line leaves an empty piece.
        if (raw.isEmpty())
            continue;
        const QStringList v = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        const QString& kind = v[0];
        // A line cut short when its driver was killed has fewer fields; those missing read as
        // empty.
        auto field = [&v](int i) { return i < v.size() ? v[i] : QString(); };
        if (kind == QLatin1String("send"))
            e.sends.append({field(1), field(2), field(3)});
        else if (kind == QLatin1String("help"))
            e.helps << field(1);
        else if (kind == QLatin1String("complain"))
            e.complaints.append({field(1), field(2), field(3)});
        else if (kind == QLatin1String("nocomplain"))
            e.unknownTargets << field(1);
        else if (kind == QLatin1String("rating"))
            e.ratings << field(1);
        else if (kind == QLatin1String("norating"))
            e.refusedRatings << field(1);
        else if (kind == QLatin1String("profile"))
            e.profiles.append({field(1), field(2)});
        else if (kind == QLatin1String("fail"))
            say(QStringLiteral("%1: %2").arg(path, field(1)));
        else if (kind == QLatin1String("stats")) {
            e.operations += field(1).toLongLong();
            if (field(2).toLongLong() > e.slowestMs) {
                e.slowestMs = field(2).toLongLong();
                e.slowestKind = field(3);
            }
        } else if (kind == QLatin1String("done")) {
            done = true;
            e.driverFailures += field(1).toInt();
        }
    }
    if (!done) {
        say(QStringLiteral("%1: the driver did not finish").arg(path));
        ++e.unfinished;
    }
    return done;
}

// Counts what is missing (lost) and what is there too often (surplus).
class Tally {
public:
    // Found 0 of 1 adds one to the lost, found 3 of 1 adds two to the surplus. Each side prints
    // its first 20 differences and goes on counting silently after that.
    void expect(const QString& what, qsizetype found, qsizetype wanted)
    {
        if (found < wanted) {
            m_lost += wanted - found;
            if (++m_shownLost <= 20)
                say(QStringLiteral("lost: %1 (found %2, expected %3)").arg(what).arg(found).arg(wanted));
        } else if (found > wanted) {
            m_surplus += found - wanted;
            if (++m_shownSurplus <= 20)
                say(QStringLiteral("surplus: %1 (found %2, expected %3)").arg(what).arg(found).arg(wanted));
        }
    }
    qint64 lost() const { return m_lost; }
    qint64 surplus() const { return m_surplus; }

private:
    qint64 m_lost = 0, m_surplus = 0;
    int m_shownLost = 0, m_shownSurplus = 0;
};

// Line index of every line, by its bytes.
QHash<QByteArray, QList<qsizetype>> indexLines(const store::Lines& lines)
{
    // Built in one pass, so that each later lookup is a hash access and not another walk through
    // the file. The positions let the caller look at the neighbouring lines.
    QHash<QByteArray, QList<qsizetype>> index;
    for (qsizetype i = 0; i < lines.size(); ++i)
        index[lines[i]].append(i);
    return index;
}

int checkMode(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: soak_client check ROOT RECORD...\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[2]));
    Expected e;
    // All records are read before anything is compared, because notices and counters add up the
    // steps of several drivers.
    for (int i = 3; i < argc; ++i)
        readRecord(QString::fromLocal8Bit(argv[i]), e);

    Tally tally;
    try {
        const store::Lines log = folder.load(QStringLiteral("text.fil"));
        const auto logIndex = indexLines(log);
        auto at = [&log](qsizetype i) { return store::lineAt(log, i); };

        // Every message block exactly once: header, text, one blank.
        for (const Expected::Send& s : e.sends) {
            const QList<qsizetype> where = logIndex.value(enc(s.text));
            qsizetype whole = 0;
            for (qsizetype i : where)
                if (i > 0 && at(i - 1) == enc(QStringLiteral("---") + s.nick + QStringLiteral("---")) &&
                    at(i + 1) == " ")
                    ++whole;
            // A text that is there once but under a wrong header is counted on both sides: no
            // whole block, so one lost, and one text outside a block, so one surplus.
            tally.expect(QStringLiteral("message block \"%1\"").arg(s.text), whole, 1);
            tally.expect(QStringLiteral("message text \"%1\" outside a block").arg(s.text), where.size() - whole, 0);
        }
        for (const QString& nick : e.helps)
            tally.expect(QStringLiteral("help request of \"%1\"").arg(nick),
                         logIndex.value(enc(nick + HelpEnding)).size(), 1);

        // Complaint notices: as many per complainer and target as complaints were made.
        QHash<QString, qsizetype> notices;
        QHash<QString, qsizetype> removed;
        for (const Expected::Complaint& c : e.complaints) {
            // The key is the complete line as it should stand in the log. Three complaints by one
            // user about the same target leave three equal lines, so the number matters and not
            // just the presence.
            ++notices[c.target + ComplaintNotice + c.user];
            ++removed[c.target];
        }
        for (auto it = notices.cbegin(); it != notices.cend(); ++it)
            tally.expect(QStringLiteral("complaint notice \"%1\"").arg(it.key()), logIndex.value(enc(it.key())).size(),
                         it.value());
        // A refused complaint is recorded without its complainer, so the full line cannot be
        // rebuilt; what stands before the notice text serves as the key.
        QHash<QByteArray, qsizetype> noticeLines; // notice lines about unknown names
        for (const QByteArray& line : log)
            if (line.contains(enc(ComplaintNotice)))
                ++noticeLines[line.left(line.indexOf(enc(ComplaintNotice)))];
        for (const QString& target : e.unknownTargets)
            tally.expect(QStringLiteral("notice about the unknown \"%1\"").arg(target), noticeLines.value(enc(target)),
                         0);

        // Complaint journal: each comment once, right after its record line and a stamp.
        const store::Lines banner = folder.load(QStringLiteral("Banner.fil"));
        const auto bannerIndex = indexLines(banner);
        for (const Expected::Complaint& c : e.complaints) {
            // The records do not hold the stamp, so the line two above the comment only has to be
            // non-empty.
            qsizetype whole = 0;
            for (qsizetype i : bannerIndex.value(enc(c.comment)))
                if (i >= 2 && store::lineAt(banner, i - 1) == enc(c.target + ComplaintRecord + c.user) &&
                    !store::lineAt(banner, i - 2).isEmpty())
                    ++whole;
            tally.expect(QStringLiteral("complaint record \"%1\"").arg(c.comment), whole, 1);
        }

        // Rating journal: each rating line once, each refused registration's none.
        const store::Lines comms = folder.load(QStringLiteral("Comms.fil"));
        auto ratingLines = [&comms](const QString& rating) {
            // The records do not hold the start of a rating line, so only its end is compared. The
            // leading space keeps a longer word with the same ending from matching.
            const QByteArray ending = ' ' + enc(rating);
            return std::count_if(comms.cbegin(), comms.cend(),
                                 [&](const QByteArray& line) { return line.endsWith(ending); });
        };
        for (const QString& rating : e.ratings)
            tally.expect(QStringLiteral("rating line \"%1\"").arg(rating), ratingLines(rating), 1);
        for (const QString& rating : e.refusedRatings)
            tally.expect(QStringLiteral("rating of a refused registration \"%1\"").arg(rating), ratingLines(rating), 0);

        // Counters: messages written and points removed exactly as many as were caused.
        QHash<QString, qsizetype> sent;
        for (const Expected::Send& s : e.sends)
            ++sent[s.user];
        QList<Profile> profiles = e.profiles;
        // No driver logs in as Default or complains about it, so both its counters are expected to
        // be 0.
        profiles.append({QStringLiteral("Default"), QString()});
        for (const Profile& p : profiles) {
            const store::Lines lines = folder.load(store::profile::path(p.name));
            // A counter line that is not a number reads as 0, so a damaged one shows up as lost
            // steps wherever some were caused.
            auto counter = [&](int line) { return store::decode(store::lineAt(lines, line)).toLongLong(); };
            tally.expect(QStringLiteral("messages written by %1").arg(p.name), counter(store::profile::MessagesWritten),
                         sent.value(p.name));
            tally.expect(QStringLiteral("points removed from %1").arg(p.name), counter(store::profile::PointsRemoved),
                         removed.value(p.name));
            // Beyond the counters a registered profile must have exactly ten lines, its recorded
            // password, no points received and "1" at the end. Default is left out, as no record
            // holds a password for it.
            if (p.name != QLatin1String("Default") &&
                (lines.size() != 10 || store::lineAt(lines, store::profile::Password) != enc(p.password) ||
                 store::lineAt(lines, store::profile::PointsReceived) != "0" || lines.last() != "1")) {
                // Found 0 of 1: a damaged profile counts as one lost effect, whatever is wrong
                // with it.
                tally.expect(QStringLiteral("intact profile %1").arg(p.name), 0, 1);
            }
        }
        // The number of profiles here includes Default; the one in the summary below does not.
        say(QStringLiteral("chat log: %1 lines, %2 bytes; complaint journal: %3 lines; profiles: %4")
                .arg(log.size())
                .arg(store::joinLines(log).size())
                .arg(banner.size())
                .arg(profiles.size()));
    } catch (const store::StoreError& error) {
        // A single unreadable file ends the check here, without the summary.
        say(QStringLiteral("cannot read the shared folder: ") + error.message());
        return 1;
    }

    say(QStringLiteral("clients: %1, operations: %2 (sent %3, help %4, complaints %5, profiles %6), "
                       "lost = %7, surplus = %8, slowest operation: %9 ms (%10)")
            .arg(e.clients)
            .arg(e.operations)
            .arg(e.sends.size())
            .arg(e.helps.size())
            .arg(e.complaints.size())
            .arg(e.profiles.size())
            .arg(tally.lost())
            .arg(tally.surplus())
            .arg(e.slowestMs)
            .arg(e.slowestKind));
    // Matching files alone do not pass: a failed step leaves no expected effect behind, and a
    // stopped driver may have left out some, so both kinds fail the check too.
    const bool ok = tally.lost() == 0 && tally.surplus() == 0 && e.unfinished == 0 && e.driverFailures == 0;
    if (e.unfinished || e.driverFailures)
        say(QStringLiteral("drivers unfinished: %1, driver failures: %2").arg(e.unfinished).arg(e.driverFailures));
    return ok ? 0 : 1;
}

// What the chat's periodic sweep removes, without its wait: temporary files and sshfs's
// stand-ins of any age. Prints each removed name.
int sweepMode(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: soak_client sweep ROOT\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    try {
        const store::SharedFolder folder(QString::fromLocal8Bit(argv[2]));
        for (const QString& name : folder.sweepTemporaries(std::chrono::seconds(0)))
            std::printf("%s\n", name.toLocal8Bit().constData());
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "run")
        return runMode(argc, argv);
    if (mode == "check")
        return checkMode(argc, argv);
    if (mode == "sweep")
        return sweepMode(argc, argv);
    std::fprintf(stderr, "usage: soak_client run ROOT ID CLIENTS SECONDS RECORD | check ROOT RECORD... | sweep ROOT\n");
    // Wrong usage gives 2, so a calling script can tell it from the 1 of a failed run or check.
    return 2;
}
