#include "export/scene_xml.h"

#include <cmath>
#include <cstdio>

#include "animation/animation_group.h"
#include "animation/colour_steps.h"
#include "animation/stop_pause_steps.h"
#include "animation/text_step.h"
#include "animation/viewpoint_step.h"
#include "animation/visibility_steps.h"
#include "core/text_encoding.h"
#include "export/u3d_names.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"

namespace kinemo {

namespace {

constexpr double kFarTime = 1.0e10;

std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

void colourLine(std::string& out, const char* name, float r, float g, float b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "      <%s> <r>%f</r> <g>%f</g> <b>%f</b> </%s>\n", name, double(r), double(g),
                  double(b), name);
    out += buf;
}

void valueLine(std::string& out, const char* name, double v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "      <%s>%f</%s>\n", name, v, name);
    out += buf;
}

void intLine(std::string& out, const char* name, long v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "      <%s>%ld</%s>\n", name, v, name);
    out += buf;
}

const Material* firstMaterial(const Node& node, int depth = 0) {
    if (depth > 200) return nullptr;
    Node& n = const_cast<Node&>(node);
    if (ShapeNode* s = n.asShapeNode()) return &s->appearance().material();
    if (GroupNode* g = n.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i)
            if (const Material* m = firstMaterial(*g->child(i), depth + 1)) return m;
    return nullptr;
}

void materialState(std::string& out, const Node& component) {
    const Material* m = firstMaterial(component);
    if (!m) {
        intLine(out, "transparency", 0);
        for (const char* name : {"diffuseBrightness", "emissiveBrightness", "specularBrightness", "ambientBrightness"})
            colourLine(out, name, 0, 0, 0);
        intLine(out, "shininess", 0);
        return;
    }
    valueLine(out, "transparency", m->transparency());
    colourLine(out, "diffuseBrightness", m->diffuse()[0], m->diffuse()[1], m->diffuse()[2]);
    colourLine(out, "emissiveBrightness", m->emissive()[0], m->emissive()[1], m->emissive()[2]);
    colourLine(out, "specularBrightness", m->specular()[0], m->specular()[1], m->specular()[2]);
    const float a = m->ambientIntensity();
    colourLine(out, "ambientBrightness", a * m->diffuse()[0], a * m->diffuse()[1], a * m->diffuse()[2]);
    valueLine(out, "shininess", m->shininess());
}

// v rotated by the axis-angle rotation r (Rodrigues).
void rotate(const float r[4], const double v[3], double out[3]) {
    double ax = r[0], ay = r[1], az = r[2];
    const double len = std::sqrt(ax * ax + ay * ay + az * az);
    if (len == 0) {
        for (int i = 0; i < 3; ++i) out[i] = v[i];
        return;
    }
    ax /= len, ay /= len, az /= len;
    const double c = std::cos(r[3]), s = std::sin(r[3]);
    const double dot = ax * v[0] + ay * v[1] + az * v[2];
    const double cx = ay * v[2] - az * v[1], cy = az * v[0] - ax * v[2], cz = ax * v[1] - ay * v[0];
    out[0] = v[0] * c + cx * s + ax * dot * (1 - c);
    out[1] = v[1] * c + cy * s + ay * dot * (1 - c);
    out[2] = v[2] * c + cz * s + az * dot * (1 - c);
}

void pointLine(std::string& out, const char* name, const double p[3]) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "        <%s> <x>%f</x> <y>%f</y> <z>%f</z> </%s>\n", name, p[0], p[1], p[2], name);
    out += buf;
}

void cameraState(std::string& out, ViewPoint* vp) {
    double p[3] = {0, 0, 0};
    float r[4] = {0, 0, 1, 0};
    if (vp) {
        const float* t = vp->currentTransform.translation();
        for (int i = 0; i < 3; ++i) p[i] = t[i];
        for (int i = 0; i < 4; ++i) r[i] = vp->currentTransform.rotation()[i];
    }
    const double upDir[3] = {0, 1, 0}, backDir[3] = {0, 0, 1};
    double up[3], back[3];
    rotate(r, upDir, up);
    rotate(r, backDir, back);
    const double upPoint[3] = {p[0] + 100 * up[0], p[1] + 100 * up[1], p[2] + 100 * up[2]};
    const double ahead[3] = {p[0] - 100 * back[0], p[1] - 100 * back[1], p[2] - 100 * back[2]};
    pointLine(out, "viewOrigin", p);
    pointLine(out, "up", upPoint);
    pointLine(out, "forward", ahead);
    out += "        <FOV>50</FOV>\n";
}

void partRef(std::string& out, const Node& node) {
    out += "      <partRef>" + xmlEscaped(u3dNodeName(node)) + "</partRef>\n";
}

void startTime(std::string& out, double t) { out += fmt("      <startTime>%f</startTime>\n", t); }

