// The member list with full channels, shown in its panel:
//
//   QT_QPA_PLATFORM=offscreen ./bench_channelview
//
// The idle check runs once a second on the GUI thread, so one tick over a
// full channel must stay well inside a frame. Removal and touch by name must
// cost the same whatever the number of members, and long names must not make
// a paint lay out more than what fits in the panel.

#include "TImageList.h"
#include "TPelboChannelView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "../QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int Members = 10000;
const char* const Tags[] = {"[CHAT]", "[DRTL]", "[D2DV]", "[D2XP]", "[STAR]", "[SEXP]",
                            "[SSHR]", "[W2BN]", "[WAR3]", "[W3XP]", "[XXXX]"};

// As the server sends it: the name's bytes.
std::string MemberName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Member#%05d", i);
    return name;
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
        View->Monotonic = [this] { return std::int64_t(Now.msecsSinceStartOfDay()); };
        View->SetImages(Images, Names);
        View->SetIdleTime(180);
        View->IdleTimer->stop(); // the benchmark ticks by itself
        Panel.show();
        QApplication::processEvents();
    }

    void Fill(int members = Members) {
        View->NewChannel(QStringLiteral("Public Chat"));
        for (int i = 0; i < members; ++i)
            View->AddUser(MemberName(i), Tags[i % std::size(Tags)]);
        QApplication::processEvents(); // the deferred layout and the first paint
    }

    int Count() const { return View->ListView->RowCount(); }
};

// The members in the order in which they leave: shuffled, the same each run.
std::vector<int> LeavingOrder(int members) {
    std::vector<int> order(static_cast<std::size_t>(members));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(20261222));
    return order;
}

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
    if (channel.View->ListView->RowCount() != Members - Members / 10)
        state.SkipWithError("wrong number of rows left");
}
BENCHMARK(BM_RemoveMembers)->Unit(benchmark::kMillisecond)->Iterations(5);

// A channel of N members emptied one member at a time, in a shuffled order;
// the event loop runs after every `per round` leaves, as it does between the
// window's dispatch rounds. Reports the cost per removal.
void BM_RemoveAllOneByOne(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const int perRound = static_cast<int>(state.range(1));
    const std::vector<int> order = LeavingOrder(members);
    TChannel channel;
    for (auto _ : state) {
        state.PauseTiming();
        channel.Fill(members);
        state.ResumeTiming();
        int inRound = 0;
        for (int i : order) {
            channel.View->RemoveUser(MemberName(i));
            if (++inRound == perRound) {
                inRound = 0;
                QApplication::processEvents();
            }
        }
        QApplication::processEvents();
    }
    if (channel.Count() != 0)
        state.SkipWithError("rows left");
    // Seconds per removal (shown with an SI prefix: u is microseconds).
    state.counters["per_removal"] = benchmark::Counter(
        members, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RemoveAllOneByOne)
    ->ArgNames({"members", "per_round"})
    ->Args({10000, 1})
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A talk line in a channel of N members: the touch by name alone, of a
// member (spread over the list) or of a name that is not in the channel,
// by the name's bytes, as a talk line touches.
void BM_Touch(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const bool stranger = state.range(1) != 0;
    TChannel channel;
    channel.Fill(members);
    std::vector<std::string> wire;
    if (stranger)
        wire.push_back("Stranger#00001");
    for (int i = 0; !stranger && i < std::min(members, 1024); ++i)
        wire.push_back(MemberName(static_cast<int>((static_cast<long long>(i) * 7919) % members)));
    std::size_t next = 0;
    for (auto _ : state) {
        channel.View->TouchUser(std::string_view(wire[next]));
        next = (next + 1) % wire.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Touch)
    ->ArgNames({"members", "stranger"})
    ->ArgsProduct({{1, 100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kNanosecond);

// The touch of a talk line in a dispatch round: the stamp held, as the
// window holds it, and the monotonic clock the real one, read at every touch.
void BM_TouchHeld(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    TChannel channel;
    channel.View->Monotonic = &SteadyMSecs;
    channel.Fill(members);
    std::vector<std::string> wire;
    for (int i = 0; i < std::min(members, 1024); ++i)
        wire.push_back(MemberName(static_cast<int>((static_cast<long long>(i) * 7919) % members)));
    channel.View->HoldStamp(true);
    std::size_t next = 0;
    for (auto _ : state) {
        channel.View->TouchUser(std::string_view(wire[next]));
        next = (next + 1) % wire.size();
    }
    channel.View->HoldStamp(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TouchHeld)->ArgName("members")->Arg(1)->Arg(10000)->Unit(benchmark::kNanosecond);

// A letter typed into the list of N members that no name begins with: the
// search looks at every name once.
void BM_TypeAheadNoMatch(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    TChannel channel;
    channel.Fill(members);
    channel.View->ListView->SelectRow(members / 2);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    for (auto _ : state)
        QApplication::sendEvent(channel.View->ListView, &key);
    if (channel.View->ListView->SelectedRow() != members / 2)
        state.SkipWithError("the selection moved");
}
BENCHMARK(BM_TypeAheadNoMatch)
    ->ArgName("members")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// 200 members with names of 64 KiB: each joins, talks and leaves with a paint
// after every step, as when every line comes in a receive event of its own.
void BM_LongNames(benchmark::State& state) {
    constexpr int LongMembers = 200;
    const int step = static_cast<int>(state.range(0)); // 0 join, 1 talk, 2 leave
    TChannel channel;
    std::vector<std::string> names;
    for (int i = 0; i < LongMembers; ++i)
        names.push_back(MemberName(i) + std::string(64 * 1024 - 12, char('a' + i % 26)));
    auto join = [&] {
        channel.View->NewChannel(QStringLiteral("Public Chat"));
        for (const std::string& name : names) {
            channel.View->AddUser(name, "[CHAT]");
            QApplication::processEvents();
        }
    };
    for (auto _ : state) {
        if (step != 0) {
            state.PauseTiming();
            join();
            state.ResumeTiming();
        }
        if (step == 0) {
            join();
        } else {
            for (const std::string& name : names) {
                if (step == 1)
                    channel.View->TouchUser(name);
                else
                    channel.View->RemoveUser(name);
                QApplication::processEvents();
            }
        }
    }
    if (channel.Count() != (step == 2 ? 0 : LongMembers))
        state.SkipWithError("wrong number of rows");
}
BENCHMARK(BM_LongNames)
    ->ArgName("join0_talk1_leave2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
