#include "authoring/reference_files.h"

#include <algorithm>
#include <optional>

#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/definitions.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/platform.h"
#include "render/renderer.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/scene_writer.h"

namespace kinemo {

std::string referenceNameOf(std::string_view path) {
    const std::string name = fileNameOf(path);
    return name.empty() ? std::string() : "References\\" + name;
}

bool liesInReferencesFolder(std::string_view path) {
    std::string folded(path);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
        if (c == '\\') return '/';
        return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    });
    return folded.find("/references/") != std::string::npos;
}

std::optional<std::string> chooseTextImage(std::string_view programDirectory) {
    const std::string extensions = getDefinitionString("OleExtensions", "*.bmp;*.jpg;*.gif");
    FileDialogRequest request;
    request.mode = FileDialogMode::Open;
    request.title = "Select Input Image";
    request.filter = "Image File (" + extensions + ")|" + extensions + "||";
    request.initialDirectory = ensureTrailingBackslash(programDirectory) + "References";
    const std::optional<std::string> chosen = platform().askFileName(request);
    if (!chosen || chosen->empty()) return std::nullopt;
    if (!liesInReferencesFolder(*chosen)) {
        reportMessage("file must lie in folder references", 3, true);
        return std::nullopt;
    }
    return "references\\" + fileNameOf(*chosen);
}

CommandOutcome chooseLogo(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    Scene* scene = session.scene();
    if (!scene) return {CommandStatus::Refused, "No Scene"};
    const bool company = id == CommandId::ViewCompanyLogo;
    std::string chosen;
    if (!arguments.empty()) {
        chosen = arguments[0];
    } else {
        FileDialogRequest request;
        request.mode = FileDialogMode::Open;
        request.title =
            company ? "Select Company Logo or Cancel for No Logo" : "Select Machine Logo or Cancel for No Logo";
        request.filter = "Image File (*.gif,*.jpg)|*.gif;*.jpg||";
        request.initialDirectory = ensureTrailingBackslash(currentDirectory()) + "References";
        chosen = platform().askFileName(request).value_or("");
    }
    const std::string name = referenceNameOf(chosen);
    session.changeScene([&] { (company ? scene->companyLogo : scene->machineLogo) = name; });
    if (Renderer* renderer = session.renderer()) renderer->requestRedraw();
    return {};
}

CommandOutcome saveSelectedWorkpart(CommandHost& host, CommandId, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    Scene* scene = session.scene();
    if (!scene) return {CommandStatus::Refused, "No Scene"};
    const auto nodes = session.picking().workparts().nodes();
    if (nodes.size() > 1) {
        reportMessage("Cannot handle multiple workparts", 3, true);
        return {CommandStatus::Refused, "Cannot handle multiple workparts"};
    }
    GroupNode* group = nodes.empty() || !nodes.front() ? nullptr : nodes.front()->asGroupNode();
    // Without a workpart group there is nothing to save, which is no failure.
    if (!group) return {};
    std::optional<std::string> path;
    if (!arguments.empty()) {
        path = arguments[0];
    } else {
        FileDialogRequest request;
        request.mode = FileDialogMode::Save;
        request.title = "Select Workpart Output File";
        request.filter = "VRML File (*.wrl)|*.wrl||";
        request.defaultExtension = "wrl";
        request.initialFileName = "workpart";
        request.overwritePrompt = true;
        path = platform().askFileName(request);
        if (!path || path->empty()) return {};
    }
    bool written = false;
    session.changeScene([&] { written = saveWorkpart(*scene, *group, *path); });
    if (!written) return {CommandStatus::Refused, "Cannot write to file, check permissions for " + *path};
    return {};
}

}  // namespace kinemo
