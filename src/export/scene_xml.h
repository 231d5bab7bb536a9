#pragma once
// The animation XML description that travels inside the U3D file for the PDF player: the
// chapters with their appear, disappear, colour, blink, stop, viewpoint and text events.
#include <string>

namespace kinemo {

class U3dChapterNames;

struct SceneXmlOptions {
    float background[3] = {0.0f, 0.0f, 0.0f};
};

// The whole description in UTF-8, names and texts escaped. Each chapter is made current and
// rewound while its events are written; the chapter and place the user had are restored after.
std::string sceneXml(const SceneXmlOptions& options = {});
// The same with the chapter names of an export already under way.
std::string sceneXml(const SceneXmlOptions& options, const U3dChapterNames& names);

// The current chapter and its place, put back when the guard goes.
class ChapterPlaceGuard {
public:
    ChapterPlaceGuard();
    ~ChapterPlaceGuard();
    ChapterPlaceGuard(const ChapterPlaceGuard&) = delete;
    ChapterPlaceGuard& operator=(const ChapterPlaceGuard&) = delete;
    // Makes the user's chapter current again, rewound to its start (nothing without one).
    void rewindUsersChapter() const;

private:
    class AnimationGroup* chapter_;
    double time_;
};

}  // namespace kinemo
