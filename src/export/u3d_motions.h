#pragma once
// The motions of a U3D export: per chapter, sampled key frames of every moving part and of the
// camera, quantised against what a decoder rebuilds, with the animation modifiers that play
// them. The per-part fields (move count, pivot, saved transform) belong to one export.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/u3d_block.h"
#include "export/u3d_math.h"

namespace kinemo {

class AnimationGroup;
class GroupNode;
class U3dChapterNames;

struct GroupExportState {
    std::int32_t moveCount = 0;
    u3dmath::V3 pivot{0, 0, 0};
    u3dmath::Q savedRotation{1, 0, 0, 0};
    u3dmath::V3 savedTranslation{0, 0, 0};
    u3dmath::V3 savedScale{1, 1, 1};
    u3dmath::V3 centre{0, 0, 0};
};

struct U3dKeyFrame {
    double time = 0;
    u3dmath::V3 position{0, 0, 0};
    u3dmath::Q rotation{1, 0, 0, 0};
    u3dmath::V3 scale{1, 1, 1};
};

// Key frames closer than 1 ms to the last kept one are dropped when they change nothing and
// moved to 1 ms after it otherwise; a single remaining frame is doubled.
std::vector<U3dKeyFrame> thinKeyFrames(const std::vector<U3dKeyFrame>& frames);
// Samples of a move of duration seconds at its end: one per 5 % of scaling against the previous
// frame's scale (non-positive scales count for nothing), ~33 per radian of rotation, at most 100
// per second and never more than kMaxSamples.
inline constexpr int kMaxSamples = 10000;
int moveSampleCount(double duration, const u3dmath::V3* previousScale, const u3dmath::V3& scale, double rotationAngle);
// The Motion Resource of one track; frames in time order, at least two.
U3dBlock motionResource(const std::string& motionName, const std::string& trackName,
                        const std::vector<U3dKeyFrame>& frames, const U3dKeyFrame& reference);

class U3dMotions {
public:
    explicit U3dMotions(const U3dChapterNames& names) : names_(names) {}
    // Clears the fields, takes every group's transform as saved, counts the moves and pivots.
    void prepare(GroupNode& root);
    std::int32_t moveCount(const GroupNode& group) const;
    GroupExportState stateOf(const GroupNode& group) const;
    // Appends one Motion Resource per chapter for the camera, or for group where it moves.
    void writeCameraMotions(std::string& out);
    void writeGroupMotions(GroupNode& group, std::string& out);
    const std::vector<U3dBlock>& cameraModifiers() const { return cameraModifiers_; }
    std::vector<U3dBlock> groupModifiers(const GroupNode& group) const;

private:
    U3dKeyFrame groupFrame(GroupNode& group, double time) const;
    const U3dChapterNames& names_;
    std::unordered_map<const GroupNode*, GroupExportState> fields_;
    std::unordered_map<const GroupNode*, std::vector<U3dBlock>> groupModifiers_;
    std::vector<U3dBlock> cameraModifiers_;
};

}  // namespace kinemo
