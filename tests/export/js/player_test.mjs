// Exports a guide to PDF with kinemo-tool, checks the result with pdf.js and qpdf, then plays
// every chapter from stop to stop with the PDF's own player scripts in a fake viewer, comparing
// what the viewer shows with what "kinemo-tool state" says the guide shows at that stop.
//
// node player_test.mjs TOOL GUIDE TEMPLATE WORKDIR [--language NAME] [--quiet-text]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import * as pdfjs from "pdfjs-dist/legacy/build/pdf.mjs";
import { FakeViewer, readU3d, SENTINEL } from "./fake_viewer.mjs";

const [tool, guide, template, work, ...options] = process.argv.slice(2);
const language = options.includes("--language") ? options[options.indexOf("--language") + 1] : null;
const quietText = options.includes("--quiet-text");
const languageArgs = language ? ["--language", language] : [];
let failures = 0;

function check(ok, what) {
    if (!ok) {
        failures++;
        console.log("FAIL: " + what);
    }
}
const near = (a, b, tolerance = 1e-3) => Math.abs(a - b) <= tolerance * Math.max(1, Math.abs(a), Math.abs(b));
const nearAll = (a, b, tolerance) => a.length === b.length && a.every((v, i) => near(v, b[i], tolerance));

fs.mkdirSync(work, { recursive: true });
if (quietText) fs.writeFileSync(path.join(work, "Definitions.txt"), "[Definitions]\nPdfTextOutputEnabled=false\n");
const out = path.join(work, "out.pdf");
const run = (args) => execFileSync(tool, args, { cwd: work, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
run(["export-pdf", guide, template, out, ...languageArgs]);

// The template is an unchanged prefix of the output.
const templateBytes = fs.readFileSync(template);
const outBytes = fs.readFileSync(out);
check(outBytes.subarray(0, templateBytes.length).equals(templateBytes), "the template is a prefix of the output");

// pdf.js: the 3D annotation, the fields with their actions, the document script.
const pdf = await pdfjs.getDocument({ data: new Uint8Array(outBytes), isEvalSupported: false, verbosity: 0 }).promise;
const annotations = await (await pdf.getPage(1)).getAnnotations();
const actions = new Map();
for (const a of annotations) if (a.fieldName) actions.set(a.fieldName, a.actions);
check(annotations.some((a) => a.subtype === "3D"), "pdf.js lists the 3D annotation");
const expected = {
    Reset: ["Action", "reset();"],
    "Play to stop": ["Action", "playToStop();"],
    Play: ["Action", "play();"],
    Stop: ["Action", "pause();"],
    "Enable Animation": ["Action", "initialize();"],
    lbAnimations: ["Keystroke", "changeAnimation();"],
};
for (const [field, [kind, script]] of Object.entries(expected))
    check(actions.get(field) && actions.get(field)[kind] && actions.get(field)[kind][0] === script, `${field} runs ${script}`);
check(actions.has("textOutput"), "pdf.js lists the text field");
const fieldObjects = await pdf.getFieldObjects();
check(fieldObjects && Object.keys(fieldObjects).length === 7, "the form has the seven fields");
const documentScripts = Object.values((await pdf.getJSActions()) || {}).flat();
check(documentScripts.length === 1, "one document-level script");
const documentScript = documentScripts[0] || "";

// qpdf, an independent reader: the U3D stream decoded, and the controller it starts.
const json = JSON.parse(
    execFileSync("qpdf", ["--json=2", "--json-stream-data=inline", "--decode-level=generalized", out], {
        encoding: "utf8",
        maxBuffer: 1 << 30,
    }),
);
const objects = json.qpdf[1];
const streamOf = (ref) => objects["obj:" + ref] && objects["obj:" + ref].stream;
const u3dEntry = Object.values(objects).find((o) => o.stream && o.stream.dict["/Subtype"] === "/U3D");
check(u3dEntry, "qpdf finds the U3D stream");
const u3d = Buffer.from(u3dEntry.stream.data, "base64");
check(u3d.subarray(0, 4).toString("latin1") === "U3D\0", "the U3D stream decodes to U3D data");
const controllerScript = Buffer.from(streamOf(u3dEntry.stream.dict["/OnInstantiate"]).data, "base64").toString("latin1");
check(controllerScript.includes("createController"), "the 3D stream starts the controller");
check(controllerScript.includes(quietText ? "var showText = false;" : "var showText = true;"), "text output switch");

// The player in the fake viewer.
const u3dNodes = readU3d(new Uint8Array(u3d));
const state = (chapter, stop) =>
    JSON.parse(run(["state", guide, "--chapter", String(chapter), ...(stop ? ["--stop", String(stop)] : []), ...languageArgs]));
const viewer = new FakeViewer(u3dNodes, 64);
viewer.instantiate(controllerScript);
viewer.openDocument(documentScript);
const old = new FakeViewer(u3dNodes, 64, 7);
old.instantiate(controllerScript);
old.openDocument(documentScript);
old.act("initialize();");
old.act("initialize();");
check(old.alerts.length === 1 && old.alerts[0].cTitle === "Version 8.1. required", "an old viewer is told once");
check(!old.controller, "an old viewer gets no player");

viewer.act("initialize();");
check(viewer.activations[0] === true, "the 3D annotation is activated");
check(viewer.controller, "the controller is made");
check(viewer.fields.get("Enable Animation").display === 1, "the enable button hides itself");
const list = viewer.fields.get("lbAnimations");
const chapters = viewer.doc.kinemo.chapters.length;
check(chapters > 0 && list.items.length === chapters, "one list item per chapter");
check(quietText ? list.cleared === 0 : list.cleared === 1, "the list is cleared only with text output");

// U3D node name "Part(17_7)" -> node id 17 of the guide; the root keeps its own name.
const idOf = (name) => {
    const m = /\((\d+)_\d+\)$/.exec(name);
    return m ? Number(m[1]) : null;
};
const parentName = new Map(u3dNodes.map((n) => [n.name, n.parents[0] || null]));
const rotate = ([ax, ay, az, angle], [x, y, z]) => {
    const len = Math.hypot(ax, ay, az) || 1;
    [ax, ay, az] = [ax / len, ay / len, az / len];
    const c = Math.cos(angle), s = Math.sin(angle), d = (ax * x + ay * y + az * z) * (1 - c);
    return [
        x * c + (ay * z - az * y) * s + ax * d,
        y * c + (az * x - ax * z) * s + ay * d,
        z * c + (ax * y - ay * x) * s + az * d,
    ];
};
const unit = (v) => {
    const n = Math.hypot(...v) || 1;
    return v.map((x) => x / n);
};

function compare(expected, rewound, where) {
    const byId = new Map(expected.nodes.map((n) => [n.id, n]));
    const stateOf = (name) => (name === "root(1_0)" ? expected.nodes.find((n) => n.name === "root") : byId.get(idOf(name)));
    const shownInGuide = (name, depth = 0) => {
        const n = stateOf(name);
        if (!n || depth > 1000) return true;
        const parent = parentName.get(name);
        return n.visible && (!parent || shownInGuide(parent, depth + 1));
    };
    const text = viewer.fields.get("textOutput").value;
    check(text === (quietText ? "" : expected.text), `${where}: text "${text}", guide "${expected.text}"`);
    const animation = viewer.activeAnimation;
    check(animation && near(animation.currentTime, expected.time, 1e-6), `${where}: time ${animation && animation.currentTime}, guide ${expected.time}`);
    if (expected.camera) {
        const cam = viewer.camera;
        const position = [cam.position.x, cam.position.y, cam.position.z];
        check(nearAll(position, expected.camera.position, 1e-3), `${where}: camera at ${position}, guide ${expected.camera.position}`);
        const look = unit([cam.targetPosition.x - position[0], cam.targetPosition.y - position[1], cam.targetPosition.z - position[2]]);
        const guideLook = rotate(expected.camera.orientation, [0, 0, -1]);
        check(nearAll(look, guideLook, 2e-3), `${where}: camera looks along ${look}, guide ${guideLook}`);
        const up = unit([cam.up.x, cam.up.y, cam.up.z]);
        check(nearAll(up, rotate(expected.camera.orientation, [0, 1, 0]), 2e-3), `${where}: camera up ${up}`);
    }
    for (const node of viewer.nodes) {
        const guideNode = stateOf(node.name);
        if (!guideNode) continue;
        const shown = shownInGuide(node.name);
        check(node.visible === shown, `${where}: ${node.name} ${node.visible ? "shown" : "hidden"}, guide ${shown ? "shows" : "hides"} it`);
        if (!node.material || !guideNode.diffuseColor) continue;
        const d = node.material.diffuseColor;
        const colour = [d.r, d.g, d.b];
        if (colour.every((v) => v === SENTINEL)) {
            const before = rewound.nodes.find((n) => n.id === guideNode.id);
            check(before && nearAll(guideNode.diffuseColor, before.diffuseColor, 1e-3), `${where}: ${node.name} was recoloured by the guide only`);
        } else {
            check(nearAll(colour, guideNode.diffuseColor, 2e-3), `${where}: ${node.name} colour ${colour}, guide ${guideNode.diffuseColor}`);
            check(near(1 - node.material.opacity, guideNode.transparency, 2e-3), `${where}: ${node.name} transparency`);
        }
    }
}

let stopsPlayed = 0;
for (let c = 0; c < chapters; c++) {
    list.currentValueIndices = c;
    viewer.act("changeAnimation();", { changeEx: String(c), willCommit: false });
    check(viewer.fields.get("Play").focused, "the focus moves to Play");
    check(viewer.activeAnimation === viewer.animations[c], `chapter ${c + 1} activates its U3D animation`);
    const stops = viewer.controller.events.filter((e) => e.type === "Stop").length;
    const rewound = state(c + 1, 0);
    for (let k = 1; k <= stops; k++) {
        if (k > 1) {
            viewer.act("playToStop();");
            viewer.runFrames();
        }
        compare(state(c + 1, k), rewound, `chapter ${c + 1} stop ${k}`);
        stopsPlayed++;
    }
    // Reset brings back the first stop, whatever was played.
    viewer.act("play();");
    viewer.runFrames(0.25);
    viewer.act("reset();");
    if (stops > 0) compare(state(c + 1, 1), rewound, `chapter ${c + 1} after reset`);
}
// Pause holds the time.
viewer.act("play();");
for (const h of viewer.handlers) h.onEvent({ deltaTime: 0.01 });
viewer.act("pause();");
const held = viewer.controller.time;
for (const h of viewer.handlers) h.onEvent({ deltaTime: 1 });
check(viewer.controller.time === held, "pause holds the time");

console.log(`${chapters} chapters, ${stopsPlayed} stops compared, ${failures} failures`);
process.exit(failures === 0 && stopsPlayed > 0 ? 0 : 1);
