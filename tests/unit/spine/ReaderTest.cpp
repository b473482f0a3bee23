// Both skeleton readers on the hand-made hero skeleton: identical data from
// JSON and binary, and the format edge cases of each reader.
#include <gtest/gtest.h>

#include <memory>

#include "SpineTestSupport.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Json.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;
using spinetest::heroBinary;
using spinetest::readFixture;

namespace {

// Loads the atlas fixture once, then reads the hero skeleton through a fresh JSON or binary reader
// on each call. Every call stores the reader's error, and the caller owns the returned data.
struct Hero {
    Hero() {
        std::string atlasText = readFixture("hero.atlas");
        // Reads the atlas from memory, with an empty directory and no texture loader.
        atlas.reset(new Atlas(atlasText.data(), (int)atlasText.size(), "", nullptr));
    }
    SkeletonData* json(float scale = 1) {
        SkeletonJson reader(atlas.get());
        reader.setScale(scale);
        std::string text = readFixture("hero.json");
        SkeletonData* data = reader.readSkeletonData(text.c_str());
        // A null error buffer becomes "", so tests can compare or print the error as a std::string
        // either way.
        error = reader.getError().buffer() ? reader.getError().buffer() : "";
        return data;
    }
    // By default it reads the hero fixture bytes. Tests pass altered bytes to exercise format edge
    // cases.
    SkeletonData* binary(float scale = 1, const std::vector<unsigned char>& bytes = heroBinary()) {
        SkeletonBinary reader(atlas.get());
        reader.setScale(scale);
        SkeletonData* data = reader.readSkeletonData(bytes.data(), (int)bytes.size());
        error = reader.getError().buffer() ? reader.getError().buffer() : "";
        return data;
    }
    std::unique_ptr<Atlas> atlas;
    std::string error;
};

// Maps a String with a null buffer to "". Comparisons through str therefore treat an absent string
// and an empty one as equal.
std::string str(const String& s) { return s.buffer() ? s.buffer() : ""; }

void expectColor(const Color& a, const Color& b, const std::string& where) {
    EXPECT_FLOAT_EQ(a.r, b.r) << where;
    EXPECT_FLOAT_EQ(a.g, b.g) << where;
    EXPECT_FLOAT_EQ(a.b, b.b) << where;
    EXPECT_FLOAT_EQ(a.a, b.a) << where;
}

// Checks the sizes first so the element loop never indexes past the shorter vector. ASSERT only
// leaves this helper, so the caller goes on.
template <typename T>
void expectVector(Vector<T>& a, Vector<T>& b, const std::string& where) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << where << " [" << i << "]";
}

void expectAttachment(Attachment* a, Attachment* b, const std::string& where) {
    ASSERT_TRUE(a && b) << where;
    // Comparing class names first makes the static casts below valid for both attachments.
    ASSERT_STREQ(a->getRTTI().getClassName(), b->getRTTI().getClassName()) << where;
    EXPECT_EQ(str(a->getName()), str(b->getName())) << where;
    if (a->getRTTI().instanceOf(VertexAttachment::rtti)) {
        VertexAttachment* va = static_cast<VertexAttachment*>(a);
        VertexAttachment* vb = static_cast<VertexAttachment*>(b);
        expectVector(va->getBones(), vb->getBones(), where + " bones");
        expectVector(va->getVertices(), vb->getVertices(), where + " vertices");
        EXPECT_EQ(va->getWorldVerticesLength(), vb->getWorldVerticesLength()) << where;
        // The two data sets hold different objects, so the deform attachment is compared only by
        // whether it is the attachment itself.
        EXPECT_EQ(va->getDeformAttachment() == va, vb->getDeformAttachment() == vb) << where;
    }
    if (a->getRTTI().isExactly(RegionAttachment::rtti)) {
        RegionAttachment* ra = static_cast<RegionAttachment*>(a);
        RegionAttachment* rb = static_cast<RegionAttachment*>(b);
        EXPECT_EQ(str(ra->getPath()), str(rb->getPath())) << where;
        expectVector(ra->getOffset(), rb->getOffset(), where + " offset");
        expectVector(ra->getUVs(), rb->getUVs(), where + " uvs");
        expectColor(ra->getColor(), rb->getColor(), where);
        // Both readers in a test share one Hero atlas, so matching regions must yield the very
        // same renderer object pointer.
        EXPECT_EQ(ra->getRendererObject(), rb->getRendererObject()) << where;
    } else if (a->getRTTI().isExactly(MeshAttachment::rtti)) {
        MeshAttachment* ma = static_cast<MeshAttachment*>(a);
        MeshAttachment* mb = static_cast<MeshAttachment*>(b);
        expectVector(ma->getRegionUVs(), mb->getRegionUVs(), where + " regionUVs");
        expectVector(ma->getUVs(), mb->getUVs(), where + " uvs");
        expectVector(ma->getTriangles(), mb->getTriangles(), where + " triangles");
        expectVector(ma->getEdges(), mb->getEdges(), where + " edges");
        EXPECT_EQ(ma->getHullLength(), mb->getHullLength()) << where;
        EXPECT_EQ(ma->getWidth(), mb->getWidth()) << where;
        EXPECT_EQ(ma->getHeight(), mb->getHeight()) << where;
        // A parent mesh lives in a different data set for each reader, so only its presence is
        // compared.
        EXPECT_EQ(ma->getParentMesh() == nullptr, mb->getParentMesh() == nullptr) << where;
        expectColor(ma->getColor(), mb->getColor(), where);
    } else if (a->getRTTI().isExactly(PathAttachment::rtti)) {
        PathAttachment* pa = static_cast<PathAttachment*>(a);
        PathAttachment* pb = static_cast<PathAttachment*>(b);
        expectVector(pa->getLengths(), pb->getLengths(), where + " lengths");
        EXPECT_EQ(pa->isClosed(), pb->isClosed());
        EXPECT_EQ(pa->isConstantSpeed(), pb->isConstantSpeed());
    } else if (a->getRTTI().isExactly(ClippingAttachment::rtti)) {
        // The end slot is compared by index, since the slot objects differ between the data sets.
        EXPECT_EQ(static_cast<ClippingAttachment*>(a)->getEndSlot()->getIndex(),
                  static_cast<ClippingAttachment*>(b)->getEndSlot()->getIndex());
    } else if (a->getRTTI().isExactly(PointAttachment::rtti)) {
        PointAttachment* pa = static_cast<PointAttachment*>(a);
        PointAttachment* pb = static_cast<PointAttachment*>(b);
        EXPECT_EQ(pa->getX(), pb->getX());
        EXPECT_EQ(pa->getY(), pb->getY());
        EXPECT_EQ(pa->getRotation(), pb->getRotation());
    }
}

