// Finding in the chat view and painting it, on logs of 1 000 to 1 000 000 lines: a search
// that runs through the whole log (the word is in its last line only, or nowhere), the
// view's find with the hit selected and scrolled into sight, and a paint of the lines in
// sight when every line wraps.

#include "store/files/Find.h"
#include "store/formats/Codec.h"
#include "widgets/LogView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

// Message blocks as the client writes them, in Windows-1251, about 22 bytes a line.
QByteArray chatLog(qsizetype lines, const QString& lastLine)
{
    QByteArray bytes;
    bytes.reserve(lines * 24);
    const QByteArray nick = store::encode(QStringLiteral("---Аня---\r\n"));
    const QByteArray text = store::encode(QStringLiteral("привет, как дела "));
    for (qsizetype i = 0; i + 1 < lines; i += 3) {
        bytes += nick;
        bytes += text + QByteArray::number(i) + "\r\n";
        bytes += " \r\n";
    }
    bytes += store::encode(lastLine) + "\r\n";
    return bytes;
}

void BM_FindCaseBlind(benchmark::State& state)
{
    const QByteArray log = chatLog(state.range(0), QStringLiteral("последняя ЁЛКА"));
    const store::CaseBlindFinder finder(
        store::encode(state.range(1) ? QStringLiteral("ёлка") : QStringLiteral("щука")));
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.indexIn(log));
    state.SetBytesProcessed(state.iterations() * log.size());
}

void BM_ViewFindNext(benchmark::State& state)
{
    LogView view;
    view.resize(761, 585);
    view.setLog(chatLog(state.range(0), QStringLiteral("последняя ЁЛКА")));
    view.verticalScrollBar()->setValue(0);
    for (auto _ : state) {
        // From the top each time: the hit is the log's last line.
        view.select({}, {});
        view.verticalScrollBar()->setValue(0);
        if (!view.findNext(QStringLiteral("Ёлка")))
            state.SkipWithError("not found");
    }
}

void BM_PaintWrapped(benchmark::State& state)
{
    LogView view;
    view.resize(761, 585);
    QByteArray log;
    const QByteArray line =
        store::encode(QStringLiteral("длинное сообщение, которое не помещается в одну строку окна ")).repeated(3) +
        "\r\n";
    log.reserve(line.size() * state.range(0));
    for (qsizetype i = 0; i < state.range(0); ++i)
        log += line;
    view.setLog(std::move(log));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state)
        view.viewport()->render(&image);
}

BENCHMARK(BM_FindCaseBlind)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"lines", "found"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewFindNext)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWrapped)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
