// The sample game's skeleton: the "kite" skeleton (spine/kite.json, its
// atlas spine/kite.atlas with the pages spine/kite.png and spine/kite2.png)
// loaded once through spine.initSkeletonData and played by a
// spine.SkeletonAnimation node looping its "spin" animation. The node's
// listeners report the loop and the animation's "beat" events.
//
// Native drawing: the kite is a scene part of main.js (window.sampleSceneParts).
// Its page images become gfx textures wrapped in middleware.Texture2D objects,
// handed to initSkeletonData by page name so that the atlas pages find them.
// When main.js makes its native scene, the part's node gets a custom
// assembler, the skeleton node is bound to it with an effect of its own
// (the scene's sprite program, which takes the skeleton vertices' position,
// uv and colour, both faces drawn since skeleton quads wind either way) and
// scheduled with the middleware manager, which advances and draws it in
// every RenderFlow.render. The part's frame hook moves the node (the kite
// bobs in the lower right quarter, scaled up five times).
//
// Without the native renderer the node is advanced here every frame and,
// with raw GL, drawn as its bones (a line from each bone's origin along its
// length) with a flat-colour program, after the sprites and the text panel.
//
// A bounded run logs, at its end, the pixel at the kite's centre (the middle
// of its "back" region, which the spinning arm never covers).
//
// The page images (transparent background) were made with ImageMagick:
//   convert -size 32x32 xc:none \
//     -fill '#e8365a' -stroke '#8c1c36' -strokewidth 1 -draw "polygon 7.5,0.5 14.5,7.5 7.5,14.5 0.5,7.5" \
//     -fill '#ffb13b' -stroke '#b8620e' -draw "roundrectangle 16.5,3.5 30.5,11.5 3,3" \
//     -fill '#fff2b0' -stroke none -draw "circle 7.5,23.5 7.5,18" \
//     -strip -depth 8 -define png:color-type=6 kite.png
//   convert -size 16x16 xc:'#3fa9f5' -fill '#ffffff' -draw "polygon 0,10 10,0 15,0 0,15" \
//     -strip -depth 8 -define png:color-type=6 kite2.png
// (kite.png: the back diamond, the body bar, the glow disc; kite2.png: the tail.)
(function () {
    var GL = {
        LINES: 0x0001,
        ARRAY_BUFFER: 0x8892,
        DYNAMIC_DRAW: 0x88E8,
        FLOAT: 0x1406,
        BLEND: 0x0BE2,
        RGBA: 0x1908,
        UNSIGNED_BYTE: 0x1401,
        CLAMP_TO_EDGE: 0x812F,
        ONE: 1,
        SRC_ALPHA: 0x0302,
        ONE_MINUS_SRC_ALPHA: 0x0303
    };
    if (typeof spine === 'undefined' || !spine.SkeletonAnimation || typeof jsb === 'undefined') {
        console.log('[sample] spine: no skeleton support in this engine');
        return;
    }
    var PAGES = ['kite.png', 'kite2.png'];
    var SCALE = 5;  // skeleton units to window pixels
    var screen = { width: window.innerWidth || 1920, height: window.innerHeight || 1080 };
    var gl = typeof __gl !== 'undefined' ? __gl : null;

    var node = null;        // the spine.SkeletonAnimation, once the data is loaded
    var scene = null;       // {R, index, node} once main.js has attached the part
    var drawn = null;       // the native binding, once made
    var centre = { x: 0, y: 0 };  // the kite's root in window pixels, y up
    var clock = 0;
    var loops = 0;
    var beats = 0;
    var firstBeat = window.sampleAwait ? window.sampleAwait('the kite\'s first event') : function () {};

    // The kite as a part of main.js's native scene: bound as soon as both
    // the part's node and the skeleton exist, whichever comes last.
    var sceneParts = window.sampleSceneParts = window.sampleSceneParts || [];
    sceneParts.push({
        name: 'kite',
        attach: function (R, index, partNode) {
            scene = { R: R, index: index, node: partNode };
            bindNative();
        },
        frame: function (R, sec) {
            if (!drawn) {
                return;
            }
            // The kite bobs in the wind; the node moves, the skeleton stays at its origin.
            clock += sec;
            centre.x = screen.width * 0.75 + Math.sin(clock * 0.7) * 20;
            centre.y = screen.height * 0.3 + Math.sin(clock * 1.3) * 15;
            var u = R.u, at = scene.index * 10;
            u.trs[at] = centre.x;
            u.trs[at + 1] = centre.y;
            u.trs[at + 7] = SCALE;
            u.trs[at + 8] = SCALE;
            u.dirty[scene.index] |= 0x4;
        }
    });

    // ---- Loading: the page images, then the skeleton data ------------------
    var images = {};
    var waiting = PAGES.length;
    PAGES.forEach(function (page) {
        jsb.loadImage('spine/' + page, function (image, error) {
            if (image && image.data && !image.compressed) {
                images[page] = image;
            } else {
                console.log('[sample] spine: page ' + page + ' is missing' + (error ? ': ' + error.errorMsg : ''));
            }
            if (--waiting === 0) {
                load();
            }
        });
    });

    // The page textures as the atlas looks them up (by page name); none when
    // the graphics device or the middleware classes are missing.
    var pageTextures = {};
    var nativeTextures = [];
    var textureCount = 0;
    function makePageTextures() {
        if (typeof gfx === 'undefined' || typeof middleware === 'undefined' || !middleware.Texture2D) {
            return;
        }
        var device = gfx.Device.getInstance();
        PAGES.forEach(function (page, i) {
            var image = images[page];
            if (!image) {
                return;
            }
            // Nearest filtering, as the atlas asks of its first page: the
            // pages are small and the kite is drawn five times their size.
            var native = new gfx.Texture2D();
            native.init(device, {width: image.width, height: image.height, images: [image.data],
                                 glInternalFormat: image.glInternalFormat, glFormat: image.glFormat,
                                 glType: image.glType, minFilter: 0, magFilter: 0,
                                 wrapS: GL.CLAMP_TO_EDGE, wrapT: GL.CLAMP_TO_EDGE,
                                 premultiplyAlpha: !!image.premultiplyAlpha});
            var texture = new middleware.Texture2D();
            texture.setNativeTexture(native);
            texture.setPixelsWide(image.width);
            texture.setPixelsHigh(image.height);
            texture.setRealTextureIndex(i + 1);
            pageTextures[page] = texture;
            nativeTextures.push(native);
            ++textureCount;
        });
    }

    function load() {
        try {
            makePageTextures();
        } catch (e) {
            console.log('[sample] spine: page textures unavailable: ' + e);
            pageTextures = {};
            nativeTextures = [];
            textureCount = 0;
        }
        var files = jsb.fileUtils || (jsb.FileUtils && jsb.FileUtils.getInstance());
        var json = files ? files.getStringFromFile('spine/kite.json') : '';
        var atlas = files ? files.getStringFromFile('spine/kite.atlas') : '';
        var data = json ? spine.initSkeletonData('sample-kite', json, atlas, pageTextures, 1) : undefined;
        if (!data) {
            console.log('[sample] spine: the kite skeleton could not be loaded');
            firstBeat();  // nothing will come
            return;
        }
        node = new spine.SkeletonAnimation();
        spine.initSkeletonRenderer(node, 'sample-kite');
        node.stopSchedule();  // advanced below until the native scene takes it over
        node.setCompleteListenerNative(function (entry) {
            if (++loops === 1) {
                console.log('[sample] spine: "' + entry.getAnimation().getName() + '" looped');
            }
        });
        node.setEventListener(function (entry, event) {
            if (++beats === 1) {
                console.log('[sample] spine: event "' + event.getData().getName() + '"');
                firstBeat();
            }
        });
        node.setAnimation(0, 'spin', true);
        console.log('[sample] spine: kite playing "spin"');
        bindNative();
    }

    // Puts the skeleton on the part's node: a custom assembler that the
    // skeleton fills with one segment per page texture and blend mode, and
    // an effect for the segments to copy.
    function bindNative() {
        if (!scene || !node || drawn) {
            return;
        }
        if (textureCount !== PAGES.length) {
            console.log('[sample] spine: the kite is not drawn natively: its page textures are missing');
            return;
        }
        var premultiplied = !!images[PAGES[0]].premultiplyAlpha;
        var assembler = new renderer.CustomAssembler();
        scene.node.setAssembler(assembler);
        var effect = new renderer.EffectNative();
        effect.init([{_name: 'kite', _passes: [{
            _programName: 'sprite', _stage: 'transparent', _cullMode: 0,
            _blend: true, _blendSrc: premultiplied ? GL.ONE : GL.SRC_ALPHA, _blendDst: GL.ONE_MINUS_SRC_ALPHA,
            _blendSrcAlpha: GL.ONE, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA, _depthTest: false, _depthWrite: false,
            _properties: {texture: {name: 'texture', type: 29, value: nativeTextures[0]}}}]}]);
        var variant = new renderer.EffectVariant(effect);
        // The segments' batching keys grow from this hash: it keeps them apart
        // from the stars' and the panels' small ones.
        variant.updateHash(27);
        node.setOpacityModifyRGB(premultiplied);
        node.bindNodeProxy(scene.node);
        node.setEffect(variant);
        node.beginSchedule();
        drawn = { assembler: assembler, effect: effect, variant: variant };
        console.log('[sample] spine: kite drawn by the native renderer');
    }

    // ---- The end of a bounded run: what the last frame shows at the kite ----
    if (gl && window.sampleAtEnd) {
        window.sampleAtEnd.push(function () {
            if (!drawn) {
                return;
            }
            var px = new Uint8Array(4);
            gl.readPixels(Math.round(centre.x), Math.round(centre.y), 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px);
            console.log('[sample] spine: native kite, pixel at its centre ' +
                        px[0] + ',' + px[1] + ',' + px[2] + ',' + px[3]);
        });
    }

    // ---- Without the native renderer: advanced here, bones drawn with raw GL ----
    var VERTEX_SHADER =
        'attribute vec2 a_position;\n' +
        'uniform vec2 u_screen;\n' +
        'void main() {\n' +
        '    gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);\n' +
        '    gl_PointSize = 6.0;\n' +
        '}\n';
    var FRAGMENT_SHADER =
        'precision mediump float;\n' +
        'void main() {\n' +
        '    gl_FragColor = vec4(1.0, 0.75, 0.2, 1.0);\n' +
        '}\n';
    var lines = null;       // the raw GL drawing, made on its first frame
    var program = null;
    var aPosition = -1, uScreen = null, buffer = null;

    function drawBones() {
        if (!lines) {
            program = window.sampleLinkProgram(VERTEX_SHADER, FRAGMENT_SHADER, 'spine: bone');
            if (!program) {
                gl = null;
                return;
            }
            aPosition = gl.getAttribLocation(program, 'a_position');
            uScreen = gl.getUniformLocation(program, 'u_screen');
            buffer = gl.createBuffer();
            lines = new Float32Array(node.getSkeleton().getBones().length * 4);
        }
        // The kite flies in the lower right quarter.
        var ox = screen.width * 0.75, oy = screen.height * 0.3;
        var bones = node.getSkeleton().getBones();
        for (var i = 0; i < bones.length; ++i) {
            var bone = bones[i];
            var length = bone.getData().getLength() || 8;
            var x = bone.getWorldX();
            var y = bone.getWorldY();
            lines[i * 4] = ox + x * SCALE;
            lines[i * 4 + 1] = oy + y * SCALE;
            lines[i * 4 + 2] = ox + (x + bone.getA() * length) * SCALE;
            lines[i * 4 + 3] = oy + (y + bone.getC() * length) * SCALE;
        }
        gl.useProgram(program);
        gl.disable(GL.BLEND);
        gl.uniform2f(uScreen, screen.width, screen.height);
        gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
        gl.bufferData(GL.ARRAY_BUFFER, lines, GL.DYNAMIC_DRAW);
        gl.enableVertexAttribArray(aPosition);
        gl.vertexAttribPointer(aPosition, 2, GL.FLOAT, false, 8, 0);
        gl.drawArrays(GL.LINES, 0, bones.length * 2);
    }

    qz.onFrame(function (now, dt) {
        if (!node || drawn) {
            return;  // not loaded yet, or advanced and drawn by the native frame
        }
        node.update(Math.min(dt / 1000, 0.1));
        if (gl && !window.sampleDrawsNatively) {
            // The bones stand in for the kite only without the native scene.
            drawBones();
        }
    });
})();
