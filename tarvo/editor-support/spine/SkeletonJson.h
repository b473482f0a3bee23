// SkeletonJson: reads skeleton JSON text into a SkeletonData through the same
// attachment loader as the binary reader. Counts, indexes and required keys
// are checked; a failed read returns null (a failed animation is left out)
// and keeps a message in getError(). Thread: main thread only.
#pragma once

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

class Atlas;
class Animation;
class CurveTimeline;
class Json;

class SkeletonJson : public SpineObject {
public:
    /// Reads attachments from atlas (borrowed) through an owned loader.
    explicit SkeletonJson(Atlas* atlas);
    /// Uses the caller's loader (borrowed).
    explicit SkeletonJson(AttachmentLoader* attachmentLoader);
    ~SkeletonJson() override;

    /// Reads zero-terminated JSON text; the result is owned by the caller.
    SkeletonData* readSkeletonData(const char* json);
    SkeletonData* parseSkeletonJson(const char* json) { return readSkeletonData(json); }
    SkeletonData* readSkeletonDataFile(const String& path);
    SkeletonData* loadSkeletonFile(const String& path) { return readSkeletonDataFile(path); }

    void setScale(float scale) { _scale = scale; }
    const String& getError() const { return _error; }

private:
    void readSkeleton(SkeletonData& data, Json* root);
    Attachment* readAttachment(SkeletonData& data, Json* map, Skin& skin, int slotIndex, const char* entryName);
    void readVertices(Json* map, VertexAttachment& attachment, size_t verticesLength, size_t boneCount);
    Animation* readAnimation(Json* map, SkeletonData& data);
    static void readCurve(Json* frame, CurveTimeline& timeline, size_t frameIndex);
    void setError(const char* message, const char* name);

    AttachmentLoader* _attachmentLoader;
    Vector<LinkedMesh*> _linkedMeshes;
    float _scale;
    bool _ownsLoader;
    String _error;
};

}  // namespace spine
