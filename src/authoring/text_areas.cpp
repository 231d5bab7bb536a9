#include "authoring/text_areas.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include "animation/animation_group.h"
#include "animation/animation_operations.h"
#include "animation/editing_selection.h"
#include "animation/text_move_step.h"
#include "animation/text_step.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "core/undoable_operation.h"
#include "core/undoable_stack.h"
#include "core/utilities.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"
#include "text/markup.h"
#include "text/meta_info.h"
#include "text/text_area.h"
#include "text/text_exchange.h"
#include "text/translator.h"

namespace kinemo {
namespace {

CommandOutcome refused(std::string message) { return {CommandStatus::Refused, std::move(message)}; }
CommandOutcome badArgument(std::string message) { return {CommandStatus::BadArgument, std::move(message)}; }

CommandOutcome edited(EngineSession& session, const std::function<CommandOutcome()>& edit) {
    CommandOutcome outcome;
    session.changeScene([&] { outcome = edit(); });
    return outcome;
}

CommandOutcome addStep(EngineSession& session, std::unique_ptr<AnimationAtom> step) {
    AnimationAtom* raw = step.get();
    auto operation = std::make_unique<AddStepOperation>(std::move(step), selectedItem(), false);
    if (!session.undoStack().apply(std::move(operation))) return refused("Cannot add " + raw->getName() + " here");
    select(raw);
    return {};
}

// An area pinned to a part; undone, the area is kept here, out of the tree.
class AddTextAreaOperation : public UndoableOperation {
public:
    AddTextAreaOperation(GroupNode& part, std::unique_ptr<TextArea> area)
        : part_(part), area_(area.get()), kept_(std::move(area)) {}
    bool canDo() const override { return kept_ != nullptr; }
    bool canUndo() const override { return kept_ == nullptr; }
    bool doOperation() override {
        if (!kept_) return false;
        part_.addChild(std::move(kept_));
        return true;
    }
    bool undoOperation() override {
        if (kept_) return false;
        kept_ = part_.removeChild(area_);
        return kept_ != nullptr;
    }
    std::string getName() const override { return "Add Text Area"; }

private:
    GroupNode& part_;
    TextArea* area_;
    std::unique_ptr<Node> kept_;
};

// The texts of one language of many holders, before and after an import.
class TextsOperation : public UndoableOperation {
public:
    struct Change {
        TextHolder* holder = nullptr;
        std::optional<std::string> before, after;
    };
    TextsOperation(std::string language, std::vector<Change> changes)
        : language_(std::move(language)), changes_(std::move(changes)) {}
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override { return set(false); }
    bool undoOperation() override { return set(true); }
    std::string getName() const override { return "Import Text For Current Language"; }

private:
    bool set(bool undo) {
        for (const Change& change : changes_) {
            const std::optional<std::string>& text = undo ? change.before : change.after;
            if (text)
                change.holder->addTranslation(*text, language_);
            else
                change.holder->removeText(language_);
        }
        const std::string current = Translator::currentLanguage();
        Translator::changeLanguage(current, current, true);
        return true;
    }
    std::string language_;
    std::vector<Change> changes_;
};

class MoveTextAreaOperation : public UndoableOperation {
public:
    MoveTextAreaOperation(std::int32_t index, TextAreaPlacement to) : index_(index), other_(to) {}
    bool canDo() const override { return textAreaByIndex(index_) != nullptr; }
    bool canUndo() const override { return textAreaByIndex(index_) != nullptr; }
    bool doOperation() override { return swap(); }
    bool undoOperation() override { return swap(); }
    std::string getName() const override { return "Move Text Area"; }

private:
    bool swap() {
        TextArea* area = textAreaByIndex(index_);
        if (!area) return false;
        std::swap(area->saved, other_);
        area->current = area->saved;
        return true;
    }
    std::int32_t index_;
    TextAreaPlacement other_;
};

class MetaInfoOperation : public UndoableOperation {
public:
    MetaInfoOperation(Scene& scene, std::string table) : scene_(scene), other_(std::move(table)), otherHas_(true) {}
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override { return swap(); }
    bool undoOperation() override { return swap(); }
    std::string getName() const override { return "Import Metainformation"; }

private:
    bool swap() {
        std::swap(scene_.kept.metaInfo, other_);
        std::swap(scene_.kept.hasMetaInfo, otherHas_);
        return true;
    }
    Scene& scene_;
    std::string other_;
    bool otherHas_;
};

// Every text holder below the root chapter, depth-first to a depth of 100, by its id; the first
// of an id wins.
void collectHolders(AnimationGroup& chapter, std::map<int, TextHolder*>& out, int depth) {
    if (depth > 100) return;
    for (std::size_t i = 0; i < chapter.childCount(); ++i) {
        AnimationAtom* child = chapter.child(i);
        if (auto* holder = dynamic_cast<TextAnimationAtom*>(child)) out.try_emplace(child->id(), holder);
        if (AnimationGroup* group = child->asAnimationGroup()) collectHolders(*group, out, depth + 1);
    }
}

std::vector<TextExchangeEntry> exchangeEntries() {
    std::vector<TextExchangeEntry> entries;
    for (AnimationGroup* chapter : chapterList()) {
        entries.push_back({chapter->id(), chapter});
        for (std::size_t i = 0; i < chapter->childCount(); ++i) {
            AnimationAtom* child = chapter->child(i);
            if (auto* holder = dynamic_cast<TextAnimationAtom*>(child)) entries.push_back({child->id(), holder});
        }
    }
    return entries;
}

std::optional<std::string> textIn(TextHolder& holder, const std::string& language) {
    if (const TranslatedText* text = holder.findText(language)) return text->text();
    return std::nullopt;
}

bool parseNumber(const std::string& text, double& value) {
    return !text.empty() && parseDoublePrefix(text, value) == text.size() && std::isfinite(value);
}

bool parseIndex(const std::string& text, std::int32_t& index) {
    double v = 0;
    if (!parseNumber(text, v) || v < 0 || v > 1.0e9 || v != std::floor(v)) return false;
    index = static_cast<std::int32_t>(v);
    return true;
}

std::optional<std::string> chosenFile(const CommandArguments& arguments, bool save, const char* title) {
    if (!arguments.empty()) return arguments[0];
    FileDialogRequest request;
    request.mode = save ? FileDialogMode::Save : FileDialogMode::Open;
    request.title = title;
    request.filter = "*.txt|*.txt||";
    request.defaultExtension = "txt";
    request.overwritePrompt = save;
    return platform().askFileName(request);
}

}  // namespace

void installTextAreaPlayback() {
    static std::once_flag once;
    std::call_once(once, [] {
        TextAreaHooks hooks;
        hooks.savedLayout = [](std::int32_t index, TextAreaLayout& out) {
            const TextArea* area = textAreaByIndex(index);
            if (!area) return false;
            out = {area->saved.x, area->saved.y, area->saved.width, area->saved.height};
            return true;
        };
        hooks.setLayout = [](std::int32_t index, const TextAreaLayout& layout) {
            if (TextArea* area = textAreaByIndex(index))
                area->current = {layout.x, layout.y, layout.width, layout.height};
        };
        // Names are asked for often (structure views, the state listing): the tags go quietly.
        hooks.name = [](std::int32_t index) {
            const std::string name = plainLetters(shownText(index));
            return name.empty() ? std::string("text") : name;
        };
        setTextAreaNamer(hooks.name);
        setTextAreaHooks(std::move(hooks));
    });
}

double projectionScale(int height) {
    const double fov = viewpointFieldOfView() * 3.14159265358979323846 / 180.0;
    return height / (2.0 * std::tan(fov / 2.0));
}

std::vector<PlacedTextArea> placeTextAreas(ViewPoint& camera, int width, int height) {
    std::vector<PlacedTextArea> placed;
    const CameraMatrix m = camera.applyCamera(0.0);
    const double s = projectionScale(height);
    for (TextArea* area : visibleTextAreas()) {
        const double local[3] = {area->anchor[0], area->anchor[1], area->anchor[2]};
        double world[3] = {local[0], local[1], local[2]};
        area->parent()->currentTransform.toGlobalPoint(local, world);
        double c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = m.rotation[i * 3] * world[0] + m.rotation[i * 3 + 1] * world[1] + m.rotation[i * 3 + 2] * world[2] +
                   m.translation[i];
        // Behind the camera the anchor has no place on the screen.
        if (!(c[2] < 0)) continue;
        PlacedTextArea p;
        p.area = area;
        p.index = area->index;
        p.node = area->parent()->id();
        p.anchorX = width / 2.0 + s * (c[0] / -c[2]);
        p.anchorY = height / 2.0 - s * (c[1] / -c[2]);
        const double x = p.anchorX + s * area->current.x;
        const double y = p.anchorY + s * area->current.y;
        if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1.0e9 || std::abs(y) > 1.0e9) continue;
        p.x = static_cast<int>(x);
        p.y = static_cast<int>(y);
        p.width = area->current.width;
        p.height = area->current.height;
        p.markup = shownText(area->index);
        placed.push_back(std::move(p));
    }
    return placed;
}

