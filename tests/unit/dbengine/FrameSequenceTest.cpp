// Real-time displays over a run of frames in which slots change display,
// texture, blend mode, visibility, draw order and vertex counts, and the
// display its tint, batching, premultiplied flag and effect: every frame's
// vertex and index bytes and every assembler's input assemblers and effect
// copies are folded into one digest, pinned per frame. A display that reuses
// what it worked out in earlier frames must keep every digest.
#include "EngineFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace dbengine {
namespace {

// Downcasts with no check, so each slot it is asked for must be a QZSlot, and callers that use the
// result need the name to exist in that armature.
QZSlot* slotOf(Armature* armature, const std::string& name) { return static_cast<QZSlot*>(armature->getSlot(name)); }

// FNV-1a, 64 bits.
class Digest {
public:
    // Each byte is XORed into the value before the multiply (the 1a order), and the multiply wraps
    // modulo 2^64. Zero bytes leave the value as it was.
    void add(const void* data, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i) {
            _value = (_value ^ p[i]) * 1099511628211ull;
        }
    }
    // Folds the raw bytes of the value, so its type counts: a bool adds one byte and a size_t adds
    // eight, and the same number as int or size_t gives different digests.
    template <typename T>
    void add(T value) {
        add(&value, sizeof value);
    }
    uint64_t value() const { return _value; }

private:
    // Every digest starts from the standard 64-bit FNV offset basis, so the same bytes in the same
    // order always give the same value.
    uint64_t _value = 14695981039346656037ull;
};

// Turns pointers into small stable numbers before they are folded, so a digest does not depend on
// addresses, which change from run to run.
class FrameSequenceTest : public EngineTest {
protected:
    // A number for the objects the test made (-1 for none, -2 for any
    // other).
    void name(const void* object) { ids.emplace(object, static_cast<int>(ids.size())); }
    // Numbers come from name(). Its emplace keeps the first number if an object is named twice, so
    // the first object named is 0, the next 1, and so on.
    int idOf(const void* object) {
        if (object == nullptr) return -1;
        auto found = ids.find(object);
        return found != ids.end() ? found->second : -2;
    }
    // Folds which of the mesh buffer's GL buffers an input assembler uses, by position in the
    // vertex list or, when index is true, in the index list. It gives -1 for no buffer and -2 for
    // a buffer from neither list.
    int bufferIndexOf(const void* buffer, bool index) {
        MeshBuffer* mb = mesh();
        for (size_t i = 0; i < mb->getGLVertexBuffers().size(); ++i) {
            if (!index && buffer == mb->getGLVertexBuffers()[i]) return static_cast<int>(i);
        }
        for (size_t i = 0; i < mb->getGLIndexBuffers().size(); ++i) {
            if (index && buffer == mb->getGLIndexBuffers()[i]) return static_cast<int>(i);
        }
        return buffer == nullptr ? -1 : -2;
    }

