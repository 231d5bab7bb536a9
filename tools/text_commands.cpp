// "kinemo-tool export-texts FILE OUT.xml [--language NAME]" and "kinemo-tool export-secure-texts
// FILE OUT.txt [--language NAME]": the translators' exchange file, and the secure text segments,
// of a guide in one language (the current one by default).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "authoring/text_areas.h"
#include "core/text_encoding.h"
#include "tool_commands.h"

namespace kinemo::tool {
namespace {

int textExport(const std::vector<std::string_view>& args, const char* name, bool secure) {
    std::string language;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--language" && i + 1 < args.size()) {
            language = utf8ToCp1252(args[++i]);
        } else if (args[i].starts_with("--")) {
            files.clear();
            break;
        } else {
            files.emplace_back(args[i]);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: kinemo-tool %s FILE OUT [--language NAME]\n", name);
        return 2;
    }
    EngineSession session;
    if (!session.open(files[0], EngineSession::OpenFor::Reading)) {
        std::fprintf(stderr, "kinemo-tool %s: %s could not be read\n", name, files[0].c_str());
        return 1;
    }
    struct SceneEnd {
        EngineSession& session;
        ~SceneEnd() { session.discard(); }
    } sceneEnd{session};
    if (!language.empty() && !session.setLanguage(language)) {
        std::fprintf(stderr, "kinemo-tool %s: no language %s\n", name, cp1252ToUtf8(language).c_str());
        return 2;
    }
    const bool written = secure ? exportSecureTexts(files[1]) : exportTextsForTranslation(files[1]);
    if (!written) {
        std::fprintf(stderr, "kinemo-tool %s: %s could not be written\n", name, files[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int exportTextsCommand(const std::vector<std::string_view>& args) { return textExport(args, "export-texts", false); }

int exportSecureTextsCommand(const std::vector<std::string_view>& args) {
    return textExport(args, "export-secure-texts", true);
}

}  // namespace kinemo::tool