void writeEvent(std::string& out, AnimationAtomRef& ref, double start) {
    AnimationAtom* step = ref.atom;
    if (!step) return;
    Node* component = step->getComponent();
    const bool onGroup = component && component->asGroupNode();
    if (dynamic_cast<AppearAnimationObject*>(step) || dynamic_cast<DisappearAnimationObject*>(step)) {
        if (!onGroup) return;
        const char* tag = dynamic_cast<AppearAnimationObject*>(step) ? "Appear" : "Disappear";
        out += std::string("    <") + tag + ">\n";
        partRef(out, *component);
        startTime(out, start);
        out += std::string("    </") + tag + ">\n";
    } else if (dynamic_cast<StopAnimationObject*>(step)) {
        out += fmt("    <Stop> <startTime>%f</startTime> </Stop>\n", start);
    } else if (auto* colour = dynamic_cast<ColorAnimationObject*>(step)) {
        if (!onGroup) return;
        auto* blink = dynamic_cast<BlinkAnimationAtom*>(colour);
        const char* tag = blink ? "Blink" : "Color";
        out += std::string("    <") + tag + ">\n";
        partRef(out, *component);
        startTime(out, start);
        out += fmt("      <time>%f</time>\n", step->getRunTime());
        if (blink) {
            valueLine(out, "onDuration", blink->onDuration);
            valueLine(out, "offDuration", blink->offDuration);
            intLine(out, "numCycle", blink->numCycle);
        }
        step->animate(ref, 0, true);
        out += "      <start>\n";
        materialState(out, *component);
        out += "      </start>\n";
        step->animate(ref, kFarTime, true);
        out += "      <end>\n";
        materialState(out, *component);
        out += "      </end>\n";
        out += std::string("    </") + tag + ">\n";
    } else if (dynamic_cast<ViewpointAnimationObject*>(step)) {
        out += "    <Viewpoint>\n";
        startTime(out, start);
        out += fmt("      <time>%f</time>\n", step->getRunTime());
        step->animate(ref, 0, true);
        ViewPoint* camera = step->targetViewpoint();
        if (auto* vref = dynamic_cast<ViewpointAnimationRef*>(&ref); vref && vref->startViewpoint)
            camera = vref->startViewpoint;
        out += "      <start>\n";
        cameraState(out, camera);
        out += "      </start>\n";
        step->animate(ref, kFarTime, true);
        out += "      <end>\n";
        cameraState(out, step->targetViewpoint());
        out += "      </end>\n";
        out += "    </Viewpoint>\n";
    } else if (auto* text = dynamic_cast<TextAnimationObject*>(step)) {
        // The player shows a text event's picture content in its text field.
        out += "    <Text>\n";
        startTime(out, start);
        out += "      <languageContent>\n";
        out += "        <textPictureContent>" + xmlEscaped(text->displayText()) + "</textPictureContent>\n";
        out += "      </languageContent>\n";
        out += "    </Text>\n";
    }
}

void writeChapter(std::string& out, AnimationGroup& chapter, const U3dChapterNames& names) {
    out += "  <AnimationGroup>\n";
    out += "    <ID>" + std::to_string(chapter.id()) + "</ID>\n";
    out += "    <u3dChapterName>" + xmlEscaped(names(chapter)) + "</u3dChapterName>\n";
    out += "    <chapterInfo>\n";
    out += "      <chapterName>" + xmlEscaped(chapter.asciiDisplayText()) + "</chapterName>\n";
    out += "    </chapterInfo>";
    out += "\n    <AnimationsAtoms>\n";
    for (TimelineEntry* entry : chapter.timeline())
        if (entry && entry->isStart && entry->ref) writeEvent(out, *entry->ref, entry->time);
    out += "    </AnimationsAtoms>\n";
    out += "  </AnimationGroup>\n";
}

}  // namespace

ChapterPlaceGuard::ChapterPlaceGuard()
    : chapter_(animationState().currentChapter.load()), time_(animationState().currentTime) {}

void ChapterPlaceGuard::rewindUsersChapter() const {
    if (!chapter_ || !chapter_->isUsed()) return;
    animationState().currentChapter = chapter_;
    chapter_->rewindChapter();
}

ChapterPlaceGuard::~ChapterPlaceGuard() {
    AnimationState& s = animationState();
    if (!chapter_ || !chapter_->isUsed()) return;
    s.currentChapter = chapter_;
    chapter_->rewindChapter();
    if (time_ > 0) chapter_->runTo(time_, true, true, false, KindAll, -1, false);
}

std::string sceneXml(const SceneXmlOptions& options) {
    const U3dChapterNames names(chapterList());
    return sceneXml(options, names);
}

std::string sceneXml(const SceneXmlOptions& options, const U3dChapterNames& names) {
    ChapterPlaceGuard guard;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<KVX_SCENE>\n";
    out += "  <Configuration>\n";
    Scene* scene = currentScene();
    if (scene && scene->headlightOn()) out += "  <Headlight>\n  </Headlight>\n";
    out += "    <Camera>\n     <FOV>50</FOV>\n    </Camera>\n";
    out += "<Background>\n";
    colourLine(out, "color", options.background[0], options.background[1], options.background[2]);
    out += "</Background>\n";
    out += "  </Configuration>\n";
    out += "<Animations>\n";
    for (AnimationGroup* chapter : chapterList()) {
        if (!chapter) continue;
        animationState().currentChapter = chapter;
        chapter->rewindChapter();
        writeChapter(out, *chapter, names);
    }
    out += "</Animations>\n";
    out += "</KVX_SCENE>\n";
    return cp1252ToUtf8(out);
}

}  // namespace kinemo
