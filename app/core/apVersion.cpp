/*
 * Builds the texts the About box shows, the title of a new document and the desktop registration
 * of the document file type. The version numbers, suffix and build date come from functions
 * elsewhere, while the build number and the lists of names are constants here. Nothing is cached,
 * so each call builds its result afresh.
 */
#include "apVersion.h"

#include "utDocumentType.h"
#include "utFormat.h"
#include "utRandomValue.h"

#include "rsStringTable.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* kBuild[3] = {"868", "473", "62"};

// The people behind this program's parts, as the About box thanks them.
constexpr const char* kContributors[] = {
    "Alder Quinn",    "Bryn Castell",  "Cora Aldine",    "Dane Ferrow",  "Elin Marsh",    "Fenn Ortega",
    "Greta Lowe",     "Hale Brandt",   "Ines Varga",     "Joss Pemberly", "Kit Ansel",     "Lior Hadley",
    "Mira Solano",    "Nils Travers",  "Oona Keating",   "Pim Raske",    "Quill Danner",  "Rhea Bastion",
    "Sol Whitacre",   "Tam Okafor",    "Uma Renwick",    "Vale Sutter",  "Wren Calloway", "Xan Mercer",
    "Yara Lindqvist", "Zeb Hollis",
};
constexpr const char* kTeam[] = {
    "The Tapercut Pro team:", "Design and geometry", "Toolpaths and machining", "Testing and support",
};

}  // namespace

int GetAboutDialogId() { return 100; }

std::string FormatAboutVersionText(bool has3dView, bool softwareRendering) {
    // The minor number is padded to three digits, so a minor of 5 prints as "005".
    std::string text = utFormatC("%d.%03d %s (Build %s.%s.%s)", GetVersionMajor(), GetVersionMinor(), GetVersionSuffix().c_str(),
                                 kBuild[0], kBuild[1], kBuild[2]);
    if (has3dView) text += softwareRendering ? " (Software OpenGL)" : " (OS OpenGL)";
    return text;
}

int GetBuildYear() {
    int year = 0;
    // The date must read as a word, a number and the year. The first two are skipped and not
    // counted, so 1 means the year was read and anything else gives 0.
    return std::sscanf(GetBuildDate(), "%*s %*d %d", &year) == 1 ? year : 0;
}

std::string FormatAboutCredits(unsigned seed, bool withTeam) {
    utSeedRandom(seed);
    struct Keyed {
        int key;
        const char* name;
    };
    std::vector<Keyed> names;
    // Sorting by these random keys shuffles the list. The keys are drawn in list order right after
    // seeding, which ties the order to the seed.
    for (const char* name : kContributors) names.push_back({utRand(), name});
    // Equal keys keep both names; stable keeps the order repeatable.
    std::stable_sort(names.begin(), names.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::string text;
    for (const Keyed& k : names) text += std::string(k.name) + "\t\t\r\n";
    text += "\r\nThanks All!";
    if (withTeam)
        for (const char* line : kTeam) text += std::string("\r\n") + line;
    return text;
}

std::string GetNewDocumentTitle() { return rsGetString(635); }

bool RegisterDocumentFileType() { return RegisterProgramFileTypes(FindThumbnailerBesideProgram()); }

bool UnregisterDocumentFileTypes() { return UnregisterProgramFileTypes(); }
