#pragma once
// A count as a message writes it: the digits grouped the way the user's locale
// groups them ("5,120,000"; "5.120.000" under de_DE, "5 120 000" under fr_FR).
//
//     text = rsCountText(skipped) + " entities could not be read";
//
// Every count a message shows goes through here (a text of the table writes it
// as "%'d", see rsStringTable.h), so two boxes never write thousands two ways.
//
// The locale is the user's numeric one as the environment names it (LC_ALL,
// then LC_NUMERIC, then LANG), not the process's: the program keeps the "C"
// locale in force so that files and edit fields read the same everywhere. A
// locale that groups nothing (C, POSIX, or one that is not installed) is given
// the English grouping of the program's texts. The separator is written in
// UTF-8 from whatever code set the locale keeps it in. Thread-safe.
#include <concepts>
#include <string>

std::string rsCountText(long long count);
std::string rsCountText(unsigned long long count);

template <std::integral T>
    requires(!std::same_as<T, long long> && !std::same_as<T, unsigned long long> && !std::same_as<T, bool>)
std::string rsCountText(T count) {
    if constexpr (std::signed_integral<T>)
        return rsCountText(static_cast<long long>(count));
    else
        return rsCountText(static_cast<unsigned long long>(count));
}
