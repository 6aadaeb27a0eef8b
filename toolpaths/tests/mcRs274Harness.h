#pragma once
// LinuxCNC's standalone G-code interpreter as an oracle for move streams: a
// consumer turns the walk into G-code (arcs whole with G2/G3 and I J from the arc
// fields, or as chords), `rs274 -g` prints the canonical moves, and every end
// point, circle and sweep must agree with the stream's own chords.
//
//     if (access(mctest::kInterpreter, X_OK) != 0) TP_SKIP_MISSING() << ...;
//     mctest::CheckAgainstInterpreter(toolpath);
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mcToolpathTestSupport.h"

extern char** environ;

namespace mctest {

inline const char* kInterpreter = "/usr/bin/rs274";

// Writes G-code for every move; arcs whole when asked.
class GcodeConsumer : public RecordingConsumer {
public:
    explicit GcodeConsumer(bool arcs) : RecordingConsumer(arcs ? std::vector<int>{mcCapability::Arcs} : std::vector<int>{}) {
        text << "G21 G17 G90\n";
    }
    bool OutputMove(const mcToolpathMove& m, bool firstRapid) override {
        RecordingConsumer::OutputMove(m, firstRapid);
        char line[256];
        switch (m.Kind) {
            case mcOutputMoveKind::Rapid: std::snprintf(line, sizeof line, "G0 X%.6f Y%.6f Z%.6f\n", m.X, m.Y, m.Z); break;
            case mcOutputMoveKind::ClockwiseArc:
            case mcOutputMoveKind::CounterClockwiseArc:
                std::snprintf(line, sizeof line, "G%d X%.6f Y%.6f Z%.6f I%.6f J%.6f F1000\n",
                              m.Kind == mcOutputMoveKind::ClockwiseArc ? 2 : 3, m.X, m.Y, m.Z, m.CentreX - m.StartX,
                              m.CentreY - m.StartY);
                break;
            default: std::snprintf(line, sizeof line, "G1 X%.6f Y%.6f Z%.6f F1000\n", m.X, m.Y, m.Z); break;
        }
        text << line;
        return true;
    }
    std::string Program() const { return text.str() + "M2\n"; }

private:
    std::ostringstream text;
};

struct Canon {
    std::string kind;  // STRAIGHT_TRAVERSE, STRAIGHT_FEED or ARC_FEED
    double x = 0, y = 0, z = 0, cx = 0, cy = 0;
    int rotation = 0;
};

struct Run {
    int exitCode = -1;
    std::vector<Canon> moves;
};

// Runs the interpreter on the program in a folder of the test's own.
inline Run Interpret(const std::string& program) {
    char folder[] = "/tmp/mcgcodeXXXXXX";
    Run run;
    if (!mkdtemp(folder)) return run;
    const std::string dir = folder, ngc = dir + "/p.ngc", out = dir + "/out.txt";
    std::ofstream(ngc) << program;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {kInterpreter, "-g", ngc};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The interpreter truncates and maps $HOME/.tool.mmap on every run, so parallel
    // runs sharing one HOME race on it: each run gets its own folder as HOME.
    std::vector<std::string> envText = {"HOME=" + dir};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kInterpreter, &fa, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        for (const char* k : {"STRAIGHT_TRAVERSE(", "STRAIGHT_FEED(", "ARC_FEED("}) {
            const std::size_t at = line.find(k);
            if (at == std::string::npos) continue;
            Canon c;
            c.kind = std::string(k, std::strlen(k) - 1);
            std::vector<double> v;
            std::istringstream args2(line.substr(at + std::strlen(k)));
            for (std::string field; std::getline(args2, field, ',');) v.push_back(std::strtod(field.c_str(), nullptr));
            if (c.kind == "ARC_FEED" && v.size() >= 6) {
                c.x = v[0], c.y = v[1], c.cx = v[2], c.cy = v[3], c.rotation = static_cast<int>(v[4]), c.z = v[5];
            } else if (v.size() >= 3) {
                c.x = v[0], c.y = v[1], c.z = v[2];
            }
            run.moves.push_back(c);
        }
    }
    std::filesystem::remove_all(dir);
    return run;
}

