// A module file examined before it is loaded: a loader maps what the file's
// headers claim, so a file cut short or with segments beyond its end must be
// refused before it is opened (the loader would fault reading it), and a file
// for another platform cannot be loaded here at all.
#pragma once

#include <string>

struct ModuleFile {
    enum class Kind {
        Native,     // an ELF or PE file for this platform whose headers hold together
        Foreign,    // a whole file for another platform or machine
        Damaged,    // an ELF or PE file that cannot be loaded safely; see `description`
        NotAModule, // plainly no module (empty, an FMU, another archive, a text file):
                    // refused with what it is, see `description`
        Other,      // not an ELF or PE file (or unreadable): left to the loader to refuse
        NotAFile,   // a pipe, device, socket or directory: refused before it is opened,
                    // since opening a pipe waits for a writer and reading a device never ends
    };
    Kind kind = Kind::Other;
    std::string description; // "a PE file for i386", or what is wrong with it
};

ModuleFile examineModuleFile(const std::string& path);
