// Pelbo's start and rest beside the floor of a window with the same content
// (the same visible widgets, texts and font requests, made from stock Qt
// widgets, with no logic and no network), in one run: the programs start in
// turns, the order rotated every round, each after a pause that lets the
// last one's teardown settle, and the medians of their runs are compared.
// For each start:
// - the time from the start of the process to its first frame on screen;
// - the CPU (user and system) the process used until then;
// - its resident memory at rest, 3 s after the first frame;
// - the instructions it ran until its first frame (callgrind, where
//   valgrind is installed): unlike times on a shared machine, they repeat.
// Beside them, for comparison, a bare Qt window and a bare window with one
// line of text.
//
// Under Xvfb where it is installed (a server of its own, the programs on
// xcb), else on the offscreen platform. Targets, each printed with its
// figure: instructions <= 0.95x the floor's; time to the first frame and
// CPU of the start each <= 1.00x the floor's; memory at rest <= the floor's
// + 1 MB.
//
// bench_startup [rounds [starts]]: 9 rounds unless given, each program
// resting 3 s after its first frame for its memory to be read; then 30
// rounds (unless given) of starts alone, each program ending at its first
// frame. The time and CPU are the medians of all starts, the memory of the
// rounds with a rest.

#include "../ProcessFigures.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace ProcessFigures;

std::string FolderOfSelf() {
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, std::size_t(length)) : std::string();
    return path.substr(0, path.rfind('/') + 1);
}

// The program's path in PATH, or empty.
std::string InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// This process's environment with some variables set anew.
std::vector<std::string> Environment(const std::map<std::string, std::string>& set) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!set.count(text.substr(0, text.find('='))))
            result.push_back(text);
    }
    for (const auto& [name, value] : set)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A display server of its own; its number, or -1 where it would not start.