// The stream's own end points of the moves an arc-taking walk hands out: an arc
// ends where its last chord ends.
inline std::vector<mcMovePoint> StreamEnds(const mcToolpath& tp) {
    std::vector<mcMovePoint> ends;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        const std::int32_t k = r.Kind();
        if (k == mcMoveKind::Arc) {
            const int n = r.Arc().ChordCount;
            ends.push_back(mcMoveRecord{r.at + kArcHeaderSize + 32 * (n - 1)}.End());
        } else if (k == mcMoveKind::Rapid || k == mcMoveKind::Feed || k == mcMoveKind::Plunge || k == mcMoveKind::Retract) {
            ends.push_back(r.End());
        }
        return true;
    });
    return ends;
}

// Angle from a to b about the centre, turning in the rotation's sense, 0 to 2 pi.
inline double Turn(double ax, double ay, double bx, double by, double cx, double cy, int rotation) {
    double t = std::atan2(by - cy, bx - cx) - std::atan2(ay - cy, ax - cx);
    if (rotation < 0) t = -t;
    while (t < 0) t += 2 * 3.14159265358979323846;
    return t;
}

// expectedArcs < 0: any number of arcs.
inline void CheckAgainstInterpreter(const mcToolpath& constTp, int expectedArcs = -1) {
    auto& tp = const_cast<mcToolpath&>(constTp);
    GcodeConsumer arcs(true), chords(false);
    ASSERT_TRUE(tp.Output(&arcs, 0, nullptr, 0));
    ASSERT_TRUE(tp.Output(&chords, 0, nullptr, 0));
    const Run a = Interpret(arcs.Program()), c = Interpret(chords.Program());
    ASSERT_EQ(a.exitCode, 0) << arcs.Program();
    ASSERT_EQ(c.exitCode, 0);
    const std::vector<mcMovePoint> ends = StreamEnds(tp);
    ASSERT_EQ(a.moves.size(), ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a.moves[i].x, ends[i].X, 1.5e-4);
        EXPECT_NEAR(a.moves[i].y, ends[i].Y, 1.5e-4);
        EXPECT_NEAR(a.moves[i].z, ends[i].Z, 1.5e-4);
    }
    // Every chord lies on the interpreter's circle and within its sweep.
    const double chordTolerance = tp.GetTool() ? 0.01 * tp.GetTool()->GetRadius(tp.GetPosData().InMM) : 0.0;
    int arcCount = 0;
    std::size_t index = 0;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        const std::int32_t k = r.Kind();
        if (k != mcMoveKind::Arc && k != mcMoveKind::Rapid && k != mcMoveKind::Feed && k != mcMoveKind::Plunge &&
            k != mcMoveKind::Retract)
            return true;
        const Canon& canon = a.moves[index++];
        if (k != mcMoveKind::Arc) return true;
        ++arcCount;
        EXPECT_EQ(canon.kind, "ARC_FEED");
        const mcMovePoint s = mcMoveRecord{r.at + kArcHeaderSize}.Start();
        const double radius = std::hypot(s.X - canon.cx, s.Y - canon.cy);
        const double sweep = Turn(s.X, s.Y, canon.x, canon.y, canon.cx, canon.cy, canon.rotation);
        for (int i = 0; i < r.Arc().ChordCount; ++i) {
            const mcMovePoint e = mcMoveRecord{r.at + kArcHeaderSize + 32 * i}.End();
            // Corners of chords kept outside an arc stand up to the chord tolerance off it.
            EXPECT_NEAR(std::hypot(e.X - canon.cx, e.Y - canon.cy), radius, 0.02 + chordTolerance);
            EXPECT_LE(Turn(s.X, s.Y, e.X, e.Y, canon.cx, canon.cy, canon.rotation), sweep + 1e-3);
        }
        return true;
    });
    if (expectedArcs >= 0) {
        EXPECT_EQ(arcCount, expectedArcs);
    }
    // The chord walk passes through every point the arc walk reaches, in order.
    std::size_t j = 0;
    for (const Canon& m : a.moves) {
        while (j < c.moves.size() &&
               !(std::fabs(c.moves[j].x - m.x) < 1.5e-4 && std::fabs(c.moves[j].y - m.y) < 1.5e-4 &&
                 std::fabs(c.moves[j].z - m.z) < 1.5e-4))
            ++j;
        EXPECT_LT(j, c.moves.size()) << "chord walk never reaches " << m.x << ", " << m.y << ", " << m.z;
    }
}

}  // namespace mctest
