#include "authoring/word_export.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "animation/animation_atom_ref.h"
#include "animation/animation_group.h"
#include "animation/text_step.h"
#include "authoring/engine_session.h"
#include "authoring/text_areas.h"
#include "core/definitions.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "core/report_level.h"
#include "export/word_document.h"
#include "render/image_files.h"
#include "render/render_context.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "text/markup.h"
#ifdef KINEMO_HAVE_TEXT_DRAWING
#include "render/text_drawing.h"
#include "text/font_formats.h"
#endif
#include "text/translator.h"

namespace kinemo {
namespace {

ReportLevel& reportLevel() {
    static ReportLevel level("WordExportReportLevel");
    level.readOnce();
    return level;
}

// The steps of a chapter in the order they start.
std::vector<AnimationAtom*> stepsInOrder(const AnimationGroup& chapter) {
    std::vector<AnimationAtom*> steps;
    for (const TimelineEntry* e : chapter.timeline())
        if (e->isStart && e->ref && e->ref->atom) steps.push_back(e->ref->atom);
    return steps;
}

const TextAnimationObject* asTextStep(const AnimationAtom* step) {
    return step->kindMask() == KindText ? dynamic_cast<const TextAnimationObject*>(step) : nullptr;
}

bool hasContent(std::string_view markup) { return markup.find_first_not_of(" \t\r\n") != std::string_view::npos; }

std::string inLanguage(std::string_view word) { return Translator::translateTo(word, Translator::currentLanguage()); }

// One cell pair of a table: the place the picture shows and the text beside it.
struct PairSource {
    AnimationGroup* chapter = nullptr;
    AnimationAtom* step = nullptr;  // none: the chapter's end
    std::string text;
};

class Export {
public:
    Export(const WordExportRequest& request, WordExportView& view, WordDocument& document)
        : request_(request), view_(view), document_(document) {
        const WordExportSettings& s = request.settings;
        const double p = double(std::max(1, s.columnPairs));
        normal_.scale = double(s.normalScale) / p;
        normal_.drawEnclosed = request.drawEnclosed;
        normal_.loadPicture = request.loadPicture;
        if (!normal_.loadPicture) {
            const Scene* scene = currentScene();
            const std::filesystem::path file = scene ? std::filesystem::path(scene->fileName) : std::filesystem::path();
            normal_.loadPicture = pictureFilesIn(file.has_parent_path() ? file.parent_path().string() : ".");
        }
        areas_.scale = double(s.textAreaScale) / p;
        areas_.drawEnclosed = request.drawEnclosed;
        areas_.loadPicture = normal_.loadPicture;
        margin_ = double(s.textBoxMargin) / p;
    }

    std::string chapters() {
        const std::vector<AnimationGroup*> list = chapterList();
        const int n = int(list.size());
        for (int c = 1; c <= n; ++c) {
            AnimationGroup* chapter = list[std::size_t(c - 1)];
            if (chapter->childCount() == 0) continue;
            view_.change([&] {
                setCurrentSection(chapter);
                chapter->rewindChapter();
            });
            std::vector<PairSource> pairs;
            std::string collected;
            for (AnimationAtom* step : stepsInOrder(*chapter)) {
                if (const TextAnimationObject* text = asTextStep(step); text && !text->showsTextArea()) {
                    const std::string shown = text->displayText();
                    if (hasContent(shown)) collected += (collected.empty() ? "" : "\r\n") + shown;
                } else if (step->isStop()) {
                    pairs.push_back({chapter, step, std::move(collected)});
                    collected.clear();
                }
            }
            // Texts after the last stop get a pair of their own, pictured at the chapter's end.
            if (hasContent(collected)) pairs.push_back({chapter, nullptr, std::move(collected)});
            document_.addParagraph();
            document_.addHeading(plainText(chapter->displayText()));
            document_.addParagraph();
            if (std::string error = table(pairs, c, n); !error.empty()) return error;
        }
        return {};
    }

    std::string secureTexts() {
        std::vector<PairSource> pairs;
        for (AnimationGroup* chapter : chapterList())
            for (AnimationAtom* step : stepsInOrder(*chapter))
                if (const TextAnimationObject* text = asTextStep(step);
                    text && !secureSegments(text->displayText()).empty())
                    pairs.push_back({chapter, step, text->displayText()});
        if (pairs.empty()) return {};
        document_.addParagraph();
        document_.addHeading(inLanguage("Safety notes"));
        document_.addParagraph();
        showStatus("Wordexport: Generating Secure Texts");
        return table(pairs, 0, 0);
    }

private:
    // chapter c of n for the progress; 0 for the secure texts.
    std::string table(const std::vector<PairSource>& pairs, int c, int n) {
        const int count = int(pairs.size());
        document_.addTable(count, request_.settings.columnPairs);
        for (int k = 1; k <= count; ++k) {
            const PairSource& pair = pairs[std::size_t(k - 1)];
            if (c > 0) showStatus(formatC("Wordexport: Step %d of %d in chapter %d of %d", k, count, c, n));
            if (hasContent(pair.text)) document_.setTextCell(k, readMarkup(pair.text, normal_));
            view_.change([&] {
                if (c == 0) {
                    setCurrentSection(pair.chapter);
                    pair.chapter->rewindChapter();
                }
                if (pair.step)
                    pair.chapter->runToAtom(pair.step, KindAll);
                else
                    pair.chapter->runChapterToEnd();
            });
            if (reportLevel().reaches(1))
                logLine(formatC("WordExport.table: pair %d of %d%s", k, count, pair.step ? "" : " (chapter end)"));
            if (request_.settings.sleepMilliseconds > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(request_.settings.sleepMilliseconds));
            if (std::string error = picture(k); !error.empty()) return error;
        }
        return finishPicture();
    }

