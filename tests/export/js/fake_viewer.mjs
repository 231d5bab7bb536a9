// A small stand-in for a PDF viewer's 3D and forms scripting: a scene of nodes read from the U3D
// data (names, parents, the root's metadata), meshes with materials, one camera, the U3D
// animations, a time event loop, and form fields. The player scripts run in it unchanged.
import vm from "node:vm";

export const SENTINEL = 0.123;  // the diffuse colour every material starts with

const utf8 = new TextDecoder("utf-8");

// Nodes (name, parents) and metadata of the model and group nodes in a U3D file; the view nodes
// (name, parents, matrix, columns first) as its views property.
export function readU3d(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const nodes = [];
    const views = [];
    const pad = (n) => (n + 3) & ~3;
    function string(p) {
        const n = view.getUint16(p, true);
        return [utf8.decode(bytes.subarray(p + 2, p + 2 + n)), p + 2 + n];
    }
    function metadata(p, size) {
        const pairs = [];
        if (size === 0) return pairs;
        const count = view.getUint32(p, true);
        p += 4;
        for (let i = 0; i < count; i++) {
            const attributes = view.getUint32(p, true);
            let key, value;
            [key, p] = string(p + 4);
            if (attributes & 1) {
                const n = view.getUint32(p, true);
                value = "";
                p += 4 + n;
            } else {
                [value, p] = string(p);
            }
            pairs.push([key, value]);
        }
        return pairs;
    }
    function block(p, end) {
        if (p + 12 > end) throw new Error("U3D block header past the end");
        const type = view.getUint32(p, true);
        const dataSize = view.getUint32(p + 4, true);
        const metaSize = view.getUint32(p + 8, true);
        const data = p + 12;
        const meta = data + pad(dataSize);
        const next = meta + pad(metaSize);
        if (next > end) throw new Error("U3D block past the end");
        if (type === 0xffffff14) {
            let q;
            [, q] = string(data);
            const attributes = view.getUint32(q + 4, true);
            q += 8;
            if (attributes & 1) q += 16;
            if (attributes & 2) q += 24;
            q = data + pad(q - data);
            const count = view.getUint32(q, true);
            q += 4;
            for (let i = 0; i < count; i++) q = block(q, data + dataSize);
        } else if (type === 0xffffff21 || type === 0xffffff22 || type === 0xffffff24) {
            let [name, q] = string(data);
            const parents = [];
            const matrices = [];
            const n = view.getUint32(q, true);
            q += 4;
            for (let i = 0; i < n; i++) {
                let parent;
                [parent, q] = string(q);
                parents.push(parent);
                const m = [];
                for (let k = 0; k < 16; k++) m.push(view.getFloat32(q + 4 * k, true));
                matrices.push(m);
                q += 64;
            }
            if (type === 0xffffff24) views.push({ name, parents, matrix: matrices[0] });
            else nodes.push({ name, parents, model: type === 0xffffff22, metadata: metadata(meta, metaSize) });
        }
        return next;
    }
    let p = 0;
    while (p < bytes.length) p = block(p, bytes.length);
    nodes.views = views;
    return nodes;
}

class Vector3 {
    constructor(x = 0, y = 0, z = 0) {
        this.set(x, y, z);
    }
    set(x, y, z) {
        this.x = x;
        this.y = y;
        this.z = z;
    }
}

class Color {
    constructor(r = 0, g = 0, b = 0) {
        this.r = r;
        this.g = g;
        this.b = b;
    }
}

class Field {
    constructor(name) {
        this.name = name;
        this.value = "";
        this.display = 0;
        this.items = [];
        this.cleared = 0;
        this.currentValueIndices = -1;
        this.focused = false;
    }
    setItems(items) {
        this.items = items.map((i) => (Array.isArray(i) ? i : [i, i]));
    }
    clearItems() {
        this.items = [];
        this.cleared++;
    }
    setFocus() {
        this.focused = true;
    }
}

