// The main window's refresh cycle on large chat logs: the first reload (what start-up costs),
// an idle tick, and a tick after another client appended a message block, each a whole tick
// (the worker's file work, the GUI thread's showing of its result and the paint); against
// them, what putting the whole log into a text widget costs.

#include "Tick.h"
#include "app/Program.h"
#include "chat/CHAT.h"
#include "store/files/Layout.h"
#include "store/formats/Codec.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/LogView.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// A log of message blocks whose lines are about 45 bytes long on average, as a chat that
// has run for years has them: header, a message of 113 bytes, the blank line.
QByteArray makeLog(int lines)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * 46);
    const QByteArray header = "---" + store::encode(QStringLiteral("Аня Петрова")) + "---\r\n";
    QByteArray text = store::encode(
        QStringLiteral("Сообщение о том, что было сегодня на встрече, и кто куда пошёл потом; номер "));
    text = text.leftJustified(104, '.');
    for (int i = 0; i < lines; ++i) {
        switch (i % 3) {
        case 0:
            bytes += header;
            break;
        case 1:
            bytes += text + QByteArray::number(i).rightJustified(9, '0') + "\r\n";
            break;
        default:
            bytes += " \r\n";
            break;
        }
    }
    return bytes;
}

struct Fixture {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<Program> client;
    QString log;
    qint64 baseSize = 0;

    explicit Fixture(int lines)
    {
        store::layout::init(dir.path());
        log = dir.path() + QStringLiteral("/text.fil");
        {
            const QByteArray bytes = makeLog(lines);
            baseSize = bytes.size();
            QFile f(log);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        // Last written an hour ago, as an idle chat's log: the follower trusts its time stamp.
        const timespec anHourAgo{::time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        ::utimensat(AT_FDCWD, QFile::encodeName(log).constData(), times, 0);
        Client::Options options;
        options.root = dir.path();
        options.dialogs = &dialogs;
        options.runTimers = false;
        options.notifyAttention = false;
        client = std::make_unique<Program>(std::move(options));
    }

    TCAT& cat() { return *client->CAT; }
    QWidget* view() { return cat().M1->viewport(); }

    // The main window on the screen, as in a chat, with everything painted.
    void showWindow()
    {
        cat().resize(1100, 800);
        cat().show();
        QCoreApplication::processEvents();
    }

    // The start-up tick: the main window hidden, the registration window in front, painted.
    void startUp()
    {
        cat().Timer2Timer();
        QCoreApplication::processEvents();
    }

    // Another client's block; its message is textLength bytes long when given (a long one
    // wraps into many rows of the view).
    void appendBlock(int textLength = 0)
    {
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
        QByteArray lines = "---Boris---\r\nA reply of a realistic length, about forty-five.\r\n \r\n";
        if (textLength > 0) {
            QByteArray text;
            while (text.size() < textLength)
                text += "word" + QByteArray::number(text.size() % 97) + ' ';
            text.truncate(textLength);
            lines = "---Boris---\r\n" + text + "\r\n \r\n";
        }
        [[maybe_unused]] ssize_t n = ::write(fd, lines.constData(), size_t(lines.size()));
        ::close(fd);
    }

    void truncateToBase() { [[maybe_unused]] int r = ::truncate(QFile::encodeName(log).constData(), off_t(baseSize)); }
};

// The first tick after start: the whole log read by the worker and indexed by the view (the
// main window is hidden then, behind the registration window). Resident memory after it, and
// the log's size, in MiB.
void BM_FirstReload(benchmark::State& state)
{
    // The client of the round before is ended outside the timing too.
    std::optional<Fixture> f;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        malloc_trim(0);
        const long before = residentKiB();
        f.emplace(int(state.range(0)));
        f->startUp();
        state.ResumeTiming();
        const bool ticked = bench::runTick(*f->client);
        state.PauseTiming();
        if (!ticked || f->cat().viewLineCount() != state.range(0) + 1 || !f->dialogs.shown.isEmpty()) {
            state.SkipWithError("the tick did not show the log");
            break;
        }
        state.counters["log_MiB"] = double(f->baseSize) / (1 << 20);
        state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
        state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024.0;
        state.ResumeTiming();
    }
}

// Nothing changed for seconds: the worker looks at the profile and the log, the GUI thread
// shows what it found (the same), and paints what that changed.
void BM_IdleTick(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    f.showWindow();
    bench::PaintCounter paints(f.view());
    bench::settle(*f.client);
    const long paintsBefore = paints.paints;
    for (auto _ : state) {
        if (!bench::runTick(*f.client)) {
            state.SkipWithError("a tick was skipped");
            break;
        }
    }
    if (!f.dialogs.shown.isEmpty())
        state.SkipWithError("a tick showed a box");
    state.counters["view_lines"] = double(f.cat().viewLineCount());
    state.counters["view_paints_per_tick"] = benchmark::Counter(double(paints.paints - paintsBefore),
                                                                benchmark::Counter::kAvgIterations);
}

// Another client appended a message block; the tick reads it, the view takes it and repaints.
// Before each round the log is cut back to its size and read again (outside the timing), so
// every round measures the same log of N lines plus one block; at the end the view shows its end.
void appendRounds(benchmark::State& state, int textLength)
{
    Fixture f(int(state.range(0)));
    f.showWindow();
    bench::PaintCounter paints(f.view());
    bench::runTick(*f.client);
    long paintsInTicks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.truncateToBase();
        bench::runTick(*f.client);
        f.appendBlock(textLength);
        const long before = paints.paints;
        state.ResumeTiming();
        const bool ticked = bench::runTick(*f.client);
        state.PauseTiming();
        paintsInTicks += paints.paints - before;
        if (!ticked || f.cat().viewLineCount() != state.range(0) + 4) {
            state.SkipWithError("the view does not hold the log and the block");
            break;
        }
        state.ResumeTiming();
    }
    if (!state.error_occurred() && (paintsInTicks < state.iterations() || !f.dialogs.shown.isEmpty()))
        state.SkipWithError("a tick with new lines did not paint them, or showed a box");
    if (!state.error_occurred() && !f.cat().M1->showsEnd())
        state.SkipWithError("the view does not show the log's end");
    state.counters["view_paints_per_tick"] = benchmark::Counter(double(paintsInTicks),
                                                                benchmark::Counter::kAvgIterations);
}

