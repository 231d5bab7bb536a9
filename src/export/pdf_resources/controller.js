// Kinemo animation controller. Runs inside the 3D annotation: plays one chapter's events (camera
// flights, parts appearing, disappearing and changing colour, texts and stops) on the scene's
// nodes, materials and camera, beside the chapter's U3D animation that moves the parts. The
// document's script creates it with createController and hands it the events of a chapter.
var showText = true;

function KinemoController(textField) {
    this.textField = textField;
    this.events = [];
    this.time = 0;
    this.next = 0;
    this.active = [];
    this.playing = false;
    this.stopAt = -1;
    this.endTime = 0;
    this.animation = null;
    this.collectNodes();
    var self = this;
    this.handler = new TimeEventHandler();
    this.handler.onEvent = function (event) {
        self.tick(event.deltaTime);
    };
    runtime.addEventHandler(this.handler);
}

// Every node by name, the nodes at and below each node, and every material as the file has it.
KinemoController.prototype.collectNodes = function () {
    this.nodes = [];
    this.byName = {};
    this.below = {};
    this.baseMaterials = [];
    var count = scene.nodes.count;
    for (var i = 0; i < count; i++) {
        var node = scene.nodes.getByIndex(i);
        this.nodes.push(node);
        this.byName[node.name] = node;
        var material = node.material;
        if (material && material.diffuseColor) {
            var d = material.diffuseColor;
            this.baseMaterials.push({ material: material, r: d.r, g: d.g, b: d.b, opacity: material.opacity });
        }
    }
    for (var j = 0; j < this.nodes.length; j++) {
        var at = this.nodes[j];
        // A parent chain never runs longer than the node list; a cycle must not hang the viewer.
        for (var depth = 0; at && depth <= this.nodes.length; depth++) {
            var list = this.below[at.name];
            if (!list) list = this.below[at.name] = [];
            list.push(this.nodes[j]);
            at = at.parent;
        }
    }
};

KinemoController.prototype.setText = function (text) {
    if (!showText || !this.textField) return;
    this.textField.value = text;
};

KinemoController.prototype.setVisible = function (name, visible) {
    var list = this.below[name];
    if (!list) return;
    for (var i = 0; i < list.length; i++) list[i].visible = visible;
};

KinemoController.prototype.setColour = function (name, r, g, b, transparency) {
    var list = this.below[name];
    if (!list) return;
    for (var i = 0; i < list.length; i++) {
        var material = list[i].material;
        if (!material || !material.diffuseColor) continue;
        material.diffuseColor = new Color(r, g, b);
        material.opacity = 1 - transparency;
    }
};

KinemoController.prototype.restoreScene = function () {
    for (var i = 0; i < this.nodes.length; i++) this.nodes[i].visible = true;
    for (var j = 0; j < this.baseMaterials.length; j++) {
        var m = this.baseMaterials[j];
        m.material.diffuseColor = new Color(m.r, m.g, m.b);
        m.material.opacity = m.opacity;
    }
};

function kinemoMix(a, b, f) {
    return a + (b - a) * f;
}

function kinemoMixVector(a, b, f) {
    return { x: kinemoMix(a.x, b.x, f), y: kinemoMix(a.y, b.y, f), z: kinemoMix(a.z, b.z, f) };
}

// The camera between two views: position, target point and up point move on straight lines.
KinemoController.prototype.placeCamera = function (from, to, f) {
    var camera = scene.cameras.getByIndex(0);
    if (!camera) return;
    var origin = kinemoMixVector(from.origin, to.origin, f);
    var target = kinemoMixVector(from.forward, to.forward, f);
    var up = kinemoMixVector(from.up, to.up, f);
    camera.position.set(origin.x, origin.y, origin.z);
    camera.targetPosition.set(target.x, target.y, target.z);
    camera.up.set(up.x - origin.x, up.y - origin.y, up.z - origin.z);
    var fov = kinemoMix(from.fov, to.fov, f);
    if (fov > 0) camera.fov = fov * Math.PI / 180;
};