// Draw orders compare by effect: an empty key is the setup order.
Vector<int> normalizedOrder(Vector<int>& order, size_t slotCount) {
    Vector<int> result;
    if (order.size() == 0) {
        // An empty key becomes the identity order, so with 3 slots it compares as 0 1 2 against a
        // reader that wrote that order out.
        for (size_t i = 0; i < slotCount; ++i) result.add((int)i);
    } else {
        result = order;
    }
    return result;
}

void expectTimeline(Timeline* a, Timeline* b, size_t slotCount, const std::string& where) {
    ASSERT_STREQ(a->getRTTI().getClassName(), b->getRTTI().getClassName()) << where;
    // Deform timelines are compared by slot index and attachment name further down instead of by
    // property id.
    if (!a->getRTTI().isExactly(DeformTimeline::rtti)) {
        EXPECT_EQ(a->getPropertyId(), b->getPropertyId()) << where;
    }
    if (a->getRTTI().instanceOf(CurveTimeline::rtti)) {
        CurveTimeline* ca = static_cast<CurveTimeline*>(a);
        CurveTimeline* cb = static_cast<CurveTimeline*>(b);
        ASSERT_EQ(ca->getFrameCount(), cb->getFrameCount()) << where;
        // Every frame but the last has a curve. Each is sampled at nine points from 0 to 1; the
        // step of 0.125 is exact in binary floats, so the loop reaches 1 exactly.
        for (size_t f = 0; f + 1 < ca->getFrameCount(); ++f) {
            EXPECT_EQ(ca->getCurveType(f), cb->getCurveType(f)) << where;
            for (float p = 0; p <= 1; p += 0.125f) EXPECT_EQ(ca->getCurvePercent(f, p), cb->getCurvePercent(f, p)) << where;
        }
    }
    const RTTI& t = a->getRTTI();
// Compares the raw frame arrays only when the timeline is exactly that type, so each timeline
// matches at most one line below.
#define SAME_FRAMES(Type)                                                                                   \
    if (t.isExactly(Type::rtti)) expectVector(static_cast<Type*>(a)->getFrames(), static_cast<Type*>(b)->getFrames(), \
                                              where + " frames");
    SAME_FRAMES(RotateTimeline)
    SAME_FRAMES(TranslateTimeline)
    SAME_FRAMES(ScaleTimeline)
    SAME_FRAMES(ShearTimeline)
    SAME_FRAMES(ColorTimeline)
    SAME_FRAMES(TwoColorTimeline)
    SAME_FRAMES(AttachmentTimeline)
    SAME_FRAMES(DeformTimeline)
    SAME_FRAMES(EventTimeline)
    SAME_FRAMES(DrawOrderTimeline)
    SAME_FRAMES(IkConstraintTimeline)
    SAME_FRAMES(TransformConstraintTimeline)
    SAME_FRAMES(PathConstraintPositionTimeline)
    SAME_FRAMES(PathConstraintSpacingTimeline)
    SAME_FRAMES(PathConstraintMixTimeline)
#undef SAME_FRAMES
    if (t.isExactly(AttachmentTimeline::rtti)) {
        Vector<String>& na = static_cast<AttachmentTimeline*>(a)->getAttachmentNames();
        Vector<String>& nb = static_cast<AttachmentTimeline*>(b)->getAttachmentNames();
        ASSERT_EQ(na.size(), nb.size());
        for (size_t i = 0; i < na.size(); ++i) EXPECT_EQ(str(na[i]), str(nb[i])) << where;
    } else if (t.isExactly(DeformTimeline::rtti)) {
        DeformTimeline* da = static_cast<DeformTimeline*>(a);
        DeformTimeline* db = static_cast<DeformTimeline*>(b);
        EXPECT_EQ(da->getSlotIndex(), db->getSlotIndex());
        // The deform attachment is matched by name, since its pointer differs between the two data
        // sets.
        EXPECT_EQ(str(da->getAttachment()->getName()), str(db->getAttachment()->getName()));
        ASSERT_EQ(da->getVertices().size(), db->getVertices().size());
        for (size_t i = 0; i < da->getVertices().size(); ++i)
            expectVector(da->getVertices()[i], db->getVertices()[i], where + " deform key");
    } else if (t.isExactly(DrawOrderTimeline::rtti)) {
        Vector<Vector<int> >& oa = static_cast<DrawOrderTimeline*>(a)->getDrawOrders();
        Vector<Vector<int> >& ob = static_cast<DrawOrderTimeline*>(b)->getDrawOrders();
        ASSERT_EQ(oa.size(), ob.size());
        for (size_t i = 0; i < oa.size(); ++i) {
            // Both sides are normalized, so an empty key on one side equals a spelled-out setup
            // order on the other.
            Vector<int> x = normalizedOrder(oa[i], slotCount), y = normalizedOrder(ob[i], slotCount);
            expectVector(x, y, where + " draw order");
        }
    } else if (t.isExactly(EventTimeline::rtti)) {
        Vector<Event*>& ea = static_cast<EventTimeline*>(a)->getEvents();
        Vector<Event*>& eb = static_cast<EventTimeline*>(b)->getEvents();
        ASSERT_EQ(ea.size(), eb.size());
        for (size_t i = 0; i < ea.size(); ++i) {
            EXPECT_EQ(str(ea[i]->getData().getName()), str(eb[i]->getData().getName()));
            EXPECT_EQ(ea[i]->getTime(), eb[i]->getTime());
            EXPECT_EQ(ea[i]->getIntValue(), eb[i]->getIntValue());
            EXPECT_EQ(ea[i]->getFloatValue(), eb[i]->getFloatValue());
            EXPECT_EQ(str(ea[i]->getStringValue()), str(eb[i]->getStringValue()));
            EXPECT_EQ(ea[i]->getVolume(), eb[i]->getVolume());
            EXPECT_EQ(ea[i]->getBalance(), eb[i]->getBalance());
        }
    }
}

