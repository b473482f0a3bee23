// The sample game's armature: the knight of dragonbones/knight_ske.json,
// built by the engine's DragonBones factory and playing its walk cycle on
// the shared clock, with its pictures from the atlas
// dragonbones/knight_tex.json (regions of dragonbones/knight_tex.png). The
// display's event callback logs the start of the animation and its first
// loops.
//
// Drawing: the knight is a part of main.js's native scene. Its node (scaled
// up, standing in the lower left quarter of the window) carries a custom
// assembler; the armature display is bound to that node and, each frame the
// render flow draws, writes its slots into the middleware mesh buffer in
// segments of one texture and blend mode each. Its material is the sprite
// program of main.js (position, texture coordinates and a byte colour: the
// middleware vertex layout), alpha blending, no depth, no culling; every
// segment copies it with its own texture and blend factors. The atlas image
// is a middleware.Texture2D wrapping a gfx.Texture2D made once the image has
// loaded. The render flow runs the middleware manager, which advances the
// armature and renders it. Without the native renderer nothing draws the
// knight, and this file advances the middleware manager itself so the walk
// still plays.
//
// knight_tex.png (64x64, transparent background; body 16x32 at 0,0, blade
// 40x8 at 16,0, arm 60x8 at 0,32; a region's centre sits on its bone's
// origin, so the arm is padded on the left to hang from the shoulder and the
// blade on the right to turn about its grip: the sword's own animation
// turns it half round, pointing it out along the arm) was drawn pixel by
// pixel with ImageMagick:
//   convert -size 64x64 xc:none +antialias -stroke none \
//     -fill '#1c1f2b' -draw 'rectangle 3,2 12,10' -draw 'rectangle 1,10 14,22' \
//       -draw 'rectangle 3,22 7,31' -draw 'rectangle 8,22 12,31' \
//     -fill '#b8c2d0' -draw 'rectangle 4,3 11,9' -draw 'rectangle 2,11 13,21' \
//       -draw 'rectangle 4,22 6,30' -draw 'rectangle 9,22 11,30' \
//     -fill '#eef3f8' -draw 'rectangle 5,4 6,4' \
//     -fill '#1c1f2b' -draw 'rectangle 5,6 10,6' \
//     -fill '#d8283a' -draw 'rectangle 6,0 9,2' \
//     -fill '#c8323c' -draw 'rectangle 4,13 11,21' \
//     -fill '#e0b040' -draw 'rectangle 7,13 8,18' -draw 'rectangle 5,15 10,15' -draw 'rectangle 4,19 11,19' \
//     -fill '#5a4636' -draw 'rectangle 4,28 6,30' -draw 'rectangle 9,28 11,30' \
//     -fill '#6b4a2a' -draw 'rectangle 32,3 35,4' \
//     -fill '#e0b040' -draw 'rectangle 30,0 31,7' \
//     -fill '#dfe6ee' -draw 'rectangle 17,2 29,5' -draw 'rectangle 16,3 16,4' \
//     -fill '#1c1f2b' -draw 'rectangle 30,33 59,38' \
//     -fill '#707888' -draw 'rectangle 31,34 58,37' \
//     -fill '#9098a8' -draw 'rectangle 44,34 45,37' -draw 'rectangle 52,34 58,37' \
//     -strip -depth 8 -define png:color-type=6 knight_tex.png
(function () {
    if (typeof dragonBones === 'undefined' || typeof jsb === 'undefined') {
        console.log('[sample] armature: no dragonBones in this engine');
        return;
    }
    var files = jsb.fileUtils || (jsb.FileUtils && jsb.FileUtils.getInstance());
    var json = files ? files.getStringFromFile('dragonbones/knight_ske.json') : '';
    var atlasJson = files ? files.getStringFromFile('dragonbones/knight_tex.json') : '';
    var factory = dragonBones.QZFactory.getInstance();
    var data = json ? factory.parseDragonBonesDataByPath(json, 'knight') : null;

    // The atlas comes before the armature is built: its slots look their
    // pictures up there. The texture's size is the atlas's; the GL texture
    // joins it once the image has loaded.
    var atlasSize = null;
    try {
        var atlasInfo = JSON.parse(atlasJson);
        atlasSize = {width: atlasInfo.width, height: atlasInfo.height};
    } catch (e) {
        console.log('[sample] armature: dragonbones/knight_tex.json is not an atlas: ' + e);
    }
    var atlasTexture = null;
    if (data && atlasSize && typeof middleware !== 'undefined' && middleware.Texture2D) {
        atlasTexture = new middleware.Texture2D();
        atlasTexture.setPixelsWide(atlasSize.width);
        atlasTexture.setPixelsHigh(atlasSize.height);
        if (!factory.parseTextureAtlasData(atlasJson, atlasTexture, 'knight')) {
            console.log('[sample] armature: the knight\'s atlas could not be read');
            atlasTexture = null;
        }
    }

    var display = data ? factory.buildArmatureDisplay('knight', 'knight') : null;
    if (!display) {
        console.log('[sample] armature: the knight could not be built');
        return;
    }
    var loops = 0;
    var started = window.sampleAwait ? window.sampleAwait('the knight\'s walk') : function () {};
    display.setDBEventCallback(function (event) {
        if (event.type === 'start') {
            console.log('[sample] armature knight plays ' + event.animationState.name);
            started();
        } else if (event.type === 'loopComplete' && ++loops <= 3) {
            console.log('[sample] armature knight loop ' + loops);
        }
    });
    display.addDBEventListener('start', null);
    display.addDBEventListener('loopComplete', null);
    factory.add(display.armature());
    display.getAnimation().play('walk');
    // Kept for the life of the game (the engine clean-up returns it).
    window.__sampleArmature = display;

    // Without the native scene nothing runs the middleware manager: advance
    // it here so the knight plays all the same.
    var manager = typeof middleware !== 'undefined' && middleware.MiddlewareManager ?
        middleware.MiddlewareManager.getInstance() : null;
    if (manager && typeof qz !== 'undefined' && qz.onFrame) {
        qz.onFrame(function (now, dt) {
            if (!window.sampleDrawsNatively) {
                manager.update(Math.min(dt / 1000, 0.1));
            }
        });
    }

    var canDraw = atlasTexture && typeof renderer !== 'undefined' && typeof gfx !== 'undefined';
    if (!canDraw || !window.sampleSceneParts) {
        return;
    }

    // Where the knight stands: its armature's origin (under its feet) a fifth
    // of the way across the window and a ninth of the way up, scaled to about
    // a sixth of the window's height.
    function placement() {
        var W = window.innerWidth || 1920, H = window.innerHeight || 1080;
        return {x: Math.round(W * 0.2), y: Math.round(H / 9), scale: Math.max(2, Math.round(H / 220))};
    }
    // A point of the knight's tabard (red, opaque, clear of the arm, the
    // sword and the shield) in armature units, y up.
    var TABARD = {x: -2.5, y: 18.5};

    var image = null;    // the loaded atlas image
    var scene = null;    // {R, index, node} once main.js has attached the part
    var drawn = false;   // bound to the node with its texture
    var framesDrawn = 0;
    var place = null;
    var seen = window.sampleAwait ? window.sampleAwait('the knight drawn') : function () {};

    // Binds the display to its node once both the node and the image are there.
    function bindWhenReady() {
        if (drawn || !image || !scene) {
            return;
        }
        var R = scene.R;
        var texture = new gfx.Texture2D();
        texture.init(R.dev, {width: image.width, height: image.height, images: [image.data],
                             glInternalFormat: image.glInternalFormat, glFormat: image.glFormat,
                             glType: image.glType, minFilter: 0, magFilter: 0, wrapS: 33071, wrapT: 33071});
        atlasTexture.setNativeTexture(texture);
        var effect = new renderer.EffectNative();
        effect.init([{_name: 'knight', _passes: [{
            _programName: 'sprite', _stage: 'transparent', _cullMode: 0,
            _blend: true, _blendSrc: 0x0302, _blendDst: 0x0303, _blendSrcAlpha: 1, _blendDstAlpha: 0x0303,
            _depthTest: false, _depthWrite: false,
            _properties: {texture: {name: 'texture', type: 29, value: texture}}}]}]);
        var variant = new renderer.EffectVariant(effect);
        // Each segment's copy takes a hash of this one, its blend mode and
        // its texture; a high base keeps them apart from the other sprites.
        variant.updateHash(64);
        display.setOpacityModifyRGB(!!image.premultiplyAlpha);
        display.setEffect(variant);
        display.bindNodeProxy(scene.node);
        scene.texture = texture;
        scene.effect = effect;
        scene.variant = variant;
        drawn = true;
    }

    jsb.loadImage('dragonbones/knight_tex.png', function (loaded, error) {
        if (!loaded || !loaded.data || loaded.compressed) {
            console.log('[sample] armature: dragonbones/knight_tex.png did not load' +
                        (error ? ': ' + error.errorMsg : ''));
            return;
        }
        image = loaded;
        bindWhenReady();
    });

    window.sampleSceneParts.push({
        name: 'knight',
        attach: function (R, index, node) {
            var assembler = new renderer.CustomAssembler();
            node.setAssembler(assembler);
            scene = {R: R, index: index, node: node, assembler: assembler};
            bindWhenReady();
        },
        frame: function (R) {
            var p = placement();
            if (!place || p.x !== place.x || p.y !== place.y || p.scale !== place.scale) {
                var at = scene.index * 10;
                R.u.trs[at] = p.x;
                R.u.trs[at + 1] = p.y;
                R.u.trs[at + 7] = p.scale;
                R.u.trs[at + 8] = p.scale;
                R.u.dirty[scene.index] |= 0x4;
                place = p;
            }
            // Marked drawn once a frame with the knight bound has been rendered.
            if (drawn && ++framesDrawn === 2) {
                seen();
            }
        }
    });

    // A bounded run reads back what the last frame shows at the knight's tabard.
    if (window.sampleAtEnd) {
        window.sampleAtEnd.push(function () {
            if (!drawn || !place) {
                console.log('[sample] armature: the knight is not drawn natively');
                return;
            }
            var px = new Uint8Array(4);
            __gl.readPixels(Math.floor(place.x + TABARD.x * place.scale), Math.floor(place.y + TABARD.y * place.scale),
                            1, 1, 0x1908, 0x1401, px);
            console.log('[sample] armature: pixel at the knight\'s tabard ' + px[0] + ',' + px[1] + ',' + px[2] + ',' +
                        px[3]);
        });
    }
})();
