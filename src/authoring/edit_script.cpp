#include "authoring/edit_script.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/text_encoding.h"
#include "scene/node.h"
#include "scene/node_table.h"

namespace kinemo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
}

std::vector<std::string_view> argumentKinds(const CommandRow& row) {
    std::vector<std::string_view> kinds;
    std::string_view pattern = row.scriptArguments;
    for (;;) {
        skipBlanks(pattern);
        if (pattern.empty()) break;
        std::size_t end = 0;
        while (end < pattern.size() && !isBlank(pattern[end])) ++end;
        kinds.push_back(pattern.substr(0, end));
        pattern.remove_prefix(end);
    }
    return kinds;
}

// One word, or a text in double quotes that may hold blanks. False on a quote left open.
bool takeWord(std::string_view& rest, std::string& word) {
    word.clear();
    if (rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return false;
        word = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        return rest.empty() || isBlank(rest.front());
    }
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    word = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
    return true;
}

std::string textArgument(std::string_view rest) {
    while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += rest[i];
        }
    }
    return text;
}

bool allDigits(std::string_view text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string located(std::string_view script, int line, const std::string& message) {
    return std::string(script) + ":" + std::to_string(line) + ": " + message;
}

}  // namespace

bool parseScriptLine(std::string_view utf8Line, int lineNumber, ScriptCommand& command, std::string& error) {
    command = ScriptCommand{};
    command.line = lineNumber;
    const std::string converted = utf8ToCp1252(utf8Line);
    std::string_view rest = converted;
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
    skipBlanks(rest);
    if (rest.empty() || rest.front() == '#') return true;
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const std::string name(rest.substr(0, end));
    rest.remove_prefix(end);
    const CommandRow* row = commandRowByScriptName(name);
    if (!row) {
        error = "unknown command '" + name + "'";
        return false;
    }
    // "[A B C]": the words of an optional group may be left out from any of them on.
    bool inOptionalGroup = false;
    for (std::string_view kind : argumentKinds(*row)) {
        skipBlanks(rest);
        if (rest.empty() && (kind.front() == '[' || inOptionalGroup)) break;
        if (kind.front() == '[' && kind.find(']') == std::string_view::npos) inOptionalGroup = true;
        if (kind.find(']') != std::string_view::npos) inOptionalGroup = false;
        if (rest.empty()) {
            error = name + ": missing " + std::string(kind);
            return false;
        }
        // "KIND..." as the last argument takes every word left, at least one.
        if (kind.ends_with("...")) {
            while (!rest.empty()) {
                std::string word;
                if (!takeWord(rest, word)) {
                    error = name + ": unclosed quote in " + std::string(kind);
                    return false;
                }
                command.arguments.push_back(std::move(word));
                skipBlanks(rest);
            }
            break;
        }
        if (kind == "TEXT") {
            command.arguments.push_back(textArgument(rest));
            rest = {};
            break;
        }
        std::string word;
        if (!takeWord(rest, word)) {
            error = name + ": unclosed quote in " + std::string(kind);
            return false;
        }
        command.arguments.push_back(std::move(word));
    }
    skipBlanks(rest);
    if (!rest.empty()) {
        error = name + ": too many arguments";
        return false;
    }
    command.row = row;
    return true;
}

Node* findScriptNode(std::string_view argument, std::string& error) {
    const NodeTable& table = nodeTable();
    if (allDigits(argument)) {
        const std::int32_t id = std::stoi(std::string(argument));
        for (std::size_t i = 0; i < table.size(); ++i)
            if (Node* node = table.at(std::int32_t(i)); node && node->id() == id) return node;
        error = "no node with id " + std::string(argument);
        return nullptr;
    }
    Node* found = nullptr;
    int matches = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        Node* node = table.at(std::int32_t(i));
        if (!node || node->id() < 0 || node->getName() != argument) continue;
        if (node != found) ++matches;
        found = node;
    }
    if (matches == 1) return found;
    error = matches == 0 ? "no node named '" + std::string(argument) + "'"
                         : std::to_string(matches) + " nodes are named '" + std::string(argument) + "'";
    return nullptr;
}

ScriptResult runEditScript(CommandHost& host, std::string_view scriptText, std::string_view scriptName) {
    std::vector<ScriptCommand> commands;
    int lineNumber = 0;
    while (!scriptText.empty()) {
        const std::size_t end = scriptText.find('\n');
        const std::string_view line = scriptText.substr(0, end);
        scriptText.remove_prefix(end == std::string_view::npos ? scriptText.size() : end + 1);
        ++lineNumber;
        ScriptCommand command;
        std::string error;
        if (!parseScriptLine(line, lineNumber, command, error))
            return {2, lineNumber, located(scriptName, lineNumber, cp1252ToUtf8(error))};
        if (command.row) commands.push_back(std::move(command));
    }
    for (ScriptCommand& command : commands) {
        const std::vector<std::string_view> kinds = argumentKinds(*command.row);
        for (std::size_t i = 0; i < command.arguments.size() && !kinds.empty(); ++i) {
            std::string_view kind = kinds[std::min(i, kinds.size() - 1)];
            if (i >= kinds.size() && !kind.ends_with("...")) break;
            if (kind.ends_with("...")) kind.remove_suffix(3);
            std::string error;
            if (kind == "NODE") {
                // Earlier commands may have made or renamed nodes: names are looked up now.
                Node* node = findScriptNode(command.arguments[i], error);
                if (!node) return {2, command.line, located(scriptName, command.line, cp1252ToUtf8(error))};
                command.arguments[i] = std::to_string(node->id());
            } else if (kind == "PATH") {
                struct stat info {};
                if (::stat(command.arguments[i].c_str(), &info) != 0)
                    return {2, command.line,
                            located(scriptName, command.line, "no such path " + cp1252ToUtf8(command.arguments[i]))};
            }
        }
        const CommandOutcome outcome = runCommand(host, command.row->id, command.arguments);
        if (outcome.status == CommandStatus::Done) continue;
        const int status = outcome.status == CommandStatus::BadArgument ? 2 : 1;
        return {status, command.line, located(scriptName, command.line, cp1252ToUtf8(outcome.message))};
    }
    return {0, lineNumber, {}};
}

std::string scriptCommandList() {
    std::string out;
    for (const CommandRow& row : commandTable()) {
        if (!*row.scriptName) continue;
        std::string usage = row.scriptName;
        if (*row.scriptArguments) usage += std::string(" ") + row.scriptArguments;
        out += "  " + usage;
        if (*row.statusTip) out += std::string(usage.size() < 30 ? 30 - usage.size() : 1, ' ') + row.statusTip;
        out += "\n";
    }
    return out;
}

}  // namespace kinemo
