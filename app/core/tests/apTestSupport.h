#pragma once
// Helpers of the shell's tests: a temporary folder and an environment variable
// set for the life of a scope.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder under /tmp, removed with the object.
class apTempFolder {
public:
    explicit apTempFolder(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty());
    }
    ~apTempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    apTempFolder(const apTempFolder&) = delete;
    apTempFolder& operator=(const apTempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable and puts back what was there.
class apScopedEnv {
public:
    apScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~apScopedEnv() {
        if (had_) ::setenv(name_, old_.c_str(), 1); else ::unsetenv(name_);
    }
    apScopedEnv(const apScopedEnv&) = delete;
    apScopedEnv& operator=(const apScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};
