// Builds a single-line font file from a Hershey font in James Hurt's ".jhf"
// form, for the fonts that ship with the program:
//
//     txtHersheyToQfont rowmans.jhf "Hershey Roman Simplex" Fonts/rowmans.qfont
//
// Glyph i of the file becomes code 32 + i (the Hershey ASCII sets run from the
// space to the tilde). A glyph record is a 5-column number, a 3-column count of
// coordinate pairs (the margins included), then the pairs, wrapped over lines
// of at most 72 columns; each coordinate is its character minus 'R', y down.
// The first pair holds the left and right margins; " R" lifts the pen.
//
// Font units are Hershey units: x from the left margin, y up from the baseline,
// the baseline being the bottom of "H", and the reference height that "H"'s
// height. Exit code 0 on success; 1 with a message otherwise.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "txtCorvaneFont.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

struct Glyph {
    int left = 0, right = 0;
    std::vector<std::vector<std::pair<int, int>>> strokes;  // Hershey coordinates, y down
};

constexpr int kFirstCode = 32;
constexpr int kLastCode = 126;

bool ReadGlyphs(const std::string& path, std::vector<Glyph>& glyphs, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 8) continue;
        int pairs = 0;
        try {
            pairs = std::stoi(line.substr(5, 3));
        } catch (const std::exception&) {
            error = "bad glyph header: " + line;
            return false;
        }
        std::string data = line.substr(8);
        std::string more;
        while (data.size() < 2 * static_cast<std::size_t>(pairs) && std::getline(in, more)) {
            if (!more.empty() && more.back() == '\r') more.pop_back();
            data += more;
        }
        if (pairs < 1 || data.size() < 2 * static_cast<std::size_t>(pairs)) {
            error = "a glyph's coordinates are cut short";
            return false;
        }
        Glyph g;
        g.left = data[0] - 'R';
        g.right = data[1] - 'R';
        g.strokes.emplace_back();
        for (int i = 1; i < pairs; ++i) {
            const char cx = data[2 * i], cy = data[2 * i + 1];
            if (cx == ' ' && cy == 'R') {
                g.strokes.emplace_back();
                continue;
            }
            g.strokes.back().push_back({cx - 'R', cy - 'R'});
        }
        glyphs.push_back(std::move(g));
    }
    return true;
}

int Run(const std::string& input, const std::string& name, const std::string& output) {
    std::vector<Glyph> glyphs;
    std::string error;
    if (!ReadGlyphs(input, glyphs, error)) {
        std::fprintf(stderr, "txtHersheyToQfont: %s\n", error.c_str());
        return 1;
    }
    const int count = std::min<int>(static_cast<int>(glyphs.size()), kLastCode - kFirstCode + 1);
    if ('H' - kFirstCode >= count) {
        std::fprintf(stderr, "txtHersheyToQfont: %s has no \"H\"\n", input.c_str());
        return 1;
    }
    // The baseline and the reference height from "H".
    int top = 1 << 20, bottom = -(1 << 20);
    for (const auto& s : glyphs['H' - kFirstCode].strokes)
        for (const auto& [x, y] : s) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (bottom <= top) {
        std::fprintf(stderr, "txtHersheyToQfont: \"H\" has no height\n");
        return 1;
    }
    const int baseline = bottom;
    double highest = 0.0, lowest = 0.0;
    txtCorvaneFont font;
    for (int i = 0; i < count; ++i) {
        const Glyph& g = glyphs[i];
        auto group = std::make_unique<vdContourGroup>(true);
        for (const auto& s : g.strokes) {
            if (s.size() < 2) continue;  // a pen-down with no move draws nothing
            auto contour = std::make_unique<vdContour>(-1, 0.001);
            auto at = [&](std::size_t k) {
                return gePoint2{static_cast<double>(s[k].first - g.left), static_cast<double>(baseline - s[k].second)};
            };
            contour->AppendLine(at(0), at(1));
            for (std::size_t k = 2; k < s.size(); ++k) contour->LineTo(at(k));
            for (std::size_t k = 0; k < s.size(); ++k) {
                highest = std::max(highest, at(k).y);
                lowest = std::min(lowest, at(k).y);
            }
            group->AddTail(std::move(contour));
        }
        const int code = kFirstCode + i;
        font.SetGlyph(code, std::make_unique<txtCorvaneChar>(code, static_cast<double>(g.right - g.left),
                                                             group->IsEmpty() ? nullptr : std::move(group)));
    }
    const double reference = bottom - top;
    font.SetInfo(name, reference, highest / reference, -lowest / reference, 0);
    if (!font.Save(output, error)) {
        std::fprintf(stderr, "txtHersheyToQfont: cannot write %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: txtHersheyToQfont <font.jhf> <font name> <output.qfont>\n");
        return 1;
    }
    return Run(argv[1], argv[2], argv[3]);
}
