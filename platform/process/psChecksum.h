#pragma once
// SHA-256 digests as lower-case hexadecimal text (64 characters).
#include <string>
#include <string_view>

// The digest of a file's bytes. False (and `hex` untouched) when the file cannot
// be read.
bool psFileSha256(const std::string& path, std::string& hex);

// The digest of bytes held in memory.
std::string psSha256(std::string_view bytes);