    // Order matters: vertex count and bytes, then index count and bytes, then each node in the
    // order given. Every drawn node must have an assembler. The i.size() * 2 is the byte size of
    // the uint16_t indices.
    uint64_t digestOfFrame(const std::vector<NodeProxy*>& drawn) {
        Digest digest;
        const std::vector<Vertex> v = vertices();
        const std::vector<uint16_t> i = indices();
        // Folding the counts before the bytes makes a shift of bytes between the vertex and index
        // arrays change the digest.
        digest.add(v.size());
        digest.add(v.data(), v.size() * sizeof(Vertex));
        digest.add(i.size());
        digest.add(i.data(), i.size() * 2);
        for (NodeProxy* n : drawn) {
            CustomAssembler* assembler = assemblerOf(n);
            digest.add(assembler->getUseModel());
            digest.add(assembler->getIACount());
            for (size_t k = 0; k < assembler->getIACount(); ++k) {
                const tarvo2d::renderer::InputAssembler* ia = assembler->getIA(k);
                digest.add(bufferIndexOf(ia->getVertexBuffer(), false));
                digest.add(bufferIndexOf(ia->getIndexBuffer(), true));
                digest.add(ia->getPrimitiveType());
                digest.add(ia->getStart());
                digest.add(ia->getCount());
            }
            digest.add(assembler->getEffectCount());
            // Holds the copy pointers from this node's previous digest. The resize only grows, so
            // after the effect count shrinks and grows again, an entry is compared with the last
            // frame that had that many copies.
            std::vector<EffectVariant*>& before = copies[n];
            before.resize(std::max(before.size(), assembler->getEffectCount()), nullptr);
            for (size_t k = 0; k < assembler->getEffectCount(); ++k) {
                // Whether the copy is the one of the frame before.
                EffectVariant* copy = variant(n, k);
                // Pins reuse as well as content: a display that makes a new copy where the
                // previous frame's copy was kept changes the digest, even if the copy looks the
                // same.
                digest.add(copy != nullptr && copy == before[k]);
                before[k] = copy;
                if (copy == nullptr) continue;
                // A copy's hash is the key of its look, numbered program-wide:
                // folded as which key it is, in the order keys were first seen.
                digest.add(keyNumber(copy->getHash()));
                // Only baseEffect is named, as 2. A copy of otherEffect folds -2 here.
                digest.add(idOf(copy->getEffect()));
                // The six blend states are folded in this fixed order for each copy.
                for (size_t state : {Pass::BLEND_SRC, Pass::BLEND_DST, Pass::BLEND_SRC_ALPHA, Pass::BLEND_DST_ALPHA,
                                     Pass::BLEND_EQ, Pass::BLEND_COLOR}) {
                    digest.add(blendState(n, k, state));
                }
                const tarvo2d::renderer::TechniqueParameter* texture = copy->getProperty("texture");
                // The knight texture was named first, so it folds as 0 and the sword texture as 1.
                // A property that is missing folds as -1.
                digest.add(idOf(texture != nullptr ? texture->getValue() : nullptr));
            }
        }
        return digest.value();
    }

    // emplace never overwrites, so the first hash seen gets 0 and a repeated hash gets back its
    // earlier number. Two hashes map to one number only if the doubles are exactly equal.
    int keyNumber(double key) { return keys.emplace(key, static_cast<int>(keys.size())).first->second; }

    // These maps live for the whole test, so numbers and remembered copies carry from one frame to
    // the next.
    std::map<const void*, int> ids;
    std::map<double, int> keys;
    std::map<NodeProxy*, std::vector<EffectVariant*>> copies;
};

