// The native frame of the scene: brings every node's local and world matrix
// and real opacity up to date from the shared node arrays, in two passes
// that share their work with one worker thread when the scene is large
// (5 units or more for the local pass; for the world pass, a tree level of
// 500 nodes or more in which the main thread, walking it in blocks, meets a
// block with work while enough of the level is left: a level where nothing
// changed is walked on the main thread alone and never waits on the worker).
// The local pass walks the units of every living node pool (each set of
// arrays once), the world pass the level lists, which are kept once for the
// process: whichever flow draws updates every live node, whatever flow or
// pool was current when the node was made or placed.
//
// Node proxies keep the per-level lists current (`insertNodeLevel` /
// `removeNodeLevel`); an entry names its proxy, whose array pointers the
// units keep current, so no entry points into replaced or freed arrays.
// The world pass itself reads a flat copy of those pointers per level (its
// records, one after another in list order), made again before a pass
// whenever a proxy joined or left a level, changed parent or was pointed at
// other arrays (`levelsChanged`). The two dirty-word pointers of an entry are
// kept apart from the rest of its record, so a steady frame reads 16 bytes
// and two dirty words per node and follows no proxy.
//
// A flow draws only while the graphics device it was made with is the
// device in service (below); otherwise its frame does nothing (no matrix
// pass, no batching, no drawing: the node dirty flags wait for a flow that
// draws), and it says so once.
//
// Change rule. A node's world or opacity change is marked twice in its
// dirty word, by whoever makes it (the world pass, the visit traversal,
// `setWorldMatrix`): the per-pass bit (WORLD_CHANGED, OPACITY_CHANGED) and
// the unfilled bit (WORLD_UNFILLED, OPACITY_UNFILLED, MemPool.h).
// - The per-pass bits say what the current pass changed: the world pass and
//   the visit traversal read a parent's to update its children. Every local
//   pass clears them, whatever flow ran the pass before.
// - The unfilled bits say what the node's assembler has not taken yet.
//   The render or visit traversal that handles the node's assembler (RENDER
//   set) hands them to it and clears them (AssemblerBase::takeNodeChanges;
//   a mask hands them to its sub-handles as well); no pass clears them.
//   The assembler then owes the change until a fill writes it: the sprite
//   fills that write world corners, and each range's colour write. A commit
//   that fills nothing (no effect, no render data, a quad or local data it
//   cannot read, a mask drawn through its sub-handle instead of its own
//   quad) leaves it owed, so the next fill that draws writes it. So any
//   render that draws a node fills a change made since it was last drawn,
//   whatever renders ran in between: another root of this flow, a camera
//   capture of a subtree, another flow, a frame that did not draw the node
//   or drew nothing of it. A node not drawn keeps its bits, which costs
//   nothing in the passes.
// Both live in script-shared memory and are only bits: nothing read from
// them is trusted as more than a request to fill again.
//
// Ownership of the renderer's objects (the one rule; other headers point
// here). A counted hold is a Ref retain/release: the holder keeps the object
// alive. A checked handle is a `tarvo2d::LiveRef` from the object's LiveSet
// (base/LiveSet.h), or a link its target clears as it goes: it reads null
// once the object is gone, never a newcomer at the same address. Every
// counted hold points from a user to what it uses, never back, so counted
// holds form no cycle; a link that could close one is a checked handle or
// is refused when set.
//
// - Graphics device (gfx/DeviceGraphics.h): one is in service, the instance,
//   which holds two references of its own. Every device draws cameras
//   without a frame buffer to the window's default one, the binding the
//   window read at set-up (platform/AppWindow.h), never to what GL had
//   bound when the device was made. `destroy` takes it out of service: GL
//   is handed back (the window's frame buffer bound, its attribute arrays
//   off), its state records let go of their objects, the instance's
//   two references and the references of its detached script objects are
//   given back. The device lives on while a holder keeps it, reaching GL no
//   more, and is freed with the last holder. Counted holds on a device: a
//   renderer (BaseRenderer) and a program library. A render flow keeps a
//   checked handle on the device it was made with. Batching, the mesh
//   buffers of the batcher and of the middleware, mesh assemblers and the
//   font atlas use the device in service at the time.
// - GL objects (buffers, textures, programs, frame buffers, render buffers)
//   belong to the GL context, not to a device: they keep no device, any
//   device in service draws them, and after an upload binds one the device
//   in service binds back what it recorded. A new device trusts nothing the
//   old one recorded: it writes its own reset state, and uniform values a
//   program matched are trusted only for the value table they came from.
// - Programs and the program library: a renderer owns its library (deleted
//   with it, or when it is initialised again; its script object, if any, is
//   cut loose as it goes, BaseRenderer::setProgramLibFreeCallback); the
//   library holds the device and every program it built (counted). A
//   script-made library is owned by its script object.
// - Renderers: a forward renderer is owned by its script object; it holds
//   its device and default texture (counted), owns its pools, views and the
//   lights lists of a frame (counted). It draws only while its device is in
//   service; initialised again with the device in service it draws again.
// - Render flow: owned by its script object (NonRefObjectMap); it owns its
//   model batcher (mesh buffers, models) and worker. Its forward renderer is
//   borrowed: the flow's script object keeps the renderer's script object
//   (and so the renderer) alive. Its scene is a checked link: a scene that
//   goes tells every flow (`sceneDestroyed`). No flow lists or holds a
//   node: the level lists belong to the process, a proxy enters them as it
//   is placed in the tree and leaves them as it leaves the tree, its arrays
//   or its life, so a new flow (on the same device, or made after
//   `gfx.Device.destroy` with the new device) updates every node made
//   before it, and no node waits for the flow that was current when it was
//   placed.
// - Scene: holds its cameras, lights and views (counted); its models are
//   borrowed from the batcher for one frame (emptied at the start of every
//   batch and after every forward render). Cameras and lights hold their
//   node proxy and frame buffer or shadow resources (counted).
// - Effects: an effect holds its techniques, a technique its passes, a pass
//   its parent pass, a variant its effect and its own passes (counted, all
//   downward). An assembler holds its effects, render data list and vertex
//   format (counted). The Spine and DragonBones renderers own their effect
//   copies (counted), each copy holding the effect it copies; they hold no
//   device.
// - Node proxies: a proxy is held (counted) by its script object, by its
//   parent's child list, by cameras and lights (`setNode`) and by the
//   batcher's models until the next frame starts; it holds its children and
//   its assembler (counted). A child's parent is not held. While a unit
//   lists a proxy, the proxy points (uncounted) into that unit's typed
//   arrays: replacing the arrays re-points it, removing the unit or
//   `destroyImmediately` invalidates it. A link that only refers to a proxy
//   (a mesh assembler's node) is a checked handle (`NodeProxy::refTo`).
// - Node pools and units: a pool owns its units; a unit keeps the script's
//   typed arrays; every proxy a unit lists holds that unit's pool (counted)
//   until it leaves the unit, and the pool lists its proxies uncounted only
//   to re-point and invalidate them. The instance is the newest pool still
//   alive. Nodes move with their arrays, not with the instance: a unit given
//   arrays (of any pool, as a rule the instance) first takes over every
//   proxy bound to a node entry of the arrays it held or is given, from
//   whichever unit and pool listed it (that pool is let go, the unit's held),
//   then re-points its proxies, so copies given to the instance reach the
//   nodes an older pool bound, and an older pool dropped by the script goes
//   once none of its nodes is left in it. Which proxy a node entry belongs
//   to is a process-wide native table keyed by the entry's place in memory
//   (`NodeProxy::findByNodeEntry`), one proxy per entry across pools over
//   the same arrays (binding a taken entry lets the other proxy go); the
//   address written into the node array is for script only and never read
//   back.
// - Parents: `notifyUpdateParent` finds the parent as the proxy bound to the
//   named entry (unit id, index) of the child's own pool, whatever pool
//   bound it, so a request is never lost while the parent lives; a pair
//   naming an entry no proxy is bound to logs "names parent (u, i), which
//   has no proxy" and changes nothing. A node is never placed under itself
//   or its descendants.
// - Assemblers: held (counted) by their script object and by each node that
//   has them; they hold their render data list, vertex formats and effects,
//   none of which holds an assembler or a node. A mesh assembler's own node
//   is a checked handle (node -> mesh is the counted direction); a mesh
//   whose node is gone draws at the traversed node. A tiled map's node and
//   batcher exist only during its own handle call.
// - Masks: a mask holds its render and clear sub-handles (counted) for as
//   long as it lives, so a mask a node draws keeps its shape and clear quad
//   whatever the script let go of. These holds close no cycle: an assembler
//   holds no assembler but through them, and `setRenderSubHandle` and
//   `setClearSubHandle` refuse a sub-handle that is the mask or whose
//   sub-handles lead back to it (logged). The render sub-handle is handled
//   on the mask's node; the clear sub-handle is only committed.
// - Draws: a model takes from its batch when the batch is flushed its
//   geometry range, matrix, culling mask, node and effect (counted) and the
//   stencil state of the mask stage the batch was made in (a stage change
//   ends a batch); when it is drawn, the renderer reads the effect's passes
//   as they are then, with the model's stencil state over theirs.
// - Engine clean-up finalizes every script object of the renderer, so every
//   renderer object scripts made is freed with the engine run.
//
// Needs: NodeMemPool, the middleware manager. Threads: main thread; one
// worker during the passes, on disjoint halves of the units or of a level.
#pragma once

