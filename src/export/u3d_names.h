#pragma once
// The names shared by the U3D file and the animation XML description: the PDF player finds the
// nodes and motions of the file by the names the description gives.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kinemo {

class AnimationGroup;
class Node;

// "" for the world above the root group, "root(1_0)" for the root group, otherwise
// "name(id_index)" (or "name(id)" for a node its parent does not list) in plain letters with
// control characters replaced by "_". Windows-1252, like every name inside.
std::string u3dNodeName(const Node& node);
// The chapter's display name trimmed of blanks, in plain letters, control characters as "_".
std::string u3dChapterName(const AnimationGroup& chapter);

// The chapter names of one export: a name that an earlier chapter already has gets "_2", "_3",
// ... so that motion names and the description's chapter names stay apart.
class U3dChapterNames {
public:
    explicit U3dChapterNames(const std::vector<AnimationGroup*>& chapters);
    const std::string& operator()(const AnimationGroup& chapter) const;

private:
    std::unordered_map<const AnimationGroup*, std::string> names_;
    std::string none_;
};

// "&", "<" and ">" as entities (the player's XML parser rejects them bare).
std::string xmlEscaped(std::string_view text);

}  // namespace kinemo