// Changes add up: each step starts from the state the previous steps left. All digests are
// collected before any check, so one failure reports every frame that differs, with its label.
TEST_F(FrameSequenceTest, EveryFrameWritesTheSameBytesAndSegmentsAsBefore) {
    // A second display on its own node, playing a different animation, is folded after the first,
    // so a change to one display must not disturb the other.
    NodeProxy* second = makeNode();
    QZArmatureDisplay* a = knight();
    QZArmatureDisplay* b = knight(second);
    a->getAnimation()->play("walk");
    b->getAnimation()->play("idle");
    // The order of these three calls sets their ids, 0 to 2, which are folded into every digest.
    name(knightTexture->getNativeTexture());
    name(swordTexture->getNativeTexture());
    name(baseEffect);
    // Not named, so it folds as -2. It is released at the end of the test.
    EffectVariant* otherEffect = new EffectVariant(baseEffect);

    Armature* armature = a->getArmature();
    QZSlot* arm = slotOf(armature, "arm");
    QZSlot* cape = slotOf(armature, "cape");
    QZSlot* shield = slotOf(armature, "shield");
    QZSlot* weapon = slotOf(armature, "weapon");
    QZSlot* blade = slotOf(weapon->getChildArmature(), "blade");
    // Kept so the later step can put the shield's own texture back.
    TextureData* shieldTexture = shield->_textureData;
    // Passed to _sortZOrder to reverse the draw order. The later call with nullptr puts it back.
    const int16_t reversed[5] = {4, 3, 2, 1, 0};

    struct Step {
        const char* change;
        std::function<void()> apply;
        uint64_t digest;
    };
    const std::vector<Step> steps = {
        {"first frame", [] {}, 0x133c33cf1e4d5c09ull},
        {"nothing changed", [] {}, 0x494283efa492bfa6ull},
        {"arm blended normally", [&] { arm->_blendMode = 0; }, 0x15b0ed3a58b04113ull},
        {"nothing changed", [] {}, 0x00987658ae7d4705ull},
        {"arm blended by add again", [&] { arm->_blendMode = 1; }, 0x1db850554a41c259ull},
        {"cape hidden", [&] { cape->_visible = false; }, 0x3efc0a84d69a1dfbull},
        {"cape shown", [&] { cape->_visible = true; }, 0x5167c8145f491bc5ull},
        {"shield without display", [&] { shield->setDisplayIndex(-1); }, 0xf098c47e8d0feb10ull},
        {"shield display back", [&] { shield->setDisplayIndex(0); }, 0x79d9d5befe8325f4ull},
        {"draw order reversed", [&] { armature->_sortZOrder(reversed, 0); }, 0xde1cd4b749bc93fdull},
        {"nothing changed", [] {}, 0x0a3d2b86d5394258ull},
        {"draw order restored", [&] { armature->_sortZOrder(nullptr, 0); }, 0x59dcbd18f274e8f5ull},
        {"shield drawn from the sword texture", [&] { shield->_textureData = blade->_textureData; }, 0x64f8252b29696ddaull},
        {"shield texture back", [&] { shield->_textureData = shieldTexture; }, 0x05d884ee2d6cdbf5ull},
        {"weapon hidden", [&] { weapon->_visible = false; }, 0xd0027b28bfcdce63ull},
        {"weapon shown", [&] { weapon->_visible = true; }, 0x9cbcc4fd61fb2728ull},
        {"arm bone hidden", [&] { arm->getParent()->setVisible(false); }, 0x3ba2f818d83b6405ull},
        {"arm bone shown", [&] { arm->getParent()->setVisible(true); }, 0x14b3039a046d83bfull},
        {"blade blended by screen", [&] { blade->_blendMode = 12; }, 0xb99e70450a413f4dull},
        {"blade blended normally", [&] { blade->_blendMode = 0; }, 0x65da5251288a16c9ull},
        {"shield with fewer vertices", [&] { shield->ensureVertexCapacity(3, 3); }, 0x73e165482f4dc0a8ull},
        {"shield with its vertices", [&] { shield->ensureVertexCapacity(4, 6); }, 0xeff1cef4811eb3c6ull},
        {"shield drawing three of its vertices", [&] { shield->vertexCount = 3; }, 0x77b469b686fb4fe7ull},
        {"shield drawing four again", [&] { shield->vertexCount = 4; }, 0x4a52ed17c834dc55ull},
        {"shield indices rewritten", [&] { std::swap(shield->indices[0], shield->indices[2]); }, 0x8cd5209c7b6d431bull},
        {"premultiplied alpha", [&] { a->setOpacityModifyRGB(true); }, 0xc1b200171cf42ec6ull},
        {"tinted", [&] { a->setColor(tarvo2d::Color4B(200, 100, 50, 128)); }, 0x75bea59d112cc0dcull},
        {"batched and moved",
         [&] {
             // Batching and moving the node happen in one step, so a single frame has to take in
             // both.
             a->setBatchEnabled(true);
             Mat4 moved;
             Mat4::createTranslation(30.0f, -20.0f, 0.0f, &moved);
             node->setWorldMatrix(moved);
         },
         0xfd7bc476982313cbull},
        {"another effect", [&] { a->setEffect(otherEffect); }, 0xdf9bfce0bc39604dull},
        {"effect hash changed", [&] { otherEffect->updateHash(7.0); }, 0xca0f50bd0e9dd55dull},
        {"effect copies dropped by a script", [&] { assemblerOf(node)->clearEffect(); }, 0x3a3ed5d771f6b511ull},
        {"input assemblers reset by a script", [&] { assemblerOf(node)->reset(); }, 0x6118875181b27becull},
        {"input assembler added by a script",
         [&] {
             CustomAssembler* assembler = assemblerOf(node);
             // The current count is passed as the index, so the range 3, 9 goes to a new input
             // assembler after the existing ones.
             assembler->updateIARange(assembler->getIACount(), 3, 9);
         },
         0x6527bd2ea22b9ec5ull},
        {"first knight hidden",
         [&] {
             // Hides bones rather than slots, so every slot of the first knight drops out through
             // its bone. The frame after must give the same digest.
             for (Bone* bone : armature->getBones()) bone->setVisible(false);
         },
         0x4e039e5ec431489cull},
        {"nothing changed", [] {}, 0x4e039e5ec431489cull},
        {"first knight shown",
         [&] {
             for (Bone* bone : armature->getBones()) bone->setVisible(true);
         },
         0x4f5766d6c56671d0ull},
    };
    std::vector<uint64_t> seen;
    for (const Step& step : steps) {
        step.apply();
        frame();
        seen.push_back(digestOfFrame({node, second}));
    }
    for (size_t k = 0; k < steps.size(); ++k) {
        EXPECT_EQ(seen[k], steps[k].digest) << "frame " << k << ": " << steps[k].change;
    }
    // Balances the new of otherEffect.
    otherEffect->release();
}

