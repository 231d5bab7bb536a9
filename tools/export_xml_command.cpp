// "kinemo-tool export-xml FILE OUT": the animation XML description of a guide, as the U3D
// export stores it for the PDF player.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "export/scene_xml.h"
#include "scene/scene.h"
#include "tool_commands.h"

namespace kinemo::tool {

int exportXmlCommand(const std::vector<std::string_view>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kinemo-tool export-xml FILE OUT.xml\n");
        return 2;
    }
    const std::string in(args[0]), out(args[1]);
    EngineSession session;
    if (!session.open(in, EngineSession::OpenFor::Reading)) {
        std::fprintf(stderr, "kinemo-tool export-xml: %s could not be read\n", in.c_str());
        return 1;
    }
    SceneXmlOptions options;
    if (Scene* scene = currentScene())
        for (int i = 0; i < 3; ++i) options.background[i] = scene->skyColor[i];
    const std::string xml = sceneXml(options);
    session.discard();
    std::FILE* f = std::fopen(out.c_str(), "wb");
    const bool written = f && std::fwrite(xml.data(), 1, xml.size(), f) == xml.size();
    if (f && std::fclose(f) != 0) return 1;
    if (!written) {
        std::fprintf(stderr, "kinemo-tool export-xml: %s could not be written\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kinemo::tool
