// A million feed and arc moves through the shipped millimetre definition into a
// file, beside a plain snprintf/fwrite loop that writes the same lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mcConfigPostProcessor.h"

namespace {

// Times two ways of writing the same generated toolpath, so the cost of the definition-driven post
// processor can be read against bare formatting and file output. Both benchmarks take their moves
// from one pure function of the index and write into a temporary folder of their own, which they
// remove after the timed loop. A definition that fails to load skips its benchmark and sets a flag
// that main turns into the exit status.
constexpr int kMoves = 1000000;

// The shipped definitions: $TP_DATA_DIR, else ./data (run from the source tree).
std::string DataFolder() {
    const char* env = std::getenv("TP_DATA_DIR");
    return env && *env ? env : "data";
}

std::string TempFolder() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array; the
    // returned string copies it before the array goes out of scope.
    char pattern[] = "/tmp/tp-ppbench-XXXXXX";
    return ::mkdtemp(pattern) ? pattern : "/tmp";
}

mcToolpathMove MoveAt(int i) {
    mcToolpathMove m;
    // Rows of 1000 points, 0.1 apart: i = 2501 gives x = 50.1, y = 0.2.
    const double x = (i % 1000) * 0.1, y = (i / 1000) * 0.1;
    if (i % 2 == 0) {
        m.Kind = 1, m.X = x, m.Y = y, m.Z = -1;
    } else {
        m.Kind = 2, m.X = x, m.Y = y, m.Z = -1;
        // The arc starts where the preceding even move ended. For i = 2501 it runs from (50.0,
        // 0.2) about (50.05, 0.15), a quarter turn of radius sqrt(0.05² + 0.05²) = 0.0707.
        m.StartX = x - 0.1, m.StartY = y, m.CentreX = x - 0.05, m.CentreY = y - 0.05;
        m.Radius = 0.0707, m.SweepDegrees = 90;
    }
    return m;
}

// Set when the definition did not load: the program then fails rather than
// report the time of writing nothing.
bool definitionMissing = false;

void BM_ShippedDefinition(benchmark::State& state) {
    const std::string definition = DataFolder() + "/PostP/RS274_mm.pp";
    mcConfigPostProcessor post(definition, nullptr);
    if (post.IsInvalid()) {
        definitionMissing = true;
        const std::string error = "cannot load " + definition + " (run from the source tree or set TP_DATA_DIR)";
        std::fprintf(stderr, "%s\n", error.c_str());
        // SkipWithError does not leave the function, hence the explicit return.
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string folder = TempFolder();
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    info.FileName = folder + "/bench.ngc";
    info.ToolData.FeedRate = 1000, info.ToolData.PlungeRate = 300;
    info.ToolData.RateUnits = mcFeedRateUnits::MM_MIN;
    for (auto _ : state) {
        // Begin and End are timed with the moves, as fopen and fclose are in the plain loop.
        post.Begin(&info, nullptr, nullptr);
        for (int i = 0; i < kMoves; ++i) post.OutputMove(MoveAt(i), false);
        benchmark::DoNotOptimize(post.End());
    }
    std::remove(info.FileName.c_str());
    ::rmdir(folder.c_str());
}

// The same lines, formatted and written directly.
void BM_PlainPrintf(benchmark::State& state) {
    const std::string folder = TempFolder();
    const std::string path = folder + "/plain.ngc";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        char line[256];
        for (int i = 0; i < kMoves; ++i) {
            const mcToolpathMove m = MoveAt(i);
            int n = m.Kind == 1 ? std::snprintf(line, sizeof line, "G1 X%1.4f Y%1.4f Z%1.4f\n", m.X, m.Y, m.Z)
                                : std::snprintf(line, sizeof line, "G2 X%1.4f Y%1.4f Z%1.4f I%1.4f J%1.4f\n", m.X,
                                                m.Y, m.Z, m.CentreX - m.StartX, m.CentreY - m.StartY);
            std::fwrite(line, 1, static_cast<std::size_t>(n), f);
        }
        std::fclose(f);
    }
    // The file goes first because rmdir removes only empty folders.
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
}

}  // namespace

BENCHMARK(BM_ShippedDefinition)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainPrintf)->Unit(benchmark::kMillisecond)->Iterations(1);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return definitionMissing ? 1 : 0;
}
