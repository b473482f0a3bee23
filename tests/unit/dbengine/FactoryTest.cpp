// The engine factory: the singleton and the shared runtime, file reading,
// atlas image paths, removal by uuid and texture index, the per-frame passes
// and what scripts may do from an event callback inside them.
#include "EngineFixture.h"

#include <cstdio>
#include <fstream>

#include "platform/Log.h"

namespace dbengine {
namespace {

bool registered(tarvo2d::middleware::IMiddleware* producer) {
    const auto& list = MiddlewareManager::getInstance()->getUpdateList();
    return std::find(list.begin(), list.end(), producer) != list.end();
}

std::string writeTemp(const std::string& name, const std::string& bytes) {
    const std::string path = std::string(TARVO_BINARY_DIR) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

TEST_F(EngineTest, FactorySingletonAndSharedInstance) {
    EXPECT_EQ(QZFactory::getFactory(), factory);
    EXPECT_TRUE(QZFactory::isInit());
    EXPECT_TRUE(registered(factory));
    EXPECT_EQ(factory->getRenderOrder(), 0u);
    ASSERT_NE(factory->getDragonBones(), nullptr);
    EXPECT_EQ(factory->getSoundEventManager(),
              dynamic_cast<QZArmatureDisplay*>(factory->getDragonBones()->getEventManager()));
    EXPECT_NE(factory->getSoundEventManager(), nullptr);

    auto* scriptMade = new QZFactory();
    EXPECT_FALSE(registered(scriptMade));
    EXPECT_EQ(scriptMade->getDragonBones(), factory->getDragonBones());
    scriptMade->setTimeScale(2.0f);
    EXPECT_EQ(factory->getTimeScale(), 2.0f);

    factory->clear(true);
    QZFactory::destroyFactory();
    EXPECT_FALSE(QZFactory::isInit());
    EXPECT_FALSE(registered(factory));
    // Calls on a factory whose shared instance is gone do nothing.
    EXPECT_EQ(scriptMade->getDragonBones(), nullptr);
    EXPECT_EQ(scriptMade->dragonBones, nullptr);
    EXPECT_EQ(scriptMade->getTimeScale(), 1.0f);
    scriptMade->setTimeScale(3.0f);
    EXPECT_EQ(scriptMade->getTimeScale(), 1.0f);
    scriptMade->update(0.1f);
    scriptMade->render(0.1f);
    scriptMade->add(nullptr);
    scriptMade->remove(nullptr);
    EXPECT_EQ(QZFactory::getClock(), nullptr);

    // A registered factory that is deleted leaves the manager's list.
    factory = QZFactory::getFactory();
    EXPECT_TRUE(registered(factory));
    EXPECT_NE(scriptMade->getDragonBones(), nullptr);
    delete scriptMade;
    auto* owner = QZFactory::getFactory();
    QZFactory::destroyFactory();
    EXPECT_FALSE(registered(owner));
    factory = QZFactory::getFactory();
}

TEST_F(EngineTest, FactoryReadsDataByPathAndByText) {
    // Registered data is returned whatever the path says.
    EXPECT_EQ(factory->parseDragonBonesDataByPath("anything.dbbin", "knight"), factory->getDragonBonesData("knight"));
    EXPECT_EQ(factory->parseDragonBonesFile("missing.json", "knight"), factory->getDragonBonesData("knight"));
    // Without ".dbbin" the argument is the JSON text, even when it names a file.
    EXPECT_EQ(factory->parseDragonBonesDataByPath(fixturePath("knight_ske.json"), "byName"), nullptr);
    DragonBonesData* text = factory->parseDragonBonesDataByPath(R"({"version":"5.5","armature":[{"name":"t"}]})", "text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(factory->getDragonBonesData("text"), text);
    EXPECT_EQ(factory->parseDragonBonesDataByPath("no-such-file.dbbin", "nofile"), nullptr);
    EXPECT_EQ(factory->parseDragonBonesFile("no-such-file.json", "nofile"), nullptr);

    // A binary file that fails to parse leaves nothing behind (the
    // sanitizer run checks the bytes are freed) and registers nothing.
    const std::string bad = writeTemp("db_bad.dbbin", std::string("DBDT\x03\x00\x00\x00\xff\xff\xff\xff{}junk", 18));
    const size_t live = BaseObject::getAllObjects().size();
    EXPECT_EQ(factory->parseDragonBonesDataByPath(bad, "bad"), nullptr);
    EXPECT_EQ(factory->parseDragonBonesFile(bad, "bad"), nullptr);
    EXPECT_EQ(factory->getDragonBonesData("bad"), nullptr);
    EXPECT_LE(BaseObject::getAllObjects().size(), live + 2);  // pooled atlas shells only
    std::remove(bad.c_str());
}

TEST_F(EngineTest, FactoryAtlasImagePathsAndIndexes) {
    std::vector<TextureAtlasData*>* atlases = factory->getTextureAtlasData("knight");
    ASSERT_NE(atlases, nullptr);
    ASSERT_EQ(atlases->size(), 2u);
    const std::string dir = fixturePath("");
    EXPECT_EQ((*atlases)[0]->imagePath, dir + "knight_tex.png");
    // An atlas parsed from text later gets the same directory.
    EXPECT_EQ((*atlases)[1]->imagePath, dir + "sword_tex.png");

    struct Case {
        std::string imagePath;
        bool kept;
    };
    const Case cases[] = {{"/etc/passwd", false}, {"../../secret.png", false}, {"a/../b.png", false},
                          {"a\\..\\b.png", false},  {"C:/x.png", false},       {"sub/ok.png", true},
                          {"..png", true},          {"a..b/c.png", true}};
    for (const Case& c : cases) {
        const std::string json = R"({"name":"p","imagePath":")" + c.imagePath + R"(","SubTexture":[]})";
        std::string escaped;
        for (char ch : json) {
            escaped += ch;
            if (ch == '\\') escaped += '\\';
        }
        tarvo2d::ScopedLogCapture capture;
        TextureAtlasData* atlas = factory->parseTextureAtlasData(escaped.c_str(), nullptr, "paths");
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->imagePath, c.kept ? dir + c.imagePath : "") << c.imagePath;
        EXPECT_EQ(capture.all().find("refused") != std::string::npos, !c.kept) << c.imagePath;
    }

    // Two atlases with one texture index: only the first goes, the name stays.
    auto* twin = static_cast<QZTextureAtlasData*>(factory->parseTextureAtlasData(R"({"name":"twin"})", knightTexture,
                                                                                 "knight"));
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("knight", 1), (*atlases)[0]);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("knight", 2), (*atlases)[1]);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("knight", 9), nullptr);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("nobody", 1), nullptr);
    TextureAtlasData* first = (*atlases)[0];
    factory->removeTextureAtlasDataByIndex("knight", 1);
    ASSERT_NE(factory->getTextureAtlasData("knight"), nullptr);
    EXPECT_EQ(factory->getTextureAtlasData("knight")->size(), 2u);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("knight", 1), twin);
    EXPECT_FALSE(first->isInPool);  // not returned: whoever holds it keeps it
    first->returnToPool();
    factory->removeTextureAtlasDataByIndex("nobody", 1);
}

