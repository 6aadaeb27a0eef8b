// The thumbnailer against gdk-pixbuf on the same picture.
//
// A document whose preview is a 2048 x 1536 PNG (a smooth picture with a
// transparent band), fitted to 256 and written as a PNG:
//
//   BM_Thumbnailer  thMakeThumbnailOfFile on the document (read, decode, fit, encode);
//   BM_GdkPixbuf    gdk_pixbuf_new_from_file_at_scale on the same PNG, saved as PNG
//                   to memory, as gdk-pixbuf-thumbnailer does.
// BM_Compare runs both in each iteration and reports ratio (ours / gdk-pixbuf,
// aimed at 1.5 or less) from times taken in the same run.
#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stCompoundFile.h"
#include "thThumbnail.h"
#include "tpBenchShapes.h"

namespace {

using tp::bench::Clock;
using tp::bench::Seconds;

struct Files {
    std::string document, png;
};

const Files& TheFiles() {
    static const Files files = [] {
        imRgbaPicture p;
        p.width = 2048;
        p.height = 1536;
        p.rgba.resize(std::size_t(p.width) * std::size_t(p.height) * 4);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                std::uint8_t* c = p.rgba.data() + (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
                c[0] = std::uint8_t(x * 255 / p.width);
                c[1] = std::uint8_t(y * 255 / p.height);
                c[2] = std::uint8_t((x + y) % 256);
                c[3] = x < 300 ? 0 : 255;
            }
        std::vector<std::uint8_t> png;
        std::string error;
        thEncodePng(p, png, error);
        const auto dir = std::filesystem::temp_directory_path() / "tp-thumbnail-bench";
        std::filesystem::create_directories(dir);
        Files f{(dir / "job.ktp").string(), (dir / "preview.png").string()};
        std::ofstream(f.png, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        auto file = stCompoundFile::Create(f.document, true, error);
        {
            auto preview = file->Root()->CreateStorage("PreviewData", error);
            preview->WriteStream("Preview3D_PNG", png, error);
        }
        file->Commit(error);
        return f;
    }();
    return files;
}

std::size_t Ours() {
    std::vector<std::uint8_t> png;
    std::string error;
    thMakeThumbnailOfFile(TheFiles().document, 256, false, png, error);
    return png.size();
}

std::size_t PixbufThumbnail() {
    ::GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(TheFiles().png.c_str(), 256, 256, TRUE, nullptr);
    if (!pixbuf) return 0;
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    g_free(buffer);
    g_object_unref(pixbuf);
    return size;
}

void BM_Thumbnailer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Ours());
}
BENCHMARK(BM_Thumbnailer)->Unit(benchmark::kMillisecond);

void BM_GdkPixbuf(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PixbufThumbnail());
}
BENCHMARK(BM_GdkPixbuf)->Unit(benchmark::kMillisecond);

void BM_Compare(benchmark::State& state) {
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(Ours());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(PixbufThumbnail());
        const auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