    // The picture of pair k: taken now, encoded on a worker while the next place is played and
    // drawn, put into the cell by the next picture or the table's end (finishPicture).
    std::string picture(int k) {
        auto image = std::make_shared<PixelImage>();
        if (!view_.capture(*image) || image->cols <= 0 || image->rows <= 0) return "the view could not be drawn";
        // The picture takes the cell's width: view pixels become points at w / W.
        const double w = document_.pictureWidth();
        const double toPoints = w / double(image->cols);
        std::vector<WordTextBox> boxes;
        for (const ShownTextArea& area : view_.textAreas(image->cols, image->rows)) {
            if (!hasContent(area.markup)) continue;
            WordTextBox box;
            box.left = std::max(0.0, area.left * toPoints);
            box.top = std::max(0.0, area.top * toPoints);
            box.width = double(area.sizeX) * areas_.scale * 0.75;
            box.height = double(area.sizeY) * areas_.scale * 0.75;
            box.margin = margin_;
            box.text = readMarkup(area.markup, areas_);
            boxes.push_back(std::move(box));
        }
        if (std::string error = finishPicture(); !error.empty()) return error;
        pending_.k = k;
        pending_.cols = image->cols;
        pending_.rows = image->rows;
        pending_.boxes = std::move(boxes);
        pending_.png = std::async(std::launch::async,
                                  [image] { return encodePng(image->cols, image->rows, image->bytes(), false); });
        return {};
    }

public:
    // Puts the picture in progress into its cell.
    std::string finishPicture() {
        if (!pending_.png.valid()) return {};
        const std::vector<std::uint8_t> png = pending_.png.get();
        if (png.empty()) return "the view's picture could not be encoded";
        document_.setPictureCell(pending_.k, std::string(png.begin(), png.end()), pending_.cols, pending_.rows,
                                 pending_.boxes);
        return {};
    }

private:
    struct PendingPicture {
        int k = 0;
        int cols = 0;
        int rows = 0;
        std::vector<WordTextBox> boxes;
        std::future<std::vector<std::uint8_t>> png;
    };
    PendingPicture pending_;

