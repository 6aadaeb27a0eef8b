/*
 * Hands out machine-control drivers from one replaceable, process-wide factory, with a stand-by
 * driver that always reports itself as not installed.
 */
#include "mcMachineControlDriver.h"

#include "utMessageBox.h"

#include <mutex>

namespace {

// No machine-control automation server exists here: the driver answers as the
// program would when it is not installed.
class UninstalledDriver final : public mcMachineControlDriver {
public:
    bool Connect() override {
        ShowMessageBox(kMachNotInstalledText, 0x80);
        return false;
    }
    bool IsConnected() const override { return false; }
    void CloseCurrentFile() override {}
    bool LoadFile(const std::string&) override { return false; }
};

// Built on first use, so a factory can be installed even during static initialisation.
std::mutex& FactoryMutex() {
    static std::mutex m;
    return m;
}
mcMachineControlDriverFactory& Factory() {
    static mcMachineControlDriverFactory f;
    return f;
}

}  // namespace

void SetMachineControlDriverFactory(mcMachineControlDriverFactory factory) {
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(factory);
}

std::unique_ptr<mcMachineControlDriver> CreateMachineControlDriver(const std::string& target) {
    mcMachineControlDriverFactory factory;
    {
        // Copied under the lock but called outside it: the mutex is not recursive, and a factory
        // that installs another would otherwise deadlock.
        std::lock_guard lock(FactoryMutex());
        factory = Factory();
    }
    std::unique_ptr<mcMachineControlDriver> driver = factory ? factory(target) : nullptr;
    if (!driver) driver = std::make_unique<UninstalledDriver>();
    // The result is dropped, so callers learn of a failure through IsConnected.
    driver->Connect();
    return driver;
}