// Walks every section of two data sets in the same order and compares entries by position.
// References to bones, slots and skins are compared by index or name, never by pointer.
void expectSameData(SkeletonData& a, SkeletonData& b) {
    EXPECT_EQ(str(a.getHash()), str(b.getHash()));
    EXPECT_EQ(str(a.getVersion()), str(b.getVersion()));
    EXPECT_EQ(a.getX(), b.getX());
    EXPECT_EQ(a.getY(), b.getY());
    EXPECT_EQ(a.getWidth(), b.getWidth());
    EXPECT_EQ(a.getHeight(), b.getHeight());
    EXPECT_EQ(a.getFps(), b.getFps());
    EXPECT_EQ(str(a.getImagesPath()), str(b.getImagesPath()));
    EXPECT_EQ(str(a.getAudioPath()), str(b.getAudioPath()));

    ASSERT_EQ(a.getBones().size(), b.getBones().size());
    for (size_t i = 0; i < a.getBones().size(); ++i) {
        BoneData* x = a.getBones()[i];
        BoneData* y = b.getBones()[i];
        std::string where = "bone " + str(x->getName());
        EXPECT_EQ(str(x->getName()), str(y->getName()));
        // Parents are compared by index, with -1 standing for the root.
        EXPECT_EQ(x->getParent() ? x->getParent()->getIndex() : -1, y->getParent() ? y->getParent()->getIndex() : -1);
        EXPECT_EQ(x->getLength(), y->getLength()) << where;
        EXPECT_EQ(x->getX(), y->getX()) << where;
        EXPECT_EQ(x->getY(), y->getY()) << where;
        EXPECT_EQ(x->getRotation(), y->getRotation()) << where;
        EXPECT_EQ(x->getScaleX(), y->getScaleX()) << where;
        EXPECT_EQ(x->getScaleY(), y->getScaleY()) << where;
        EXPECT_EQ(x->getShearX(), y->getShearX()) << where;
        EXPECT_EQ(x->getShearY(), y->getShearY()) << where;
        EXPECT_EQ(x->getTransformMode(), y->getTransformMode()) << where;
        EXPECT_EQ(x->isSkinRequired(), y->isSkinRequired()) << where;
    }
    ASSERT_EQ(a.getSlots().size(), b.getSlots().size());
    for (size_t i = 0; i < a.getSlots().size(); ++i) {
        SlotData* x = a.getSlots()[i];
        SlotData* y = b.getSlots()[i];
        std::string where = "slot " + str(x->getName());
        EXPECT_EQ(str(x->getName()), str(y->getName()));
        EXPECT_EQ(x->getBoneData().getIndex(), y->getBoneData().getIndex()) << where;
        expectColor(x->getColor(), y->getColor(), where);
        EXPECT_EQ(x->hasDarkColor(), y->hasDarkColor()) << where;
        if (x->hasDarkColor()) expectColor(x->getDarkColor(), y->getDarkColor(), where + " dark");
        EXPECT_EQ(str(x->getAttachmentName()), str(y->getAttachmentName())) << where;
        EXPECT_EQ(x->getBlendMode(), y->getBlendMode()) << where;
    }
    ASSERT_EQ(a.getIkConstraints().size(), b.getIkConstraints().size());
    for (size_t i = 0; i < a.getIkConstraints().size(); ++i) {
        IkConstraintData* x = a.getIkConstraints()[i];
        IkConstraintData* y = b.getIkConstraints()[i];
        EXPECT_EQ(str(x->getName()), str(y->getName()));
        EXPECT_EQ(x->getOrder(), y->getOrder());
        EXPECT_EQ(x->getBones().size(), y->getBones().size());
        EXPECT_EQ(x->getTarget()->getIndex(), y->getTarget()->getIndex());
        EXPECT_EQ(x->getMix(), y->getMix());
        EXPECT_EQ(x->getSoftness(), y->getSoftness());
        EXPECT_EQ(x->getBendDirection(), y->getBendDirection());
        EXPECT_EQ(x->getCompress(), y->getCompress());
        EXPECT_EQ(x->getStretch(), y->getStretch());
        EXPECT_EQ(x->getUniform(), y->getUniform());
    }
    ASSERT_EQ(a.getTransformConstraints().size(), b.getTransformConstraints().size());
    for (size_t i = 0; i < a.getTransformConstraints().size(); ++i) {
        TransformConstraintData* x = a.getTransformConstraints()[i];
        TransformConstraintData* y = b.getTransformConstraints()[i];
        EXPECT_EQ(x->isSkinRequired(), y->isSkinRequired());
        EXPECT_EQ(x->getOrder(), y->getOrder());
        EXPECT_EQ(x->getTarget()->getIndex(), y->getTarget()->getIndex());
        float xs[] = {x->getRotateMix(), x->getTranslateMix(), x->getScaleMix(), x->getShearMix(), x->getOffsetRotation(),
                      x->getOffsetX(), x->getOffsetY(), x->getOffsetScaleX(), x->getOffsetScaleY(), x->getOffsetShearY()};
        float ys[] = {y->getRotateMix(), y->getTranslateMix(), y->getScaleMix(), y->getShearMix(), y->getOffsetRotation(),
                      y->getOffsetX(), y->getOffsetY(), y->getOffsetScaleX(), y->getOffsetScaleY(), y->getOffsetShearY()};
        // The ten values above are compared pairwise, and k in the message names which one
        // differs.
        for (int k = 0; k < 10; ++k) EXPECT_EQ(xs[k], ys[k]) << "transform value " << k;
        EXPECT_EQ(x->isLocal(), y->isLocal());
        EXPECT_EQ(x->isRelative(), y->isRelative());
    }
    ASSERT_EQ(a.getPathConstraints().size(), b.getPathConstraints().size());
    for (size_t i = 0; i < a.getPathConstraints().size(); ++i) {
        PathConstraintData* x = a.getPathConstraints()[i];
        PathConstraintData* y = b.getPathConstraints()[i];
        EXPECT_EQ(x->getTarget()->getIndex(), y->getTarget()->getIndex());
        EXPECT_EQ(x->getPositionMode(), y->getPositionMode());
        EXPECT_EQ(x->getSpacingMode(), y->getSpacingMode());
        EXPECT_EQ(x->getRotateMode(), y->getRotateMode());
        EXPECT_EQ(x->getPosition(), y->getPosition());
        EXPECT_EQ(x->getSpacing(), y->getSpacing());
        EXPECT_EQ(x->getRotateMix(), y->getRotateMix());
        EXPECT_EQ(x->getTranslateMix(), y->getTranslateMix());
        EXPECT_EQ(x->getOffsetRotation(), y->getOffsetRotation());
    }
    ASSERT_EQ(a.getSkins().size(), b.getSkins().size());
    // The default skin must be the first skin in both data sets or in neither.
    EXPECT_EQ(a.getDefaultSkin() == a.getSkins()[0], b.getDefaultSkin() == b.getSkins()[0]);
    for (size_t i = 0; i < a.getSkins().size(); ++i) {
        Skin* x = a.getSkins()[i];
        Skin* y = b.getSkins()[i];
        EXPECT_EQ(str(x->getName()), str(y->getName()));
        EXPECT_EQ(x->getBones().size(), y->getBones().size());
        EXPECT_EQ(x->getConstraints().size(), y->getConstraints().size());
        // The two entry iterators advance together, so both skins must store attachments in the
        // same order as well as the same set.
        Skin::AttachmentMap::Entries ex = x->getAttachments();
        Skin::AttachmentMap::Entries ey = y->getAttachments();
        while (ex.hasNext()) {
            ASSERT_TRUE(ey.hasNext());
            Skin::AttachmentMap::Entry& e1 = ex.next();
            Skin::AttachmentMap::Entry& e2 = ey.next();
            EXPECT_EQ(e1._slotIndex, e2._slotIndex);
            EXPECT_EQ(str(e1._name), str(e2._name));
            expectAttachment(e1._attachment, e2._attachment, "skin " + str(x->getName()) + " " + str(e1._name));
        }
        // Once x runs out, y must be exhausted too, which catches extra entries in y.
        EXPECT_FALSE(ey.hasNext());
    }
    ASSERT_EQ(a.getEvents().size(), b.getEvents().size());
    for (size_t i = 0; i < a.getEvents().size(); ++i) {
        EventData* x = a.getEvents()[i];
        EventData* y = b.getEvents()[i];
        EXPECT_EQ(str(x->getName()), str(y->getName()));
        EXPECT_EQ(x->getIntValue(), y->getIntValue());
        EXPECT_EQ(x->getFloatValue(), y->getFloatValue());
        EXPECT_EQ(str(x->getStringValue()), str(y->getStringValue()));
        EXPECT_EQ(str(x->getAudioPath()), str(y->getAudioPath()));
        EXPECT_EQ(x->getVolume(), y->getVolume());
        EXPECT_EQ(x->getBalance(), y->getBalance());
    }
    ASSERT_EQ(a.getAnimations().size(), b.getAnimations().size());
    for (size_t i = 0; i < a.getAnimations().size(); ++i) {
        Animation* x = a.getAnimations()[i];
        Animation* y = b.getAnimations()[i];
        EXPECT_EQ(str(x->getName()), str(y->getName()));
        EXPECT_EQ(x->getDuration(), y->getDuration());
        ASSERT_EQ(x->getTimelines().size(), y->getTimelines().size()) << str(x->getName());
        for (size_t t = 0; t < x->getTimelines().size(); ++t)
            expectTimeline(x->getTimelines()[t], y->getTimelines()[t], a.getSlots().size(),
                           str(x->getName()) + " timeline " + std::to_string(t));
    }
}

}  // namespace

