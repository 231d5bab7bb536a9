#include "export/u3d_names.h"

#include <cstdio>
#include <set>

#include "animation/animation_group.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "text/text_escaping.h"

namespace kinemo {

namespace {
std::string plainName(std::string_view text) {
    std::string s = toAsciiName(text);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32) c = '_';
    return s;
}
}  // namespace

std::string u3dNodeName(const Node& node) {
    Scene* scene = currentScene();
    if (scene) {
        if (&node == &scene->root()) return "root(1_0)";
        if (&node == scene->root().parent() || &node == &scene->superRoot() || &node == &scene->top()) return "";
    }
    std::string name = const_cast<Node&>(node).getName();
    if (name == "ShapeBasics") name = "Shape";
    const GroupNode* parent = node.parent();
    const long index = parent ? parent->indexOf(&node) : -1;
    char suffix[48];
    if (index >= 0)
        std::snprintf(suffix, sizeof suffix, "(%d_%ld)", int(node.id()), index);
    else
        std::snprintf(suffix, sizeof suffix, "(%d)", int(node.id()));
    return plainName(name + suffix);
}

std::string u3dChapterName(const AnimationGroup& chapter) {
    std::string title = chapter.displayText();
    const auto first = title.find_first_not_of(' ');
    if (first == std::string::npos) return plainName("");
    const auto last = title.find_last_not_of(' ');
    return plainName(std::string_view(title).substr(first, last - first + 1));
}

U3dChapterNames::U3dChapterNames(const std::vector<AnimationGroup*>& chapters) {
    std::set<std::string> taken;
    for (const AnimationGroup* chapter : chapters) {
        if (!chapter || names_.count(chapter)) continue;
        const std::string base = u3dChapterName(*chapter);
        std::string name = base;
        for (int n = 2; taken.count(name); ++n) name = base + "_" + std::to_string(n);
        taken.insert(name);
        names_[chapter] = name;
    }
}

const std::string& U3dChapterNames::operator()(const AnimationGroup& chapter) const {
    const auto it = names_.find(&chapter);
    return it == names_.end() ? none_ : it->second;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace kinemo
