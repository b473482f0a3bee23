// The sample game's text: a panel in the top left corner with the game's
// title, how often it was started (kept in sys.localStorage, so it counts
// across runs and restarts), the frame rate and a line of Chinese (drawn
// from whichever installed font has its characters), drawn every frame on
// top of the sprites.
//
// The text is drawn by the engine's 2D canvas (jsb.CanvasRenderingContext2D,
// FreeType underneath): the canvas hands its RGBA pixels (premultiplied,
// rows top to bottom) to a callback after each drawing call. When main.js
// draws through the native renderer the panel is one of its sprites (see
// window.sampleOverlays there); otherwise the pixels are uploaded into a
// texture and drawn here as one quad with a small program of its own, after
// whatever main.js drew (this file's frame listener is added after main.js's).
(function () {
    var GL = {
        TRIANGLES: 0x0004,
        BLEND: 0x0BE2,
        DEPTH_TEST: 0x0B71,
        CULL_FACE: 0x0B44,
        ONE: 1,
        ONE_MINUS_SRC_ALPHA: 0x0303,
        ARRAY_BUFFER: 0x8892,
        STATIC_DRAW: 0x88E4,
        FLOAT: 0x1406,
        TEXTURE_2D: 0x0DE1,
        TEXTURE0: 0x84C0,
        TEXTURE_MIN_FILTER: 0x2801,
        TEXTURE_MAG_FILTER: 0x2800,
        TEXTURE_WRAP_S: 0x2802,
        TEXTURE_WRAP_T: 0x2803,
        NEAREST: 0x2600,
        CLAMP_TO_EDGE: 0x812F,
        RGBA: 0x1908,
        UNSIGNED_BYTE: 0x1401
    };
    var gl = __gl;
    if (typeof jsb === 'undefined' || !jsb.CanvasRenderingContext2D) {
        console.log('[sample] text: no canvas in this engine');
        return;
    }

    var WIDTH = 500, HEIGHT = 146, MARGIN = 16;
    // The Chinese line: where it is drawn in the panel, its font and colour.
    var CHINESE = {text: '中文：你好，世界', x: 14, y: 110, font: '24px Arial', color: [125, 255, 176]};

    // ---- Launch count in the local store ---------------------------------
    var launches = 1;
    if (typeof sys !== 'undefined' && sys.localStorage) {
        launches = (parseInt(sys.localStorage.getItem('sample.launches'), 10) || 0) + 1;
        try {
            sys.localStorage.setItem('sample.launches', launches);
        } catch (e) {
            // The store refused or could not save: the count starts over.
            console.log('[sample] text: launch count not saved: ' + e.message);
        }
    }

    // ---- The canvas ---------------------------------------------------------
    var canvas = new jsb.CanvasRenderingContext2D(WIDTH, HEIGHT);
    var pixels = null;  // the latest RGBA copy from the canvas
    var dirty = false;  // pixels not uploaded yet
    // main.js draws the panel as a sprite of its native scene when it has
    // one (panel.native); until then, or without one, it is drawn here.
    var panel = {x: MARGIN, y: MARGIN, width: WIDTH, height: HEIGHT, pixels: null, dirty: false, native: false};
    (window.sampleOverlays = window.sampleOverlays || []).push(panel);
    canvas._setCanvasBufferUpdatedCallback(function (data) {
        pixels = data;
        dirty = true;
        panel.pixels = data;
        panel.dirty = true;
    });

    function paint(fps) {
        canvas.clearRect(0, 0, WIDTH, HEIGHT);
        canvas.fillStyle = 'rgba(0, 0, 0, 0.55)';
        canvas.fillRect(0, 0, WIDTH, HEIGHT);
        canvas.textAlign = 'left';
        canvas.textBaseline = 'top';
        canvas.font = 'bold 30px Arial';
        canvas.fillStyle = '#ffd23a';
        canvas.fillText('Tarvo sample game', 14, 10);
        canvas.font = '20px Arial';
        canvas.fillStyle = '#ffffff';
        canvas.fillText('Started ' + launches + (launches === 1 ? ' time' : ' times') +
                        (fps ? ', ' + fps + ' frames per second' : ''), 14, 50);
        canvas.fillStyle = '#b8c8ff';
        canvas.fillText('Arrows move, click sends, R restarts, Esc quits', 14, 80);
        canvas.font = CHINESE.font;
        canvas.fillStyle = 'rgb(' + CHINESE.color.join(',') + ')';
        canvas.fillText(CHINESE.text, CHINESE.x, CHINESE.y);
    }

    // A bounded run's last frame: the Chinese line read back from the
    // screen, one picture per character cell (the pixels of the line's
    // colour); a missing font would show empty cells or one box shape for
    // every character.
    if (window.sampleAtEnd) {
        window.sampleAtEnd.push(function () {
            canvas.font = CHINESE.font;
            var chars = Array.from(CHINESE.text), lineHeight = 30;
            var left = MARGIN + CHINESE.x, top = MARGIN + CHINESE.y;
            var width = Math.ceil(canvas.measureText(CHINESE.text).width);
            var h = window.innerHeight || 1080;
            var px = new Uint8Array(width * lineHeight * 4);
            gl.readPixels(left, h - top - lineHeight, width, lineHeight, GL.RGBA, GL.UNSIGNED_BYTE, px);
            var seen = {}, inked = 0, distinct = 0, prefix = '';
            for (var i = 0; i < chars.length; ++i) {
                var from = Math.round(canvas.measureText(prefix).width);
                prefix += chars[i];
                var to = Math.round(canvas.measureText(prefix).width), picture = '', ink = 0;
                for (var y = 0; y < lineHeight; ++y) {
                    for (var x = from; x < to; ++x) {
                        var p = (y * width + x) * 4, on = true;
                        for (var k = 0; k < 3; ++k) on = on && Math.abs(px[p + k] - CHINESE.color[k]) <= 8;
                        picture += on ? '#' : '.';
                        if (on) ++ink;
                    }
                    picture += '|';
                }
                if (ink > 0) ++inked;
                if (ink > 0 && !seen[picture]) ++distinct;
                seen[picture] = true;
            }
            console.log('[sample] text: Chinese line of ' + chars.length + ' characters, ' + inked +
                        ' inked in its colour, ' + distinct + ' distinct');
        });
    }

    // ---- GL objects ---------------------------------------------------------
    var VS =
        'attribute vec2 a_position;\n' +
        'attribute vec2 a_texCoord;\n' +
        'uniform vec4 u_rect;\n' +    // x, y, width, height in window pixels
        'uniform vec2 u_screen;\n' +
        'varying vec2 v_texCoord;\n' +
        'void main() {\n' +
        '    vec2 p = u_rect.xy + a_position * u_rect.zw;\n' +
        '    gl_Position = vec4(p.x / u_screen.x * 2.0 - 1.0, 1.0 - p.y / u_screen.y * 2.0, 0.0, 1.0);\n' +
        '    v_texCoord = a_texCoord;\n' +
        '}\n';
    var FS =
        'precision mediump float;\n' +
        'uniform sampler2D u_texture;\n' +
        'varying vec2 v_texCoord;\n' +
        'void main() {\n' +
        '    gl_FragColor = texture2D(u_texture, v_texCoord);\n' +
        '}\n';

    var program = window.sampleLinkProgram(VS, FS, 'text');
    if (!program) {
        return;
    }
    var loc = {
        position: gl.getAttribLocation(program, 'a_position'),
        texCoord: gl.getAttribLocation(program, 'a_texCoord'),
        rect: gl.getUniformLocation(program, 'u_rect'),
        screen: gl.getUniformLocation(program, 'u_screen'),
        texture: gl.getUniformLocation(program, 'u_texture')
    };
    // A unit quad (two triangles): position and texture coordinate, the
    // canvas's first row at the top.
    var quad = new Float32Array([0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1,
                                 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1]);
    var buffer = gl.createBuffer();
    gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
    gl.bufferData(GL.ARRAY_BUFFER, quad, GL.STATIC_DRAW);
    var texture = gl.createTexture();
    gl.bindTexture(GL.TEXTURE_2D, texture);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);

    // ---- Per frame ----------------------------------------------------------
    var frames = 0, since = 0, shownFps = 0, reportedError = false;
    paint(0);

    qz.onFrame(function (now) {
        ++frames;
        if (now - since >= 1000) {
            var fps = since > 0 ? Math.round(frames * 1000 / (now - since)) : 0;
            frames = 0;
            since = now;
            if (fps !== shownFps) {
                shownFps = fps;
                paint(fps);
            }
        }
        if (panel.native) {
            return;  // main.js's renderer draws it
        }
        gl.activeTexture(GL.TEXTURE0);
        gl.bindTexture(GL.TEXTURE_2D, texture);
        if (dirty && pixels) {
            gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, WIDTH, HEIGHT, 0, GL.RGBA, GL.UNSIGNED_BYTE, pixels, 0);
            dirty = false;
        }
        var w = window.innerWidth || 1920, h = window.innerHeight || 1080;
        gl.disable(GL.DEPTH_TEST);
        gl.disable(GL.CULL_FACE);
        gl.enable(GL.BLEND);
        gl.blendFunc(GL.ONE, GL.ONE_MINUS_SRC_ALPHA);  // the canvas's pixels are premultiplied
        gl.useProgram(program);
        gl.uniform4f(loc.rect, MARGIN, MARGIN, WIDTH, HEIGHT);
        gl.uniform2f(loc.screen, w, h);
        gl.uniform1i(loc.texture, 0);
        gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
        gl.enableVertexAttribArray(loc.position);
        gl.vertexAttribPointer(loc.position, 2, GL.FLOAT, false, 16, 0);
        gl.enableVertexAttribArray(loc.texCoord);
        gl.vertexAttribPointer(loc.texCoord, 2, GL.FLOAT, false, 16, 8);
        gl.drawArrays(GL.TRIANGLES, 0, 6);
        if (!reportedError) {
            var err = gl.getError();
            if (err) {
                console.log('[sample] text: GL error ' + err);
                reportedError = true;
            }
        }
    });
    console.log('[sample] text panel ready (started ' + launches + (launches === 1 ? ' time)' : ' times)'));
})();
