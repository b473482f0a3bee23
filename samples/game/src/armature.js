// The sample game's armature: the knight of dragonbones/knight_ske.json,
// built by the engine's DragonBones factory and playing its walk cycle on
// the shared clock. The middleware manager advances the factory with every
// frame the renderer draws; the display's event callback logs the start of
// the animation and its first loops.
(function () {
    if (typeof dragonBones === 'undefined' || typeof jsb === 'undefined') {
        console.log('[sample] armature: no dragonBones in this engine');
        return;
    }
    var files = jsb.fileUtils || (jsb.FileUtils && jsb.FileUtils.getInstance());
    var json = files ? files.getStringFromFile('dragonbones/knight_ske.json') : '';
    var factory = dragonBones.QZFactory.getInstance();
    var data = json ? factory.parseDragonBonesDataByPath(json, 'knight') : null;
    var display = data ? factory.buildArmatureDisplay('knight', 'knight') : null;
    if (!display) {
        console.log('[sample] armature: the knight could not be built');
        return;
    }
    var loops = 0;
    display.setDBEventCallback(function (event) {
        if (event.type === 'start') {
            console.log('[sample] armature knight plays ' + event.animationState.name);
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
})();
