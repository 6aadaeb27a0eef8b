/*
 * Computes SHA-256 with GLib's incremental checksum, from a file read in 64 KiB pieces or from one
 * memory block; owning pointers release the checksum and the file on each return path.
 */
#include "psChecksum.h"

#include <glib.h>

#include <cstdio>
#include <memory>

namespace {

struct ChecksumFree {
    void operator()(GChecksum* c) const { g_checksum_free(c); }
};
using Checksum = std::unique_ptr<GChecksum, ChecksumFree>;

}  // namespace

bool psFileSha256(const std::string& path, std::string& hex) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    Checksum sum(g_checksum_new(G_CHECKSUM_SHA256));
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) g_checksum_update(sum.get(), buf, static_cast<gssize>(n));
    // fread returns 0 at the end and on an error alike; only ferror tells the digest of a partly
    // read file from a complete one.
    if (std::ferror(f.get())) return false;
    hex = g_checksum_get_string(sum.get());
    return true;
}

std::string psSha256(std::string_view bytes) {
    Checksum sum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    return g_checksum_get_string(sum.get());
}