TEST(SkeletonReaders, JsonAndBinaryGiveIdenticalData) {
    // Each scale gets a fresh Hero and fresh readers, so nothing carries over between the two
    // passes.
    for (float scale : {1.0f, 2.0f}) {
        Hero hero;
        std::unique_ptr<SkeletonData> json(hero.json(scale));
        ASSERT_TRUE(json) << hero.error;
        std::unique_ptr<SkeletonData> binary(hero.binary(scale));
        ASSERT_TRUE(binary) << hero.error;
        // The trace comes after the null checks and labels every failure inside expectSameData
        // with the scale.
        SCOPED_TRACE(scale);
        expectSameData(*json, *binary);
    }
}

TEST(SkeletonReaders, HeroDataHoldsEveryKind) {
    Hero hero;
    std::unique_ptr<SkeletonData> data(hero.json());
    ASSERT_TRUE(data) << hero.error;
    EXPECT_EQ(data->getBones().size(), 5u);
    EXPECT_EQ(data->findBoneIndex("nope"), -1);
    ASSERT_TRUE(data->getDefaultSkin());
    EXPECT_EQ(str(data->getDefaultSkin()->getName()), "default");
    Skin* alt = data->findSkin("alt");
    ASSERT_TRUE(alt);
    // The alt skin's linked mesh in slot 1 must resolve to the default skin's "blob" mesh, both as
    // its parent and as its deform attachment.
    Attachment* linked = alt->getAttachment(1, "blob");
    ASSERT_TRUE(linked && linked->getRTTI().isExactly(MeshAttachment::rtti));
    MeshAttachment* parent = static_cast<MeshAttachment*>(data->getDefaultSkin()->getAttachment(1, "blob"));
    EXPECT_EQ(static_cast<MeshAttachment*>(linked)->getParentMesh(), parent);
    EXPECT_EQ(static_cast<MeshAttachment*>(linked)->getDeformAttachment(), parent);
    EXPECT_EQ(static_cast<MeshAttachment*>(linked)->getTriangles().size(), 6u);
    Animation* all = data->findAnimation("all");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->getTimelines().size(), 15u);
    EXPECT_FLOAT_EQ(all->getDuration(), 1);
    // A slot dark colour "102030" and a JSON colour keep their channels.
    SlotData* mesh = data->findSlot("mesh");
    EXPECT_TRUE(mesh->hasDarkColor());
    EXPECT_FLOAT_EQ(mesh->getDarkColor().r, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(mesh->getDarkColor().a, 1);
}

