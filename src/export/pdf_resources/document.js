// Kinemo player, document part. The form fields call these functions: "Enable Animation" calls
// initialize(), the buttons reset(), playToStop(), play() and pause(), the chapter list
// changeAnimation(). The animation description is XML stored in pieces as metadata of the 3D
// scene's root node; the controller inside the 3D annotation plays it.
var showText = true;
var kinemoDoc = this;
var kinemo = { controller: null, context: null, chapters: [], background: null, chapter: 0, warned: false, tries: 0 };

function kinemoSetText(text) {
    if (!showText) return;
    var field = kinemoDoc.getField("textOutput");
    if (field) field.value = text;
}

// The XML pieces stored under KVX_SCENE_BLOCK_0, _1, ... joined in order, each without the
// white space the metadata text puts after it.
function kinemoJoinMetadata(text) {
    var countKey = "KVX_SCENE_BLOCK_COUNT";
    var at = text.indexOf(countKey);
    if (at < 0) return "";
    var count = parseInt(text.substring(at + countKey.length).replace(/^[\s:=]+/, ""), 10);
    if (!(count > 0)) return "";
    var xml = "";
    for (var i = 0; i < count; i++) {
        var key = "KVX_SCENE_BLOCK_" + i;
        var from = 0, start = -1;
        while (true) {
            var k = text.indexOf(key, from);
            if (k < 0) break;
            var after = text.charAt(k + key.length);
            if (after < "0" || after > "9") {
                start = k + key.length;
                break;
            }
            from = k + 1;
        }
        if (start < 0) return "";
        var end = text.indexOf("KVX_SCENE_BLOCK_", start);
        var piece = text.substring(start, end < 0 ? text.length : end);
        piece = piece.replace(/^[\t:=]/, "").replace(/^ /, "").replace(/\s+$/, "");
        xml += piece;
    }
    return xml;
}

function kinemoDecodeEntities(text) {
    return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|lt|gt|amp|quot|apos);/g, function (all, name) {
        if (name == "lt") return "<";
        if (name == "gt") return ">";
        if (name == "amp") return "&";
        if (name == "quot") return "\"";
        if (name == "apos") return "'";
        var code = name.charAt(1) == "x" ? parseInt(name.substring(2), 16) : parseInt(name.substring(1), 10);
        return String.fromCharCode(code);
    });
}

// A small XML reader: elements with their children and text; attributes, comments, processing
// instructions and declarations are passed over.
function kinemoParseXml(text) {
    var root = { name: "#document", children: [], text: "", parent: null };
    var current = root;
    var p = 0;
    while (p < text.length) {
        var lt = text.indexOf("<", p);
        if (lt < 0) lt = text.length;
        if (lt > p) current.text += kinemoDecodeEntities(text.substring(p, lt));
        if (lt >= text.length) break;
        if (text.substr(lt, 4) == "<!--") {
            var endComment = text.indexOf("-->", lt + 4);
            p = endComment < 0 ? text.length : endComment + 3;
        } else if (text.substr(lt, 9) == "<![CDATA[") {
            var endData = text.indexOf("]]>", lt + 9);
            current.text += text.substring(lt + 9, endData < 0 ? text.length : endData);
            p = endData < 0 ? text.length : endData + 3;
        } else if (text.charAt(lt + 1) == "?" || text.charAt(lt + 1) == "!") {
            var endDecl = text.indexOf(">", lt);
            p = endDecl < 0 ? text.length : endDecl + 1;
        } else {
            var gt = text.indexOf(">", lt);
            if (gt < 0) break;
            var tag = text.substring(lt + 1, gt);
            p = gt + 1;
            if (tag.charAt(0) == "/") {
                if (current.parent) current = current.parent;
                continue;
            }
            var selfClosing = tag.charAt(tag.length - 1) == "/";
            var name = tag.replace(/\/$/, "").split(/[\s]/)[0];
            var element = { name: name, children: [], text: "", parent: current };
            current.children.push(element);
            if (!selfClosing) current = element;
        }
    }
    return root;
}

function kinemoChild(element, name) {
    if (!element) return null;
    for (var i = 0; i < element.children.length; i++)
        if (element.children[i].name == name) return element.children[i];
    return null;
}

// The element at a path of names below element ("Animations/AnimationGroup"), or null.
function kinemoPath(element, path) {
    var names = path.split("/");
    for (var i = 0; i < names.length && element; i++) element = kinemoChild(element, names[i]);
    return element;
}

function kinemoText(element) {
    if (!element) return "";
    var text = element.text;
    for (var i = 0; i < element.children.length; i++) text += kinemoText(element.children[i]);
    return text.replace(/^\s+|\s+$/g, "");
}

function kinemoNumber(element, name) {
    var value = parseFloat(kinemoText(kinemoChild(element, name)));
    return isNaN(value) ? 0 : value;
}

function kinemoVector(element) {
    return { x: kinemoNumber(element, "x"), y: kinemoNumber(element, "y"), z: kinemoNumber(element, "z") };
}