// What a frame leaves for drawing: the bytes and, per display node, the
// input assembler ranges and each effect copy's blend factors and texture.
struct FrameOutput {
    // Only the first display's node is recorded: the input assembler starts and counts, then per
    // effect copy its source and destination blend, texture address and hash.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<int64_t> looks;
};

// Sizes are checked before memcmp so it never reads past the shorter array. Vertices are compared
// byte for byte, and indices and looks with vector equality.
bool operator==(const FrameOutput& a, const FrameOutput& b) {
    return a.vertices.size() == b.vertices.size() &&
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vertex)) == 0 &&
           a.indices == b.indices && a.looks == b.looks;
}

class LayoutChangeTest : public EngineTest {
protected:
    FrameOutput output() {
        FrameOutput out;
        out.vertices = vertices();
        out.indices = indices();
        CustomAssembler* assembler = assemblerOf(node);
        for (size_t k = 0; k < assembler->getIACount(); ++k) {
            out.looks.push_back(assembler->getIA(k)->getStart());
            out.looks.push_back(assembler->getIA(k)->getCount());
        }
        for (size_t k = 0; k < assembler->getEffectCount(); ++k) {
            out.looks.push_back(blendState(node, k, Pass::BLEND_SRC));
            out.looks.push_back(blendState(node, k, Pass::BLEND_DST));
            EffectVariant* copy = variant(node, k);
            const tarvo2d::renderer::TechniqueParameter* texture =
                copy != nullptr ? copy->getProperty("texture") : nullptr;
            // The texture is kept as a raw address. This works because both outputs being compared
            // come from the same run.
            out.looks.push_back(reinterpret_cast<intptr_t>(texture != nullptr ? texture->getValue() : nullptr));
            // The hash is cast to an integer, so a fractional part is dropped: 3.0 becomes 3. It
            // is -1 when there is no copy.
            out.looks.push_back(copy != nullptr ? static_cast<int64_t>(copy->getHash()) : -1);
        }
        return out;
    }
    // A frame written from scratch: the premultiplied flag switched there and
    // back sends the display through its full write.
    FrameOutput rewrittenFrame(QZArmatureDisplay* display) {
        // Frames of zero time keep the animation still. The flag ends false, as before, so only
        // the full write differs from an ordinary frame.
        display->setOpacityModifyRGB(true);
        frame(0.0f);
        display->setOpacityModifyRGB(false);
        frame(0.0f);
        return output();
    }
};

