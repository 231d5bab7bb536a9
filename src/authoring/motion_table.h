#pragma once
// Motion tables: the translations, rotations and helical motions of every move container of the
// chapter list, one tab-separated line each with its duration in place of its speed, so that
// they can be corrected in a spreadsheet and read back. Reading never adds or removes motions:
// it overwrites the existing ones position by position, after checking that the table still
// matches the guide line for line.
#include <memory>
#include <string>
#include <string_view>

namespace kinemo {

class UndoableOperation;

// The table of the current guide.
std::string writeMotionTable();
// Writes the table to path; reports "Could not open for write file: " and the path when it
// cannot. Leaves the undo stack alone: a table is no save of the guide.
bool exportMoves(const std::string& path);

// Checks the whole table against the guide and makes the operation that applies it, labelled
// "Import Moves"; nothing in the guide changes here. Reports the first mismatch (with its line)
// and gives false. True with no operation for an empty table.
bool readMotionTable(std::string_view text, std::unique_ptr<UndoableOperation>& operation);
// Reads path and, when the table matches, applies it on the undo stack as one edit. False after
// a report when the file cannot be read or does not match; the guide is then unchanged.
bool importMoves(const std::string& path);

}  // namespace kinemo
