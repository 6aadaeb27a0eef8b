// Drives the command-file reader and the argument splitter with any bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "mcProgramHandOver.h"

// Writes the input to a file in a new temporary folder, reads it as a command file and, if that
// succeeds, splits its pattern and substitutes into each argument, using paths with a space and a
// semicolon.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char folder[] = "/tmp/tp-cmdfuzz-XXXXXX";
    if (!::mkdtemp(folder)) return 0;
    const std::string path = std::string(folder) + "/cmd.txt";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    mcCommandFile command;
    if (mcReadCommandFile(path, "%1", command))
        for (const std::string& a : mcSplitArguments(command.pattern)) mcSubstituteArgument(a, "", "/a b", "/c;d");
    std::remove(path.c_str());
    ::rmdir(folder);
    return 0;
}
