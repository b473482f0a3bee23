// The sample game: logs, reacts to keys and the mouse, counts frames and
// closes cleanly.
//   Escape      close the game
//   R           restart the script engine
//   F           toggle 60 / 30 frames per second
//   L           append a line to game_log.txt
(function () {
    var KEY_ESCAPE = 27, KEY_R = 82, KEY_F = 70, KEY_L = 76;
    var fps = 60;
    var frames = 0;
    var lastReport = 0;

    console.log('[sample] main.js started, window ' + window.innerWidth + 'x' + window.innerHeight);
    jsb.setPreferredFramesPerSecond(fps);

    qz.input.keyDown = function (e) {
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
        }
    };
    qz.input.mouseDown = function (e) {
        console.log('[sample] mouse ' + e.button + ' down at ' + e.x + ',' + e.y);
    };
    qz.input.wheel = function (e) {
        console.log('[sample] wheel ' + e.wheelDeltaY);
    };

    qz.onFrame(function (now) {
        ++frames;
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
