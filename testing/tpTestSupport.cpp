/*
 * Runs the outside programs the tests compare against and hands back what they printed and how
 * they ended. Text for Python travels through temporary files and a shell pipe, while rs274 writes
 * its moves to a file that is read back and removed. Facts about the machine, such as the
 * interpreter's path, a module's presence or a comma locale, are worked out on first use and kept
 * for the rest of the process. An exit code of -1 means the program was absent, could not be
 * started or did not exit normally.
 */
#include "tpTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <map>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tp::testing {

// The search runs once. A failed search is kept as an empty string, which RunPython takes as no
// interpreter.
const std::string& DebianPython() {
    static const std::string path = [] {
        for (const char* p : {"/usr/bin/python3"})
            if (::access(p, X_OK) == 0) return std::string(p);
        return std::string();
    }();
    return path;
}

std::string WriteTempFile(const std::string& bytes, const std::string& suffix) {
    std::string templ = (std::filesystem::temp_directory_path() / ("tp-test-XXXXXX" + suffix)).string();
    // mkstemps wants the six X directly before the suffix, hence the suffix length, and writes the
    // chosen name into templ, which becomes the returned path. Removing the file is left to the
    // caller.
    int fd = ::mkstemps(templ.data(), static_cast<int>(suffix.size()));
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on from what has been written.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) { ::close(fd); throw std::runtime_error("cannot write a temporary file"); }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return templ;
}

ProcessResult RunPython(const std::string& program, const std::string& input) {
    ProcessResult r;
    if (DebianPython().empty()) return r;
    const std::string script = WriteTempFile(program, ".py");
    const std::string in = WriteTempFile(input, ".in");
    // Arguments are our own temporary paths; no user text reaches the command.
    const std::string cmd = DebianPython() + " " + script + " < " + in;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        // pclose waits for the command and gives a wait status, not an exit code, so it has to be
        // decoded.
        int status = ::pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove(script);
    std::filesystem::remove(in);
    return r;
}

bool PythonHasModuleOnPath(const std::string& module, const std::string& searchPath) {
    // The name and the folder come on standard input, never into the program
    // text. A module of code has a file; built into the interpreter, none.
    static const char* const kProgram = R"PY(
import importlib, sys
name, folder = sys.stdin.read().split("\n")[:2]
if folder:
    sys.path.insert(0, folder)
try:
    module = importlib.import_module(name)
except ImportError:
    sys.exit(3)
sys.exit(0 if getattr(module, "__file__", None) or name in sys.builtin_module_names else 3)
)PY";
    // An empty searchPath sends "json\n\n" for json, so the second part is empty and sys.path
    // stays as it is. Whatever exit code is not 0 means no, including the -1 of a missing
    // interpreter.
    return RunPython(kProgram, module + "\n" + searchPath + "\n").exitCode == 0;
}

bool PythonHasModule(const std::string& module) {
    static std::map<std::string, bool> cache;
    auto it = cache.find(module);
    // A negative answer is cached too, so a module installed during the run is not noticed.
    if (it != cache.end()) return it->second;
    const bool ok = PythonHasModuleOnPath(module, "");
    cache[module] = ok;
    return ok;
}

std::string CommaLocale() {
    namespace fs = std::filesystem;
    static const std::string name = [] {
        // An installed locale is preferred; only the numeric category is probed, since the decimal
        // separator is all that matters here.
        for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (locale_t l = ::newlocale(LC_NUMERIC_MASK, n, locale_t(0))) {
                ::freelocale(l);
                return std::string(n);
            }
        if (::access("/usr/bin/localedef", X_OK) != 0 || !fs::exists("/usr/share/i18n/locales/de_DE"))
            return std::string();
        // Built into a folder of this process's own (parallel runs never share
        // one), removed when the process ends.
        static std::string folder;
        std::string pattern = (fs::temp_directory_path() / "tp-test-locales-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return std::string();
        folder = pattern;
        // Registered after the static folder string is constructed, so it runs before that string
        // is destroyed. The error code keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        // The last path component must equal the name returned below, because the C library looks
        // for that name inside LOCPATH.
        const fs::path mine = fs::path(folder) / "de_DE.UTF-8";
        const std::string cmd = "/usr/bin/localedef -i de_DE -f UTF-8 " + mine.string() + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 || !fs::exists(mine / "LC_NUMERIC")) return std::string();
        // Not probed with newlocale: under LOCPATH it leaks its search path.
        ::setenv("LOCPATH", folder.c_str(), 1);
        return std::string("de_DE.UTF-8");
    }();
    return name;
}

bool HasGcodeInterpreter() { return ::access("/usr/bin/rs274", X_OK) == 0; }

ProcessResult RunGcodeInterpreter(const std::string& ngcPath) {
    ProcessResult r;
    if (!HasGcodeInterpreter()) return r;
    const std::string folder = ngcPath.substr(0, ngcPath.find_last_of('/'));
    const std::string out = ngcPath + ".canon";
    // The paths are our own temporary files, each passed as one quoted word.
    auto quote = [](const std::string& s) {
        // Within single quotes only the quote itself needs care: it closes the word, adds an
        // escaped quote and reopens, so a'b becomes 'a'\''b'.
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    const std::string cmd = "HOME=" + quote(folder) + " /usr/bin/rs274 -g " + quote(ngcPath) + " " + quote(out) +
                            " </dev/null >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read whatever the exit code, so moves written before an error are kept; if no file was
    // written, the output is empty.
    std::ifstream in(out, std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(out);
    return r;
}

std::string TestProgramFolder() {
    std::error_code error;
    // The kernel's link gives the program's real location whatever the working directory; if it
    // cannot be read, the current folder stands in.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("./") : exe.parent_path().string() + "/";
}

ProcessResult ReadDynamicSection(const std::string& library) {
    ProcessResult r;
    if (::access("/usr/bin/readelf", X_OK) != 0) return r;
    FILE* pipe = ::popen(("/usr/bin/readelf -d '" + library + "'").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.out += buffer;
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace tp::testing