// Makes chapter index current with its events (ascending start times) and the background.
KinemoController.prototype.load = function (index, events, background) {
    this.playing = false;
    this.events = events || [];
    this.endTime = 0;
    for (var i = 0; i < this.events.length; i++) {
        var e = this.events[i];
        this.endTime = Math.max(this.endTime, e.start + (e.time > 0 ? e.time : 0));
    }
    this.animation = null;
    if (scene.animations && index < scene.animations.count) {
        this.animation = scene.animations.getByIndex(index);
        if (scene.activateAnimation) scene.activateAnimation(this.animation);
        if (this.animation && this.animation.endTime > this.endTime) this.endTime = this.animation.endTime;
    }
    if (background && scene.background && scene.background.setColor)
        scene.background.setColor(new Color(background.r, background.g, background.b));
};

KinemoController.prototype.startEvent = function (e) {
    switch (e.type) {
        case "Appear":
            this.setVisible(e.node, true);
            break;
        case "Disappear":
            this.setVisible(e.node, false);
            break;
        case "Text":
            this.setText(e.text);
            break;
        case "Viewpoint":
        case "Color":
            this.active.push(e);
            break;
        default:
            break;
    }
};

KinemoController.prototype.applyActive = function (t) {
    var still = [];
    for (var i = 0; i < this.active.length; i++) {
        var e = this.active[i];
        var f = e.time > 0 ? (t - e.start) / e.time : 1;
        if (f < 0) f = 0;
        if (f > 1) f = 1;
        if (e.type == "Viewpoint") {
            this.placeCamera(e.from, e.to, f);
        } else {
            this.setColour(e.node, kinemoMix(e.from.diffuse.r, e.to.diffuse.r, f),
                kinemoMix(e.from.diffuse.g, e.to.diffuse.g, f), kinemoMix(e.from.diffuse.b, e.to.diffuse.b, f),
                kinemoMix(e.from.transparency, e.to.transparency, f));
        }
        if (f < 1) still.push(e);
    }
    this.active = still;
};

// Applies every event due by chapter time t, in order, and moves the U3D animation along.
KinemoController.prototype.advanceTo = function (t) {
    while (this.next < this.events.length && this.events[this.next].start <= t + 1e-9) {
        this.startEvent(this.events[this.next]);
        this.next++;
    }
    this.applyActive(t);
    this.time = t;
    if (this.animation) this.animation.currentTime = t;
};

KinemoController.prototype.firstStopAfter = function (t) {
    for (var i = 0; i < this.events.length; i++)
        if (this.events[i].type == "Stop" && this.events[i].start > t + 1e-9) return this.events[i].start;
    return -1;
};

KinemoController.prototype.reset = function () {
    this.playing = false;
    this.setText("");
    this.restoreScene();
    this.time = 0;
    this.next = 0;
    this.active = [];
    var stop = this.firstStopAfter(-1);
    this.advanceTo(stop >= 0 ? stop : 0);
};

KinemoController.prototype.play = function () {
    if (this.time >= this.endTime) return;
    this.stopAt = -1;
    this.playing = true;
};

KinemoController.prototype.playToStop = function () {
    if (this.time >= this.endTime) return;
    this.stopAt = this.firstStopAfter(this.time);
    this.playing = true;
};

KinemoController.prototype.pause = function () {
    this.playing = false;
};

KinemoController.prototype.isPlaying = function () {
    return this.playing;
};

KinemoController.prototype.tick = function (seconds) {
    if (!this.playing) return;
    if (!(seconds > 0)) return;
    var t = this.time + seconds;
    if (this.stopAt >= 0 && t >= this.stopAt) {
        t = this.stopAt;
        this.playing = false;
    }
    if (t >= this.endTime) {
        t = this.endTime;
        this.playing = false;
    }
    this.advanceTo(t);
};

function createController(textField) {
    return new KinemoController(textField);
}
