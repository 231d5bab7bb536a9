// "kinemo-tool edit FILE OUT [SCRIPT]": opens FILE in a session, runs the edit script read from
// SCRIPT (standard input when absent) and writes OUT by its type. Exit status 2 when the script
// is wrong, 1 when a command is refused or reading or writing fails; every error leaves OUT as it
// was before the run.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/command_table.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "core/undoable_stack.h"
#include "tool_commands.h"

namespace kinemo::tool {
namespace {

int usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: kinemo-tool edit FILE OUT [SCRIPT]\n"
                 "  runs the commands of SCRIPT (standard input when absent) on FILE and writes OUT by its type;\n"
                 "  one command a line, arguments separated by blanks, \"quoted\" ones may hold blanks,\n"
                 "  a TEXT argument is the rest of the line (\\n: a line break); '#' starts a comment line.\n"
                 "  A NODE is a node id as kinemo-tool state lists it, or the name of exactly one node.\n"
                 "commands:\n%s",
                 scriptCommandList().c_str());
    return out == stdout ? 0 : 2;
}

std::optional<std::string> readWhole(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// OUT as it was before the run, so that a failure after a "save" can put it back.
class OutputGuard {
public:
    explicit OutputGuard(std::string path) : path_(std::move(path)) {
        std::ifstream in(path_, std::ios::binary);
        if (in) original_ = std::string(std::istreambuf_iterator<char>(in), {});
    }
    void restore() const {
        if (!touched_) return;
        if (!original_) {
            std::remove(path_.c_str());
            return;
        }
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(original_->data(), std::streamsize(original_->size()));
    }
    void touch() { touched_ = true; }

private:
    std::string path_;
    std::optional<std::string> original_;
    bool touched_ = false;
};

class ScriptHost : public CommandHost {
public:
    ScriptHost(EngineSession& session, std::string out, OutputGuard& guard)
        : session_(session), out_(std::move(out)), guard_(guard) {}
    EngineSession& session() override { return session_; }

    CommandOutcome hostCommand(CommandId id, const CommandArguments& arguments) override {
        if (id == CommandId::FileSave) return save();
        return CommandHost::hostCommand(id, arguments);
    }

    CommandOutcome save() {
        guard_.touch();
        if (!session_.write(out_)) return {CommandStatus::Refused, out_ + " could not be written"};
        session_.undoStack().markSaved();
        return {};
    }

private:
    EngineSession& session_;
    std::string out_;
    OutputGuard& guard_;
};

}  // namespace

int editCommand(const std::vector<std::string_view>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return usage(stdout);
    if (args.size() < 2 || args.size() > 3) return usage(stderr);
    const std::string in(args[0]), out(args[1]);
    const std::string scriptName = args.size() == 3 ? std::string(args[2]) : std::string("<stdin>");

    std::optional<std::string> script;
    if (args.size() == 3) {
        std::ifstream file(scriptName, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s:0: the script could not be read\n", scriptName.c_str());
            return 2;
        }
        script = readWhole(file);
    } else {
        script = readWhole(std::cin);
    }
    if (!script) {
        std::fprintf(stderr, "%s:0: the script could not be read\n", scriptName.c_str());
        return 2;
    }

    EngineSession session;
    if (!session.open(in, EngineSession::OpenFor::Reading)) {
        std::fprintf(stderr, "%s:0: %s could not be read\n", scriptName.c_str(), in.c_str());
        session.discard();
        return 1;
    }
    struct DocumentEnd {
        EngineSession& session;
        ~DocumentEnd() { session.discard(); }
    } documentEnd{session};

    OutputGuard guard(out);
    ScriptHost host(session, out, guard);
    const ScriptResult result = runEditScript(host, *script, scriptName);
    if (result.status != 0) {
        guard.restore();
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return result.status;
    }
    if (host.save().status != CommandStatus::Done) {
        guard.restore();
        std::fprintf(stderr, "%s:%d: %s could not be written\n", scriptName.c_str(), result.line, out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kinemo::tool
