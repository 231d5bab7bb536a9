#pragma once
// The off-screen renderer of the commands that draw the guide (render, export-docx): started on
// the session's document with no display, at a fixed view size, and stopped again.
#include <memory>
#include <string>

namespace kinemo {
class EngineSession;
class Renderer;
class ViewPoint;
}  // namespace kinemo

namespace kinemo::tool {

class ToolRenderer {
public:
    explicit ToolRenderer(EngineSession& session) : session_(session) {}
    // Stops the render thread; one that does not end in time is left with what it draws.
    ~ToolRenderer();
    // Starts drawing the document from viewpoint (none: the camera the guide shows) at
    // width x height. False with error set when no OpenGL drawing is possible.
    bool start(ViewPoint* viewpoint, int width, int height, std::string& error);
    Renderer& renderer() { return *renderer_; }

private:
    EngineSession& session_;
    std::shared_ptr<Renderer> renderer_;
};

}  // namespace kinemo::tool