CommandOutcome addTextArea(EngineSession& session, float x, float y) {
    if (!session.hasDocument()) return refused("No document open");
    WorkpartSelection& workparts = session.picking().workparts();
    if (const char* problem = workparts.needsOneComponent()) return refused(problem);
    GroupNode* part = workparts.nodes().front()->asGroupNode();
    if (!part) return refused("Select 3D component as workpart");
    return edited(session, [&]() -> CommandOutcome {
        auto area = std::make_unique<TextArea>();
        area->index = nextTextAreaIndex();
        area->saved.x = x;
        area->saved.y = y;
        area->current = area->saved;
        if (!session.undoStack().apply(std::make_unique<AddTextAreaOperation>(*part, std::move(area))))
            return refused("Cannot add a text area here");
        return {};
    });
}

CommandOutcome addAreaText(EngineSession& session, std::int32_t index, const std::string& text) {
    if (!session.hasDocument()) return refused("No document open");
    if (!textAreaByIndex(index)) return badArgument("no text area " + std::to_string(index));
    return edited(session, [&] {
        auto step = std::make_unique<TextAnimationObject>(nullptr, true);
        step->textAreaIndex = index;
        step->addTranslation(text, Translator::currentLanguage());
        return addStep(session, std::move(step));
    });
}

CommandOutcome addTextMove(EngineSession& session, std::int32_t index, float dx, float dy, double seconds) {
    if (!session.hasDocument()) return refused("No document open");
    const TextArea* area = textAreaByIndex(index);
    if (!area) return badArgument("no text area " + std::to_string(index));
    return edited(session, [&] {
        auto step = std::make_unique<MoveTextObject>(nullptr, true);
        step->textAreaIndex = index;
        step->target = {area->saved.x + dx, area->saved.y + dy, area->saved.width, area->saved.height};
        step->setDuration(seconds);
        return addStep(session, std::move(step));
    });
}

