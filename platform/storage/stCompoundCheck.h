#pragma once
// The structural check a compound file passes before the reader touches it.
//
// libgsf's reader trusts a file more than a hostile one deserves: it recurses
// once per directory entry along the sibling links, and sizes stack buffers by
// counts taken from the file. This check walks the same structures without
// recursion and refuses a file whose header, allocation tables, sector chains
// or directory tree are inconsistent, looped, or out of proportion to the
// file's size, so that what reaches libgsf is bounded by the file it came from.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Reads `size` bytes at `offset` into `buffer`; false when they are not there.
using stReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// The deepest directory tree accepted, counted along the links the reader
// follows. libgsf writes the entries of a storage as one chain of right links,
// so this is also the most entries one storage of such a file can hold.
inline constexpr unsigned stMaxDirectoryDepth = 8192;
// The most directory entries accepted (the program's files hold a few dozen;
// the reader sorts each storage's entries by insertion, in quadratic time).
inline constexpr std::uint32_t stMaxDirectoryEntries = 16384;

// True when the file's structure is sound; otherwise false with the reason.
bool stCheckCompoundStructure(const stReadAt& read, std::uint64_t fileSize, std::string& error);

// True when the first bytes are the compound file signature.
bool stHasCompoundSignature(const std::uint8_t* bytes, std::size_t size);
