#pragma once
// What waits for a pick: the position tool or the direction tool. At most one is active; while
// one is, a picked shape goes to it instead of becoming the workpart.
#include "render/ray_cast.h"

namespace kinemo {

class PickHandler {
public:
    virtual ~PickHandler() = default;
    // A shape of the scene was hit (the marks and corner points included).
    virtual void onPick(const PickResult& pick) = 0;
};

}  // namespace kinemo
