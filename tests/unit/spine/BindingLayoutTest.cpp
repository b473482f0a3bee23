// The script bindings hold one address per runtime object (the complete
// object's) and read it back as the class of the member called, which may
// be any script ancestor of the object's class. That is only sound while
// each script class's native class sits at offset 0 of its script
// subclasses' native classes: this test pins it for every parent link of
// the `spine` module.
#include <gtest/gtest.h>

#include "editor-support/spine/Spine.h"

using namespace spine;

namespace {

template <typename Derived, typename Base>
bool baseAtStart(Derived* object) {
    return static_cast<void*>(static_cast<Base*>(object)) == static_cast<void*>(object) &&
           dynamic_cast<void*>(object) == static_cast<void*>(object);
}

}  // namespace

TEST(BindingLayout, ScriptParentsStartTheirSubclasses) {
    String name("n");
    RegionAttachment region(name);
    MeshAttachment mesh(name);
    BoundingBoxAttachment box(name);
    ClippingAttachment clip(name);
    PathAttachment path(name);
    PointAttachment point(name);
    EXPECT_TRUE((baseAtStart<RegionAttachment, Attachment>(&region)));
    EXPECT_TRUE((baseAtStart<MeshAttachment, VertexAttachment>(&mesh)));
    EXPECT_TRUE((baseAtStart<MeshAttachment, Attachment>(&mesh)));
    EXPECT_TRUE((baseAtStart<BoundingBoxAttachment, VertexAttachment>(&box)));
    EXPECT_TRUE((baseAtStart<ClippingAttachment, VertexAttachment>(&clip)));
    EXPECT_TRUE((baseAtStart<PathAttachment, VertexAttachment>(&path)));
    EXPECT_TRUE((baseAtStart<PointAttachment, Attachment>(&point)));

    RotateTimeline rotate(2);
    ScaleTimeline scale(2);
    ShearTimeline shear(2);
    PathConstraintSpacingTimeline spacing(2);
    EventTimeline events(1);
    EXPECT_TRUE((baseAtStart<RotateTimeline, CurveTimeline>(&rotate)));
    EXPECT_TRUE((baseAtStart<RotateTimeline, Timeline>(&rotate)));
    EXPECT_TRUE((baseAtStart<ScaleTimeline, TranslateTimeline>(&scale)));
    EXPECT_TRUE((baseAtStart<ShearTimeline, CurveTimeline>(&shear)));
    EXPECT_TRUE((baseAtStart<PathConstraintSpacingTimeline, PathConstraintPositionTimeline>(&spacing)));
    EXPECT_TRUE((baseAtStart<EventTimeline, Timeline>(&events)));

    JitterVertexEffect jitter(1, 2);
    PowInterpolation pow(2);
    SwirlVertexEffect swirl(1, pow);
    EXPECT_TRUE((baseAtStart<JitterVertexEffect, VertexEffect>(&jitter)));
    EXPECT_TRUE((baseAtStart<SwirlVertexEffect, VertexEffect>(&swirl)));

    IkConstraintData ik(name);
    TransformConstraintData transform(name);
    PathConstraintData pathData(name);
    EXPECT_TRUE((baseAtStart<IkConstraintData, ConstraintData>(&ik)));
    EXPECT_TRUE((baseAtStart<TransformConstraintData, ConstraintData>(&transform)));
    EXPECT_TRUE((baseAtStart<PathConstraintData, ConstraintData>(&pathData)));

    // Update-cache items are handed out as Updatable: the address must be the
    // complete object's.
    SkeletonData data;
    BoneData* boneData = new BoneData(0, String("root"));
    data.getBones().add(boneData);
    Skeleton skeleton(&data);
    Bone* bone = skeleton.getBones()[0];
    EXPECT_TRUE((baseAtStart<Bone, Updatable>(bone)));

    // Entries and states carry a second base (the renderer-object holder).
    TrackEntry entry;
    EXPECT_EQ(dynamic_cast<void*>(&entry), static_cast<void*>(&entry));
}
