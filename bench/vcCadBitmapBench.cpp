// Writing the stored record of a 4000 x 3000 bitmap against liblzma's raw
// encoder alone on the same BMP bytes, with the same settings: the record's own
// work (BMP encoding, the archive) should add little to the compression.
#include <benchmark/benchmark.h>

#include <lzma.h>

#include <cstdint>
#include <vector>

#include "arArchive.h"
#include "vcCadBitmap.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Smooth shading with some noise, as a scanned photograph has.
std::unique_ptr<imImage> Photo() {
    auto img = imImage::Create(kWidth, kHeight, imImage::Kind::Indexed);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        img->Palette()[std::size_t(i)] = {v, v, v, 0};
    }
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            img->SetIndex(x, y, static_cast<std::uint8_t>((x / 16 + y / 12) % 200 + (noise >> 29)));
        }
    return img;
}

void RecordWritten(benchmark::State& state) {
    vcCadBitmap bitmap(Photo(), gePoint2{0, 0}, kWidth, kHeight, "photo");
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        arArchive writer(out);
        writer.WriteObject(&bitmap);
        benchmark::DoNotOptimize(out.data());
    }
}

void LzmaAlone(benchmark::State& state) {
    const std::vector<std::uint8_t> bmp = imEncodeBmp8(*Photo());
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 5);
    options.dict_size = 0x100000;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.nice_len = 32;
    options.ext_flags = 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<std::uint8_t> packed(2 * bmp.size());
    for (auto _ : state) {
        lzma_stream s = LZMA_STREAM_INIT;
        if (lzma_raw_encoder(&s, filters) != LZMA_OK) {
            state.SkipWithError("the LZMA1 encoder could not be set up");
            break;
        }
        s.next_in = bmp.data();
        s.avail_in = bmp.size();
        s.next_out = packed.data();
        s.avail_out = packed.size();
        while (lzma_code(&s, LZMA_FINISH) == LZMA_OK) {
        }
        benchmark::DoNotOptimize(s.total_out);
        lzma_end(&s);
    }
}

}  // namespace

BENCHMARK(RecordWritten)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LzmaAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