TEST(SkeletonBinaryReader, RefusesVersion3_8_75AndReadsOthers) {
    Hero hero;
    // This one version is refused with a message and no data.
    EXPECT_EQ(hero.binary(1, heroBinary("3.8.75")), nullptr);
    EXPECT_EQ(hero.error, "Unsupported skeleton data, please export with a newer version of Spine.");
    // The cast gives nullptr the type const char*, so the braced list deduces one element type.
    // The empty and the absent version strings must both be accepted.
    for (const char* version : {"3.8.76", "", static_cast<const char*>(nullptr)}) {
        std::unique_ptr<SkeletonData> data(hero.binary(1, heroBinary(version)));
        EXPECT_TRUE(data) << hero.error;
    }
}

TEST(SkeletonBinaryReader, ScaleAppliesToLengthsOnly) {
    Hero hero;
    std::unique_ptr<SkeletonData> one(hero.binary(1));
    std::unique_ptr<SkeletonData> two(hero.binary(2));
    ASSERT_TRUE(one && two);
    BoneData* a1 = one->findBone("a");
    BoneData* a2 = two->findBone("a");
    // Scale multiplies positions and lengths but leaves rotation alone.
    EXPECT_EQ(a2->getX(), a1->getX() * 2);
    EXPECT_EQ(a2->getLength(), a1->getLength() * 2);
    EXPECT_EQ(a2->getRotation(), a1->getRotation());
    // IK softness is scaled, while the path constraint position is read unchanged at either scale.
    EXPECT_EQ(two->getIkConstraints()[0]->getSoftness(), one->getIkConstraints()[0]->getSoftness() * 2);
    EXPECT_EQ(two->getPathConstraints()[0]->getPosition(), one->getPathConstraints()[0]->getPosition());
    MeshAttachment* m1 = static_cast<MeshAttachment*>(one->getDefaultSkin()->getAttachment(1, "blob"));
    MeshAttachment* m2 = static_cast<MeshAttachment*>(two->getDefaultSkin()->getAttachment(1, "blob"));
    EXPECT_EQ(m2->getVertices()[4], m1->getVertices()[4] * 2);  // x of the second influence
    EXPECT_EQ(m2->getVertices()[5], m1->getVertices()[5]);      // its weight
    // Region UVs are unchanged by scale.
    expectVector(m1->getRegionUVs(), m2->getRegionUVs(), "uvs");
    TranslateTimeline* t1 = static_cast<TranslateTimeline*>(one->findAnimation("all")->getTimelines()[4]);
    TranslateTimeline* t2 = static_cast<TranslateTimeline*>(two->findAnimation("all")->getTimelines()[4]);
    // Checks that timeline 4 really is a translate timeline before its frames are read through the
    // cast.
    ASSERT_TRUE(t1->getRTTI().isExactly(TranslateTimeline::rtti));
    // Frame value 4 of the translate timeline is doubled by scale 2.
    EXPECT_EQ(t2->getFrames()[4], t1->getFrames()[4] * 2);
}

