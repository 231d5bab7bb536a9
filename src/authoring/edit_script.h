#pragma once
// Edit scripts: the commands of the command table as lines of text, for kinemo-tool edit and the
// tests. One command a line: its script name, then its arguments separated by blanks; an
// argument in double quotes may hold blanks; a TEXT argument is the rest of the line, in which
// "\n" stands for a line break. Blank lines and lines starting with "#" are skipped. Scripts are
// UTF-8; the arguments are handed on in Windows-1252.
#include <string>
#include <string_view>
#include <vector>

#include "authoring/command_table.h"

namespace kinemo {

class Node;

struct ScriptCommand {
    int line = 0;  // from 1
    const CommandRow* row = nullptr;
    CommandArguments arguments;
};

// A script's outcome: 0 when every command ran; 2 when the script is wrong (unknown command, bad
// argument, no such path or node); 1 when the program refused a command. message reads
// "SCRIPT:LINE: what", the script named as given.
struct ScriptResult {
    int status = 0;
    int line = 0;
    std::string message;
};

// Reads one line. False with error set when it is wrong; true with no row for a line to skip.
bool parseScriptLine(std::string_view utf8Line, int lineNumber, ScriptCommand& command, std::string& error);

// The node a NODE argument names: digits only are a node id as kinemo-tool state lists it,
// anything else a node name that must match exactly one node. None with error set otherwise.
Node* findScriptNode(std::string_view argument, std::string& error);

// Reads the whole script first, so that a wrong line stops it before anything has changed; then
// runs the commands one by one through runCommand and stops at the first that fails.
ScriptResult runEditScript(CommandHost& host, std::string_view scriptText, std::string_view scriptName);

// The script commands with their arguments, one a line ("  language NAME"), from the table.
std::string scriptCommandList();

}  // namespace kinemo
