#pragma once
// LinuxCNC's standalone G-code interpreter as an oracle for move streams: a
// consumer turns a toolpath walk into G-code (arcs whole with G2/G3 and I J from
// the arc fields, or as chords) and Interpret runs `rs274 -g` on it in a folder of
// its own, returning the canonical moves it printed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace mctest