TEST(SkeletonBinaryReader, DeformKeyWithEndZero) {
    Hero hero;
    std::unique_ptr<SkeletonData> data(hero.binary());
    ASSERT_TRUE(data);
    DeformTimeline* deform = nullptr;
    for (size_t i = 0; i < data->findAnimation("all")->getTimelines().size(); ++i) {
        Timeline* t = data->findAnimation("all")->getTimelines()[i];
        if (t->getRTTI().isExactly(DeformTimeline::rtti)) deform = static_cast<DeformTimeline*>(t);
    }
    ASSERT_TRUE(deform);
    // Weighted mesh: the end-0 key is all zeros; the other has its four values at offset 2.
    Vector<float>& first = deform->getVertices()[0];
    ASSERT_EQ(first.size(), 10u);
    // A key with an end of 0 is expanded to the full length of 10 values, all zero.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], 0);
    Vector<float>& second = deform->getVertices()[1];
    EXPECT_EQ(second[1], 0);
    EXPECT_EQ(second[2], 1);
    EXPECT_EQ(second[5], 2);
    EXPECT_EQ(second[6], 0);
}

TEST(SkeletonBinaryReader, FiveByteVarintAndDrawOrderWrap) {
    Hero hero;
    std::unique_ptr<SkeletonData> data(hero.binary());
    ASSERT_TRUE(data);
    Vector<Timeline*>& timelines = data->findAnimation("all")->getTimelines();
    DrawOrderTimeline* order = nullptr;
    for (size_t i = 0; i < timelines.size(); ++i)
        if (timelines[i]->getRTTI().isExactly(DrawOrderTimeline::rtti)) order = static_cast<DrawOrderTimeline*>(timelines[i]);
    ASSERT_TRUE(order);
    // tip (5) moved back by two: 0 1 2 5 3 4.
    int expected[] = {0, 1, 2, 5, 3, 4};
    // Each entry is the slot index drawn at that position.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(order->getDrawOrders()[0][i], expected[i]);
}

TEST(SkeletonBinaryReader, LongErrorIsCutTo255) {
    Hero hero;
    std::string longName(400, 'x');
    SkeletonBinary reader(hero.atlas.get());
    // The 400-character name makes the "Unable to read" message longer than the error buffer
    // allows.
    EXPECT_EQ(reader.readSkeletonDataFile(String(("/nonexistent/" + longName).c_str())), nullptr);
    EXPECT_EQ(reader.getError().length(), 255u);
    // rfind with position 0 only matches at the start, so this checks that the cut message keeps
    // its prefix.
    EXPECT_EQ(std::string(reader.getError().buffer()).rfind("Unable to read skeleton file: ", 0), 0u);
}

TEST(SkeletonJsonReader, MissingFileAndInvalidText) {
    Hero hero;
    SkeletonJson reader(hero.atlas.get());
    EXPECT_EQ(reader.readSkeletonDataFile("/nonexistent/x.json"), nullptr);
    EXPECT_EQ(str(reader.getError()), "Unable to read skeleton file: /nonexistent/x.json");
    // The message quotes the text from the point where parsing failed, here the stray "}".
    EXPECT_EQ(reader.readSkeletonData("{\"bones\": [ }"), nullptr);
    EXPECT_EQ(str(reader.getError()), "Invalid skeleton JSON: }");
}

namespace {
std::unique_ptr<SkeletonData> readJson(const std::string& text, std::string* error = nullptr) {
    // A reader without an atlas. The error is copied out even when reading succeeds, since some
    // tests expect data together with an error.
    SkeletonJson reader(static_cast<Atlas*>(nullptr));
    SkeletonData* data = reader.readSkeletonData(text.c_str());
    if (error) *error = str(reader.getError());
    return std::unique_ptr<SkeletonData>(data);
}
}  // namespace

TEST(SkeletonJsonReader, SectionKeysIgnoreCaseButTimelineTypesDoNot) {
    std::string error;
    // "Skeleton" and "BONES" differ from the usual keys only in case and are still read. The bone
    // timeline key "Rotate" is rejected.
    auto data = readJson(R"({"Skeleton":{"hash":"x"},"BONES":[{"name":"root"}],
        "animations":{"bad":{"bones":{"root":{"Rotate":[{"time":0}]}}},"good":{"bones":{"root":{"rotate":[{"time":0}]}}}}})",
                         &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(str(data->getHash()), "x");
    EXPECT_EQ(data->getBones().size(), 1u);
    // The bad animation is dropped with an error, yet the data is still returned with the good
    // one.
    EXPECT_EQ(error, "Invalid timeline type for a bone: Rotate");
    ASSERT_EQ(data->getAnimations().size(), 1u);
    EXPECT_EQ(str(data->getAnimations()[0]->getName()), "good");
}

