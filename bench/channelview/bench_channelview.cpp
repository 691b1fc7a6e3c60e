// The member list with a channel of 10,000 members, shown in its panel:
//
//   QT_QPA_PLATFORM=offscreen ./bench_channelview
//
// The idle check runs once a second on the GUI thread, so one tick over a
// full channel must stay well inside a frame.

#include "TImageList.h"
#include "TPelboChannelView.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Members = 10000;
const char* const Tags[] = {"[CHAT]", "[DRTL]", "[D2DV]", "[D2XP]", "[STAR]", "[SEXP]",
                            "[SSHR]", "[W2BN]", "[WAR3]", "[W3XP]", "[XXXX]"};

QString MemberName(int i) {
    return QStringLiteral("Member#%1").arg(i, 5, 10, QLatin1Char('0'));
}

// A shown side panel with the list set up as the main window does.
struct TChannel {
    QWidget Panel;
    TImageList Images = TImageList::ClientImages();
    QStringList Names = ClientImageNames();
    std::unique_ptr<TPelboChannelView> View;
    QTime Now{12, 0, 0};

    TChannel() {
        Panel.resize(130, 600);
        View = std::make_unique<TPelboChannelView>(&Panel);
        View->Clock = [this] { return Now; };
        View->SetImages(Images, Names);
        View->SetIdleTime(180);
        View->IdleTimer->stop(); // the benchmark ticks by itself
        Panel.show();
        QApplication::processEvents();
    }

    void Fill() {
        View->NewChannel(QStringLiteral("Public Chat"));
        for (int i = 0; i < Members; ++i)
            View->AddUser(MemberName(i), QString::fromLatin1(Tags[i % std::size(Tags)]));
        QApplication::processEvents(); // the deferred layout and the first paint
    }
};

// Joining a full channel: 10,000 rows added, laid out and painted.
void BM_AddMembers(benchmark::State& state) {
    TChannel channel;
    for (auto _ : state)
        channel.Fill();
    state.SetItemsProcessed(state.iterations() * Members);
}
BENCHMARK(BM_AddMembers)->Unit(benchmark::kMillisecond);

// The usual tick: every stamp is read and nobody has been quiet long enough.
void BM_IdleTickNoneTurnsIdle(benchmark::State& state) {
    TChannel channel;
    channel.Fill();
    channel.Now = QTime(12, 1, 0);
    for (auto _ : state)
        channel.View->DoIdleTimer();
    benchmark::DoNotOptimize(channel.View->ImageIndex(0));
}
BENCHMARK(BM_IdleTickNoneTurnsIdle)->Unit(benchmark::kMicrosecond);

// The worst tick: every row turns idle at once and changes its icon; the
// repaint that follows is included.
void BM_IdleTickAllTurnIdle(benchmark::State& state) {
    TChannel channel;
    for (auto _ : state) {
        state.PauseTiming();
        channel.Now = QTime(12, 0, 0);
        channel.Fill();
        channel.Now = QTime(12, 3, 1);
        state.ResumeTiming();
        channel.View->DoIdleTimer();
        QApplication::processEvents();
    }
    if (channel.View->ImageIndex(0) != 3)
        state.SkipWithError("rows did not turn idle");
}
BENCHMARK(BM_IdleTickAllTurnIdle)->Unit(benchmark::kMicrosecond)->Iterations(20);

// 1,000 members leaving one after another from a channel of 10,000.
void BM_RemoveMembers(benchmark::State& state) {
    TChannel channel;
    for (auto _ : state) {
        state.PauseTiming();
        channel.Fill();
        state.ResumeTiming();
        for (int i = 0; i < Members; i += 10)
            channel.View->RemoveUser(MemberName(i));
        QApplication::processEvents();
    }
    if (channel.View->ListView->topLevelItemCount() != Members - Members / 10)
        state.SkipWithError("wrong number of rows left");
}
BENCHMARK(BM_RemoveMembers)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
