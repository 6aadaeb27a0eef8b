#include "utUuid.h"

#include <cstddef>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>
#include <type_traits>
#include <uuid/uuid.h>

static_assert(std::is_trivially_copyable_v<utUuid> && sizeof(utUuid) == 16);

namespace {

std::uint32_t Word(const utUuid& u, int i) {
    const std::uint8_t* b = u.bytes + 4 * i;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::uint32_t utUuid::Data1() const { return Word(*this, 0); }
std::uint16_t utUuid::Data2() const { return std::uint16_t(bytes[4] | bytes[5] << 8); }
std::uint16_t utUuid::Data3() const { return std::uint16_t(bytes[6] | bytes[7] << 8); }

bool operator==(const utUuid& a, const utUuid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
bool operator<(const utUuid& a, const utUuid& b) { return CompareUuids(a, b) < 0; }

namespace {

// Random bytes for new ids, drawn from the kernel a page at a time: libuuid asks
// the kernel (and reseeds its fallback generator) for every id, which made the
// ids of freshly read objects a third of the time it takes to load a drawing.
struct UuidEntropy {
    std::uint8_t bytes[4096];
    std::size_t used = sizeof bytes;
};
thread_local UuidEntropy tEntropy;

// A forked child must not hand out the ids its parent will hand out too.
void ForgetEntropyAfterFork() { tEntropy.used = sizeof tEntropy.bytes; }
const int kForkHandler = pthread_atfork(nullptr, nullptr, ForgetEntropyAfterFork);

bool TakeRandomBytes(uuid_t raw) {
    if (tEntropy.used + sizeof(uuid_t) > sizeof tEntropy.bytes) {
        const ssize_t got = getrandom(tEntropy.bytes, sizeof tEntropy.bytes, 0);
        if (got != static_cast<ssize_t>(sizeof tEntropy.bytes)) return false;
        tEntropy.used = 0;
    }
    std::memcpy(raw, tEntropy.bytes + tEntropy.used, sizeof(uuid_t));
    tEntropy.used += sizeof(uuid_t);
    return true;
}

}  // namespace

void CreateUuid(utUuid& out) {
    (void)kForkHandler;
    uuid_t raw;
    if (TakeRandomBytes(raw)) {
        raw[6] = std::uint8_t((raw[6] & 0x0F) | 0x40);  // version 4: random
        raw[8] = std::uint8_t((raw[8] & 0x3F) | 0x80);  // the standard's variant
    } else {
        uuid_generate(raw);
    }
    // libuuid gives the bytes in the standard's big-endian order; the first three
    // fields are stored little-endian here.
    const std::uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) out.bytes[i] = raw[order[i]];
}

void CreateNilUuid(utUuid& out) { out = utUuid{}; }

bool IsNilUuid(const utUuid& uuid) { return uuid == utUuid{}; }

bool IsEqualUuid(const utUuid& a, const utUuid& b) { return a == b; }

int CompareUuids(const utUuid& a, const utUuid& b) {
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t x = Word(a, i), y = Word(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::string UuidToText(const utUuid& u) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    auto put = [&](std::uint32_t v, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += hex[(v >> shift) & 0xF];
    };
    put(u.Data1(), 8);
    text += '-';
    put(u.Data2(), 4);
    text += '-';
    put(u.Data3(), 4);
    text += '-';
    for (int i = 8; i < 16; ++i) {
        if (i == 10) text += '-';
        put(u.bytes[i], 2);
    }
    return text;
}

bool UuidFromText(const char* text, utUuid& out) {
    return text && UuidFromText(std::string_view(text), out);
}

bool UuidFromText(std::string_view text, utUuid& out) {
    if (text.size() != 36) return false;  // short texts (9 characters or fewer) included
    // Hex digit pairs in text order; the first three fields are numbers and are
    // stored little-endian.
    std::uint8_t digits[16];
    std::size_t k = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        digits[k++] = std::uint8_t(hi << 4 | lo);
        i += 2;
    }
    const std::uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) out.bytes[i] = digits[order[i]];
    return true;
}