TEST(SkeletonJsonReader, ColoursCurvesAndDrawOrder) {
    std::string error;
    auto data = readJson(R"({"bones":[{"name":"root"}],
        "slots":[{"name":"a","bone":"root","color":"ff0000"},{"name":"b","bone":"root"},{"name":"c","bone":"root"}],
        "animations":{"x":{
          "bones":{"root":{"rotate":[{"time":0,"curve":0.25,"c2":0},{"time":1,"angle":90}],
                           "translate":[{"time":0,"curve":"stepped"},{"time":1,"x":10}]}},
          "drawOrder":[{"time":0,"offsets":[{"slot":"b","offset":-1}]}]}}})",
                         &error);
    ASSERT_TRUE(data) << error;
    // The test pins the values read for the six-digit colour "ff0000": r of 1 and alpha of -1.
    EXPECT_EQ(data->getSlots()[0]->getColor().a, -1);
    EXPECT_EQ(data->getSlots()[0]->getColor().r, 1);
    Animation* x = data->getAnimations()[0];
    RotateTimeline* rotate = static_cast<RotateTimeline*>(x->getTimelines()[0]);
    EXPECT_EQ(rotate->getCurveType(0), CurveTimeline::BEZIER);
    // Control points (0.25, 0) and (1, 1), compared against a reference curve.
    RotateTimeline reference(2);
    reference.setCurve(0, 0.25f, 0, 1, 1);
    EXPECT_EQ(rotate->getCurvePercent(0, 0.4f), reference.getCurvePercent(0, 0.4f));
    TranslateTimeline* translate = static_cast<TranslateTimeline*>(x->getTimelines()[1]);
    // A stepped curve gives 0 at any point before the next frame, here at 0.9.
    EXPECT_EQ(translate->getCurvePercent(0, 0.9f), 0);
    DrawOrderTimeline* order = static_cast<DrawOrderTimeline*>(x->getTimelines()[2]);
    // Offset -1 moves slot b (index 1) up one place, giving 1 0 2.
    int expected[] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order->getDrawOrders()[0][i], expected[i]);
}

TEST(SkeletonJsonReader, ScaleTwoDoublesTranslateNotScale) {
    SkeletonJson reader(static_cast<Atlas*>(nullptr));
    reader.setScale(2);
    std::unique_ptr<SkeletonData> data(reader.readSkeletonData(
        R"({"bones":[{"name":"root"}],"animations":{"x":{"bones":{"root":{
            "translate":[{"time":0,"x":10}],"scale":[{"time":0,"x":2}]}}}}})"));
    ASSERT_TRUE(data);
    Vector<Timeline*>& t = data->getAnimations()[0]->getTimelines();
    // frames[1] is the first value after the time, so x of 10 becomes 20 at scale 2, while the
    // scale timeline's 2 stays 2.
    EXPECT_EQ(static_cast<TranslateTimeline*>(t[0])->getFrames()[1], 20);
    EXPECT_EQ(static_cast<TranslateTimeline*>(t[1])->getFrames()[1], 2);
}

TEST(SkeletonJsonReader, ObjectLayoutSkinsAndUnresolvedLinkedMesh) {
    Hero hero;
    SkeletonJson reader(hero.atlas.get());
    std::unique_ptr<SkeletonData> data(reader.readSkeletonData(
        R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
            "skins":{"default":{"s":{"p":{"type":"point","x":1}}},
                     "other":{"s":{"m":{"type":"linkedmesh","path":"blob","skin":"missing","parent":"q"}}}}})"));
    ASSERT_TRUE(data) << str(reader.getError());
    ASSERT_EQ(data->getSkins().size(), 2u);
    EXPECT_EQ(data->getDefaultSkin(), data->getSkins()[0]);
    EXPECT_TRUE(data->getSkins()[0]->getAttachment(0, "p"));
    MeshAttachment* m = static_cast<MeshAttachment*>(data->getSkins()[1]->getAttachment(0, "m"));
    ASSERT_TRUE(m);
    // A linked mesh whose skin cannot be found is kept with no parent mesh, and reading still
    // succeeds.
    EXPECT_EQ(m->getParentMesh(), nullptr);
}

TEST(SkeletonJsonReader, FailureMessages) {
    struct Case {
        const char* json;
        const char* error;
        bool dataReturned;
    } cases[] = {
        {R"({"bones":[{"name":"a","parent":"zz"}]})", "Parent bone not found: zz", false},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"q"}]})", "Slot bone not found: q", false},
        {R"({"bones":[{"name":"a"}],"ik":[{"name":"i","bones":["q"],"target":"a"}]})", "IK bone not found: q", false},
        {R"({"bones":[{"name":"a"}],"ik":[{"name":"i","bones":["a"],"target":"q"}]})", "Target bone not found: q", false},
        {R"({"bones":[{"name":"a"}],"path":[{"name":"p","bones":["a"],"target":"q"}]})", "Target slot not found: q", false},
        {R"({"bones":[{"name":"a"}],"skins":[{"name":"s","bones":["q"]}]})", "Skin bone not found: q", false},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":[{"name":"k","attachments":{"s":{"x":{"type":"blob"}}}}]})",
         "Unknown attachment type: blob", false},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"bones":{"q":{}}}}})", "Bone not found: q", true},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"slots":{"q":{}}}}})", "Slot not found: q", true},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"events":[{"name":"q"}]}}})", "Event not found: q", true},
        {R"({"bones":[{"name":"a"}],"animations":{"x":{"path":{"q":{}}}}})", "Path constraint not found: q", true},
    };
    // Errors in the setup sections return no data. Unknown names inside an animation return the
    // data with that animation dropped, leaving none.
    for (const Case& c : cases) {
        std::string error;
        auto data = readJson(c.json, &error);
        EXPECT_EQ(error, c.error) << c.json;
        EXPECT_EQ(data != nullptr, c.dataReturned) << c.json;
        if (data) {
            EXPECT_EQ(data->getAnimations().size(), 0u);
        }
    }
}

