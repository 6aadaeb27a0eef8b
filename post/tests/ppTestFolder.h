/*
 * Makes a uniquely named folder under the system's temporary path, moves whole files in and out of
 * it as raw bytes, and deletes the folder with its contents when the object goes, unless
 * TP_KEEP_TEST_FOLDER is set in the environment.
 */
#pragma once
// A temporary folder per test, with helpers to write definitions into it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ppTestFolder {
public:
    ppTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tp-post-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs the string's own buffer; if it fails,
        // path stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ppTestFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path.empty() && !std::getenv("TP_KEEP_TEST_FOLDER")) std::filesystem::remove_all(path, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string path;
};
