#include "tool_renderer.h"

#include <chrono>

#include "authoring/engine_session.h"
#include "render/renderer.h"

namespace kinemo::tool {

ToolRenderer::~ToolRenderer() {
    if (!renderer_) return;
    session_.stopRenderer();
    session_.releaseRenderer();
}

bool ToolRenderer::start(ViewPoint* viewpoint, int width, int height, std::string& error) {
    renderer_ = Renderer::create();
    auto fatal = std::make_shared<std::string>();
    renderer_->setFatalHandler([fatal](const std::string& message) { *fatal = message; });
    session_.setDrawnViewpoint(viewpoint);
    session_.attachRenderer(renderer_);
    if (!renderer_->start() || !renderer_->waitUntilRunning(std::chrono::seconds(30))) {
        error = "no OpenGL drawing is possible here" + (fatal->empty() ? std::string() : ": " + *fatal);
        return false;
    }
    renderer_->setViewSize(width, height);
    return true;
}

}  // namespace kinemo::tool
