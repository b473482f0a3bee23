// Name lookups through the name indexes give what a walk from the start of the list gives.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/NameIndex.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonData.h"

using namespace spine;

namespace {

struct Named {
    explicit Named(const String& n) : name(n) {}
    String name;
    const String& getName() const { return name; }
};
struct NameOfNamed {
    const String& operator()(Named& item) const { return item.getName(); }
};

int walk(Vector<Named*>& list, const String& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->getName() == name) return (int)i;
    return -1;
}

// Names drawn from a small set, so duplicates are common; null and empty are two different names.
String nameFor(int k) {
    if (k == 0) return String();
    if (k == 1) return String("");
    return String(("n" + std::to_string(k)).c_str());
}

// Random appends, removals (the removed item freed) and emptyings between lookups; every lookup must agree with the
// walk. Enough items to make the table grow several times.
TEST(NameIndex, AgreesWithAWalkWhileTheListChanges) {
    std::mt19937 random(7);
    std::vector<std::unique_ptr<Named>> owned;
    Vector<Named*> list;
    NameIndex<Named, NameOfNamed> index;
    auto release = [&](Named* item) {
        for (auto& p : owned)
            if (p.get() == item) p.reset();  // a stale index entry would now be read after free (sanitizer build)
    };
    for (int step = 0; step < 20000; ++step) {
        const int op = (int)(random() % 100);
        if (op < 60) {
            owned.emplace_back(new Named(nameFor((int)(random() % 60))));
            list.add(owned.back().get());
        } else if (op < 75 && list.size() > 0) {
            const size_t at = random() % list.size();
            Named* item = list[at];
            list.removeAt(at);
            release(item);
        } else if (op == 75) {
            for (size_t i = 0; i < list.size(); ++i) release(list[i]);
            list.clear();
        }
        if (random() % 3 == 0) continue;  // several changes between two lookups
        const String name = nameFor((int)(random() % 64));
        ASSERT_EQ(walk(list, name), index.find(list, name)) << "step " << step;
    }
}

TEST(NameIndex, FirstOfDuplicatesAndNullVersusEmpty) {
    Named a(String("twin")), b(String("twin")), empty(String("")), none((String()));
    Vector<Named*> list;
    NameIndex<Named, NameOfNamed> index;
    EXPECT_EQ(-1, index.find(list, String("twin")));
    list.add(&empty);
    list.add(&b);
    EXPECT_EQ(1, index.find(list, String("twin")));
    list.add(&a);
    list.add(&none);
    EXPECT_EQ(1, index.find(list, String("twin")));
    EXPECT_EQ(0, index.find(list, String("")));
    EXPECT_EQ(3, index.find(list, String()));
    list[3] = &empty;  // the last item replaced
    EXPECT_EQ(-1, index.find(list, String()));
    list[1] = &none;  // the item a lookup meets replaced
    EXPECT_EQ(2, index.find(list, String("twin")));
}

// The finds of the skeleton data and of the skeleton keep answering after items are appended and with duplicates.
TEST(NameIndex, SkeletonDataAndSkeletonFinds) {
    SkeletonData data;
    data.getBones().add(new BoneData(0, String("root")));
    EXPECT_EQ(nullptr, data.findBone(String("arm")));  // indexed before "arm" exists
    data.getBones().add(new BoneData(1, String("arm"), data.getBones()[0]));
    data.getBones().add(new BoneData(2, String("arm"), data.getBones()[0]));
    EXPECT_EQ(data.getBones()[1], data.findBone(String("arm")));
    EXPECT_EQ(1, data.findBoneIndex(String("arm")));
    data.getSlots().add(new SlotData(0, String("hand"), *data.getBones()[1]));
    data.getSlots().add(new SlotData(1, String("hand"), *data.getBones()[2]));
    EXPECT_EQ(0, data.findSlotIndex(String("hand")));
    data.getEvents().add(new EventData(String("step")));
    EXPECT_EQ(data.getEvents()[0], data.findEvent(String("step")));
    Vector<Timeline*> none;
    data.getAnimations().add(new Animation(String("idle"), none, 1));
    EXPECT_EQ(data.getAnimations()[0], data.findAnimation(String("idle")));
    EXPECT_EQ(nullptr, data.findAnimation(String("walk")));
    data.getSkins().add(new Skin(String("default")));
    EXPECT_EQ(data.getSkins()[0], data.findSkin(String("default")));

    Skeleton skeleton(&data);
    EXPECT_EQ(skeleton.getBones()[1], skeleton.findBone(String("arm")));
    EXPECT_EQ(1, skeleton.findBoneIndex(String("arm")));
    EXPECT_EQ(skeleton.getSlots()[0], skeleton.findSlot(String("hand")));
    EXPECT_EQ(-1, skeleton.findSlotIndex(String("foot")));
    EXPECT_EQ(nullptr, skeleton.findIkConstraint(String("ik")));
}

}  // namespace