TEST(JsonParser, EscapesNumbersAndCaseInsensitiveLookup) {
    Json root(R"({"a":"\u00e9","b":"\ud83d\ude00","c":-,"d":1.5e2,"e":"x\"y","F":true,"g":"\udc00z"})");
    ASSERT_FALSE(root.parseFailed());
    EXPECT_STREQ(Json::getString(&root, "a", nullptr), "\xc3\xa9");
    // The surrogate pair is combined into one four-byte UTF-8 sequence.
    EXPECT_STREQ(Json::getString(&root, "b", nullptr), "\xf0\x9f\x98\x80");
    // A lone "-" parses as 0, not as a missing value, so the default 7 is not returned.
    EXPECT_EQ(Json::getFloat(&root, "c", 7), 0);
    // 1.5e2 is read as 150 through getInt.
    EXPECT_EQ(Json::getInt(&root, "d", 0), 150);
    EXPECT_STREQ(Json::getString(&root, "e", nullptr), "x\"y");
    // Key lookup ignores case, so "f" finds "F".
    EXPECT_TRUE(Json::getBoolean(&root, "f", false));
    // The lone low surrogate is dropped, leaving only "z".
    EXPECT_STREQ(Json::getString(&root, "g", nullptr), "z");
}

TEST(JsonParser, DeepNestingFailsInsteadOfOverflowing) {
    // A hundred thousand nested arrays must make the parse fail rather than run out of stack.
    std::string deep(100000, '[');
    Json root(deep.c_str());
    EXPECT_TRUE(root.parseFailed());
}

namespace {
// A one-bone, one-slot skeleton; withLinkedMesh adds a named skin holding a linked mesh whose skin name is empty.
std::vector<unsigned char> miniBinary(bool withLinkedMesh) {
    spinetest::BinaryWriter w;
    w.str("");       // hash: encoded length 1, the empty string
    w.str(nullptr);  // version: no string
    w.floats({0, 0, 0, 0});
    w.boolean(false);
    // One string-table entry. Later varints refer to it, with 1 naming "blob" and 0 meaning none,
    // as the skin, key and parent references below show.
    w.varint(1);
    w.str("blob");
    w.varint(1);
    w.str("root");
    w.floats({0, 0, 0, 1, 1, 0, 0, 0});
    w.varint(0);
    w.boolean(false);
    w.varint(1);
    w.str("s");
    w.varint(0);
    w.color(255, 255, 255, 255);
    w.color(255, 255, 255, 255);
    w.varint(0);
    w.varint(0);
    w.varint(0);  // ik
    w.varint(0);  // transform
    w.varint(0);  // path
    w.varint(0);  // default skin: no slots, so no default skin
    // Adds the linked mesh described above. Its skin reference of 0 makes reading fail, since this
    // data has no default skin.
    if (withLinkedMesh) {
        w.varint(1);
        w.varint(1);  // skin name "blob"
        w.varint(0);
        w.varint(0);
        w.varint(0);
        w.varint(0);
        w.varint(1);  // one slot
        w.varint(0);
        w.varint(1);
        w.varint(1);  // key "blob"
        w.varint(0);  // name: the key
        w.byte(3);    // linked mesh
        w.varint(0);  // path: the name
        w.color(255, 255, 255, 255);
        w.varint(0);  // skin: none (the default skin)
        w.varint(1);  // parent "blob"
        w.boolean(true);
    } else {
        w.varint(0);
    }
    w.varint(0);  // events
    w.varint(0);  // animations
    return w.bytes;
}
}  // namespace

TEST(SkeletonBinaryReader, EmptyAndAbsentStringsAndMissingDefaultSkin) {
    Hero hero;
    std::unique_ptr<SkeletonData> data(hero.binary(1, miniBinary(false)));
    ASSERT_TRUE(data) << hero.error;
    // str would hide the difference, so the buffers are checked directly: the hash is an empty
    // string and the version is absent.
    EXPECT_NE(data->getHash().buffer(), nullptr);
    EXPECT_EQ(data->getHash().length(), 0u);
    EXPECT_EQ(data->getVersion().buffer(), nullptr);
    EXPECT_EQ(data->getDefaultSkin(), nullptr);
    EXPECT_FALSE(data->getSlots()[0]->hasDarkColor());
    // The linked mesh's skin lookup fails and no data is returned. The message ends with an empty
    // name, unlike the JSON reader, which keeps an unresolved linked mesh without a parent.
    EXPECT_EQ(hero.binary(1, miniBinary(true)), nullptr);
    EXPECT_EQ(hero.error, "Skin not found: ");
}

TEST(SkeletonData, FindsReturnFirstMatch) {
    SkeletonData data;
    data.getBones().add(new BoneData(0, String("twin")));
    data.getBones().add(new BoneData(1, String("twin")));
    // With duplicate names the lookups return the first match, here index 0.
    EXPECT_EQ(data.findBoneIndex("twin"), 0);
    EXPECT_EQ(data.findBone("twin"), data.getBones()[0]);
    // Missing names give -1 for index lookups and null for object lookups.
    EXPECT_EQ(data.findBoneIndex("none"), -1);
    EXPECT_EQ(data.findSlotIndex("none"), -1);
    EXPECT_EQ(data.findAnimation("none"), nullptr);
}