class TXvfb {
public:
    explicit TXvfb(const std::string& program) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        std::vector<std::string> args = {program,     "-displayfd",  std::to_string(ready[1]),
                                         "-nolisten", "tcp",         "-screen",
                                         "0",         "1280x1024x24"};
        std::vector<char*> argv = Pointers(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        std::string number;
        char ch = 0;
        while (FPid > 0 && ::read(ready[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        ::close(ready[0]);
        if (!number.empty())
            FDisplay = std::atoi(number.c_str());
    }
    ~TXvfb() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    int Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    int FDisplay = -1;
};

struct TRun {
    double ShownMs = 0;
    double CpuMs = 0;
    double RestMB = 0;
    double AnonMB = 0;
};

// Starts the program and reads its figures; false where it reported none.
bool RunOnce(std::vector<std::string> args, std::vector<std::string> environment, TRun& run) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    const std::string program = args.front();
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const double start = Now();
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::map<std::string, double> values;
    if (spawned == 0) {
        if (FILE* output = ::fdopen(out[0], "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, output))
                ReadResult(line, values);
            std::fclose(output);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            values.clear();
    } else {
        ::close(out[0]);
    }
    if (!values.count("shown"))
        return false;
    run.ShownMs = (values["shown"] - start) * 1000;
    run.CpuMs = values["cpu_start"] * 1000;
    run.RestMB = values["rss_rest_mb"];
    run.AnonMB = values["anon_rest_mb"];
    return true;
}

// Spawns the program with its output to /dev/null; its exit status, or -1.
int RunQuietly(std::vector<std::string> args, std::vector<std::string> environment) {
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The program's arguments with the rest after the first frame set to
// restMs (its first argument, where it has any).
std::vector<std::string> WithRest(std::vector<std::string> program, int restMs) {
    if (program.size() > 1)
        program[1] = std::to_string(restMs);
    else
        program.push_back(std::to_string(restMs));
    return program;
}

// The instructions the program runs from its start to its first frame,
// counted by callgrind, which dumps its counts as the probe marks the
// frame; 0 where that failed.
double InstructionsToFirstFrame(const std::string& valgrind, const std::string& folder,
                                std::vector<std::string> program,
                                const std::vector<std::string>& environment) {
    const std::string out = folder + "/callgrind.out";
    std::remove((out + ".1").c_str());
    std::vector<std::string> args = {valgrind, "--tool=callgrind",
                                     "--dump-before=TStartupProbe::Shown*",
                                     "--callgrind-out-file=" + out};
    // No rest: the figures after the first frame are not read here.
    program = WithRest(program, 0);
    args.insert(args.end(), program.begin(), program.end());
    if (RunQuietly(args, environment) != 0)
        return 0;
    // The first dump holds the counts up to the frame.
    std::ifstream dump(out + ".1");
    std::string line;
    while (std::getline(dump, line)) {
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            return std::stod(line.substr(line.find(':') + 1));
    }
    return 0;
}

// Lets the last program's teardown (its window, the display server's
// work for it) settle before the next one starts.
void Pause() {
    const timespec pause{0, 400 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

template <class F> double MedianOf(const std::vector<TRun>& runs, F field) {
    std::vector<double> values;
    for (const TRun& run : runs)
        values.push_back(field(run));
    return Median(values);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int startRounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 30;
    const std::string folder = FolderOfSelf();
    enum { kBare, kText, kFloor, kPelbo, kKinds };
    const std::vector<std::string> programs[kKinds] = {
        {folder + "bench_startup_bare"},
        {folder + "bench_startup_bare", "3000", "text"},
        {folder + "bench_startup_same_widgets"},
        {folder + "bench_startup_pelbo"}};
    const char* names[kKinds] = {"bare Qt window", "  with a text", "same widgets", "Pelbo"};

    std::unique_ptr<TXvfb> xvfb;
    std::map<std::string, std::string> set = {{"QT_QPA_PLATFORM", "offscreen"}};
    if (const std::string program = InPath("Xvfb"); !program.empty()) {
        xvfb = std::make_unique<TXvfb>(program);
        if (xvfb->Display() >= 0)
            set = {{"QT_QPA_PLATFORM", std::string("xcb")},
                   {"DISPLAY", ":" + std::to_string(xvfb->Display())}};
    }
    const std::vector<std::string> environment = Environment(set);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    std::printf("Platform: %s%s, %d cores, %d rounds with a rest, %d of starts alone\n",
                set["QT_QPA_PLATFORM"].c_str(),
                set.count("DISPLAY") ? (" on Xvfb " + set["DISPLAY"]).c_str() : "", cores, rounds,
                startRounds);

    std::vector<TRun> runs[kKinds];
    std::vector<TRun> starts[kKinds];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < kKinds; ++turn) {
            const int which = (round + turn) % kKinds;
            TRun run;
            Pause();
            if (!RunOnce(programs[which], environment, run)) {
                std::fprintf(stderr, "%s reported nothing\n", names[which]);
                return 1;
            }
            std::printf("  round %d %-15s shown after %6.1f ms, CPU %6.1f ms, at rest %6.1f MB "
                        "(%5.1f MB anonymous)\n",
                        round + 1, names[which], run.ShownMs, run.CpuMs, run.RestMB, run.AnonMB);
            std::fflush(stdout);
            runs[which].push_back(run);
            starts[which].push_back(run);
        }
    }
    // More starts make the medians of the start's figures steadier than a
    // shared machine's times are from one start to the next.
    for (int round = 0; round < startRounds; ++round) {
        for (int turn = 0; turn < kKinds; ++turn) {
            const int which = (round + turn) % kKinds;
            TRun run;
            Pause();
            if (!RunOnce(WithRest(programs[which], 0), environment, run)) {
                std::fprintf(stderr, "%s reported nothing\n", names[which]);
                return 1;
            }
            starts[which].push_back(run);
        }
    }
    std::printf("  ... and %d rounds of starts alone\n", startRounds);

    double shown[kKinds];
    double cpu[kKinds];
    double rest[kKinds];
    std::printf("\nMedians of %d starts each (memory: of %d rounds with a rest):\n",
                rounds + startRounds, rounds);
    for (int which = 0; which < kKinds; ++which) {
        shown[which] = MedianOf(starts[which], [](const TRun& run) { return run.ShownMs; });
        cpu[which] = MedianOf(starts[which], [](const TRun& run) { return run.CpuMs; });
        rest[which] = MedianOf(runs[which], [](const TRun& run) { return run.RestMB; });
        std::printf("  %-15s shown after %6.1f ms, CPU %6.1f ms, at rest %6.1f MB (%5.1f MB "
                    "anonymous)\n",
                    names[which], shown[which], cpu[which], rest[which],
                    MedianOf(runs[which], [](const TRun& run) { return run.AnonMB; }));
    }

    double instructions[kKinds] = {};
    const std::string valgrind = InPath("valgrind");
    char scratch[] = "/tmp/bench_startup.XXXXXX";
    if (!valgrind.empty() && ::mkdtemp(scratch)) {
        std::printf("\nInstructions to the first frame (callgrind):\n");
        for (const int which : {kFloor, kPelbo}) {
            Pause();
            instructions[which] =
                InstructionsToFirstFrame(valgrind, scratch, programs[which], environment);
            std::printf("  %-15s %8.1f M\n", names[which], instructions[which] / 1e6);
        }
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    } else {
        std::printf("\nInstructions to the first frame: not counted (valgrind is missing)\n");
    }

    std::printf("\nTargets, beside the window of the same widgets:\n");
    const bool counted = instructions[kFloor] > 0 && instructions[kPelbo] > 0;
    Target("instructions to the first frame, Pelbo / the same widgets",
           counted ? instructions[kPelbo] / instructions[kFloor] : 0, "x", 0.95,
           counted && instructions[kPelbo] <= 0.95 * instructions[kFloor]);
    Target("start to window shown, Pelbo / the same widgets", shown[kPelbo] / shown[kFloor], "x",
           1.00, shown[kPelbo] <= shown[kFloor]);
    Target("CPU of the start, Pelbo / the same widgets", cpu[kPelbo] / cpu[kFloor], "x", 1.00,
           cpu[kPelbo] <= cpu[kFloor]);
    Target("resident memory at rest 3 s after, Pelbo - the same widgets",
           rest[kPelbo] - rest[kFloor], "MB", 1, rest[kPelbo] - rest[kFloor] <= 1);
    std::printf("Beside the bare windows:\n");
    for (const int which : {kBare, kText}) {
        std::printf("  %-76s %10.3f x\n",
                    ("start to window shown, Pelbo / " + std::string(names[which])).c_str(),
                    shown[kPelbo] / shown[which]);
        std::printf("  %-76s %10.3f x\n",
                    ("CPU of the start, Pelbo / " + std::string(names[which])).c_str(),
                    cpu[kPelbo] / cpu[which]);
        std::printf("  %-76s %10.3f MB\n",
                    ("resident memory at rest, Pelbo - " + std::string(names[which])).c_str(),
                    rest[kPelbo] - rest[which]);
    }
    return 0;
}
