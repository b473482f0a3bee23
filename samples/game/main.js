// The sample game: draws a few textured sprites through the native renderer
// (a scene of script-shared nodes drawn by RenderFlow.render, with a
// particle trail behind the player), moves the player's star with the
// keyboard and the mouse, logs, counts frames and closes cleanly. Where the
// renderer is missing it draws the same sprites through `__gl`.
//
//   Arrow keys / WASD   move the player's star
//   Mouse click         send the player's star to the clicked point
//   Escape              close the game
//   R                   restart the script engine
//   F                   toggle 60 / 30 frames per second
//   L                   append a line to game_log.txt
//   V (hold)            record a voice message; on release it is sent,
//                       fetched back by its id and played
//
// Native drawing: every sprite is a node of one unit of shared node arrays
// (renderer.NodeMemPool) with a SimpleSprite2D assembler; each frame the
// script writes the nodes' positions and rotations into those arrays and
// calls RenderFlow.render once. An orthographic camera maps world units to
// window pixels (world y up). The `__gl` fallback works as in a WebGL page:
// one shader program, one texture (star.png, loaded with jsb.loadImage), one
// vertex buffer refilled every frame, one drawArrays call. Game positions
// are in window pixels with the origin at the top left, the same space as
// mouse events.
//
// star.png (64x64, transparent background) was made with ImageMagick:
//   convert -size 64x64 xc:none -fill '#ffd23a' -stroke '#b05a00' -strokewidth 3 \
//     -draw "polygon 32,3 39.3,22.9 60.5,23.7 43.9,36.9 49.6,57.3 32,45.5 14.4,57.3 20.1,36.9 3.5,23.7 24.7,22.9" \
//     -fill '#fff4b0' -stroke none -draw "circle 28,28 28,24" -strip -depth 8 -define png:color-type=6 star.png
(function () {
    var KEY_ESCAPE = 27, KEY_R = 82, KEY_F = 70, KEY_L = 76, KEY_V = 86;
    var KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40;
    var KEY_A = 65, KEY_D = 68, KEY_S = 83, KEY_W = 87;
    var KEY_P = 80;

    // chime.ogg (0.35 s, 880 Hz) was written by sox:
    //   sox -n -r 22050 -c 1 chime.ogg synth 0.35 sine 880 fade 0 0.35 0.3 gain -8
    function playChime() {
        var id = jsb.AudioEngine.play2d('chime.ogg', false, 0.6);
        console.log('[sample] chime ' + id);
    }

    // The GL constants this sample uses (`__gl` takes the numbers).
    var GL = {
        COLOR_BUFFER_BIT: 0x4000,
        TRIANGLES: 0x0004,
        BLEND: 0x0BE2,
        DEPTH_TEST: 0x0B71,
        CULL_FACE: 0x0B44,
        ONE: 1,
        SRC_ALPHA: 0x0302,
        ONE_MINUS_SRC_ALPHA: 0x0303,
        ARRAY_BUFFER: 0x8892,
        DYNAMIC_DRAW: 0x88E8,
        FLOAT: 0x1406,
        TEXTURE_2D: 0x0DE1,
        TEXTURE0: 0x84C0,
        TEXTURE_MIN_FILTER: 0x2801,
        TEXTURE_MAG_FILTER: 0x2800,
        TEXTURE_WRAP_S: 0x2802,
        TEXTURE_WRAP_T: 0x2803,
        LINEAR: 0x2601,
        CLAMP_TO_EDGE: 0x812F,
        RGBA: 0x1908,
        UNSIGNED_BYTE: 0x1401,
        VERTEX_SHADER: 0x8B31,
        FRAGMENT_SHADER: 0x8B30,
        COMPILE_STATUS: 0x8B81,
        LINK_STATUS: 0x8B82
    };
    var gl = __gl;

    var fps = 60;
    var frames = 0;
    var lastReport = 0;

    // The drawing area in window pixels; a resize updates it.
    var screen = { width: window.innerWidth || 1920, height: window.innerHeight || 1080 };

    console.log('[sample] main.js started, window ' + screen.width + 'x' + screen.height);
    playChime();
    jsb.setPreferredFramesPerSecond(fps);

    // ---- Shaders ----------------------------------------------------------
    // Written as for WebGL; the engine adapts the source to desktop GL.
    // a_position is in window pixels, u_screen turns it into clip space.
    var VERTEX_SHADER =
        'attribute vec2 a_position;\n' +
        'attribute vec2 a_texCoord;\n' +
        'attribute vec4 a_color;\n' +
        'uniform vec2 u_screen;\n' +
        'varying vec2 v_texCoord;\n' +
        'varying vec4 v_color;\n' +
        'void main() {\n' +
        '    vec2 clip = vec2(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0);\n' +
        '    gl_Position = vec4(clip, 0.0, 1.0);\n' +
        '    v_texCoord = a_texCoord;\n' +
        '    v_color = a_color;\n' +
        '}\n';
    var FRAGMENT_SHADER =
        'precision mediump float;\n' +
        'uniform sampler2D u_texture;\n' +
        'varying vec2 v_texCoord;\n' +
        'varying vec4 v_color;\n' +
        'void main() {\n' +
        '    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;\n' +
        '}\n';

    // A GL program from two shader sources, or null with a log line that
    // names `what`. The sample's other files use it too (sampleLinkProgram).
    function linkProgram(vertexSource, fragmentSource, what) {
        function compile(type, source) {
            var shader = gl.createShader(type);
            gl.shaderSource(shader, source);
            gl.compileShader(shader);
            if (!gl.getShaderParameter(shader, GL.COMPILE_STATUS)) {
                console.log('[sample] ' + what + ' shader compile failed: ' + gl.getShaderInfoLog(shader));
                gl.deleteShader(shader);
                return null;
            }
            return shader;
        }
        var vs = compile(GL.VERTEX_SHADER, vertexSource);
        var fs = compile(GL.FRAGMENT_SHADER, fragmentSource);
        if (!vs || !fs) {
            return null;
        }
        var program = gl.createProgram();
        gl.attachShader(program, vs);
        gl.attachShader(program, fs);
        gl.linkProgram(program);
        // The program keeps the compiled code; the shader objects can go.
        gl.deleteShader(vs);
        gl.deleteShader(fs);
        if (!gl.getProgramParameter(program, GL.LINK_STATUS)) {
            console.log('[sample] ' + what + ' program link failed: ' + gl.getProgramInfoLog(program));
            return null;
        }
        return program;
    }
    window.sampleLinkProgram = linkProgram;

    // ---- Renderer state ---------------------------------------------------
    var MAX_SPRITES = 32;
    var FLOATS_PER_VERTEX = 8;  // x, y, u, v, r, g, b, a
    var VERTEX_BYTES = FLOATS_PER_VERTEX * 4;
    var FLOATS_PER_SPRITE = 6 * FLOATS_PER_VERTEX;  // two triangles

    var program = linkProgram(VERTEX_SHADER, FRAGMENT_SHADER, 'sprite');
    var loc = null;
    var vertexBuffer = null;
    var vertices = new Float32Array(MAX_SPRITES * FLOATS_PER_SPRITE);
    var texture = null;               // made when star.png has loaded
    var premultipliedTexture = false; // decides the blend function
    var reportedGLError = false;

    if (program) {
        loc = {
            position: gl.getAttribLocation(program, 'a_position'),
            texCoord: gl.getAttribLocation(program, 'a_texCoord'),
            color: gl.getAttribLocation(program, 'a_color'),
            screen: gl.getUniformLocation(program, 'u_screen'),
            texture: gl.getUniformLocation(program, 'u_texture')
        };
        vertexBuffer = gl.createBuffer();
        gl.bindBuffer(GL.ARRAY_BUFFER, vertexBuffer);
        gl.bufferData(GL.ARRAY_BUFFER, vertices.byteLength, GL.DYNAMIC_DRAW);
    }

    // ---- Loading the texture ----------------------------------------------
    // jsb.loadImage decodes on a worker thread and calls back on the main
    // thread with the pixels and the GL upload parameters.
    jsb.loadImage('star.png', function (image, error) {
        if (!image || !image.data) {
            console.log('[sample] star.png did not load' + (error ? ': ' + error.errorMsg : ''));
            return;
        }
        if (image.compressed) {
            console.log('[sample] star.png: compressed data is not handled by this sample');
            return;
        }
        texture = gl.createTexture();
        gl.bindTexture(GL.TEXTURE_2D, texture);
        // The last argument is the unpack alignment; 0 lets the engine pick.
        gl.texImage2D(GL.TEXTURE_2D, 0, image.glInternalFormat, image.width, image.height, 0,
                      image.glFormat, image.glType, image.data, 0);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.LINEAR);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.LINEAR);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
        premultipliedTexture = !!image.premultiplyAlpha;
        try {
            nativeScene = makeNativeScene(image);
            // Other files of the sample draw themselves with raw GL only
            // without it; with it they are parts of its scene.
            window.sampleDrawsNatively = !!nativeScene;
        } catch (e) {
            console.log('[sample] native renderer unavailable, drawing through __gl: ' + e);
            nativeScene = null;
        }
        var err = gl.getError();
        console.log('[sample] star.png loaded, ' + image.width + 'x' + image.height +
                    (premultipliedTexture ? ', premultiplied alpha' : '') + (err ? ', GL error ' + err : ''));
    });

    // ---- Sprites ----------------------------------------------------------
    // A sprite is a position (its centre), a size, a rotation and a tint.
    function makeSprite(x, y, size, tint) {
        return { x: x, y: y, size: size, angle: 0, tint: tint, vx: 0, vy: 0, spin: 0 };
    }

    var player = makeSprite(screen.width / 2, screen.height / 2, 128, [1, 1, 1, 1]);
    var PLAYER_SPEED = 600;  // pixels per second
    var target = null;       // where a mouse click sent the player

    // A handful of tinted stars drifting around and bouncing off the edges.
    // The tint multiplies the texture's colours, so on a yellow star red,
    // green and pink show best; an alpha below 1 makes a star see-through.
    var TINTS = [[1, 0.45, 0.3, 1], [0.45, 1, 0.35, 1], [1, 0.55, 0.9, 1], [1, 0.75, 0.3, 1],
                 [0.6, 1, 0.9, 0.8], [1, 1, 1, 0.5]];
    var drifters = [];
    for (var i = 0; i < TINTS.length; ++i) {
        var angle = i / TINTS.length * Math.PI * 2;
        var s = makeSprite(screen.width / 2 + Math.cos(angle) * screen.width * 0.3,
                           screen.height / 2 + Math.sin(angle) * screen.height * 0.3,
                           48 + 16 * (i % 3), TINTS[i]);
        s.vx = Math.cos(angle + 1) * (120 + 20 * i);
        s.vy = Math.sin(angle + 1) * (120 + 20 * i);
        s.spin = (i % 2 ? 1 : -1) * (0.5 + 0.2 * i);  // radians per second
        drifters.push(s);
    }

    // Writes the two triangles of one sprite at vertices[offset...] and
    // returns the next offset.
    function writeSprite(sprite, offset) {
        var h = sprite.size / 2;
        var c = Math.cos(sprite.angle), sn = Math.sin(sprite.angle);
        var t = sprite.tint;
        // Corners: top left, top right, bottom right, bottom left, with the
        // texture's first row (v = 0) at the top.
        var corners = [[-h, -h, 0, 0], [h, -h, 1, 0], [h, h, 1, 1], [-h, h, 0, 1]];
        var order = [0, 1, 2, 0, 2, 3];
        for (var k = 0; k < 6; ++k) {
            var p = corners[order[k]];
            vertices[offset++] = sprite.x + p[0] * c - p[1] * sn;
            vertices[offset++] = sprite.y + p[0] * sn + p[1] * c;
            vertices[offset++] = p[2];
            vertices[offset++] = p[3];
            // A premultiplied texture wants a premultiplied tint as well.
            var a = t[3], m = premultipliedTexture ? a : 1;
            vertices[offset++] = t[0] * m;
            vertices[offset++] = t[1] * m;
            vertices[offset++] = t[2] * m;
            vertices[offset++] = a;
        }
        return offset;
    }


    // ---- Native renderer scene ---------------------------------------------
    // Built once the texture has loaded (makeNativeScene); null until then,
    // and for good when the renderer namespace is missing.
    var nativeScene = null;

    // Screen-fixed panels that the sample's other files add (src/text.js's
    // text panel): each {x, y, width, height} in window pixels from the top
    // left, with `pixels` (premultiplied RGBA, rows top down) and `dirty`.
    // When the native scene is made each becomes a sprite of it, drawn after
    // the stars, and `native` is set; otherwise the panel draws itself.
    var overlays = window.sampleOverlays = window.sampleOverlays || [];

    // Scene parts that the sample's other files add (src/spine.js's kite,
    // src/armature.js's knight): each {name, attach: function (R, index, node),
    // frame: function (R, sec)}. When the native scene is made each part gets
    // a node of its own under the root (after the stars, before the panels):
    // `attach` receives the scene's shared objects (R: device, forward
    // renderer, vertex format, node arrays R.u), the node's index in those
    // arrays and its renderer.NodeProxy, and puts its drawing on the node;
    // `frame`, when given, runs before every native frame. Without the native
    // renderer the parts are never attached.
    var sceneParts = window.sampleSceneParts = window.sampleSceneParts || [];

    var SPRITE_VERT =
        'attribute vec2 a_position;\n' +
        'attribute vec2 a_uv0;\n' +
        'attribute vec4 a_color;\n' +
        'uniform mat4 qz_matWorld;\n' +
        'uniform mat4 qz_matViewProj;\n' +
        'varying vec2 v_uv;\n' +
        'varying vec4 v_color;\n' +
        'void main() {\n' +
        '    v_uv = a_uv0;\n' +
        '    v_color = a_color;\n' +
        '    gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 0.0, 1.0);\n' +
        '}\n';
    var SPRITE_FRAG =
        'precision mediump float;\n' +
        'uniform sampler2D texture;\n' +
        'varying vec2 v_uv;\n' +
        'varying vec4 v_color;\n' +
        'void main() {\n' +
        '    gl_FragColor = texture2D(texture, v_uv) * v_color;\n' +
        '}\n';

    // A colour as the vertex word (ABGR bytes), premultiplied when asked.
    function colorWord(t, premultiplied) {
        var m = premultiplied ? t[3] : 1;
        var r = Math.round(t[0] * m * 255), g = Math.round(t[1] * m * 255), b = Math.round(t[2] * m * 255);
        var a = Math.round(t[3] * 255);
        return ((a << 24) | (b << 16) | (g << 8) | r) >>> 0;
    }

    function makeNativeScene(image) {
        if (typeof renderer === 'undefined' || typeof gfx === 'undefined') {
            return null;
        }
        var R = {dev: gfx.Device.getInstance()};
        R.texture = new gfx.Texture2D();
        R.texture.init(R.dev, {width: image.width, height: image.height, images: [image.data],
                               glInternalFormat: image.glInternalFormat, glFormat: image.glFormat,
                               glType: image.glType, minFilter: 1, magFilter: 1, wrapS: 33071, wrapT: 33071,
                               premultiplyAlpha: !!image.premultiplyAlpha});
        R.forward = new renderer.ForwardRenderer();
        R.forward.init(R.dev, [{id: 0, name: 'sprite', vert: SPRITE_VERT, frag: SPRITE_FRAG, defines: []}],
                       null, screen.width, screen.height);
        R.format = new gfx.VertexFormatNative([
            {name: 'a_position', type: GL.FLOAT, num: 2},
            {name: 'a_uv0', type: GL.FLOAT, num: 2},
            {name: 'a_color', type: 0x1401, num: 4, normalize: true}]);
        R.scene = new renderer.Scene();
        R.pool = new renderer.NodeMemPool();
        R.flow = new renderer.RenderFlow(R.dev, R.scene, R.forward);
        // One material: the star texture, alpha blending, no depth, no culling.
        R.effect = new renderer.EffectNative();
        R.effect.init([{_name: 'sprite', _passes: [{
            _programName: 'sprite', _stage: 'transparent', _cullMode: 0,
            _blend: true, _blendSrc: premultipliedTexture ? GL.ONE : GL.SRC_ALPHA, _blendDst: GL.ONE_MINUS_SRC_ALPHA,
            _blendSrcAlpha: GL.ONE, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA, _depthTest: false, _depthWrite: false,
            _properties: {texture: {name: 'texture', type: 29, value: R.texture}}}]}]);
        R.variant = new renderer.EffectVariant(R.effect);
        R.variant.updateHash(1);

        // Node 0 the root, 1 the camera, 2 the particle emitter, then one per sprite.
        var sprites = drifters.concat([player]);
        var firstPart = 3 + sprites.length, firstPanel = firstPart + sceneParts.length;
        var n = firstPanel + overlays.length;
        var u = R.u = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
                       local: new Float32Array(n * 16), world: new Float32Array(n * 16),
                       parent: new Int32Array(n * 2).fill(-1), z: new Int32Array(n), mask: new Int32Array(n).fill(1),
                       opacity: new Uint8Array(n).fill(255), is3D: new Uint8Array(n), node: new Float64Array(n),
                       skew: new Float32Array(n * 2)};
        for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
        R.pool.updateNodeData(0, u.dirty, u.trs, u.local, u.world, u.parent, u.z, u.mask, u.opacity, u.is3D,
                              u.node, u.skew);
        // The unit's in-use count and per-node in-use signs: the matrix pass
        // walks the nodes marked here.
        u.data = new Uint16Array([0, n]);
        u.sign = new Uint16Array(n * 2).fill(1);
        R.pool.updateCommonData(0, u.data, u.sign);
        R.root = new renderer.NodeProxy(0, 0, 'root', 'root');
        R.root.notifyUpdateParent();

        R.cameraNode = {_proxy: new renderer.NodeProxy(0, 1, 'camera', 'camera')};
        R.cameraNode._proxy._owner = R.cameraNode;
        R.cameraNode._proxy.notifyUpdateParent();
        R.camera = new renderer.Camera();
        R.camera.setNode(R.cameraNode);
        R.camera.setType(1);  // orthographic
        R.camera.setColor(0.05, 0.08, 0.2, 1);
        R.camera.setStages(['opaque', 'transparent']);
        R.scene.addCamera(R.camera);

        // The particle trail: a custom assembler on node 2 that the simulator fills.
        // (A new proxy resets its parent pair: the parent is written after.)
        R.trailNode = new renderer.NodeProxy(0, 2, 'trail', 'trail');
        u.parent.set([0, 0], 2 * 2);
        R.trailNode.notifyUpdateParent();
        R.trailAssembler = new renderer.CustomAssembler();
        R.trailNode.setAssembler(R.trailAssembler);
        if (typeof middleware !== 'undefined' && middleware.ParticleSimulator) {
            var p = R.particles = new middleware.ParticleSimulator();
            p.bindNodeProxy(R.trailNode);
            p.setEffect(R.variant);
            p.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);
            p.positionType = 2;  // free: particles stay where they were emitted
            p.totalParticles = 60;
            p.emissionRate = 40;
            p.life = 0.8;
            p.lifeVar = 0.3;
            p.startSize = 28;
            p.endSize = 4;
            p.speed = 40;
            p.speedVar = 20;
            p.angleVar = 180;
            p.startSpinVar = 180;
            p.setStartColor(255, 240, 160, 220);
            p.setStartColorVar(0, 0, 0, 0);
            p.setEndColor(255, 120, 40, 0);
            p.setEndColorVar(0, 0, 0, 0);
            p.setGravity(0, 0, 0);
            p.reset();
            p.onEnable();
        }

        R.sprites = [];
        for (var k = 0; k < sprites.length; ++k) {
            var index = 3 + k;
            var node = new renderer.NodeProxy(0, index, 'star' + k, 'star' + k);
            u.parent.set([0, 0], index * 2);
            node.notifyUpdateParent();
            var h = sprites[k].size / 2;
            // Corners (l,b), (r,b), (l,t), (r,t); the texture's first row at the top.
            var v = new Float32Array(20), c = new Uint32Array(v.buffer);
            var uv = [0, 1, 1, 1, 0, 0, 1, 0];
            for (var q = 0; q < 4; ++q) {
                v[q * 5 + 2] = uv[q * 2];
                v[q * 5 + 3] = uv[q * 2 + 1];
                c[q * 5 + 4] = colorWord([sprites[k].tint[0], sprites[k].tint[1], sprites[k].tint[2], 1], false);
            }
            var list = new renderer.RenderDataList();
            list.updateMesh(0, v, new Uint16Array([0, 1, 2, 1, 3, 2]));
            var a = new renderer.SimpleSprite2D();
            a.setRenderDataList(list);
            a.setVertexFormat(R.format);
            a.updateEffect(0, R.variant);
            a.setLocalData(new Float32Array([-h, -h, h, h]));
            node.setAssembler(a);
            u.opacity[index] = Math.round(sprites[k].tint[3] * 255);
            R.sprites.push({sprite: sprites[k], index: index, node: node, assembler: a, list: list, vertices: v});
        }
        // The parts: a node each, after the stars; a part that fails stays out.
        R.parts = [];
        for (var pi = 0; pi < sceneParts.length; ++pi) {
            var part = sceneParts[pi], pat = firstPart + pi;
            var partNode = new renderer.NodeProxy(0, pat, part.name, part.name);
            u.parent.set([0, 0], pat * 2);
            partNode.notifyUpdateParent();
            try {
                part.attach(R, pat, partNode);
                R.parts.push(part);
            } catch (e) {
                console.log('[sample] ' + part.name + ' is not drawn: ' + e);
            }
        }
        // The panels: one texture, material and sprite each, after the stars.
        R.overlays = [];
        for (var o = 0; o < overlays.length; ++o) {
            var panel = overlays[o], at = firstPanel + o;
            var tex = new gfx.Texture2D();
            tex.init(R.dev, {width: panel.width, height: panel.height, images: [panel.pixels],
                             glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE,
                             minFilter: 0, magFilter: 0, wrapS: 33071, wrapT: 33071});
            var effect = new renderer.EffectNative();
            effect.init([{_name: 'panel', _passes: [{
                _programName: 'sprite', _stage: 'transparent', _cullMode: 0,
                _blend: true, _blendSrc: GL.ONE, _blendDst: GL.ONE_MINUS_SRC_ALPHA,
                _blendSrcAlpha: GL.ONE, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA, _depthTest: false,
                _depthWrite: false, _properties: {texture: {name: 'texture', type: 29, value: tex}}}]}]);
            var pv = new Float32Array(20), pc = new Uint32Array(pv.buffer);
            var puv = [0, 1, 1, 1, 0, 0, 1, 0];
            for (var pq = 0; pq < 4; ++pq) {
                pv[pq * 5 + 2] = puv[pq * 2];
                pv[pq * 5 + 3] = puv[pq * 2 + 1];
                pc[pq * 5 + 4] = 0xffffffff;
            }
            var plist = new renderer.RenderDataList();
            plist.updateMesh(0, pv, new Uint16Array([0, 1, 2, 1, 3, 2]));
            var pa = new renderer.SimpleSprite2D();
            pa.setRenderDataList(plist);
            pa.setVertexFormat(R.format);
            // Batches join sprites whose variants share a hash: this one's own texture sets it apart.
            var pvariant = new renderer.EffectVariant(effect);
            pvariant.updateHash(2 + o);
            pa.updateEffect(0, pvariant);
            pa.setLocalData(new Float32Array([-panel.width / 2, -panel.height / 2, panel.width / 2, panel.height / 2]));
            var pnode = new renderer.NodeProxy(0, at, 'panel' + o, 'panel' + o);
            u.parent.set([0, 0], at * 2);
            pnode.notifyUpdateParent();
            pnode.setAssembler(pa);
            panel.dirty = false;
            panel.native = true;
            R.overlays.push({panel: panel, index: at, node: pnode, assembler: pa, list: plist, vertices: pv,
                             texture: tex, effect: effect, variant: pvariant});
        }

        console.log('[sample] native renderer scene: ' + R.sprites.length + ' sprites' +
                    (R.particles ? ' and a particle trail' : ''));
        return R;
    }

    // One frame: the camera over the window, each sprite's transform written
    // into the shared arrays (window y turned up), then one render call.
    function drawNative(R, sec) {
        var u = R.u, W = screen.width, H = screen.height;
        R.camera.setOrthoHeight(H / 2);
        u.trs.set([W / 2, H / 2, 10], 1 * 10);
        u.dirty[1] |= 0x4;
        for (var i = 0; i < R.sprites.length; ++i) {
            var e = R.sprites[i], s = e.sprite, at = e.index * 10;
            var half = -s.angle / 2;
            u.trs[at] = s.x;
            u.trs[at + 1] = H - s.y;
            u.trs[at + 5] = Math.sin(half);
            u.trs[at + 6] = Math.cos(half);
            u.dirty[e.index] |= 0x4;
        }
        for (var j = 0; j < R.overlays.length; ++j) {
            var ov = R.overlays[j], panel = ov.panel, pat = ov.index * 10;
            if (panel.dirty && panel.pixels) {
                ov.texture.updateImage({image: panel.pixels, width: panel.width, height: panel.height, level: 0});
                panel.dirty = false;
            }
            u.trs[pat] = panel.x + panel.width / 2;
            u.trs[pat + 1] = H - (panel.y + panel.height / 2);
            u.dirty[ov.index] |= 0x4;
        }
        if (R.particles) {
            R.particles.setSourcePos(player.x, H - player.y, 0);
        }
        for (var k = 0; k < R.parts.length; ++k) {
            if (R.parts[k].frame) {
                R.parts[k].frame(R, sec);
            }
        }
        R.flow.render(R.root, sec, R.camera);
    }

    // ---- Input ------------------------------------------------------------
    var held = {};  // key code -> true while the key is down

    qz.input.keyDown = function (e) {
        held[e.keyCode] = true;
        if (e.repeat) {
            return;  // held keys repeat; the commands below act once per press
        }
        console.log('[sample] key down ' + e.keyCode + (e.shiftKey ? ' +shift' : ''));
        if (e.keyCode === KEY_ESCAPE) {
            console.log('[sample] closing');
            qz.sys.close();
        } else if (e.keyCode === KEY_R) {
            console.log('[sample] restarting');
            qz.sys.restart();
        } else if (e.keyCode === KEY_F) {
            fps = fps === 60 ? 30 : 60;
            jsb.setPreferredFramesPerSecond(fps);
            console.log('[sample] frame rate ' + fps);
        } else if (e.keyCode === KEY_L) {
            jsb.nativeUtil.writeLogToFile('[sample] key L at ' + performance.now().toFixed(1) + ' ms\n');
        } else if (e.keyCode === KEY_V) {
            console.log('[sample] recording a voice message: ' + GCloudMsgNative.startRecord());
        } else if (e.keyCode === KEY_P) {
            playChime();
        }
    };
    qz.input.keyUp = function (e) {
        held[e.keyCode] = false;
        if (e.keyCode === KEY_V) {
            var path = GCloudMsgNative.stopRecord();
            if (path) {
                GCloudMsgNative.uploadRecordedFile(path);
            }
        }
    };
    qz.input.pause = function () {
        held = {};  // key releases are not seen while the window is away
    };
    qz.input.mouseDown = function (e) {
        console.log('[sample] mouse ' + e.button + ' down at ' + e.x + ',' + e.y);
        target = { x: e.x, y: e.y };
    };
    qz.input.wheel = function (e) {
        console.log('[sample] wheel ' + e.wheelDeltaY);
    };
    qz.input.resize = function (e) {
        screen.width = e.width;
        screen.height = e.height;
        gl.viewport(0, 0, e.width, e.height);
    };

    // ---- Per-frame update -------------------------------------------------
    function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

    function update(dt) {
        var sec = Math.min(dt / 1000, 0.1);  // a long stall must not throw sprites away
        // Keyboard: a direction from the held keys; any key cancels a click target.
        var dx = 0, dy = 0;
        if (held[KEY_LEFT] || held[KEY_A]) dx -= 1;
        if (held[KEY_RIGHT] || held[KEY_D]) dx += 1;
        if (held[KEY_UP] || held[KEY_W]) dy -= 1;
        if (held[KEY_DOWN] || held[KEY_S]) dy += 1;
        if (dx || dy) {
            target = null;
            var len = Math.sqrt(dx * dx + dy * dy);
            player.x += dx / len * PLAYER_SPEED * sec;
            player.y += dy / len * PLAYER_SPEED * sec;
        } else if (target) {
            // Mouse: glide towards the clicked point and stop there.
            var tx = target.x - player.x, ty = target.y - player.y;
            var dist = Math.sqrt(tx * tx + ty * ty);
            var step = PLAYER_SPEED * 2 * sec;
            if (dist <= step) {
                player.x = target.x;
                player.y = target.y;
                target = null;
            } else {
                player.x += tx / dist * step;
                player.y += ty / dist * step;
            }
        }
        player.x = clamp(player.x, 0, screen.width);
        player.y = clamp(player.y, 0, screen.height);

        for (var i = 0; i < drifters.length; ++i) {
            var s = drifters[i], r = s.size / 2;
            s.x += s.vx * sec;
            s.y += s.vy * sec;
            s.angle += s.spin * sec;
            if (s.x < r || s.x > screen.width - r) { s.vx = -s.vx; s.x = clamp(s.x, r, screen.width - r); }
            if (s.y < r || s.y > screen.height - r) { s.vy = -s.vy; s.y = clamp(s.y, r, screen.height - r); }
        }
    }

    // ---- Drawing ----------------------------------------------------------
    function draw(sec) {
        if (nativeScene) {
            drawNative(nativeScene, sec);
            return;
        }
        gl.clearColor(0.05, 0.08, 0.2, 1);  // dark blue
        gl.clear(GL.COLOR_BUFFER_BIT);
        if (!program || !texture) {
            return;  // still loading: just the background
        }

        // Fill the vertex array: drifters first, the player last (on top).
        var n = 0;
        for (var i = 0; i < drifters.length; ++i) {
            n = writeSprite(drifters[i], n);
        }
        n = writeSprite(player, n);
        gl.bindBuffer(GL.ARRAY_BUFFER, vertexBuffer);
        gl.bufferSubData(GL.ARRAY_BUFFER, 0, vertices.subarray(0, n));

        // The state is set every frame: other drawing may have changed it.
        gl.disable(GL.DEPTH_TEST);
        gl.disable(GL.CULL_FACE);
        gl.enable(GL.BLEND);
        gl.blendFunc(premultipliedTexture ? GL.ONE : GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA);

        gl.useProgram(program);
        gl.uniform2f(loc.screen, screen.width, screen.height);
        gl.uniform1i(loc.texture, 0);
        gl.activeTexture(GL.TEXTURE0);
        gl.bindTexture(GL.TEXTURE_2D, texture);

        gl.enableVertexAttribArray(loc.position);
        gl.vertexAttribPointer(loc.position, 2, GL.FLOAT, false, VERTEX_BYTES, 0);
        gl.enableVertexAttribArray(loc.texCoord);
        gl.vertexAttribPointer(loc.texCoord, 2, GL.FLOAT, false, VERTEX_BYTES, 8);
        gl.enableVertexAttribArray(loc.color);
        gl.vertexAttribPointer(loc.color, 4, GL.FLOAT, false, VERTEX_BYTES, 16);

        gl.drawArrays(GL.TRIANGLES, 0, n / FLOATS_PER_VERTEX);

        // Report the first GL error once instead of flooding the log.
        if (!reportedGLError) {
            var err = gl.getError();
            if (err) {
                console.log('[sample] GL error ' + err + ' while drawing');
                reportedGLError = true;
            }
        }
    }

    // ---- Voice messages -----------------------------------------------------
    // Completions arrive through txGvoice after GCloudMsgNative.poll().
    window.txGvoice = {
        gvoice_OnUploadReccordFileComplete: function (fileId) {
            console.log('[sample] voice message sent as ' + fileId);
            GCloudMsgNative.downloadRecordedFile(fileId);
        },
        OnDownloadRecordFileComplete: function (path) {
            console.log('[sample] voice message fetched: ' + GCloudMsgNative.playRecordedFile(path));
        },
        OnPlayRecordFilComplete: function () {
            console.log('[sample] voice message played');
        },
        OnSpeechToTextFilComplete: function (text) {
            console.log('[sample] voice message text: ' + text);
        }
    };

    qz.onFrame(function (now, dt) {
        GCloudMsgNative.poll();
        ++frames;
        update(dt);
        draw(Math.min(dt / 1000, 0.1));
        if (now - lastReport >= 5000) {
            console.log('[sample] ' + frames + ' frames, ' + (now / 1000).toFixed(1) + ' s');
            lastReport = now;
        }
    });

    window.onNativeCallback = function (url) {
        console.log('[sample] launched with a URL of ' + url.length + ' characters');
    };

    // Things a bounded run waits for before it ends (the skeleton's first
    // event, ...): sampleAwait(what) registers one and returns the function
    // that marks it done.
    var awaited = {};
    window.sampleAwait = function (what) {
        awaited[what] = true;
        return function () { delete awaited[what]; };
    };
    // Checks that a bounded run makes just before it closes (src/armature.js
    // reads back a pixel of the knight, src/spine.js one of the kite): push
    // functions.
    var atEnd = window.sampleAtEnd = window.sampleAtEnd || [];

    // Headless runs (scripts/run.sh under Xvfb) can ask for a bounded run: it
    // ends once its time has passed and nothing awaited is left, or at the
    // latest 15 seconds later (slow machines, sanitizer builds).
    if (typeof window.__sampleRunSeconds === 'number') {
        qz.onFrame(function (now) {
            var left = Object.keys(awaited);
            var limit = window.__sampleRunSeconds * 1000;
            if (now > limit && (left.length === 0 || now > limit + 15000)) {
                if (left.length) {
                    console.log('[sample] bounded run ends still waiting for: ' + left.join(', '));
                }
                // What the last frame shows under the player's star.
                var px = new Uint8Array(4);
                gl.readPixels(Math.round(player.x), Math.round(screen.height - player.y), 1, 1, 0x1908, 0x1401, px);
                console.log('[sample] ' + (nativeScene ? 'native' : '__gl') + ' frame, pixel under the player ' +
                            px[0] + ',' + px[1] + ',' + px[2] + ',' + px[3]);
                // And just inside each panel's top left corner (its dimmed background).
                for (var i = 0; i < overlays.length; ++i) {
                    var o = overlays[i];
                    gl.readPixels(o.x + 4, screen.height - o.y - 5, 1, 1, 0x1908, 0x1401, px);
                    console.log('[sample] panel ' + i + (o.native ? ' (native)' : '') + ', pixel inside ' +
                                px[0] + ',' + px[1] + ',' + px[2] + ',' + px[3]);
                }
                for (var k = 0; k < atEnd.length; ++k) {
                    try {
                        atEnd[k]();
                    } catch (e) {
                        console.log('[sample] an end-of-run check failed: ' + e);
                    }
                }
                qz.sys.close();
            }
        });
    }
})();

// The text panel (title, launch count, frame rate) draws after the sprites.
require('src/text.js');

// The knight armature plays on the DragonBones runtime.
require('src/armature.js');

// The kite skeleton plays on the Spine runtime.
require('src/spine.js');
