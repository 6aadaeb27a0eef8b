// A 3,000-character Latin page in DejaVu Sans made into a text block (font
// matched and opened, every glyph converted, every pair kerned), beside the
// plain reference of the same work done directly: HarfBuzz shaping each line,
// FreeType loading and decomposing each glyph. The ratio is what the emulated
// outline records, the contour building and the per-character objects cost.
// Each is measured cold (the face opened and every glyph made afresh in each
// iteration) and warm (the face kept open and each glyph made once, as the
// font's cache does when text is remade on every edit): compare like with like.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include "fnFont.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "vdContourGroupList.h"
#include "txtTtfFont.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 50 lines of 60 characters: words with the usual kerning pairs among them.
std::vector<std::string> PageLines() {
    const char* words[] = {"AVENUE", "Today", "LTV", "Yes.", "WAVE", "quick", "brown", "fox", "jumps", "over",
                           "lazy", "dog,", "Typography", "kerning", "PAW", "Voyage", "Lorem", "ipsum", "To.", "AWAY"};
    std::vector<std::string> lines;
    std::size_t w = 0;
    for (int l = 0; l < 50; ++l) {
        std::string line;
        while (line.size() < 60) {
            if (!line.empty()) line += ' ';
            line += words[w++ % std::size(words)];
        }
        line.resize(60);
        lines.push_back(line);
    }
    return lines;
}

std::string PageText() {
    std::string text;
    for (const std::string& line : PageLines()) text += line + "\n";
    return text;
}

void TextPageToBlock(benchmark::State& state, bool cold) {
    const std::string text = PageText();
    auto set = fnFontSet::FromFiles({kDejaVu});
    for (auto _ : state) {
        if (cold) txtTtfFont::ClearFaceCache();
        txtTtfFont font("DejaVu Sans", 400, false, set.get());
        txtBlock block(text, font, 0.0, 0.0, {1.0, 0.0}, false);
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
void BM_TextPageToBlock(benchmark::State& state) { TextPageToBlock(state, false); }
void BM_TextPageToBlockCold(benchmark::State& state) { TextPageToBlock(state, true); }
BENCHMARK(BM_TextPageToBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageToBlockCold)->Unit(benchmark::kMillisecond);

// The same page made from layout settings: fitted into a 200 x 280 box with
// both constraints 1 (lines spread over the height, spaces over the width),
// then every glyph's contours placed. The fit rebuilds the bounds several
// times; those walks must reuse the glyphs, not make them again. Counter: digest
// of the contours made (it must not change with speed work).
// The placed contours in one number: spans and box corners, each weighted by its
// position, so that a moved or changed glyph changes it.
double Digest(const vdContourGroupList& groups) {
    double sum = 0;
    long k = 0;
    for (const vdContourGroup* g : groups)
        for (auto pos = g->GetHeadPosition(); pos;) {
            const vdContour* c = vdContourGroup::GetNext(pos);
            const geBox2& b = c->BoundingBox2D();
            ++k;
            sum += static_cast<double>(k % 97 + 1) * (c->Count() + b.MinX + 2 * b.MinY + 3 * b.MaxX + 4 * b.MaxY);
        }
    return sum;
}

void BM_LayoutSettingsPageToContours(benchmark::State& state) {
    const std::string text = PageText();
    txtLayoutSettings settings;
    settings.fontName = "DejaVu Sans";
    settings.autoLayout = true;
    settings.textBox = geBox2({0.0, 0.0}, {200.0, 280.0});
    settings.verticalConstraint = 1;
    settings.horizontalConstraint = 1;
    double digest = 0;
    for (auto _ : state) {
        auto block = CreateTextFromLayoutSettings(settings, text);
        vdContourGroupList groups(true);
        if (!block || !block->GetContours(&groups)) state.SkipWithError("no block");
        benchmark::DoNotOptimize(groups);
        digest = Digest(groups);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["digest"] = digest;
    std::fprintf(stderr, "layout page digest %.17g\n", digest);  // the counter shows 6 digits
}
BENCHMARK(BM_LayoutSettingsPageToContours)->Unit(benchmark::kMillisecond);

int MoveTo(const FT_Vector*, void* n) { return ++*static_cast<int*>(n), 0; }
int LineTo(const FT_Vector*, void* n) { return ++*static_cast<int*>(n), 0; }
int ConicTo(const FT_Vector*, const FT_Vector*, void* n) { return ++*static_cast<int*>(n), 0; }
int CubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* n) { return ++*static_cast<int*>(n), 0; }

// Shapes every line and decomposes each glyph, once per glyph when warm (the
// segment counts kept, as the font keeps its converted glyphs).
int ShapeAndDecompose(FT_Face face, hb_font_t* font, const std::vector<std::string>& lines,
                      std::unordered_map<hb_codepoint_t, int>* made) {
    const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    int segments = 0;
    for (const std::string& line : lines) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, line.c_str(), static_cast<int>(line.size()), 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            if (made) {
                auto it = made->find(info[i].codepoint);
                if (it != made->end()) {
                    segments += it->second;
                    continue;
                }
            }
            int glyph = 0;
            FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &glyph);
            if (made) made->emplace(info[i].codepoint, glyph);
            segments += glyph;
        }
        hb_buffer_destroy(buffer);
    }
    return segments;
}

void BM_ReferenceShapeAndDecompose(benchmark::State& state) {
    const std::vector<std::string> lines = PageLines();
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face;
        FT_New_Face(library, kDejaVu, 0, &face);
        hb_font_t* font = hb_ft_font_create_referenced(face);
        benchmark::DoNotOptimize(ShapeAndDecompose(face, font, lines, nullptr));
        hb_font_destroy(font);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * 3000);
}

void BM_ReferenceShapeAndDecomposeWarm(benchmark::State& state) {
    const std::vector<std::string> lines = PageLines();
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, kDejaVu, 0, &face);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    std::unordered_map<hb_codepoint_t, int> made;
    for (auto _ : state) benchmark::DoNotOptimize(ShapeAndDecompose(face, font, lines, &made));
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_ReferenceShapeAndDecomposeWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceShapeAndDecompose)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