CommandOutcome setTextAreaOffset(EngineSession& session, std::int32_t index, float x, float y) {
    const TextArea* area = textAreaByIndex(index);
    if (!area) return badArgument("no text area " + std::to_string(index));
    if (!std::isfinite(x) || !std::isfinite(y)) return badArgument("no place for a text area");
    TextAreaPlacement to = area->saved;
    to.x = x;
    to.y = y;
    return edited(session, [&]() -> CommandOutcome {
        if (!session.undoStack().apply(std::make_unique<MoveTextAreaOperation>(index, to)))
            return refused("Cannot move the text area");
        return {};
    });
}

bool exportTextsForTranslation(const std::string& path) {
    const std::vector<TextExchangeEntry> entries = exchangeEntries();
    return exportTextsToFile(path, entries);
}

CommandOutcome importTextsForTranslation(EngineSession& session, const std::string& path) {
    if (!session.hasDocument()) return refused("No document open");
    const FileBuffer file = readWholeFile(path);
    if (!file) {
        reportMessage(formatC("Could not open for read file: %s", path.c_str()), 3, true);
        return refused("Could not open for read file: " + path);
    }
    const std::string language = Translator::currentLanguage();
    return edited(session, [&]() -> CommandOutcome {
        std::map<int, TextHolder*> holders;
        collectHolders(rootChapter(), holders, 0);
        std::vector<TextsOperation::Change> changes;
        for (auto& [id, holder] : holders) changes.push_back({holder, textIn(*holder, language), std::nullopt});
        importTexts(file.view(), [&](int id) -> TextHolder* {
            auto it = holders.find(id);
            return it == holders.end() ? nullptr : it->second;
        });
        std::erase_if(changes, [&](TextsOperation::Change& change) {
            change.after = textIn(*change.holder, language);
            return change.after == change.before;
        });
        if (!changes.empty()) session.undoStack().push(std::make_unique<TextsOperation>(language, std::move(changes)));
        return {};
    });
}