#include "base/LiveSet.h"
#include "renderer/scene/ParallelTask.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo2d {
namespace renderer {

class Camera;
class DeviceGraphics;
class ForwardRenderer;
class ModelBatcher;
class NodeProxy;
class Scene;
class UnitCommon;
class UnitNode;

class RenderFlow {
public:
    // The most recently constructed flow, or null; cleared only by that flow.
    static RenderFlow* getInstance();
    // A reference to `flow` (empty for null), and the flow it was taken of
    // while that flow lives (null once destroyed, also when a new flow took
    // its address).
    static LiveRef<RenderFlow> refTo(RenderFlow* flow);
    static RenderFlow* find(const LiveRef<RenderFlow>& ref);
    // Called by a scene as it is destroyed: the flows drawing it (and their
    // batchers) let go of it, so a flow that outlives its scene (script
    // objects are finalized in any order) never touches it again; such a
    // flow still batches but has nothing to draw into.
    static void sceneDestroyed(const Scene* scene);

    RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward);
    ~RenderFlow();
    RenderFlow(const RenderFlow&) = delete;
    RenderFlow& operator=(const RenderFlow&) = delete;

    // One frame: middleware update, matrix passes, batching of the tree
    // under `root` (its traverse handle), middleware render, then the forward
    // renderer draws the scene (through `camera` when given). A null root
    // does nothing.
    void render(NodeProxy* root, float dt, Camera* camera = nullptr);
    // The visit traversal of one node with the flow's batcher and scene.
    void visit(NodeProxy* node);
    ModelBatcher* getBatcher() const { return _batcher.get(); }
    Scene* getScene() const { return _scene; }

