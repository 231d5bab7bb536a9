// Whatever a motion data file holds: it is read for a part in a turned, scaled holder, and a
// motion read from it is played at a few weights; the part's pose stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "animation/motion_data.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "scene/group_node.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kinemo::EngineSession* session = [] {
        auto* p = new kinemo::HeadlessPlatform;
        p->setRecording(false);
        kinemo::setPlatform(p);
        auto* s = new kinemo::EngineSession;
        if (!s->open(KINEMO_FUZZ_PARTS, kinemo::EngineSession::OpenFor::Reading)) __builtin_trap();
        return s;
    }();
    static kinemo::GroupNode* pin = [] {
        std::string error;
        kinemo::Node* node = kinemo::findScriptNode("Pin", error);
        if (!node || !node->asGroupNode()) __builtin_trap();
        return node->asGroupNode();
    }();
    (void)session;
    const float* t = pin->currentTransform.translation();
    const float* r = pin->currentTransform.rotation();
    const float start[7] = {t[0], t[1], t[2], r[0], r[1], r[2], r[3]};
    auto motion = kinemo::importMotionData(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", pin);
    if (motion) {
        kinemo::AnimationAtomRef& ref = motion->getRef();
        ref.getCurrentState();
        for (double w : {0.0, 0.37, 1.0}) {
            motion->applyWeight(ref, w);
            for (int i = 0; i < 3; ++i)
                if (!std::isfinite(pin->currentTransform.translation()[i])) __builtin_trap();
        }
        if (!std::isfinite(motion->getRunTime())) __builtin_trap();
    }
    pin->currentTransform.setTranslation(start[0], start[1], start[2]);
    pin->currentTransform.setRotation(start[3], start[4], start[5], start[6]);
    return 0;
}