TEST_F(EngineTest, FactoryRemovesDataByUuidSubstring) {
    const std::string json = R"({"version":"5.5","armature":[{"name":"a"}]})";
    for (const char* name : {"abc", "xabc", "abc.1", "other"}) {
        ASSERT_NE(factory->parseDragonBonesData(json.c_str(), name), nullptr);
    }
    factory->removeDragonBonesDataByUUID("abc", true);
    EXPECT_EQ(factory->getDragonBonesData("abc"), nullptr);
    EXPECT_EQ(factory->getDragonBonesData("xabc"), nullptr);
    EXPECT_EQ(factory->getDragonBonesData("abc.1"), nullptr);
    EXPECT_NE(factory->getDragonBonesData("other"), nullptr);
    EXPECT_NE(factory->getDragonBonesData("knight"), nullptr);
    factory->removeDragonBonesDataByUUID("", true);
    EXPECT_TRUE(factory->dataRegistry.empty());
}

TEST_F(EngineTest, CallbacksInAPassDeferDestroyAndPoolClearing) {
    QZArmatureDisplay* display = knight();
    display->addDBEventListener(EventObject::FRAME_EVENT, nullptr);
    int calls = 0;
    bool aliveDuringCallback = false;
    size_t pooledBefore = 0;
    size_t pooledDuring = 0;
    display->setDBEventCallback([&](EventObject*) {
        ++calls;
        pooledBefore = BaseObject::pooledCount(EventObject::getTypeIndex());
        BaseObject::clearPool();
        pooledDuring = BaseObject::pooledCount(EventObject::getTypeIndex());
        QZFactory::destroyFactory();
        aliveDuringCallback = QZFactory::isInit() && QZFactory::getClock() != nullptr;
    });
    display->getAnimation()->play("walk");
    // Put an event object into its pool so that the clear has work to do.
    BaseObject::borrowObject<EventObject>()->returnToPool();
    for (int i = 0; i < 3 && calls == 0; ++i) {
        frame();
    }
    ASSERT_EQ(calls, 1);
    EXPECT_TRUE(aliveDuringCallback);
    EXPECT_GT(pooledBefore, 0u);
    EXPECT_EQ(pooledDuring, pooledBefore);
    EXPECT_FALSE(QZFactory::isInit());
    EXPECT_EQ(BaseObject::pooledCount(EventObject::getTypeIndex()), 0u);
    // Outside a pass both act at once.
    factory = QZFactory::getFactory();
    BaseObject::borrowObject<EventObject>()->returnToPool();
    BaseObject::clearPool(EventObject::getTypeIndex());
    EXPECT_EQ(BaseObject::pooledCount(EventObject::getTypeIndex()), 0u);
    // The display's armature lives on without the shared instance.
    display->setDBEventCallback(nullptr);
    frame();
}

}  // namespace
}  // namespace dbengine