std::string secureTexts() {
    const std::string language = Translator::currentLanguage();
    std::string out;
    for (AnimationGroup* chapter : chapterList()) {
        for (std::size_t i = 0; i < chapter->childCount(); ++i) {
            auto* step = dynamic_cast<TextAnimationObject*>(chapter->child(i));
            if (!step) continue;
            const TranslatedText* text = step->findText(language);
            if (!text) continue;
            for (const std::string& segment : secureSegments(text->text())) {
                out += segment;
                out += " \n";
            }
        }
    }
    return out;
}

bool exportSecureTexts(const std::string& path) {
    if (!writeWholeFile(path, secureTexts())) {
        reportMessage(formatC("Could not open for write file: %s", path.c_str()), 3, true);
        return false;
    }
    return true;
}

CommandOutcome importMetaInfo(EngineSession& session, const std::string& path) {
    Scene* scene = session.scene();
    if (!scene) return refused("No document open");
    const FileBuffer file = readWholeFile(path);
    if (!file) {
        reportMessage(formatC("Could not open for read file: %s", path.c_str()), 3, true);
        return refused("Could not open for read file: " + path);
    }
    // Lines end in a line feed inside the scene file, whatever the table's editor wrote.
    std::string table;
    for (char c : file.view())
        if (c != '\r') table += c;
    if (!table.empty() && table.back() != '\n') table += '\n';
    MetaInfo check;
    check.read(table);
    return edited(session, [&]() -> CommandOutcome {
        if (!session.undoStack().apply(std::make_unique<MetaInfoOperation>(*scene, std::move(table))))
            return refused("Cannot import the meta information");
        return {};
    });
}

bool hasMetaTable() {
    Scene* scene = currentScene();
    if (!scene || !scene->kept.hasMetaInfo) return false;
    MetaInfo meta;
    meta.read(scene->kept.metaInfo);
    return !meta.empty();
}

std::string metaDescription(const Node& node) {
    Scene* scene = currentScene();
    if (!scene || !scene->kept.hasMetaInfo) return {};
    MetaInfo meta;
    meta.read(scene->kept.metaInfo);
    if (meta.empty()) return {};
    int depth = 0;
    for (const Node* n = &node; n && depth < 100; n = n->parent(), ++depth) {
        const std::string name = n->getName();
        if (name == "root") break;
        const std::string value = meta.lookup(name);
        if (!value.empty()) return meta.describe(value, Translator::currentLanguage());
    }
    return {};
}

CommandOutcome textAreaCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    switch (id) {
        case CommandId::StructureAddTextArea: {
            double x = 0, y = 0;
            if ((arguments.size() > 0 && !parseNumber(arguments[0], x)) ||
                (arguments.size() > 1 && !parseNumber(arguments[1], y)))
                return badArgument("add-text-area wants two numbers");
            return addTextArea(session, float(x), float(y));
        }
        case CommandId::StructureAddAreaText: {
            std::int32_t index = 0;
            if (arguments.size() != 2 || !parseIndex(arguments[0], index))
                return badArgument("add-area-text wants INDEX TEXT");
            return addAreaText(session, index, arguments[1]);
        }
        case CommandId::StructureAddTextMove: {
            std::int32_t index = 0;
            double dx = 0, dy = 0, seconds = 0;
            if (arguments.size() < 3 || !parseIndex(arguments[0], index) || !parseNumber(arguments[1], dx) ||
                !parseNumber(arguments[2], dy) ||
                (arguments.size() > 3 && (!parseNumber(arguments[3], seconds) || seconds < 0)))
                return badArgument("add-text-move wants INDEX DX DY [SECONDS]");
            return addTextMove(session, index, float(dx), float(dy), seconds);
        }
        case CommandId::FileImportTexts: {
            if (!session.hasDocument()) return refused("No Scene");
            const auto path = chosenFile(arguments, false, "Select Import File");
            if (!path) return {};
            return importTextsForTranslation(session, *path);
        }
        case CommandId::FileExportTexts:
        case CommandId::FileExportSecureTexts: {
            if (!session.hasDocument()) return refused("No Scene");
            const auto path = chosenFile(arguments, true, "Select Export File");
            if (!path) return {};
            const bool written =
                id == CommandId::FileExportTexts ? exportTextsForTranslation(*path) : exportSecureTexts(*path);
            if (!written) return refused("Could not open for write file: " + *path);
            return {};
        }
        case CommandId::FileImportMetaInfo: {
            if (!session.hasDocument()) return refused("No Scene");
            const auto path = chosenFile(arguments, false, "Select Import File");
            if (!path) return {};
            return importMetaInfo(session, *path);
        }
        default:
            return refused("not a text command");
    }
}

}  // namespace kinemo