    // Local pass then world pass over the whole node pool.
    void updateNodeMatrices();
    // Same, always on the calling thread (the reference for the parallel form).
    void updateNodeMatricesSerial();

    // Called by node proxies whenever a proxy's array pointers or parent
    // change: every flow makes its world-pass records again before its next
    // pass. Main thread only.
    static void levelsChanged();

    // The level lists, one set for the process (see the top of this file):
    // a node proxy enters them as it is placed in the tree and leaves them
    // as it leaves the tree or its arrays, whatever flows exist meanwhile.
    static void insertNodeLevel(int32_t level, NodeProxy* node);
    static void removeNodeLevel(int32_t level, NodeProxy* node);
    static const std::vector<std::vector<NodeProxy*>>& getLevels();

    // Thread index -1: everything; 0: first half; 1: second half. The local
    // pass walks the units the pass collected (collectLocalUnits).
    void calculateLocalMatrix(int threadIndex);
    void calculateLevelWorldMatrix(int threadIndex);

    static constexpr size_t kParallelUnits = 5;
    static constexpr size_t kParallelLevelNodes = 500;
    // Entries of a large level the main thread walks before it looks at
    // whether they had work.
    static constexpr size_t kLevelBlock = 128;

    // How many times a world pass handed part of a level to the worker.
    uint64_t getSharedLevelPasses() const { return _sharedLevelPasses; }

private:
    enum Stage : int { STAGE_NONE = 1, STAGE_LOCAL = 2, STAGE_WORLD = 4 };

    // What the world pass needs of one level entry: the dirty words it
    // reads every frame, and the rest it reads only when the entry has work.
    // The parent's pointers are null for a node without a (valid) parent.
    struct LevelFlags {
        uint32_t* dirty;
        const uint32_t* parentDirty;
    };
    struct LevelRecord {
        const float* parentWorld;
        const uint8_t* parentRealOpacity;
        const float* local;
        float* world;
        const uint8_t* opacity;
        uint8_t* realOpacity;
    };
    // One unit the local pass walks: a pool's in-use signs and node arrays.
    struct LocalUnit {
        const UnitCommon* common;
        const UnitNode* unit;
    };
    // What both passes start with: the records and the units.
    void beginPasses();
    // Makes the records from the level lists when they are out of date.
    void refreshLevelRecords();
    // The units of every living node pool, each set of node arrays once
    // (the newest pool's unit where pools share arrays).
    void collectLocalUnits();
    // The world pass over entries [begin, end) of the current level; the
    // number of entries whose dirty word it rewrote.
    size_t updateLevelRange(size_t begin, size_t end);
    // The world pass of a large current level, shared with the worker from
    // the first block with work on (see the top of this file).
    void updateLargeLevel();

    std::unique_ptr<ModelBatcher> _batcher;
    // The device the flow was made with (a checked handle: the flow does not
    // hold it); empty for a flow made without one.
    LiveRef<DeviceGraphics> _device;
    bool _outOfServiceReported = false;
    Scene* _scene;
    ForwardRenderer* _forward;
    int32_t _curLevel = 0;
    std::vector<LocalUnit> _localUnits;
    std::vector<std::vector<LevelFlags>> _flags;
    std::vector<std::vector<LevelRecord>> _records;
    // The worker's entries of the current level in a shared world pass.
    size_t _workerBegin = 0;
    size_t _workerEnd = 0;
    uint64_t _sharedLevelPasses = 0;
    uint64_t _recordsGeneration = 0;
    std::atomic<int> _parallelStage{STAGE_NONE};
    std::unique_ptr<ParallelTask> _parallelTask;
};

}  // namespace renderer
}  // namespace tarvo2d