// Each change is made straight to the runtime's fields or order between two
// frames of a still armature, after a frame that kept its layout. The frame
// after it must equal a frame written from scratch (the premultiplied flag
// switched there and back sends the display through its full write), and
// differ from the frame before, so a change the display missed shows.
TEST_F(LayoutChangeTest, EveryLayoutChangeReachesTheNextFrame) {
    struct Case {
        const char* change;
        std::function<void(Armature*)> apply;
    };
    // Vertex arrays taken from the shield by the "no vertex array" case are deleted after all
    // cases, because the slot no longer refers to them.
    std::vector<SlotVertex*> taken;
    const std::vector<Case> cases = {
        {"slot hidden", [](Armature* a) { slotOf(a, "cape")->_visible = false; }},
        {"blend mode", [](Armature* a) { slotOf(a, "arm")->_blendMode = 12; }},
        {"child armature's slot hidden",
         [](Armature* a) { slotOf(slotOf(a, "weapon")->getChildArmature(), "blade")->_visible = false; }},
        {"child armature's blend mode",
         [](Armature* a) { slotOf(slotOf(a, "weapon")->getChildArmature(), "blade")->_blendMode = 12; }},
        {"child armature dropped", [](Armature* a) { slotOf(a, "weapon")->_childArmature = nullptr; }},
        {"fewer vertices", [](Armature* a) { slotOf(a, "shield")->vertexCount = 3; }},
        {"fewer indices", [](Armature* a) { slotOf(a, "shield")->indexCount = 3; }},
        {"no vertex array",
         [&taken](Armature* a) {
             QZSlot* shield = slotOf(a, "shield");
             taken.push_back(shield->worldVertices);
             shield->worldVertices = nullptr;
         }},
        {"draw order sorted",
         [](Armature* a) {
             // Swaps the z orders of the first and last slot and marks the slots dirty. The
             // zero-time advance then re-sorts them without moving the animation.
             QZSlot* first = static_cast<QZSlot*>(a->getSlots().front());
             QZSlot* last = static_cast<QZSlot*>(a->getSlots().back());
             std::swap(first->_zOrder, last->_zOrder);
             a->_slotsDirty = true;
             a->advanceTime(0.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // A new node and knight for each case, so no change carries over to the next case.
        node = makeNode();
        QZArmatureDisplay* display = knight(node);
        frame(0.0f);
        frame(0.0f);  // the layout of the frame before holds
        const FrameOutput before = output();
        c.apply(display->getArmature());
        frame(0.0f);
        const FrameOutput changed = output();
        const FrameOutput rewritten = rewrittenFrame(display);
        // Checks that the change really alters the output. Without this, the equality below would
        // pass even for a change the display ignored.
        EXPECT_FALSE(before == rewritten);
        EXPECT_TRUE(changed == rewritten);
        // Disposed and followed by a frame, so the display is gone before the next case builds its
        // own.
        display->dispose();
        frame(0.0f);
    }
    for (SlotVertex* vertices : taken) delete[] vertices;
}

// Changes a script can make to the effects a display draws with, right after
// a frame that kept its layout and its effect copies. The next frame must set
// the copies up as a frame written from scratch does.
TEST_F(LayoutChangeTest, EveryEffectChangeReachesTheNextFrame) {
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {"a copy's hash changed", [this] { variant(node, 0)->updateHash(3.0); }},
        {"the display's effect hash changed", [this] { effect->updateHash(effect->getHash() + 5.0); }},
        {"a copy replaced",
         [this] {
             // Replaces the second copy with a bare variant of baseEffect. The test drops its own
             // reference once the assembler has it.
             auto* bare = new EffectVariant(baseEffect);
             assemblerOf(node)->updateEffect(1, bare);
             bare->release();
         }},
        {"copies dropped", [this] { assemblerOf(node)->clearEffect(); }},
        {"a fresh assembler",
         [this] {
             auto* fresh = new CustomAssembler();
             node->setAssembler(fresh);
             fresh->release();
         }},
    };
    // The second case changes the shared effect's hash. It is reset at the start of each case and
    // after the loop, so every case starts from the same hash.
    const double effectHash = effect->getHash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        effect->updateHash(effectHash);
        node = makeNode();
        QZArmatureDisplay* display = knight(node);
        frame(0.0f);
        frame(0.0f);  // the layout and effect copies of the frame before hold
        // At least two copies are needed, because the first case changes copy 0 and the third
        // replaces copy 1.
        ASSERT_GE(assemblerOf(node)->getEffectCount(), 2u);
        const FrameOutput before = output();
        c.apply();
        // Taken before any frame runs. It must differ from a full write, which shows the change
        // left the output wrong until the next frame sets it up again.
        const FrameOutput left = output();
        frame(0.0f);
        const FrameOutput changed = output();
        const FrameOutput rewritten = rewrittenFrame(display);
        EXPECT_FALSE(left == rewritten);
        EXPECT_TRUE(changed == rewritten);
        display->dispose();
        frame(0.0f);
    }
    effect->updateHash(effectHash);
}

}  // namespace
}  // namespace dbengine