void BM_AppendTick(benchmark::State& state)
{
    appendRounds(state, 0);
}

// The same with a message of 5 000 characters (some 50 rows at the window's width): the view
// lays out only that line to find its end, whatever the log's size.
void BM_AppendTickLongMessage(benchmark::State& state)
{
    appendRounds(state, 5000);
}

// This client's own write into the log, as its handler makes it, and the tick after it: the
// worker takes the lock and appends, the view takes the new lines from the follower's look,
// and the tick that follows finds the log as the write left it. Before each round the log is
// cut back to its size and read again (outside the timing), so every round writes into the
// same log of N lines. write starts the handler; the view then holds N + linesAdded lines.
template<typename Write> void ownWriteRounds(benchmark::State& state, qsizetype linesAdded, Write write)
{
    Fixture f(int(state.range(0)));
    f.showWindow();
    bench::runTick(*f.client);
    TCAT& cat = f.cat();
    for (auto _ : state) {
        state.PauseTiming();
        f.truncateToBase();
        bench::runTick(*f.client);
        state.ResumeTiming();
        write(cat);
        while (f.client->stepsPending() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        const bool ticked = bench::runTick(*f.client);
        state.PauseTiming();
        if (!ticked || cat.viewLineCount() != state.range(0) + linesAdded || !f.dialogs.shown.isEmpty()) {
            state.SkipWithError("the view does not hold the log and the lines written, or a box was shown");
            break;
        }
        state.ResumeTiming();
    }
    if (!state.error_occurred() && !cat.M1->showsEnd())
        state.SkipWithError("the view does not show the log's end");
}

// A send ("Отправить"): the lock, the block appended, the profile raised. The view holds the
// log, the block and the refresh's empty line.
void BM_SendTick(benchmark::State& state)
{
    ownWriteRounds(state, 4, [](TCAT& cat) {
        cat.M2->setText(QStringLiteral("Аня"));
        cat.M3->setText(QStringLiteral("Короткий ответ на сообщение выше"));
        cat.B1Click();
    });
}

// A nickname announcement (the nickname line left): the refresh's empty line and the line
// appended under the lock. The view holds the log, those two and the next refresh's empty line.
void BM_AnnounceTick(benchmark::State& state)
{
    ownWriteRounds(state, 3, [](TCAT& cat) {
        cat.PreviousNick = QStringLiteral("Аня");
        cat.M2->setText(QStringLiteral("Анна"));
        cat.CNClick();
    });
}

// What the text widget the view replaces costs for the same log: the whole text put into it.
void BM_TextWidgetReload(benchmark::State& state)
{
    const QByteArray bytes = makeLog(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before = residentKiB();
        auto edit = std::make_unique<QPlainTextEdit>();
        state.ResumeTiming();
        edit->setPlainText(store::decodeLines(store::splitLines(bytes)));
        state.PauseTiming();
        state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024.0;
        edit.reset();
        state.ResumeTiming();
    }
}

// The ticks' CPU is the whole process's: the GUI thread's and the worker's.
void ticksAtLogSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(100000)->Arg(1000000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_FirstReload)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// A fixed count of idle ticks: each run of the function first waits seconds for the client to
// settle, so it is run once, not once per trial count.
BENCHMARK(BM_IdleTick)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(5000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendTick)->Apply(ticksAtLogSizes)->Iterations(100);
BENCHMARK(BM_AppendTickLongMessage)->Apply(ticksAtLogSizes)->Iterations(100);
BENCHMARK(BM_SendTick)->Apply(ticksAtLogSizes)->Iterations(50);
BENCHMARK(BM_AnnounceTick)->Apply(ticksAtLogSizes)->Iterations(50);
BENCHMARK(BM_TextWidgetReload)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Run inside the event loop, as the client's ticks do.
    QTimer::singleShot(0, &app, [&] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        app.quit();
    });
    return app.exec();
}