    const WordExportRequest& request_;
    WordExportView& view_;
    WordDocument& document_;
    MarkupReading normal_;
    MarkupReading areas_;
    double margin_ = 2;
};

}  // namespace

WordExportSettings readWordExportSettings() {
    static const WordExportSettings once = [] {
        WordExportSettings s;
        s.columnPairs = std::clamp<std::int32_t>(getDefinitionLong("WordExportColumnPairs", 1), 1, 16);
        s.textAreaScale = getDefinitionFloat("WordExportTextAreaContentScaleFactor", 1.0f);
        s.normalScale = getDefinitionFloat("WordExportNormalContentScaleFactor", 1.0f);
        s.sleepMilliseconds = std::clamp<std::int32_t>(getDefinitionLong("SleepTimeBeforeAddImage", 0), 0, 60000);
        if (!std::isfinite(s.textAreaScale) || s.textAreaScale <= 0) s.textAreaScale = 1.0f;
        if (!std::isfinite(s.normalScale) || s.normalScale <= 0) s.normalScale = 1.0f;
        return s;
    }();
    WordExportSettings s = once;
    s.textBoxMargin = getDefinitionFloat("TextBoxMargin", 2.0f);
    if (!std::isfinite(s.textBoxMargin) || s.textBoxMargin < 0) s.textBoxMargin = 2.0f;
    return s;
}

std::vector<ShownTextArea> WordExportView::textAreas(int width, int height) {
    std::vector<ShownTextArea> shown;
    ViewPoint* view = camera();
    if (!view) return shown;
    for (const PlacedTextArea& placed : placeTextAreas(*view, width, height)) {
        ShownTextArea area;
        area.left = placed.x;
        area.top = placed.y;
        area.sizeX = placed.width;
        area.sizeY = placed.height;
        area.markup = placed.markup;
        shown.push_back(std::move(area));
    }
    return shown;
}

ViewPoint* SessionExportView::camera() { return session_.shownViewpoint(); }

EnclosedDrawer enclosedCharacterDrawer() {
#ifdef KINEMO_HAVE_TEXT_DRAWING
    return [](const TextObject& object, double scale) -> std::optional<EnclosedPicture> {
        // The character alone in a text picture, cut out of the padding around it.
        FormattedText text;
        text.paragraphs.front().items.push_back(object);
        const double sidePixels = std::clamp(fontFormats().enclosedText.height / 20.0 * 96.0 / 72.0 * 1.5, 6.0, 400.0);
        const int side = int(std::ceil(sidePixels));
        constexpr int kPadding = 3;
        const PixelImage drawn = drawFormattedText(text, side + 2 * kPadding + 2, side + 2 * kPadding + 2);
        PixelImage cut;
        cut.cols = cut.rows = side;
        cut.pixels.resize(std::size_t(side) * std::size_t(side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                cut.pixels[std::size_t(y) * std::size_t(side) + std::size_t(x)] =
                    drawn.at(drawn.rows - 1 - (kPadding + side - 1 - y), kPadding + x);
        const std::vector<std::uint8_t> png = encodePng(cut.cols, cut.rows, cut.bytes(), false);
        if (png.empty()) return std::nullopt;
        // Pixels at 96 per inch become points, at the display scale.
        return EnclosedPicture{std::string(png.begin(), png.end()), side * 0.75 * scale, side * 0.75 * scale};
    };
#else
    return {};
#endif
}

void SessionExportView::change(const std::function<void()>& change) {
    Renderer* renderer = session_.renderer();
    // Off-screen (a size of its own) nobody watches the view: the capture draws the picture, a
    // redraw of the view after every step would only double the drawing.
    if (width_ > 0 && height_ > 0 && renderer && session_.rendererRunning()) {
        RendererPause pause(*renderer);
        change();
        return;
    }
    session_.changeScene(change);
}

bool SessionExportView::capture(PixelImage& image) {
    Renderer* renderer = session_.renderer();
    if (!renderer || !session_.rendererRunning()) return false;
    return renderer->capture(image, width_, height_) && image.cols > 0 && image.rows > 0;
}

std::string exportWord(const WordExportRequest& request, WordExportView& view) {
    AnimationGroup* current = animationState().currentChapter;
    if (!current) return "Wordexport failed, no Animationgroup avaiable";
    WordTemplate base;
    std::string error;
    if (request.templatePath.empty())
        base = defaultWordTemplate();
    else if (!readWordTemplateFile(request.templatePath, base, error))
        return error;
    showStatus("Wordexport: Preparing Document");
    WordDocument document(std::move(base));
    // Whatever happens, the reader finds the chapter they had, rewound.
    struct Rewind {
        WordExportView& view;
        AnimationGroup* chapter;
        ~Rewind() {
            view.change([this] {
                setCurrentSection(chapter);
                if (animationState().currentChapter == chapter) chapter->rewindChapter();
            });
        }
    } rewind{view, current};
    Export run(request, view, document);
    if (error = run.chapters(); !error.empty()) return error;
    if (error = run.secureTexts(); !error.empty()) return error;
    showStatus("Wordexport: Generating TOC");
    document.addTableOfContents(inLanguage("Table of contents"));
    if (!document.save(request.outputPath, error)) return error;
    if (reportLevel().reaches(1))
        logLine(formatC("WordExport: %s written, %d pictures", request.outputPath.c_str(), document.pictureCount()));
    showStatus("Wordexport: done");
    return {};
}

CommandOutcome exportToWordCommand(CommandHost& host, CommandId, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    if (!session.hasDocument()) return {CommandStatus::Refused, "No Scene"};
    if (!animationState().currentChapter) {
        reportMessage("Wordexport failed, no Animationgroup avaiable", 1, true);
        return {CommandStatus::Refused, "Wordexport failed, no Animationgroup avaiable"};
    }
    WordExportRequest request;
    if (arguments.size() >= 2) {
        request.templatePath = arguments[0];
        request.outputPath = arguments[1];
    } else {
        FileDialogRequest open;
        open.mode = FileDialogMode::Open;
        open.title = "Select template File";
        open.filter = "Word templates (*.docx;*.dotx;*.doc;*.dot)|*.docx;*.dotx;*.doc;*.dot|All files (*.*)|*.*||";
        open.defaultExtension = "*";
        const std::optional<std::string> chosen = platform().askFileName(open);
        if (!chosen) return {};
        FileDialogRequest save;
        save.mode = FileDialogMode::Save;
        save.title = "Save Word Document";
        save.filter = "Word documents (*.docx)|*.docx||";
        save.defaultExtension = "docx";
        save.overwritePrompt = true;
        const std::optional<std::string> output = platform().askFileName(save);
        if (!output) return {};
        request.templatePath = *chosen;
        request.outputPath = *output;
    }
    SessionExportView view(session);
    const std::string error = exportWord(request, view);
    if (!error.empty()) {
        reportMessage(error, 2, true);
        return {CommandStatus::Refused, error};
    }
    MessageBoxRequest box;
    box.text = translateMessage("Word export ready");
    box.caption = translateMessage("Export To Word");
    platform().showMessageBox(box);
    return {};
}

}  // namespace kinemo
