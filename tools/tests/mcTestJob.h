#pragma once
// A job for tests: a recording shell installed and the job's material block
// empty and in millimetres, from construction to destruction.
//
//     class MyTest : public ::testing::Test {
//     protected:
//         mcTestJob job;   // job.shell records what the code asked of the application
//     };
#include "mcMaterialBlock.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

struct mcTestJob {
    mcTestJob() { ResetAppMaterialBlock(); }
    ~mcTestJob() { ResetAppMaterialBlock(); }
    mcTestJob(const mcTestJob&) = delete;
    mcTestJob& operator=(const mcTestJob&) = delete;

    mcMaterialBlock& Block() { return GetAppMaterialBlock(); }
    void UseInches() { Block().InMM = false; }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
};
