// The sample game's skeleton: the "kite" skeleton (spine/kite.json, its
// atlas spine/kite.atlas) loaded once through spine.initSkeletonData, played
// by a spine.SkeletonAnimation node looping its "spin" animation, advanced
// every frame and, when main.js draws with raw GL rather than the native
// renderer, drawn as its bones (a line from each bone's origin along its
// length) with a flat-colour program, after the sprites and the text panel.
// The node's listeners report the loop and the animation's "beat" events.
(function () {
    var GL = {
        LINES: 0x0001,
        ARRAY_BUFFER: 0x8892,
        DYNAMIC_DRAW: 0x88E8,
        FLOAT: 0x1406,
        BLEND: 0x0BE2,
        VERTEX_SHADER: 0x8B31,
        FRAGMENT_SHADER: 0x8B30,
        COMPILE_STATUS: 0x8B81,
        LINK_STATUS: 0x8B82
    };
    if (typeof spine === 'undefined' || !spine.SkeletonAnimation || typeof jsb === 'undefined') {
        console.log('[sample] spine: no skeleton support in this engine');
        return;
    }
    var files = jsb.fileUtils || (jsb.FileUtils && jsb.FileUtils.getInstance());
    var json = files ? files.getStringFromFile('spine/kite.json') : '';
    var atlas = files ? files.getStringFromFile('spine/kite.atlas') : '';
    var data = json ? spine.initSkeletonData('sample-kite', json, atlas, {}, 1) : undefined;
    if (!data) {
        console.log('[sample] spine: the kite skeleton could not be loaded');
        return;
    }

    var node = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(node, 'sample-kite');
    node.stopSchedule();  // advanced below, once per frame
    var loops = 0;
    var beats = 0;
    var firstBeat = window.sampleAwait ? window.sampleAwait('the kite\'s first event') : function () {};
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

    var gl = typeof __gl !== 'undefined' ? __gl : null;
    if (!gl) {
        return;
    }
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
    function compile(type, source) {
        var shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, GL.COMPILE_STATUS)) {
            console.log('[sample] spine: shader compile failed: ' + gl.getShaderInfoLog(shader));
            return null;
        }
        return shader;
    }
    var vs = compile(GL.VERTEX_SHADER, VERTEX_SHADER);
    var fs = compile(GL.FRAGMENT_SHADER, FRAGMENT_SHADER);
    if (!vs || !fs) {
        return;
    }
    var program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    if (!gl.getProgramParameter(program, GL.LINK_STATUS)) {
        console.log('[sample] spine: program link failed: ' + gl.getProgramInfoLog(program));
        return;
    }
    var aPosition = gl.getAttribLocation(program, 'a_position');
    var uScreen = gl.getUniformLocation(program, 'u_screen');
    var buffer = gl.createBuffer();
    var skeleton = node.getSkeleton();
    var bones = skeleton.getBones();
    var lines = new Float32Array(bones.length * 4);
    var screen = { width: window.innerWidth || 1920, height: window.innerHeight || 1080 };
    // The kite flies in the lower right quarter.
    skeleton.setX(screen.width * 0.75);
    skeleton.setY(screen.height * 0.3);

    qz.onFrame(function (now, dt) {
        node.update(Math.min(dt / 1000, 0.1));
        for (var i = 0; i < bones.length; ++i) {
            var bone = bones[i];
            var length = bone.getData().getLength() || 8;
            var x = bone.getWorldX();
            var y = bone.getWorldY();
            lines[i * 4] = x;
            lines[i * 4 + 1] = y;
            lines[i * 4 + 2] = x + bone.getA() * length;
            lines[i * 4 + 3] = y + bone.getC() * length;
        }
        if (window.sampleDrawsNatively) {
            return;  // raw GL calls would upset the native renderer's cached state
        }
        gl.useProgram(program);
        gl.disable(GL.BLEND);
        gl.uniform2f(uScreen, screen.width, screen.height);
        gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
        gl.bufferData(GL.ARRAY_BUFFER, lines, GL.DYNAMIC_DRAW);
        gl.enableVertexAttribArray(aPosition);
        gl.vertexAttribPointer(aPosition, 2, GL.FLOAT, false, 8, 0);
        gl.drawArrays(GL.LINES, 0, bones.length * 2);
    });
})();
