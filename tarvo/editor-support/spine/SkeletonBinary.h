// SkeletonBinary: reads binary skeleton data (a single forward stream) into a
// SkeletonData. Every count, index and length is checked against the data
// and the lists it indexes; a failed read returns null and keeps a message in
// getError(). Thread: main thread only.
#pragma once

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

class Atlas;
class Animation;
class CurveTimeline;

class SkeletonBinary : public SpineObject {
public:
    /// Reads attachments from atlas (borrowed; it must outlive the loaded data) through an owned loader.
    explicit SkeletonBinary(Atlas* atlas);
    /// Uses the caller's loader (borrowed).
    explicit SkeletonBinary(AttachmentLoader* attachmentLoader);
    ~SkeletonBinary() override;

    /// Reads one skeleton from length bytes (the buffer stays the caller's). The result is owned by the caller.
    SkeletonData* readSkeletonData(const unsigned char* binary, int length);
    SkeletonData* parseSkeletonBytes(const unsigned char* binary, int length) { return readSkeletonData(binary, length); }
    /// Reads the file through the extension, then as readSkeletonData.
    SkeletonData* readSkeletonDataFile(const String& path);
    SkeletonData* loadSkeletonFile(const String& path) { return readSkeletonDataFile(path); }

    void setScale(float scale) { _scale = scale; }
    const String& getError() const { return _error; }

    class DataInput;

private:
    struct Context;
    void setError(const char* message, const char* suffix);
    void readSkeleton(Context& context);
    Skin* readSkin(Context& context, bool defaultSkin);
    Attachment* readAttachment(Context& context, Skin& skin, int slotIndex, const String& attachmentName);
    void readVertices(Context& context, VertexAttachment& attachment, int vertexCount);
    void readCurve(Context& context, int frameIndex, CurveTimeline& timeline);
    Animation* readAnimation(Context& context, const String& name);

    AttachmentLoader* _attachmentLoader;
    Vector<LinkedMesh*> _linkedMeshes;
    String _error;
    float _scale;
    bool _ownsLoader;
};

}  // namespace spine
