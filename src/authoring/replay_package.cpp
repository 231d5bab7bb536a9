#include "authoring/replay_package.h"

#include <system_error>

#include "core/definitions.h"
#include "core/messages.h"
#include "core/report_level.h"

namespace kinemo {

namespace fs = std::filesystem;

namespace {

ReportLevel& reportLevel() {
    static ReportLevel level("ActionLoggerReportLevel");
    level.readOnce();
    return level;
}

bool holdsLineBreak(std::string_view text) { return text.find_first_of(std::string_view("\n\r\0", 3)) != text.npos; }

std::string withSlash(std::string text) {
    if (text.empty()) return "./";
    if (text.back() != '/') text += '/';
    return text;
}

}  // namespace

std::optional<std::string> referencePathOf(std::string_view path) {
    if (path.size() <= 4) return std::nullopt;
    return std::string(path.substr(0, path.size() - 4)) + "b.wrl";
}

std::string shellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

ReplayPackage::ReplayPackage(const ActionLoggerSettings& settings, const fs::path& folder) : settings_(settings) {
    fs::path directory(settings.replayDirectory);
    directory_ = directory.is_absolute() ? directory : folder / directory;
}

fs::path ReplayPackage::scriptPath() const { return directory_ / ("run" + settings_.replayNameExtension + ".sh"); }
fs::path ReplayPackage::logCopyPath() const { return directory_ / ("GuiLog" + settings_.replayNameExtension + ".txt"); }
fs::path ReplayPackage::settingsCopyPath() const {
    return directory_ / ("Definitions" + settings_.replayNameExtension + ".txt");
}
fs::path ReplayPackage::programLogCopyPath() const {
    return directory_ / ("log" + settings_.replayNameExtension + ".txt");
}

void ReplayPackage::begin(const fs::path& definitionsFile) {
    if (reportLevel().reaches(5)) logLine("ActionLogger.writeReplayFileInitially " + directory_.string());
    std::error_code error;
    fs::create_directories(directory_, error);
    logCopy_.open(logCopyPath(), std::ios::binary | std::ios::trunc);
    if (!logCopy_.is_open()) {
        reportMessage("ActionLogger.writeReplayFileInitially could not open " + logCopyPath().string(), 0, true);
    } else if (reportLevel().reaches(10)) {
        logLine("ActionLogger.writeReplayFileInitially opened " + logCopyPath().string());
    }
    // The replaying run reads the log instead of writing one.
    Definitions copy;
    copy.setPath(definitionsFile.string());
    copy.readFile();
    copy.setPath(settingsCopyPath().string());
    copy.setBool("ActionLogger.WriteInterfaceLog", false);
    copy.setBool("ActionLogger.ReadInterfaceLog", true);
    if (!copy.writeFile())
        reportMessage("ActionLogger.writeReplayFileInitially could not write " + settingsCopyPath().string(), 0, true);
    if (reportLevel().reaches(5)) logLine("ActionLogger.writeReplayFileInitially end ");
}

void ReplayPackage::writeLine(const std::string& line) {
    if (!logCopy_.is_open()) return;
    logCopy_ << line << '\n';
    logCopy_.flush();
}

void ReplayPackage::noteOutput(const std::string& path) {
    const std::optional<std::string> reference = referencePathOf(path);
    if (!reference || holdsLineBreak(path)) {
        logLine("ActionLogger: the saved file is left out of the replay comparison: " + path);
        return;
    }
    for (const SavedOutput& output : outputs_)
        if (output.path == path) return;
    outputs_.push_back({path, *reference});
}

std::optional<std::string> ReplayPackage::script(std::string& error) const {
    const std::string kinemo = withSlash(settings_.kinemoDirectoryFromReplayDirectory);
    for (std::string_view text :
         {std::string_view(kinemo), std::string_view(settings_.replayNameExtension),
          std::string_view(settings_.kinemoCommand), std::string_view(settings_.replayComment)}) {
        if (holdsLineBreak(text)) {
            error = "a line break in \"" + std::string(text) + "\"";
            return std::nullopt;
        }
    }
    for (const SavedOutput& output : outputs_) {
        if (holdsLineBreak(output.path) || holdsLineBreak(output.reference)) {
            error = "a line break in the path \"" + output.path + "\"";
            return std::nullopt;
        }
    }
    const std::string n = settings_.replayNameExtension;
    std::string s;
    s += "#!/bin/sh\n";
    s += "# " + settings_.replayComment + "\n\n";
    s += "# Waits for Enter when someone is there to press it.\n";
    s += "pause() { if [ -t 0 ]; then printf '%s\\n' 'Press Enter to go on'; read -r _ || true; fi; }\n";
    s += "# The saved file against its reference, without the creation date; the differences go to $3.\n";
    s += "compare() {\n";
    s += "    if [ ! -f \"$1\" ] || [ ! -f \"$2\" ]; then\n";
    s += "        echo \"missing $1 or $2\" | tee \"$3\"\n";
    s += "        return 1\n";
    s += "    fi\n";
    s += "    grep -v '^#CreationDate' \"$1\" > \"$3.saved\"\n";
    s += "    grep -v '^#CreationDate' \"$2\" > \"$3.reference\"\n";
    s += "    if diff \"$3.saved\" \"$3.reference\" > \"$3\"; then result=0; else result=1; echo \"differs: $1\"; fi\n";
    s += "    rm -f \"$3.saved\" \"$3.reference\"\n";
    s += "    return $result\n";
    s += "}\n";
    s += "cd \"$(dirname \"$0\")\" || exit 1\n";
    s += "kinemo=" + shellQuote(kinemo) + "\n\n";

    s += "# Make backup of definitions\n";
    s += "rm -f DefinitionsBackup.txt GuiLogBackup.txt\n";
    s += "if [ -f \"${kinemo}Definitions.txt\" ]; then cp \"${kinemo}Definitions.txt\" DefinitionsBackup.txt; fi\n";
    s += "if [ -f \"${kinemo}runtimeLogs/GuiLog.txt\" ]; then cp \"${kinemo}runtimeLogs/GuiLog.txt\" GuiLogBackup.txt; "
         "fi\n\n";

    s += "# Configure settings\n";
    s += "mkdir -p \"${kinemo}runtimeLogs\"\n";
    s += "cp " + shellQuote("Definitions" + n + ".txt") + " \"${kinemo}Definitions.txt\"\n";
    s += "cp " + shellQuote("GuiLog" + n + ".txt") + " \"${kinemo}runtimeLogs/GuiLog.txt\"\n\n";

    s += "# make sure that no old version is compared\n";
    for (const SavedOutput& output : outputs_) s += "rm -f " + shellQuote(output.path) + "\n";
    s += "\n# start builder\n";
    s += "(cd \"$kinemo\" && " + settings_.kinemoCommand + ")\n";
    if (settings_.pauseAfterExplorer) s += "pause\n";
    s += "\n# restore backup settings\n";
    s += "if [ -f DefinitionsBackup.txt ]; then cp DefinitionsBackup.txt \"${kinemo}Definitions.txt\"; "
         "else rm -f \"${kinemo}Definitions.txt\"; fi\n";
    s += "if [ -f GuiLogBackup.txt ]; then cp GuiLogBackup.txt \"${kinemo}runtimeLogs/GuiLog.txt\"; "
         "else rm -f \"${kinemo}runtimeLogs/GuiLog.txt\"; fi\n";
    s += "status=0\n";
    for (const SavedOutput& output : outputs_)
        s += "compare " + shellQuote(output.path) + " " + shellQuote(output.reference) + " " +
             shellQuote(output.path.substr(0, output.path.size() - 4) + ".dif") + " || status=1\n";
    s += "\necho \"finished\"\n";
    s += "pause\n";
    s += "exit $status\n";
    return s;
}

bool ReplayPackage::finish(const fs::path& programLog) {
    if (reportLevel().reaches(5)) logLine("ActionLogger.writeReplayFileExit");
    logCopy_.close();
    if (reportLevel().reaches(5)) logLine("ActionLogger.writeReplayFileExit closed ");
    std::error_code error;
    // What this run saved is what a replay must save again.
    for (const SavedOutput& output : outputs_) {
        if (!fs::is_regular_file(output.path, error)) continue;
        fs::copy_file(output.path, output.reference, fs::copy_options::overwrite_existing, error);
        if (error) logLine("ActionLogger.writeReplayFileExit could not copy " + output.path + ": " + error.message());
    }
    if (!programLog.empty() && fs::is_regular_file(programLog, error))
        fs::copy_file(programLog, programLogCopyPath(), fs::copy_options::overwrite_existing, error);

    std::string why;
    const std::optional<std::string> text = script(why);
    bool written = false;
    if (text) {
        std::ofstream out(scriptPath(), std::ios::binary | std::ios::trunc);
        out << *text;
        written = bool(out.flush());
    }
    if (!written) {
        if (reportLevel().reaches(5))
            logLine("ActionLogger.writeReplayFileExit could not open " + scriptPath().string() +
                    (why.empty() ? "" : ": " + why));
        return false;
    }
    fs::permissions(scriptPath(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, error);
    if (reportLevel().reaches(5)) logLine("ActionLogger.writeReplayFileExit end ");
    return true;
}

}  // namespace kinemo
