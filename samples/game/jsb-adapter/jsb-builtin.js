// Script-side adapter: runs first, before main.js. It gives the game a small
// `qz` namespace over the native globals that exist today.
(function () {
    var g = window;
    var qz = g.qz = g.qz || {};

    qz.sys = qz.sys || {};
    qz.sys.platform = typeof __getPlatform === 'function' ? __getPlatform() : 0;
    qz.sys.os = typeof __getOS === 'function' ? __getOS() : 'unknown';
    qz.sys.language = typeof __getCurrentLanguage === 'function' ? __getCurrentLanguage() : 'en';
    qz.sys.openURL = function (url) { jsb.openURL(url); };
    qz.sys.restart = function () { __restartVM(); };
    qz.sys.close = function () { close(); };

    qz.debug = qz.debug || {};
    var displayStats = false;
    qz.debug.isDisplayStats = function () { return displayStats; };
    qz.debug.setDisplayStats = function (on) { displayStats = !!on; };

    // Per-frame callbacks: gameTick calls every listener with the
    // milliseconds since the engine started and the frame's delta.
    var listeners = [];
    var lastTime = -1;
    qz.onFrame = function (fn) { listeners.push(fn); };
    g.gameTick = function (now) {
        var dt = lastTime < 0 ? 0 : now - lastTime;
        lastTime = now;
        for (var i = 0; i < listeners.length; ++i) {
            listeners[i](now, dt);
        }
    };

    // Input handlers: main.js replaces the no-op hooks on qz.input.
    qz.input = {
        keyDown: function () {}, keyUp: function () {},
        mouseDown: function () {}, mouseUp: function () {},
        mouseMove: function () {}, wheel: function () {},
        resize: function () {}, pause: function () {}, resume: function () {}
    };
    jsb.onKeyDown = function (e) { qz.input.keyDown(e); };
    jsb.onKeyUp = function (e) { qz.input.keyUp(e); };
    jsb.onMouseDown = function (e) { qz.input.mouseDown(e); };
    jsb.onMouseUp = function (e) { qz.input.mouseUp(e); };
    jsb.onMouseMove = function (e) { qz.input.mouseMove(e); };
    jsb.onMouseWheel = function (e) { qz.input.wheel(e); };
    jsb.onResize = function (e) {
        console.log('[sample] resized to ' + e.width + 'x' + e.height);
        qz.input.resize(e);
    };
    jsb.onPause = function () { console.log('[sample] paused'); qz.input.pause(); };
    jsb.onResume = function () { console.log('[sample] resumed'); qz.input.resume(); };

    console.log('[sample] adapter ready on ' + qz.sys.os + ', language ' + qz.sys.language);
})();