function kinemoRgb(element) {
    return { r: kinemoNumber(element, "r"), g: kinemoNumber(element, "g"), b: kinemoNumber(element, "b") };
}

function kinemoView(element) {
    return {
        origin: kinemoVector(kinemoChild(element, "viewOrigin")),
        up: kinemoVector(kinemoChild(element, "up")),
        forward: kinemoVector(kinemoChild(element, "forward")),
        fov: kinemoNumber(element, "FOV")
    };
}

function kinemoLook(element) {
    return {
        transparency: kinemoNumber(element, "transparency"),
        diffuse: kinemoRgb(kinemoChild(element, "diffuseBrightness"))
    };
}

// One event of a chapter as the controller takes it; null for kinds the player does not play.
function kinemoEvent(element) {
    var e = { type: element.name, start: kinemoNumber(element, "startTime"), time: kinemoNumber(element, "time") };
    switch (element.name) {
        case "Viewpoint":
            e.from = kinemoView(kinemoChild(element, "start"));
            e.to = kinemoView(kinemoChild(element, "end"));
            return e;
        case "Appear":
        case "Disappear":
            e.node = kinemoText(kinemoChild(element, "partRef"));
            return e;
        case "Color":
            e.node = kinemoText(kinemoChild(element, "partRef"));
            e.from = kinemoLook(kinemoChild(element, "start"));
            e.to = kinemoLook(kinemoChild(element, "end"));
            return e;
        case "Text":
            e.text = kinemoText(kinemoPath(element, "languageContent/textPictureContent"));
            return e;
        case "Stop":
            return e;
        default:
            return null;
    }
}

function kinemoSelectChapter(index) {
    var group = kinemo.chapters[index];
    if (!group || !kinemo.controller) return;
    kinemo.chapter = index;
    var atoms = kinemoChild(group, "AnimationsAtoms");
    var events = [];
    for (var i = 0; atoms && i < atoms.children.length; i++) {
        var e = kinemoEvent(atoms.children[i]);
        if (e) events.push(e);
    }
    kinemo.controller.load(index, events, kinemo.background);
}

function initialize() {
    var doc = kinemoDoc;
    if (parseFloat(app.viewerVersion) < 8.1) {
        if (!kinemo.warned)
            app.alert({ cMsg: "This animation needs a PDF viewer of version 8.1 or later.", cTitle: "Version 8.1. required" });
        kinemo.warned = true;
        return;
    }
    var thermometer = app.thermometer;
    thermometer.begin();
    thermometer.text = "Loading the animation...";
    try {
        var annots = doc.getAnnots3D(doc.pageNum);
        if (!annots || annots.length == 0) return;
        var annot = annots[0];
        annot.activated = true;
        var context = annot.context3D;
        // The 3D runtime may start a moment after activation: try again shortly.
        if (!context || !context.createController) {
            if (kinemo.tries++ < 20) app.setTimeOut("initialize()", 250);
            return;
        }
        kinemo.context = context;
        kinemoSetText("Start");
        kinemo.controller = context.createController(doc.getField("textOutput"));
        var root = context.scene.nodes.getByName("root(1_0)");
        var description = kinemoParseXml(kinemoJoinMetadata(root ? String(root.metadataString) : ""));
        var sceneElement = kinemoChild(description, "KVX_SCENE");
        var animations = kinemoChild(sceneElement, "Animations");
        kinemo.chapters = [];
        var items = [];
        for (var i = 0; animations && i < animations.children.length; i++) {
            var group = animations.children[i];
            kinemo.chapters.push(group);
            var label = kinemoText(kinemoChild(group, "u3dChapterName"));
            items.push([label, String(i)]);
        }
        var colour = kinemoPath(sceneElement, "Configuration/Background/color");
        kinemo.background = colour ? kinemoRgb(colour) : null;
        var list = doc.getField("lbAnimations");
        if (list) {
            if (showText) list.clearItems();
            list.setItems(items);
            if (items.length > 0) list.currentValueIndices = 0;
        }
        kinemoSelectChapter(0);
        kinemo.controller.reset();
        var enable = doc.getField("Enable Animation");
        if (enable) enable.display = display.hidden;
    } finally {
        thermometer.end();
    }
}

function changeAnimation() {
    if (!kinemo.controller) return;
    kinemo.controller.pause();
    var index = -1;
    if (typeof event != "undefined" && event && event.changeEx !== undefined && event.changeEx !== "")
        index = parseInt(event.changeEx, 10);
    if (!(index >= 0)) {
        var list = kinemoDoc.getField("lbAnimations");
        index = list ? Number(list.currentValueIndices) : 0;
    }
    var play = kinemoDoc.getField("Play");
    if (play) play.setFocus();
    kinemoSelectChapter(index);
    kinemo.controller.reset();
}

function reset() {
    if (kinemo.controller) kinemo.controller.reset();
}

function play() {
    if (kinemo.controller) kinemo.controller.play();
}

function playToStop() {
    if (kinemo.controller) kinemo.controller.playToStop();
}

function pause() {
    if (kinemo.controller) kinemo.controller.pause();
}
