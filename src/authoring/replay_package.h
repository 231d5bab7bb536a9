#pragma once
// The replay package that a recording leaves in the replay directory: a copy of the action log,
// the settings with replay switched on, the program's log and a POSIX shell script that puts the
// log and the settings in place, runs the program, puts the old settings back and compares each
// scene file the run saved with its reference copy, ignoring the "#CreationDate" line. The
// reference of a saved file "X.wrl" is "Xb.wrl" beside it, taken from the recording run.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/action_logger.h"

namespace kinemo {

struct SavedOutput {
    std::string path;
    std::string reference;
};

// The reference of a saved file: the path without its last 4 characters followed by "b.wrl";
// none for a path of 4 characters or fewer.
std::optional<std::string> referencePathOf(std::string_view path);

// text in single quotes for the shell, every single quote inside closed, escaped and reopened.
std::string shellQuote(std::string_view text);

class ReplayPackage {
public:
    // directory: the replay directory as the settings give it, taken relative to folder.
    ReplayPackage(const ActionLoggerSettings& settings, const std::filesystem::path& folder);

    // Makes the directory, copies the settings file with recording off and replay on, and opens
    // the log copy. Problems are reported (the rest of the package is still made).
    void begin(const std::filesystem::path& definitionsFile);
    // A line of the log copy, flushed.
    void writeLine(const std::string& line);
    // A scene file the run saved; compared when the script runs. A path the script cannot hold
    // (a line break in it) or too short to have a reference is left out and logged.
    void noteOutput(const std::string& path);
    const std::vector<SavedOutput>& outputs() const { return outputs_; }

    // The script's text; none (with the reason in error) when a path cannot be written into it.
    std::optional<std::string> script(std::string& error) const;
    // Writes the script, makes the references from the files saved and copies programLog. False
    // when the script could not be written (logged).
    bool finish(const std::filesystem::path& programLog);

    std::filesystem::path directory() const { return directory_; }
    std::filesystem::path scriptPath() const;
    std::filesystem::path logCopyPath() const;
    std::filesystem::path settingsCopyPath() const;
    std::filesystem::path programLogCopyPath() const;

private:
    ActionLoggerSettings settings_;
    std::filesystem::path directory_;
    std::ofstream logCopy_;
    std::vector<SavedOutput> outputs_;
};

}  // namespace kinemo
