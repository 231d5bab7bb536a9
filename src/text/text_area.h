#pragma once
// A text area: a floating window of formatted text pinned to a point of a part. It is a child of
// the part's group, so that it goes, comes back and is saved with the part; the window itself
// belongs to whatever shows the view (the desktop program, or the text drawing of
// kinemo-tool render), which asks textAreas() where each area stands.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/node.h"

namespace kinemo {

class GroupNode;

// Offset of the window from the anchor in view units (pixels divided by the projection scale)
// and its size in pixels.
struct TextAreaPlacement {
    float x = 0, y = 0;
    std::int32_t width = 100, height = 50;
};

class TextArea : public Node {
public:
    // Registers the area in the list of all areas, in creation order.
    TextArea();
    ~TextArea() override;

    // The part the area is pinned to: the group it hangs from.
    GroupNode* pinnedNode() const { return parent(); }
    // "text" for the structure view; the shown text's letters when a text step uses it.
    std::string getName() const override;
    bool writeToFile(std::FILE* file) override;
    Node* cloneUnder(GroupNode& parent) override;

    // "\n\n# <kmxTEXT_AREA> ", partId, index, posX, posY, sizeX, sizeY, anchorPoint, end tag.
    void writeBlock(std::string& out) const;
    // Reads the block after its keyword up to "</kmxTEXT_AREA>"; without that tag nothing is read
    // and false is returned. end is where reading goes on.
    bool readBlock(std::string_view text, std::size_t& end);

    std::int32_t index = -1;
    TextAreaPlacement saved;    // as written to the file
    TextAreaPlacement current;  // as text-move steps have left it
    float anchor[3] = {0, 0, 0};
    bool shown = true;
};

// Every area of the document, in creation order; the list owns none of them.
const std::vector<TextArea*>& textAreas();
// The area whose index is index, or none.
TextArea* textAreaByIndex(std::int32_t index);
// The next index no area has.
std::int32_t nextTextAreaIndex();

// What names an area in the structure views: the letters of the text it shows, given by the
// layer that knows the text steps; unset, every area is named "text".
void setTextAreaNamer(std::function<std::string(std::int32_t index)> namer);

// The areas whose part is shown, in list order.
std::vector<TextArea*> visibleTextAreas();

// Reads "# <kmxTEXT_AREA>" inside a group body into an area pinned to that group, and writes
// areas where the writer meets them among a group's children. Once per process.
void registerTextAreaFileHooks();

}  // namespace kinemo
