// The engine slot and the real-time armature display: geometry, matrices and
// colours of slots, and what the display writes into the mesh buffers
// (vertices, indices, segments, effect variants), including a rollover of
// the index buffer onto the next GPU buffer pair.
#include "EngineFixture.h"

#include "editor-support/dragonbones/armature/Constraint.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"

namespace dbengine {
namespace {

QZSlot* slotOf(Armature* armature, const std::string& name) { return static_cast<QZSlot*>(armature->getSlot(name)); }

// A one-slot armature showing a mesh of `n` vertices in a fan, `triangles`
// triangles (indices cycle over the fan), drawn from "body" of the knight
// atlas.
std::string meshArmature(const std::string& name, int n, int triangles) {
    std::string vertices, uvs, indices;
    for (int i = 0; i < n; ++i) {
        vertices += (i ? "," : "") + std::to_string(i % 50) + "," + std::to_string(i / 50);
        uvs += std::string(i ? "," : "") + "0.5,0.5";
    }
    for (int t = 0; t < triangles; ++t) {
        indices += (t ? "," : "") + std::to_string(0) + "," + std::to_string(1 + t % (n - 2)) + "," +
                   std::to_string(2 + t % (n - 2));
    }
    return R"({"version":"5.5","name":")" + name + R"(","armature":[{"name":")" + name +
           R"(","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],
        "skin":[{"slot":[{"name":"s","display":[{"type":"mesh","name":"m","path":"body","vertices":[)" + vertices +
           R"(],"uvs":[)" + uvs + R"(],"triangles":[)" + indices + "]}]}]}]}]}";
}

TEST_F(EngineTest, SlotGeometryOfImagesAndMeshes) {
    QZArmatureDisplay* display = knight();
    Armature* armature = display->getArmature();
    // The blade comes from a rotated region: the image keeps unrotated
    // texture coordinates.
    Armature* sword = slotOf(armature, "weapon")->getChildArmature();
    ASSERT_NE(sword, nullptr);
    QZSlot* blade = slotOf(sword, "blade");
    ASSERT_EQ(blade->vertexCount, 4u);
    EXPECT_FLOAT_EQ(blade->localVertices[1].x, 8.0f);
    EXPECT_FLOAT_EQ(blade->localVertices[2].y, 24.0f);
    EXPECT_FLOAT_EQ(blade->localVertices[0].u, 8.0f / 32.0f);
    EXPECT_FLOAT_EQ(blade->localVertices[0].v, 28.0f / 32.0f);
    EXPECT_FLOAT_EQ(blade->localVertices[3].u, 16.0f / 32.0f);
    EXPECT_EQ(std::vector<uint16_t>(blade->indices, blade->indices + 6),
              (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(slotOf(armature, "body")->getTexture(), knightTexture);
    EXPECT_EQ(blade->getTexture(), swordTexture);

    // The shield mesh: positions with y flipped, colours 255, data indices.
    QZSlot* shield = slotOf(armature, "shield");
    ASSERT_EQ(shield->vertexCount, 4u);
    EXPECT_FLOAT_EQ(shield->localVertices[2].x, 10.0f);
    EXPECT_FLOAT_EQ(shield->localVertices[2].y, -10.0f);
    EXPECT_FLOAT_EQ(shield->localVertices[2].u, 16.0f / 64.0f);
    EXPECT_FLOAT_EQ(shield->localVertices[2].v, 32.0f / 64.0f);
    EXPECT_EQ(shield->localVertices[1].a, 255);
    EXPECT_EQ(std::vector<uint16_t>(shield->indices, shield->indices + 6),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // A mesh from a rotated region gets rotated texture coordinates.
    auto* region = static_cast<QZTextureData*>(factory->findTextureData("knight", "body"));
    region->rotated = true;
    shield->_displayDirty = true;
    shield->invalidUpdate();
    shield->update(-1);
    EXPECT_FLOAT_EQ(shield->localVertices[1].u, (0.0f + (1.0f - 0.0f) * 16.0f) / 64.0f);
    EXPECT_FLOAT_EQ(shield->localVertices[1].v, (0.0f + 1.0f * 32.0f) / 64.0f);
    region->rotated = false;
}

TEST_F(EngineTest, SlotMatricesOfChildArmaturesAndColourBytes) {
    QZArmatureDisplay* display = knight();
    Armature* armature = display->getArmature();
    QZSlot* weapon = slotOf(armature, "weapon");
    QZSlot* blade = slotOf(weapon->getChildArmature(), "blade");
    weapon->_pivotX = 3.0f;  // a slot with a child armature takes no pivot correction
    weapon->_updateTransform();
    blade->updateWorldMatrix();
    const Matrix& g = weapon->globalTransformMatrix;
    EXPECT_FLOAT_EQ(weapon->localMatrix.m[12], g.tx);
    EXPECT_FLOAT_EQ(weapon->localMatrix.m[4], -g.c);
    Mat4 expected;
    Mat4::multiply(weapon->worldMatrix, blade->localMatrix, &expected);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(blade->worldMatrix.m[i], expected.m[i]) << i;
    }

    QZSlot* body = slotOf(armature, "body");
    struct Case {
        float multiplier;
        uint8_t byte;
    };
    for (const Case& c : {Case{1.5f, 126}, Case{1.0f, 255}, Case{0.5f, 127}, Case{0.0f, 0},
                          Case{1e30f, 0}, Case{-1.0f, 1}}) {
        body->_colorTransform.redMultiplier = c.multiplier;
        body->_updateColor();
        EXPECT_EQ(body->color.r, c.byte) << c.multiplier;
    }
}

TEST_F(EngineTest, SlotArraysAreMadeAnewOnlyWhenACountGrows) {
    ASSERT_NE(factory->parseDragonBonesData(meshArmature("fan", 100, 98).c_str(), "fan"), nullptr);
    QZArmatureDisplay* display = factory->buildArmatureDisplay("fan", "fan", "", "knight");
    ASSERT_NE(display, nullptr);
    display->retain();
    displays.push_back(display);
    QZSlot* slot = slotOf(display->getArmature(), "s");
    ASSERT_EQ(slot->vertexCount, 100u);
    SlotVertex* meshArray = slot->localVertices;
    slot->ensureVertexCapacity(4, 6);  // an image
    EXPECT_EQ(slot->localVertices, meshArray);
    EXPECT_EQ(slot->vertexCount, 4u);
    slot->ensureVertexCapacity(100, 294);  // back to the mesh: the previous count was 4
    EXPECT_EQ(slot->vertexCount, 100u);
    EXPECT_EQ(slot->indexCount, 294u);
}

TEST_F(EngineTest, DisplayWritesVerticesIndicesAndSegments) {
    QZArmatureDisplay* display = knight();
    frame();
    const std::vector<Vertex> written = vertices();
    const std::vector<uint16_t> written16 = indices();
    // body, cape, arm, blade (child armature), shield: five quads.
    ASSERT_EQ(written.size(), 20u);
    ASSERT_EQ(written16.size(), 30u);
    for (size_t quad = 0; quad < 5; ++quad) {
        const uint16_t base = static_cast<uint16_t>(quad * 4);
        EXPECT_EQ(written16[quad * 6], base) << quad;
        EXPECT_LE(*std::max_element(written16.begin() + quad * 6, written16.begin() + quad * 6 + 6), base + 3);
    }
    // Positions are the slot's local vertices through its world matrix.
    QZSlot* cape = slotOf(display->getArmature(), "cape");
    const float* m = cape->worldMatrix.m;
    const SlotVertex& local = cape->localVertices[3];
    EXPECT_FLOAT_EQ(written[7].x, m[0] * local.x + m[4] * local.y + m[12]);
    EXPECT_FLOAT_EQ(written[7].y, m[1] * local.x + m[5] * local.y + m[13]);
    EXPECT_EQ(written[0].a, 255);
    // The blade inherits the weapon slot's alpha (127) without its colour.
    EXPECT_NEAR(written[12].a, 127, 1);
    EXPECT_EQ(written[12].r, 255);

    // Segments: body+cape share one; add-blended arm; the blade's texture;
    // the shield back on the knight texture.
    CustomAssembler* assembler = assemblerOf(node);
    ASSERT_EQ(assembler->getIACount(), 4u);
    const int32_t starts[4] = {0, 12, 18, 24};
    const int32_t counts[4] = {12, 6, 6, 6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(assembler->getIA(i)->getStart(), starts[i]) << i;
        EXPECT_EQ(assembler->getIA(i)->getCount(), counts[i]) << i;
    }
    EXPECT_EQ(blendState(node, 0, Pass::BLEND_SRC), 770);
    EXPECT_EQ(blendState(node, 0, Pass::BLEND_DST), 771);
    EXPECT_EQ(blendState(node, 1, Pass::BLEND_SRC), 770);
    EXPECT_EQ(blendState(node, 1, Pass::BLEND_DST), 1);
    EXPECT_TRUE(assembler->getUseModel());

    // A steady scene keeps its effect copies; premultiplied alpha changes
    // the add factors and multiplies the colours.
    EffectVariant* first = variant(node, 1);
    frame();
    EXPECT_EQ(variant(node, 1), first);
    display->setOpacityModifyRGB(true);
    frame();
    EXPECT_EQ(blendState(node, 1, Pass::BLEND_SRC), 1);
    EXPECT_EQ(blendState(node, 1, Pass::BLEND_DST), 1);
    const std::vector<Vertex> premultiplied = vertices();
    EXPECT_NEAR(premultiplied[12].r, 127, 1);
    EXPECT_EQ(premultiplied[0].r, 255);
}

TEST_F(EngineTest, DisplayTintBatchingAndChildDisplays) {
    QZArmatureDisplay* display = knight();
    display->setColor(tarvo2d::Color4B(255, 128, 0, 0));  // alpha 0 does not hide it
    Mat4 moved;
    Mat4::createTranslation(100.0f, 50.0f, 0.0f, &moved);
    node->setWorldMatrix(moved);
    frame();
    std::vector<Vertex> plain = vertices();
    ASSERT_EQ(plain.size(), 20u);
    EXPECT_EQ(plain[0].a, 255);
    EXPECT_EQ(plain[0].g, 128);
    EXPECT_EQ(plain[0].b, 0);

    display->setBatchEnabled(true);
    frame();
    std::vector<Vertex> batched = vertices();
    EXPECT_FLOAT_EQ(batched[5].x, plain[5].x + 100.0f);
    EXPECT_FLOAT_EQ(batched[5].y, plain[5].y + 50.0f);
    EXPECT_FALSE(assemblerOf(node)->getUseModel());

    // The child armature's own display writes nothing by itself.
    Armature* sword = slotOf(display->getArmature(), "weapon")->getChildArmature();
    auto* swordDisplay = dynamic_cast<QZArmatureDisplay*>(sword->getProxy());
    ASSERT_NE(swordDisplay, nullptr);
    NodeProxy* other = makeNode();
    swordDisplay->bindNodeProxy(other);
    swordDisplay->setEffect(effect);
    EXPECT_EQ(swordDisplay->getRootDisplay(), display);
    const tarvo2d::Vec2 root = swordDisplay->convertToRootSpace(tarvo2d::Vec2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(root.x, slotOf(display->getArmature(), "weapon")->worldMatrix.m[12]);
    frame();
    EXPECT_EQ(assemblerOf(other)->getIACount(), 0u);
    EXPECT_EQ(vertices().size(), 20u);

    // Outside the manager's render pass nothing is written.
    display->dbRender();
    EXPECT_EQ(assemblerOf(node)->getIACount(), 0u);
}

TEST_F(EngineTest, IndexBufferRolloverOpensASegmentInTheNextBufferPair) {
    // 20000 triangles over 8 vertices: 120000 index bytes per armature, so
    // the ninth armature passes the 1024000-byte index buffer while the
    // vertex buffer holds only 72 vertices.
    ASSERT_NE(factory->parseDragonBonesData(meshArmature("dense", 8, 20000).c_str(), "dense"), nullptr);
    std::vector<NodeProxy*> armatureNodes;
    for (int i = 0; i < 9; ++i) {
        QZArmatureDisplay* display = factory->buildArmatureDisplay("dense", "dense", "", "knight");
        ASSERT_NE(display, nullptr);
        display->retain();
        displays.push_back(display);
        armatureNodes.push_back(makeNode());
        display->bindNodeProxy(armatureNodes.back());
        display->setEffect(effect);
        factory->add(display->getArmature());
    }
    frame();
    MeshBuffer* mb = mesh();
    EXPECT_EQ(mb->getBufferIndex(), 1u);
    EXPECT_GE(mb->getGLIndexBuffers().size(), 2u);
    // The ninth armature starts at vertex 0 and index 0 of the new pair.
    CustomAssembler* last = assemblerOf(armatureNodes[8]);
    ASSERT_EQ(last->getIACount(), 1u);
    EXPECT_EQ(last->getIA(0)->getStart(), 0);
    EXPECT_EQ(last->getIA(0)->getCount(), 60000);
    EXPECT_EQ(last->getIA(0)->getIndexBuffer(), mb->getGLIndexBuffers()[1]);
    EXPECT_EQ(assemblerOf(armatureNodes[7])->getIA(0)->getIndexBuffer(), mb->getGLIndexBuffers()[0]);
    EXPECT_EQ(assemblerOf(armatureNodes[7])->getIA(0)->getStart(), 7 * 60000);
    EXPECT_EQ(mb->getVertexIO().getCurPos(), 8u * 20u);
    const std::vector<uint16_t> written = indices();
    ASSERT_EQ(written.size(), 60000u);
    EXPECT_EQ(*std::max_element(written.begin(), written.end()), 7);
}

TEST_F(EngineTest, OversizedSlotIsSkippedWithOneLogLine) {
    QZArmatureDisplay* display = knight();
    QZSlot* cape = slotOf(display->getArmature(), "cape");
    cape->ensureVertexCapacity(70000, 6);
    tarvo2d::ScopedLogCapture capture;
    frame();
    frame();
    const std::string text = capture.all();
    EXPECT_NE(text.find("70000 vertices"), std::string::npos);
    EXPECT_EQ(text.find("70000 vertices"), text.rfind("70000 vertices"));
    EXPECT_EQ(vertices().size(), 16u);  // the other four quads
}

TEST_F(EngineTest, DebugBonesAndTheirOverflowIsPerFrame) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    tarvo2d::middleware::TypedArrayPool::getInstance();
    engine->addRegisterCallback([](se::Object*) { return true; });
    ASSERT_TRUE(engine->start());
    {
        QZArmatureDisplay* display = knight();
        EXPECT_EQ(display->getDebugData(), nullptr);
        display->setDebugBonesEnabled(true);
        frame();
        ASSERT_NE(display->getDebugData(), nullptr);
        const float* data = reinterpret_cast<const float*>(display->debugBuffer->getBuffer());
        EXPECT_EQ(data[0], 16.0f);  // the knight's four bones; the sword's are not drawn
        Bone* arm = display->getArmature()->getBone("arm");
        const Matrix& m = arm->globalTransformMatrix;
        EXPECT_FLOAT_EQ(data[1 + 2 * 4], m.tx);
        EXPECT_FLOAT_EQ(data[1 + 2 * 4 + 2], m.a * 30.0f + m.tx);
        Bone* hand = display->getArmature()->getBone("hand");  // length 0 draws 5
        EXPECT_FLOAT_EQ(data[1 + 3 * 4 + 3], hand->globalTransformMatrix.b * 5.0f + hand->globalTransformMatrix.ty);

        std::vector<Bone*>& bones = display->getArmature()->_bones;
        const std::vector<Bone*> kept = bones;
        bones.resize(30000, kept[0]);
        {
            tarvo2d::ScopedLogCapture capture;
            frame();
            EXPECT_NE(capture.all().find("Dragonbones debug data is too large"), std::string::npos);
            EXPECT_NE(capture.all().find("MAX_DEBUG_BUFFER_SIZE"), std::string::npos);
        }
        EXPECT_EQ(data[0], 0.0f);
        bones = kept;
        tarvo2d::ScopedLogCapture capture;
        frame();
        EXPECT_EQ(capture.all().find("too large"), std::string::npos);
        EXPECT_EQ(reinterpret_cast<const float*>(display->debugBuffer->getBuffer())[0], 16.0f);
        display->dispose();
        frame();
        display->release();
        displays.clear();
    }
    engine->cleanup();
}

TEST_F(EngineTest, ListenersAreTrackedByTypeAndEventsReachTheCallback) {
    QZArmatureDisplay* display = knight();
    std::vector<std::string> seen;
    display->setDBEventCallback([&](EventObject* event) { seen.push_back(event->type + ":" + event->name); });
    display->addDBEventListener("complete", [](EventObject*) {});
    display->removeDBEventListener("complete", [](EventObject*) {});
    EXPECT_FALSE(display->hasDBEventListener("complete"));
    display->addDBEventListener(EventObject::FRAME_EVENT, nullptr);
    display->addDBEventListener(EventObject::LOOP_COMPLETE, nullptr);
    display->getAnimation()->play("walk", 1);
    for (int i = 0; i < 40; ++i) frame(1.0f / 30.0f);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "frameEvent:step"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "complete:"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "loopComplete:"), seen.end());
}

TEST_F(EngineTest, ClearAndDisposeLeaveANeutralDisplay) {
    QZArmatureDisplay* display = knight();
    auto* attach = new RealTimeAttachUtil();
    display->setAttachUtil(attach);
    NodeProxy* tree = new NodeProxy();
    tree->setName(AttachUtilBase::kAttachedRootName);
    node->addChild(tree);
    tree->release();
    attach->associateAttachedNode(display->getArmature(), node);
    EXPECT_EQ(attach->attachRoot, tree);
    const int32_t count = display->getReferenceCount();  // ours + the armature's

    display->dispose();
    EXPECT_EQ(display->getArmature(), nullptr);
    EXPECT_EQ(display->getAnimation(), nullptr);
    EXPECT_EQ(display->getRootDisplay(), display);
    EXPECT_FLOAT_EQ(display->convertToRootSpace(tarvo2d::Vec2(3.0f, 4.0f)).y, 4.0f);
    frame();  // the armature goes back to its pool: dbClear drops its reference
    EXPECT_EQ(display->getReferenceCount(), count - 1);
    EXPECT_EQ(attach->attachRoot, nullptr);
    EXPECT_TRUE(attach->boneNodes.empty());
    display->dbClear();  // nothing attached any more: no second release
    display->dispose();
    EXPECT_EQ(display->getReferenceCount(), count - 1);
    EXPECT_EQ(assemblerOf(node)->getIACount(), 0u);
    attach->release();

    // A display made on its own is never released by dbClear, and does not
    // take an armature another display serves.
    QZArmatureDisplay* loose = QZArmatureDisplay::create();
    loose->retain();
    drainPool();
    QZArmatureDisplay* served = knight();
    loose->dbInit(served->getArmature());
    EXPECT_EQ(loose->getArmature(), nullptr);
    loose->dbClear();
    EXPECT_EQ(loose->getReferenceCount(), 1);
    loose->release();
}

}  // namespace
}  // namespace dbengine

namespace dbengine {
namespace {

// A skinning bone the armature lacks still uses up its weight record, so the
// vertices after it keep reading their own records.
TEST_F(EngineTest, MissingSkinningBoneKeepsLaterWeightRecordsAligned) {
    const std::string dir = std::string(TARVO_TEST_FIXTURES) + "/dragonbones/";
    ASSERT_NE(factory->parseDragonBonesFile(dir + "hero_ske.json", "hero"), nullptr);
    const std::string atlas = tarvo2d::FileUtils::getInstance()->getStringFromFile(dir + "hero_tex.json");
    ASSERT_NE(factory->parseTextureAtlasData(atlas.c_str(), knightTexture, "hero"), nullptr);
    QZArmatureDisplay* display = factory->buildArmatureDisplay("hero", "hero");
    ASSERT_NE(display, nullptr);
    display->retain();
    displays.push_back(display);
    QZSlot* arm = slotOf(display->getArmature(), "arm");
    ASSERT_NE(arm->_deformVertices, nullptr);
    ASSERT_EQ(arm->vertexCount, 4u);
    arm->_updateMesh();
    const SlotVertex last = arm->localVertices[3];  // weighted to the arm bone only

    std::vector<Bone*>& bones = arm->_deformVertices->bones;
    auto hand = std::find_if(bones.begin(), bones.end(), [](Bone* b) { return b != nullptr && b->getName() == "hand"; });
    ASSERT_NE(hand, bones.end());
    Bone* kept = *hand;
    *hand = nullptr;
    arm->_updateMesh();
    *hand = kept;
    EXPECT_FLOAT_EQ(arm->localVertices[3].x, last.x);
    EXPECT_FLOAT_EQ(arm->localVertices[3].y, last.y);
}

}  // namespace
}  // namespace dbengine