// The viewer: one page, one 3D annotation over the U3D nodes, the player's fields.
export class FakeViewer {
    constructor(u3dNodes, chapterCount, version = 9) {
        this.alerts = [];
        this.handlers = [];
        this.activations = [];
        const byName = new Map();
        this.nodes = u3dNodes.map((n) => {
            const node = { name: n.name, parent: null, visible: true, metadataString: "" };
            if (n.model) node.material = { diffuseColor: new Color(SENTINEL, SENTINEL, SENTINEL), opacity: 1 };
            node.metadataString = n.metadata.map(([k, v]) => `${k}\t${v}\n`).join("");
            byName.set(n.name, node);
            return node;
        });
        u3dNodes.forEach((n, i) => {
            if (n.parents.length && n.parents[0]) this.nodes[i].parent = byName.get(n.parents[0]) || null;
        });
        this.byName = byName;
        // The camera starts where the file's first view puts it: looking down its -z axis.
        this.camera = { position: new Vector3(), targetPosition: new Vector3(0, 0, -1), up: new Vector3(0, 1, 0), fov: 0.8 };
        const first = (u3dNodes.views || [])[0];
        if (first && first.matrix) {
            const m = first.matrix;
            this.camera.position.set(m[12], m[13], m[14]);
            this.camera.targetPosition.set(m[12] - m[8], m[13] - m[9], m[14] - m[10]);
            this.camera.up.set(m[4], m[5], m[6]);
        }
        this.animations = [];
        for (let i = 0; i < chapterCount; i++) this.animations.push({ index: i, currentTime: 0, endTime: 0 });
        this.activeAnimation = null;
        this.backgroundColour = null;
        const viewer = this;
        const scene = {
            nodes: {
                get count() {
                    return viewer.nodes.length;
                },
                getByIndex: (i) => viewer.nodes[i],
                getByName: (name) => byName.get(name) || null,
            },
            cameras: { count: 1, getByIndex: () => viewer.camera },
            animations: { count: this.animations.length, getByIndex: (i) => viewer.animations[i] },
            activateAnimation: (a) => {
                viewer.activeAnimation = a;
            },
            background: {
                setColor: (c) => {
                    viewer.backgroundColour = c;
                },
            },
        };
        function TimeEventHandler() {
            this.onEvent = null;
        }
        this.context3D = vm.createContext({
            scene,
            runtime: { addEventHandler: (h) => viewer.handlers.push(h), removeEventHandler: () => {} },
            TimeEventHandler,
            Vector3,
            Color,
            host: {},
            console,
        });
        this.fields = new Map();
        for (const name of ["Reset", "Play to stop", "Play", "Stop", "Enable Animation", "lbAnimations", "textOutput"])
            this.fields.set(name, new Field(name));
        const annotation = {
            set activated(on) {
                viewer.activations.push(on);
            },
            get context3D() {
                return viewer.activations.length ? viewer.context3D : undefined;
            },
        };
        this.doc = vm.createContext({
            getField: (name) => viewer.fields.get(name) || null,
            getAnnots3D: (page) => (page === 0 ? [annotation] : []),
            pageNum: 0,
            numPages: 1,
            app: {
                viewerVersion: version,
                alert: (a) => viewer.alerts.push(a),
                thermometer: { begin() {}, end() {}, value: 0, text: "", duration: 100 },
                setTimeOut: () => {},
            },
            display: { visible: 0, hidden: 1, noPrint: 2, noView: 3 },
            event: undefined,
            console,
        });
    }

    // The controller's script as the 3D annotation's OnInstantiate runs it.
    instantiate(controllerScript) {
        vm.runInContext(controllerScript, this.context3D, { filename: "controller.js" });
    }
    openDocument(documentScript) {
        vm.runInContext(documentScript, this.doc, { filename: "document.js" });
    }
    // A field's action, run as the forms engine runs it; event as the action sees it.
    act(script, event) {
        this.doc.event = event;
        vm.runInContext(script, this.doc, { filename: "action.js" });
        this.doc.event = undefined;
    }
    get controller() {
        return this.doc.kinemo.controller;
    }
    // Frames of the given length until the controller stops playing (or a limit is reached).
    runFrames(seconds = 1 / 30, limit = 100000) {
        let frames = 0;
        while (this.controller && this.controller.isPlaying() && frames < limit) {
            for (const h of this.handlers) h.onEvent({ deltaTime: seconds });
            frames++;
        }
        return frames;
    }
}
