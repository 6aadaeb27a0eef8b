#pragma once
// The link to a running machine-control program that loads the machine files the
// program writes.
//
// When a definition's direct-output target mentions "Mach", the saver hands the
// written file to such a program: it connects, tells it to close the file it has
// loaded, writes the new file, then tells it to load that one
// (mcSendToMachineProgram, mcProgramHandOver.h, does all of this).
//
// No such automation server exists on this platform, so the default driver
// answers as one that is not installed: Connect shows "failed to find data on
// installed version of Mach" (message-box type 0x80) and fails; the file is still
// written and the saver switches device output off. A real driver comes in through
// the factory seam, installed at start-up; tests install a fake.
#include <functional>
#include <memory>
#include <string>

class mcMachineControlDriver {
public:
    virtual ~mcMachineControlDriver() = default;

    // Connects to the running program, reporting its own failure in the message
    // box. True when connected.
    virtual bool Connect() = 0;
    virtual bool IsConnected() const = 0;
    // Tells the program to close the file it has loaded; nothing when not connected.
    virtual void CloseCurrentFile() = 0;
    // Tells the program to load the file at `path`. The answer is not used.
    virtual bool LoadFile(const std::string& path) = 0;
};

// The text the uninstalled driver shows.
inline constexpr const char* kMachNotInstalledText = "failed to find data on installed version of Mach";

// Makes a driver for a direct-output target (the target text does not change whom
// it connects to). The result must not be null.
using mcMachineControlDriverFactory = std::function<std::unique_ptr<mcMachineControlDriver>(const std::string& target)>;

// Installs the factory; an empty one puts the default (uninstalled) driver back.
void SetMachineControlDriverFactory(mcMachineControlDriverFactory factory);

// A driver from the installed factory, already asked to Connect (as the original
// driver connects on construction).
std::unique_ptr<mcMachineControlDriver> CreateMachineControlDriver(const std::string& target);
