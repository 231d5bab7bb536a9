// "kinemo-tool info FILE": reads a scene file and prints what it holds as one JSON object.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "core/file_type.h"
#include "core/numbers.h"
#include "json_output.h"
#include "scene/reading_state.h"
#include "scene/scene.h"
#include "scene/scene_file_hooks.h"
#include "scene/scene_report.h"
#include "tool_commands.h"

namespace kinemo::tool {

int infoCommand(const std::vector<std::string_view>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kinemo-tool info FILE\n");
        return 2;
    }
    const std::string path(args[0]);
    long warnings = 0, errors = 0;
    SceneReportListener previous = setSceneReportListener([&](std::string_view, int, bool isError, bool isLog) {
        if (isLog) return;
        ++(isError ? errors : warnings);
    });
    EngineSession session;
    const bool read = session.open(path, EngineSession::OpenFor::Reading);
    setSceneReportListener(previous);
    Scene* scene = session.scene();
    if (!read || !scene) {
        std::fprintf(stderr, "kinemo-tool info: %s could not be read\n", path.c_str());
        return 1;
    }
    const SceneCounts c = countScene(*scene);
    const ReadingState& s = readingState();
    const BoundingBox& box = scene->root().boundsBox();
    std::string out = "{";
    out += "\"file\": " + jsonString(path);
    const char* typeName = fileTypeName(fileTypeOf(path));
    out += ", \"type\": " + jsonString(*typeName ? typeName : "Unknown");
    out += ", \"fileVersion\": " + formatC("%.6g", double(s.fileVersion));
    out += ", \"vrmlVersion\": " + jsonString(sourceTypeName(s.source));
    const std::pair<const char*, long> counts[] = {
        {"nodes", c.nodes},           {"groups", c.groups},       {"shapes", c.shapes},
        {"faceSets", c.faceSets},     {"lineSets", c.lineSets},   {"points", c.points},
        {"triangles", c.triangles},   {"materials", c.materials}, {"textures", c.textures},
        {"viewpoints", c.viewpoints}, {"chapters", c.chapters},   {"steps", c.steps},
        {"languages", c.languages},
    };
    for (const auto& [name, value] : counts) out += formatC(", \"%s\": %ld", name, value);
    if (box.isEmpty()) {
        out += ", \"bounds\": null";
    } else {
        out += ", \"bounds\": {\"min\": [" + jsonDecimal(box.min[0]) + ", " + jsonDecimal(box.min[1]) + ", " +
               jsonDecimal(box.min[2]) + "], \"max\": [" + jsonDecimal(box.max[0]) + ", " + jsonDecimal(box.max[1]) +
               ", " + jsonDecimal(box.max[2]) + "]}";
    }
    out += formatC(", \"warnings\": %ld, \"errors\": %ld", warnings, errors);
    out += ", \"loadSeconds\": " + formatC("%.3f", scene->loadSeconds);
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    session.discard();
    return 0;
}

}  // namespace kinemo::tool
