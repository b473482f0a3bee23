// The sample game: draws a few textured sprites through `__gl`, moves the
// player's star with the keyboard and the mouse, logs, counts frames and
// closes cleanly.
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
// Drawing works as in a WebGL page: one shader program, one texture (star.png,
// loaded with jsb.loadImage), one vertex buffer refilled every frame with two
// triangles per sprite, and one drawArrays call. Positions are in window
// pixels with the origin at the top left, the same space as mouse events.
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

    function compileShader(type, source) {
        var shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, GL.COMPILE_STATUS)) {
            console.log('[sample] shader compile failed: ' + gl.getShaderInfoLog(shader));
            return null;
        }
        return shader;
    }

    function createProgram() {
        var vs = compileShader(GL.VERTEX_SHADER, VERTEX_SHADER);
        var fs = compileShader(GL.FRAGMENT_SHADER, FRAGMENT_SHADER);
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
            console.log('[sample] program link failed: ' + gl.getProgramInfoLog(program));
            return null;
        }
        return program;
    }

    // ---- Renderer state ---------------------------------------------------
    var MAX_SPRITES = 32;
    var FLOATS_PER_VERTEX = 8;  // x, y, u, v, r, g, b, a
    var VERTEX_BYTES = FLOATS_PER_VERTEX * 4;
    var FLOATS_PER_SPRITE = 6 * FLOATS_PER_VERTEX;  // two triangles

    var program = createProgram();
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
    function draw() {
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
        draw();
        if (now - lastReport >= 5000) {
            console.log('[sample] ' + frames + ' frames, ' + (now / 1000).toFixed(1) + ' s');
            lastReport = now;
        }
    });

    window.onNativeCallback = function (url) {
        console.log('[sample] launched with a URL of ' + url.length + ' characters');
    };

    // Headless runs (scripts/run.sh under Xvfb) can ask for a bounded run.
    if (typeof window.__sampleRunSeconds === 'number') {
        qz.onFrame(function (now) {
            if (now > window.__sampleRunSeconds * 1000) {
                qz.sys.close();
            }
        });
    }
})();

// The text panel (title, launch count, frame rate) draws after the sprites.
require('src/text.js');
require('src/spine.js');
