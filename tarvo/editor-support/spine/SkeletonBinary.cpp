/*
 * Parses a binary skeleton export into a SkeletonData graph of bones, slots, three kinds of
 * constraints, skins with their attachments, events and animations. The sections are read in a
 * fixed stream order because later sections refer back to earlier ones by index. DataInput is a
 * bounds-checked big-endian cursor over the buffer, and Context pairs it with the SkeletonData
 * being built so helpers can resolve string-table and index references against what is already
 * parsed. A malformed value throws ReadFailure, which readSkeletonData catches to drop the partial
 * result and pending linked meshes and to store a message. Linked meshes are queued while skins
 * are read and resolved against their parent meshes once all skins exist.
 */
#include "editor-support/spine/SkeletonBinary.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Atlas.h"

namespace spine {

namespace {

// Thrown inside a read and caught at its top; never leaves the reader.
struct ReadFailure {
    // Points at a static constant or a literal, so no copy is kept; setError joins it with suffix.
    const char* message;
    // Detail appended after message, such as the kind of item whose index or value was refused, or
    // a missing skin or attachment name.
    String suffix;
};

// Parse errors in this file leave through here; the default empty suffix lets callers pass just a
// message.
[[noreturn]] void fail(const char* message, const String& suffix = String()) { throw ReadFailure{message, suffix}; }

// Used when a read, or a declared count of items, would run past the end of the buffer.
const char* const kTruncated = "Invalid skeleton data: unexpected end of data";
// Ends in ": " so the suffix naming the kind of item reads as the detail, e.g. "...index out of
// range: bone".
const char* const kBadIndex = "Invalid skeleton data: index out of range: ";
const char* const kBadValue = "Invalid skeleton data: value out of range: ";

// Deletes an owned object on unwind unless released.
template <typename T>
struct Owned {
    // Defaults to null so readSkin can assign ptr after construction.
    explicit Owned(T* p = nullptr) : ptr(p) {}
    // Deleting null does nothing, so an empty or released holder frees nothing on unwind.
    ~Owned() { delete ptr; }
    // Hands ownership to the caller; the holder forgets the pointer and its destructor then does
    // nothing.
    T* release() {
        T* p = ptr;
        ptr = nullptr;
        return p;
    }
    T* ptr;
    // Copying is deleted so two holders can never delete the same object.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Holds timelines while one animation is read, so a failure part-way through releases the ones
// built so far; readAnimation empties list after passing it to the Animation.
struct TimelineList {
    ~TimelineList() { deleteOwned(list); }
    Vector<Timeline*> list;
};

}  // namespace

// Every read checks the bytes left before touching them and fails with kTruncated instead of
// reading past end. Multi-byte integers and floats are big-endian.
class SkeletonBinary::DataInput : public SpineObject {
public:
    // The buffer is borrowed, not copied, so it must outlive the reader.
    DataInput(const unsigned char* data, size_t length) : cursor(data), end(data + length) {}

    // Non-negative because each advance of cursor is preceded by a length check.
    size_t remaining() const { return (size_t)(end - cursor); }

    // Refuses a count whose items could not fit in the data left (each needs at least minBytes).
    size_t count(size_t value, size_t minBytes = 1) const {
        // Divides rather than multiplying so value * minBytes cannot overflow. Example: 100 bytes
        // left with minBytes 34 gives a limit of 2, so a count of 3 is refused before anything is
        // sized by it. A minBytes of 0 turns the check off.
        if (minBytes && value > remaining() / minBytes) fail(kTruncated);
        return value;
    }

    unsigned char readByte() {
        if (cursor >= end) fail(kTruncated);
        return *cursor++;
    }
    // Reinterprets the byte as signed, e.g. 0xFF becomes -1, as used for IK bend directions.
    signed char readSByte() { return (signed char)readByte(); }
    // Any non-zero byte is true.
    bool readBoolean() { return readByte() != 0; }
    int readInt() {
        if (remaining() < 4) fail(kTruncated);
        // High byte first: bytes 00 00 01 02 give 258.
        uint32_t v = ((uint32_t)cursor[0] << 24) | ((uint32_t)cursor[1] << 16) | ((uint32_t)cursor[2] << 8) |
                     (uint32_t)cursor[3];
        cursor += 4;
        return (int)v;
    }
    float readFloat() {
        uint32_t bits = (uint32_t)readInt();
        float f;
        // memcpy moves the raw IEEE bits without breaking aliasing rules; bytes 3F 80 00 00 read
        // as 1.0f.
        memcpy(&f, &bits, 4);
        return f;
    }
    // A key time: finite, or the data is refused (the frame searches
    // compare times; NaN and infinities order nothing).
    float readTime() {
        float f = readFloat();
        if (!std::isfinite(f)) fail(kBadValue, String("key time"));
        return f;
    }
    // Seven payload bits per byte, lowest group first; a set top bit means another byte follows.
    // Example: 0x96 0x01 gives 0x16 | (1 << 7) = 150. At most five bytes are read.
    uint32_t readVarintBits() {
        unsigned char b = readByte();
        uint32_t value = b & 0x7F;
        if (b & 0x80) {
            b = readByte();
            value |= (uint32_t)(b & 0x7F) << 7;
            if (b & 0x80) {
                b = readByte();
                value |= (uint32_t)(b & 0x7F) << 14;
                if (b & 0x80) {
                    b = readByte();
                    value |= (uint32_t)(b & 0x7F) << 21;
                    if (b & 0x80) {
                        b = readByte();
                        // The fifth byte's continuation bit is not tested, so reading stops here;
                        // only its low four bits fit in 32 bits.
                        value |= (uint32_t)(b & 0x7F) << 28;
                    }
                }
            }
        }
        return value;
    }
    // Unsigned varint as a count or index (kept in int range).
    size_t readVarint() {
        uint32_t v = readVarintBits();
        // Values above INT_MAX are refused so later int casts of counts and indexes stay
        // non-negative.
        if (v > 0x7fffffffu) fail(kBadValue, String("varint"));
        return v;
    }
    int readSignedVarint() {
        uint32_t v = readVarintBits();
        // Zigzag decoding with the low bit as sign: 0 gives 0, 1 gives -1, 2 gives 1, 3 gives (3
        // >> 1) ^ ~0 = -2.
        return (int)((v >> 1) ^ (0u - (v & 1)));
    }
    // A new zero-terminated block from the extension, or null for "no string".
    char* readString() {
        // The prefix stores length plus one so 0 can mean null: a prefix of 1 is an empty string,
        // and 4 is followed by three bytes.
        uint32_t n = readVarintBits();
        if (n == 0) return nullptr;
        size_t length = n - 1;
        // Checked before allocating, so a huge prefix cannot cause a huge allocation.
        if (length > remaining()) fail(kTruncated);
        // One extra byte holds the terminator; the caller owns the block.
        char* chars = SpineExtension::alloc<char>(length + 1, __FILE__, __LINE__);
        if (length) memcpy(chars, cursor, length);
        chars[length] = '\0';
        cursor += length;
        return chars;
    }
    void readColor(Color& color) {
        // Each channel byte maps into 0..1, e.g. 0x80 gives about 0.502. Each declarator's
        // initializer is a full expression, so the bytes are read in r, g, b, a order.
        float r = readByte() / 255.0f, g = readByte() / 255.0f, b = readByte() / 255.0f, a = readByte() / 255.0f;
        color.set(r, g, b, a);
    }

    const unsigned char* cursor;
    const unsigned char* end;
};

// Built once per readSkeletonData call. data is the skeleton under construction, so reference
// reads are checked against what has been parsed so far.
struct SkeletonBinary::Context {
    DataInput* input;
    SkeletonData* data;
    // Copied from the header by readSkeleton; it decides whether optional fields such as colors,
    // sizes and fps are present and must be read or skipped.
    bool nonessential;

    // Reads an inline string, unlike stringRef, which indexes the skeleton's string table.
    String string() { return String(input->readString(), true); }
    // String reference: null when absent.
    const char* stringRef() {
        // Index k names table entry k - 1, so 3 selects _strings[2].
        uint32_t index = input->readVarintBits();
        if (index == 0) return nullptr;
        // index is at least 1 here, so the unsigned subtraction cannot wrap.
        if (index - 1 >= data->getStrings().size()) fail(kBadIndex, String("string"));
        // Borrowed from the table, which readSkeleton fills with non-null entries; callers copy it
        // into a String.
        return data->getStrings()[index - 1];
    }
    // Reads a varint that must be below limit; what names the item in the error. A limit of 0
    // refuses any index.
    size_t index(size_t limit, const char* what) {
        size_t i = input->readVarint();
        if (i >= limit) fail(kBadIndex, String(what));
        return i;
    }
};

// The loader built here is flagged so the destructor deletes it.
SkeletonBinary::SkeletonBinary(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _scale(1), _ownsLoader(true) {}

// A caller-supplied loader is left for the caller to delete.
SkeletonBinary::SkeletonBinary(AttachmentLoader* attachmentLoader)
    : _attachmentLoader(attachmentLoader), _scale(1), _ownsLoader(false) {}

SkeletonBinary::~SkeletonBinary() {
    // Releases any linked-mesh records still queued.
    deleteOwned(_linkedMeshes);
    if (_ownsLoader) delete _attachmentLoader;
}

void SkeletonBinary::setError(const char* message, const char* suffix) {
    char buffer[256];
    // snprintf truncates to 255 characters plus the terminator; a null part counts as empty.
    snprintf(buffer, sizeof(buffer), "%s%s", message ? message : "", suffix ? suffix : "");
    _error = buffer;
}

SkeletonData* SkeletonBinary::readSkeletonDataFile(const String& path) {
    int length = 0;
    char* binary = SpineExtension::getInstance()->readWholeFile(path, &length);
    // An unreadable or empty file gives null with an error naming the path.
    if (!binary || length <= 0) {
        // A buffer returned with a non-positive length is still freed.
        if (binary) SpineExtension::free(binary, __FILE__, __LINE__);
        setError("Unable to read skeleton file: ", path.buffer());
        return nullptr;
    }
    SkeletonData* data = readSkeletonData(reinterpret_cast<unsigned char*>(binary), length);
    // Freed whatever the result: DataInput only borrows the bytes during the call.
    SpineExtension::free(binary, __FILE__, __LINE__);
    return data;
}

// Returns a new SkeletonData owned by the caller, or null with _error set.
SkeletonData* SkeletonBinary::readSkeletonData(const unsigned char* binary, int length) {
    // Cleared first so a successful read leaves no earlier message behind.
    _error = "";
    // Drops linked-mesh records left by an earlier call that failed.
    deleteOwned(_linkedMeshes);
    if (!binary || length <= 0) {
        setError("Invalid skeleton data: empty", nullptr);
        return nullptr;
    }
    DataInput input(binary, (size_t)length);
    // If parsing throws, this holder deletes the partial skeleton as the function returns.
    Owned<SkeletonData> data(new (__FILE__, __LINE__) SkeletonData());
    // nonessential stays false until readSkeleton reads the header.
    Context context{&input, data.ptr, false};
    try {
        readSkeleton(context);
    } catch (const ReadFailure& failure) {
        // The queued records point at meshes inside the skeleton that the Owned holder deletes on
        // return, so the queue is emptied first.
        deleteOwned(_linkedMeshes);
        setError(failure.message, failure.suffix.buffer());
        return nullptr;
    }
    deleteOwned(_linkedMeshes);
    // Ownership passes to the caller only after the whole stream parsed.
    return data.release();
}

// Sections are read in stream order. Bones come before slots and constraints, skins before
// linked-mesh resolution, and events and skins before animations, because each later part checks
// indexes against vectors filled earlier.
void SkeletonBinary::readSkeleton(Context& context) {
    DataInput& input = *context.input;
    SkeletonData& data = *context.data;
    // Applied to positions, lengths and offsets; rotations, scale factors, shears and mixes are
    // left unscaled.
    float scale = _scale;

    data._hash.own(context.string());
    data._version.own(context.string());
    // Only this exact version string is refused here; a null version skips the compare.
    if (data._version.buffer() && strcmp(data._version.buffer(), "3.8.75") == 0)
        fail("Unsupported skeleton data, please export with a newer version of Spine.");
    data._x = input.readFloat();
    data._y = input.readFloat();
    data._width = input.readFloat();
    data._height = input.readFloat();
    // When false, fps, image and audio paths, bone colors, attachment colors, mesh edges and sizes
    // are absent from the stream.
    bool nonessential = input.readBoolean();
    context.nonessential = nonessential;
    if (nonessential) {
        data._fps = input.readFloat();
        data._imagesPath.own(context.string());
        data._audioPath.own(context.string());
    }

    // The string table used by stringRef; one byte per entry is the least a string can take.
    size_t n = input.count(input.readVarint());
    data._strings.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        char* s = input.readString();
        // A null entry is replaced by an allocated empty string, so a present index in stringRef
        // yields a non-null pointer.
        if (!s) s = SpineExtension::calloc<char>(1, __FILE__, __LINE__);
        data._strings.add(s);
    }

    // Bones.
    n = input.count(input.readVarint(), 34);
    // The 34-byte floor per bone is eight floats (32 bytes) plus the transform-mode varint and the
    // skin flag.
    data._bones.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        String name = context.string();
        // Bone 0 is the root with no parent. Bone i may only name a parent below i, so parents
        // precede children and cycles cannot form.
        BoneData* parent = i == 0 ? nullptr : data._bones[context.index(i, "bone")];
        BoneData* bone = new (__FILE__, __LINE__) BoneData((int)i, name, parent);
        data._bones.add(bone);
        bone->setRotation(input.readFloat());
        bone->setX(input.readFloat() * scale);
        bone->setY(input.readFloat() * scale);
        bone->setScaleX(input.readFloat());
        bone->setScaleY(input.readFloat());
        bone->setShearX(input.readFloat());
        bone->setShearY(input.readFloat());
        bone->setLength(input.readFloat() * scale);
        size_t mode = input.readVarint();
        // Refuses transform modes past TransformMode_NoScaleOrReflection before the cast to the
        // enum.
        if (mode > TransformMode_NoScaleOrReflection) fail(kBadValue, String("transform mode"));
        bone->setTransformMode((TransformMode)mode);
        bone->setSkinRequired(input.readBoolean());
        // The nonessential bone color is read and discarded to keep the cursor aligned.
        if (nonessential) input.readInt();
    }

    // Slots.
    n = input.count(input.readVarint(), 10);
    data._slots.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        String name = context.string();
        // A slot may attach to any bone already read.
        BoneData* bone = data._bones[context.index(data._bones.size(), "bone")];
        SlotData* slot = new (__FILE__, __LINE__) SlotData((int)i, name, *bone);
        data._slots.add(slot);
        input.readColor(slot->getColor());
        unsigned char r = input.readByte(), g = input.readByte(), b = input.readByte(), a = input.readByte();
        // A dark color of all 0xFF means none. Otherwise it is stored with alpha forced to 1 and
        // the flag set.
        if (!(r == 0xff && g == 0xff && b == 0xff && a == 0xff)) {
            slot->getDarkColor().set(r / 255.0f, g / 255.0f, b / 255.0f, 1);
            slot->setHasDarkColor(true);
        }
        slot->setAttachmentName(String(context.stringRef()));
        size_t blend = input.readVarint();
        // Blend modes past BlendMode_Screen are refused before the cast.
        if (blend > BlendMode_Screen) fail(kBadValue, String("blend mode"));
        slot->setBlendMode((BlendMode)blend);
    }

    // IK constraints.
    n = input.count(input.readVarint(), 8);
    data._ikConstraints.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        IkConstraintData* c = new (__FILE__, __LINE__) IkConstraintData(context.string());
        data._ikConstraints.add(c);
        // The order is read as given; no range check is applied.
        c->setOrder(input.readVarint());
        c->setSkinRequired(input.readBoolean());
        size_t boneCount = input.count(input.readVarint());
        c->_bones.ensureCapacity(boneCount);
        // Constrained bones and the target are any already-read bones, each checked against the
        // bone count.
        for (size_t ii = 0; ii < boneCount; ++ii) c->_bones.add(data._bones[context.index(data._bones.size(), "bone")]);
        c->_target = data._bones[context.index(data._bones.size(), "bone")];
        c->_mix = input.readFloat();
        // Softness is a distance, so it takes the scale; mix does not.
        c->_softness = input.readFloat() * scale;
        // A signed byte, so 0xFF gives a bend direction of -1.
        c->_bendDirection = input.readSByte();
        c->_compress = input.readBoolean();
        c->_stretch = input.readBoolean();
        c->_uniform = input.readBoolean();
    }

    // Transform constraints.
    n = input.count(input.readVarint(), 8);
    data._transformConstraints.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        TransformConstraintData* c = new (__FILE__, __LINE__) TransformConstraintData(context.string());
        data._transformConstraints.add(c);
        c->setOrder(input.readVarint());
        c->setSkinRequired(input.readBoolean());
        size_t boneCount = input.count(input.readVarint());
        c->_bones.ensureCapacity(boneCount);
        for (size_t ii = 0; ii < boneCount; ++ii) c->_bones.add(data._bones[context.index(data._bones.size(), "bone")]);
        c->_target = data._bones[context.index(data._bones.size(), "bone")];
        c->_local = input.readBoolean();
        c->_relative = input.readBoolean();
        c->_offsetRotation = input.readFloat();
        // Only the X and Y offsets are distances and get scaled.
        c->_offsetX = input.readFloat() * scale;
        c->_offsetY = input.readFloat() * scale;
        c->_offsetScaleX = input.readFloat();
        c->_offsetScaleY = input.readFloat();
        c->_offsetShearY = input.readFloat();
        c->_rotateMix = input.readFloat();
        c->_translateMix = input.readFloat();
        c->_scaleMix = input.readFloat();
        c->_shearMix = input.readFloat();
    }

    // Path constraints.
    n = input.count(input.readVarint(), 8);
    data._pathConstraints.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        PathConstraintData* c = new (__FILE__, __LINE__) PathConstraintData(context.string());
        data._pathConstraints.add(c);
        c->setOrder(input.readVarint());
        c->setSkinRequired(input.readBoolean());
        size_t boneCount = input.count(input.readVarint());
        c->_bones.ensureCapacity(boneCount);
        for (size_t ii = 0; ii < boneCount; ++ii) c->_bones.add(data._bones[context.index(data._bones.size(), "bone")]);
        // The target here is a slot index, unlike the bone targets of IK and transform
        // constraints.
        c->_target = data._slots[context.index(data._slots.size(), "slot")];
        size_t positionMode = input.readVarint(), spacingMode = input.readVarint(), rotateMode = input.readVarint();
        // The three mode values are checked together before any enum cast, with one shared error
        // message.
        if (positionMode > PositionMode_Percent || spacingMode > SpacingMode_Percent ||
            rotateMode > RotateMode_ChainScale)
            fail(kBadValue, String("path constraint mode"));
        c->_positionMode = (PositionMode)positionMode;
        c->_spacingMode = (SpacingMode)spacingMode;
        c->_rotateMode = (RotateMode)rotateMode;
        c->_offsetRotation = input.readFloat();
        c->_position = input.readFloat();
        // In Fixed mode the position is a distance and takes the scale; in Percent mode it is a
        // fraction and is left as read.
        if (c->_positionMode == PositionMode_Fixed) c->_position *= scale;
        c->_spacing = input.readFloat();
        // Spacing is scaled only in the distance modes, Length and Fixed; Percent spacing stays a
        // fraction.
        if (c->_spacingMode == SpacingMode_Length || c->_spacingMode == SpacingMode_Fixed) c->_spacing *= scale;
        c->_rotateMix = input.readFloat();
        c->_translateMix = input.readFloat();
    }

    // Skins.
    Skin* defaultSkin = readSkin(context, true);
    // readSkin returns null when the default skin lists no slots, and then no default skin is set.
    if (defaultSkin) {
        data._defaultSkin = defaultSkin;
        data._skins.add(defaultSkin);
    }
    // Named skins are added after the default, so the default, when present, sits at index 0 of
    // the skin indexes used by deform timelines.
    n = input.count(input.readVarint());
    // readSkin with false always returns a new skin, so no null is added here.
    for (size_t i = 0; i < n; ++i) data._skins.add(readSkin(context, false));

    // Linked meshes.
    for (size_t i = 0; i < _linkedMeshes.size(); ++i) {
        // Resolved only after all skins exist, so a linked mesh may name a parent in a skin read
        // after it.
        LinkedMesh* linked = _linkedMeshes[i];
        // An empty skin name means the default skin.
        Skin* skin = linked->_skin.length() == 0 ? data._defaultSkin : data.findSkin(linked->_skin);
        if (!skin) fail("Skin not found: ", linked->_skin);
        Attachment* parent = skin->getAttachment(linked->_slotIndex, linked->_parent);
        // The parent must be exactly a MeshAttachment, not a subclass, and must not be the linked
        // mesh itself.
        if (!parent || !parent->getRTTI().isExactly(MeshAttachment::rtti) || parent == linked->_mesh)
            fail("Parent mesh not found: ", linked->_parent);
        MeshAttachment* parentMesh = static_cast<MeshAttachment*>(parent);
        // With inheritDeform the parent becomes the deform attachment; otherwise the mesh keeps
        // itself.
        linked->_mesh->setDeformAttachment(linked->_inheritDeform ? parentMesh : linked->_mesh);
        linked->_mesh->setParentMesh(parentMesh);
        linked->_mesh->updateUVs();
        // Linked meshes are configured here, after their parent is set, rather than in
        // readAttachment like the other kinds.
        _attachmentLoader->configureAttachment(linked->_mesh);
    }
    // The records have done their job; emptying the queue keeps readSkeletonData's cleanup from
    // seeing them.
    deleteOwned(_linkedMeshes);

    // Events.
    n = input.count(input.readVarint(), 7);
    data._events.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        // Event names come from the string table.
        EventData* event = new (__FILE__, __LINE__) EventData(String(context.stringRef()));
        data._events.add(event);
        event->setIntValue(input.readSignedVarint());
        event->setFloatValue(input.readFloat());
        String stringValue = context.string();
        event->setStringValue(stringValue);
        String audioPath = context.string();
        event->setAudioPath(audioPath);
        // Volume and balance are stored only when the audio path is non-empty; event keys repeat
        // this test against the event data.
        if (audioPath.length() > 0) {
            event->setVolume(input.readFloat());
            event->setBalance(input.readFloat());
        }
    }

    // Animations.
    n = input.count(input.readVarint(), 7);
    data._animations.ensureCapacity(n);
    for (size_t i = 0; i < n; ++i) {
        String name = context.string();
        // Animation names are inline strings, not table references.
        data._animations.add(readAnimation(context, name));
    }
}

// The default skin has no name, bones or constraints in the stream, only slot entries. Named skins
// list bone and constraint indexes first.
Skin* SkeletonBinary::readSkin(Context& context, bool defaultSkin) {
    DataInput& input = *context.input;
    SkeletonData& data = *context.data;
    Owned<Skin> skin;
    size_t slotCount;
    if (defaultSkin) {
        slotCount = input.count(input.readVarint(), 2);
        // An empty default skin allocates nothing and returns null.
        if (slotCount == 0) return nullptr;
        skin.ptr = new (__FILE__, __LINE__) Skin(String("default"));
    } else {
        skin.ptr = new (__FILE__, __LINE__) Skin(String(context.stringRef()));
        size_t n = input.count(input.readVarint());
        for (size_t i = 0; i < n; ++i) skin.ptr->getBones().add(data._bones[context.index(data._bones.size(), "bone")]);
        n = input.count(input.readVarint());
        for (size_t i = 0; i < n; ++i)
            skin.ptr->getConstraints().add(data._ikConstraints[context.index(data._ikConstraints.size(), "ik constraint")]);
        n = input.count(input.readVarint());
        for (size_t i = 0; i < n; ++i)
            skin.ptr->getConstraints().add(
                data._transformConstraints[context.index(data._transformConstraints.size(), "transform constraint")]);
        n = input.count(input.readVarint());
        for (size_t i = 0; i < n; ++i)
            skin.ptr->getConstraints().add(
                data._pathConstraints[context.index(data._pathConstraints.size(), "path constraint")]);
        slotCount = input.count(input.readVarint(), 2);
    }
    for (size_t i = 0; i < slotCount; ++i) {
        // Each slot entry is a slot index, then its attachments keyed by name.
        size_t slotIndex = context.index(data._slots.size(), "slot");
        size_t attachmentCount = input.count(input.readVarint(), 2);
        for (size_t ii = 0; ii < attachmentCount; ++ii) {
            String name(context.stringRef());
            // readAttachment may return null when the loader declines or the type byte is unknown.
            Owned<Attachment> attachment(readAttachment(context, *skin.ptr, (int)slotIndex, name));
            // Ownership passes to the skin only when setAttachment reports true; otherwise the
            // holder deletes the attachment.
            if (attachment.ptr && skin.ptr->setAttachment(slotIndex, name, attachment.ptr)) attachment.release();
        }
    }
    return skin.release();
}

Attachment* SkeletonBinary::readAttachment(Context& context, Skin& skin, int slotIndex, const String& attachmentName) {
    DataInput& input = *context.input;
    SkeletonData& data = *context.data;
    float scale = _scale;
    const char* nameRef = context.stringRef();
    // An absent or empty name reference falls back to the key under which the attachment is
    // stored.
    String name(nameRef && nameRef[0] ? nameRef : attachmentName.buffer());
    unsigned char type = input.readByte();
    switch (type) {
        // A region's fields are read before the loader is asked, so the stream stays aligned even
        // when it returns null.
        case 0: {  // region
            const char* pathRef = context.stringRef();
            // An absent or empty path falls back to the attachment name.
            String path(pathRef && pathRef[0] ? pathRef : name.buffer());
            float rotation = input.readFloat();
            float x = input.readFloat() * scale;
            float y = input.readFloat() * scale;
            float scaleX = input.readFloat();
            float scaleY = input.readFloat();
            float width = input.readFloat() * scale;
            float height = input.readFloat() * scale;
            Color color;
            input.readColor(color);
            Owned<RegionAttachment> region(_attachmentLoader->newRegionAttachment(skin, name, path));
            if (!region.ptr) return nullptr;
            region.ptr->setPath(path);
            region.ptr->setRotation(rotation);
            region.ptr->setX(x);
            region.ptr->setY(y);
            region.ptr->setScaleX(scaleX);
            region.ptr->setScaleY(scaleY);
            region.ptr->setWidth(width);
            region.ptr->setHeight(height);
            region.ptr->getColor().set(color);
            // Runs after all geometry setters, since it reads the values just set.
            region.ptr->updateOffset();
            _attachmentLoader->configureAttachment(region.ptr);
            return region.release();
        }
        case 1: {  // bounding box
            int vertexCount = (int)input.count(input.readVarint(), 5);
            Owned<BoundingBoxAttachment> box(_attachmentLoader->newBoundingBoxAttachment(skin, name));
            // When the loader declines, a throwaway attachment absorbs the vertex data so the
            // cursor still lands on the next field; its holder deletes it on return.
            Owned<BoundingBoxAttachment> scratch(box.ptr ? nullptr : new (__FILE__, __LINE__) BoundingBoxAttachment(name));
            readVertices(context, box.ptr ? *box.ptr : *scratch.ptr, vertexCount);
            if (context.nonessential) input.readInt();
            if (!box.ptr) return nullptr;
            _attachmentLoader->configureAttachment(box.ptr);
            return box.release();
        }
        case 2: {  // mesh
            const char* pathRef = context.stringRef();
            String path(pathRef && pathRef[0] ? pathRef : name.buffer());
            Owned<MeshAttachment> mesh(_attachmentLoader->newMeshAttachment(skin, name, path));
            Owned<MeshAttachment> scratch(mesh.ptr ? nullptr : new (__FILE__, __LINE__) MeshAttachment(name));
            MeshAttachment& target = mesh.ptr ? *mesh.ptr : *scratch.ptr;
            target.setPath(path);
            input.readColor(target.getColor());
            int vertexCount = (int)input.count(input.readVarint(), 8);
            // Two UV floats per vertex.
            target._regionUVs.setSize((size_t)vertexCount * 2, 0);
            for (size_t i = 0; i < (size_t)vertexCount * 2; ++i) target._regionUVs[i] = input.readFloat();
            size_t triangleCount = input.count(input.readVarint(), 2);
            // Triangle indexes come in triples, so 6 is two triangles and 7 is refused.
            if (triangleCount % 3 != 0) fail(kBadValue, String("triangles"));
            target._triangles.setSize(triangleCount, 0);
            for (size_t i = 0; i < triangleCount; ++i) {
                unsigned int hi = input.readByte(), lo = input.readByte();
                // Each index is 16-bit big-endian, e.g. 01 02 gives 258, and must name an existing
                // vertex.
                unsigned short index = (unsigned short)((hi << 8) | lo);
                if (index >= (unsigned int)vertexCount) fail(kBadIndex, String("triangle vertex"));
                target._triangles[i] = index;
            }
            // Vertices follow the triangles in the stream, so this order is fixed.
            readVertices(context, target, vertexCount);
            target.updateUVs();
            // The hull is stored as a vertex count and kept as a float count: 4 vertices give 8.
            target._hullLength = (int)input.readVarint() << 1;
            if (context.nonessential) {
                // Edges and size are present only in nonessential data; otherwise the size is
                // zeroed.
                size_t edgeCount = input.count(input.readVarint(), 2);
                target._edges.setSize(edgeCount, 0);
                for (size_t i = 0; i < edgeCount; ++i) {
                    unsigned int hi = input.readByte(), lo = input.readByte();
                    target._edges[i] = (unsigned short)((hi << 8) | lo);
                }
                target._width = input.readFloat() * scale;
                target._height = input.readFloat() * scale;
            } else {
                target._width = 0;
                target._height = 0;
            }
            // The stream is fully consumed before a declined mesh returns null.
            if (!mesh.ptr) return nullptr;
            _attachmentLoader->configureAttachment(mesh.ptr);
            return mesh.release();
        }
        case 3: {  // linked mesh
            const char* pathRef = context.stringRef();
            String path(pathRef && pathRef[0] ? pathRef : name.buffer());
            // A linked mesh carries no geometry in the stream; it gets its parent later in
            // readSkeleton.
            Owned<MeshAttachment> mesh(_attachmentLoader->newMeshAttachment(skin, name, path));
            Color color;
            input.readColor(color);
            String skinName(context.stringRef());
            String parent(context.stringRef());
            bool inheritDeform = input.readBoolean();
            float width = 0, height = 0;
            if (context.nonessential) {
                width = input.readFloat() * scale;
                height = input.readFloat() * scale;
            }
            // The remaining fields are read first, so a declined mesh still leaves the stream
            // aligned.
            if (!mesh.ptr) return nullptr;
            mesh.ptr->setPath(path);
            mesh.ptr->getColor().set(color);
            mesh.ptr->_width = width;
            mesh.ptr->_height = height;
            // Queued with its slot index so readSkeleton looks up the parent under the same slot
            // in the named skin.
            _linkedMeshes.add(new (__FILE__, __LINE__)
                                  LinkedMesh(mesh.ptr, skinName, (size_t)slotIndex, parent, inheritDeform));
            return mesh.release();
        }
        case 4: {  // path
            Owned<PathAttachment> path(_attachmentLoader->newPathAttachment(skin, name));
            Owned<PathAttachment> scratch(path.ptr ? nullptr : new (__FILE__, __LINE__) PathAttachment(name));
            PathAttachment& target = path.ptr ? *path.ptr : *scratch.ptr;
            target.setClosed(input.readBoolean());
            target.setConstantSpeed(input.readBoolean());
            int vertexCount = (int)input.count(input.readVarint(), 5);
            readVertices(context, target, vertexCount);
            // One length per three vertices: 9 vertices give 3 lengths.
            size_t lengthCount = (size_t)vertexCount / 3;
            // Checks that the lengths' floats fit in the data left before the vector is sized.
            input.count(lengthCount, 4);
            target.getLengths().setSize(lengthCount, 0);
            for (size_t i = 0; i < lengthCount; ++i) target.getLengths()[i] = input.readFloat() * scale;
            if (context.nonessential) input.readInt();
            if (!path.ptr) return nullptr;
            _attachmentLoader->configureAttachment(path.ptr);
            return path.release();
        }
        case 5: {  // point
            // The loader is asked first, but the fields are read before any null return so the
            // stream stays aligned.
            Owned<PointAttachment> point(_attachmentLoader->newPointAttachment(skin, name));
            float rotation = input.readFloat();
            float x = input.readFloat() * scale;
            float y = input.readFloat() * scale;
            if (context.nonessential) input.readInt();
            if (!point.ptr) return nullptr;
            point.ptr->setRotation(rotation);
            point.ptr->setX(x);
            point.ptr->setY(y);
            _attachmentLoader->configureAttachment(point.ptr);
            return point.release();
        }
        case 6: {  // clipping
            // The end slot index is read and checked before the vertices, matching stream order.
            size_t endSlotIndex = context.index(data._slots.size(), "slot");
            int vertexCount = (int)input.count(input.readVarint(), 5);
            Owned<ClippingAttachment> clip(_attachmentLoader->newClippingAttachment(skin, name));
            Owned<ClippingAttachment> scratch(clip.ptr ? nullptr : new (__FILE__, __LINE__) ClippingAttachment(name));
            readVertices(context, clip.ptr ? *clip.ptr : *scratch.ptr, vertexCount);
            if (context.nonessential) input.readInt();
            if (!clip.ptr) return nullptr;
            // Uses the index validated above, so the lookup is in range.
            clip.ptr->setEndSlot(data._slots[endSlotIndex]);
            _attachmentLoader->configureAttachment(clip.ptr);
            return clip.release();
        }
        default:
            return nullptr;
    }
}

// Reads a boolean flag. Unweighted data is flat x,y pairs. Weighted data gives, per vertex, a bone
// count and then a bone index and x, y, weight for each bone. Example: a vertex bound to two bones
// adds 2, b0, b1 to the bones array and x0, y0, w0, x1, y1, w1 to the vertices.
void SkeletonBinary::readVertices(Context& context, VertexAttachment& attachment, int vertexCount) {
    DataInput& input = *context.input;
    float scale = _scale;
    size_t verticesLength = (size_t)vertexCount << 1;
    // The world length is two floats per vertex in both layouts.
    attachment.setWorldVerticesLength(verticesLength);
    // Cleared so a reused attachment keeps no earlier data.
    attachment.getBones().clear();
    attachment.getVertices().clear();
    if (!input.readBoolean()) {
        // Unweighted data needs 4 bytes per float; checked before the vector is sized.
        input.count(verticesLength, 4);
        Vector<float>& vertices = attachment.getVertices();
        vertices.setSize(verticesLength, 0);
        for (size_t i = 0; i < verticesLength; ++i) {
            float v = input.readFloat();
            // Skips the multiply when scale is 1.
            vertices[i] = scale == 1 ? v : v * scale;
        }
        return;
    }
    size_t boneLimit = context.data->_bones.size();
    Vector<float>& weights = attachment.getVertices();
    Vector<size_t>& bonesArray = attachment.getBones();
    // Capacity is a hint sized for a few bones per vertex; the vectors grow past it.
    weights.ensureCapacity(verticesLength * 3 * 3);
    bonesArray.ensureCapacity(verticesLength * 3);
    for (int i = 0; i < vertexCount; ++i) {
        // The 13-byte floor per bone is an index varint plus three floats.
        size_t boneCount = input.count(input.readVarint(), 13);
        bonesArray.add(boneCount);
        for (size_t ii = 0; ii < boneCount; ++ii) {
            bonesArray.add(context.index(boneLimit, "bone"));
            weights.add(input.readFloat() * scale);
            weights.add(input.readFloat() * scale);
            weights.add(input.readFloat());
        }
    }
}

// A curve byte of 1 makes the frame stepped, and 2 is followed by four Bezier control floats.
// Other values leave the frame untouched. Callers skip the last frame, which has no next frame to
// curve toward.
void SkeletonBinary::readCurve(Context& context, int frameIndex, CurveTimeline& timeline) {
    DataInput& input = *context.input;
    switch (input.readByte()) {
        case 1:
            timeline.setStepped((size_t)frameIndex);
            break;
        case 2: {
            float cx1 = input.readFloat(), cy1 = input.readFloat(), cx2 = input.readFloat(), cy2 = input.readFloat();
            timeline.setCurve((size_t)frameIndex, cx1, cy1, cx2, cy2);
            break;
        }
        default:
            break;
    }
}

// Timeline groups are read in a fixed order. Each timeline joins the TimelineList before its
// frames are read, so a failure releases it. The duration is the largest last-key time seen.
Animation* SkeletonBinary::readAnimation(Context& context, const String& name) {
    DataInput& input = *context.input;
    SkeletonData& data = *context.data;
    TimelineList timelines;
    float scale = _scale;
    float duration = 0;
    auto track = [&](float lastTime) {
        if (lastTime > duration) duration = lastTime;
    };

    // Slot timelines.
    size_t n = input.count(input.readVarint());
    for (size_t i = 0; i < n; ++i) {
        size_t slotIndex = context.index(data._slots.size(), "slot");
        size_t timelineCount = input.count(input.readVarint());
        for (size_t ii = 0; ii < timelineCount; ++ii) {
            unsigned char timelineType = input.readByte();
            // The frame count is read before the type check, matching stream order.
            int frameCount = (int)input.count(input.readVarint(), 5);
            if (timelineType > 2) fail("Invalid timeline type for a slot: ", data._slots[slotIndex]->getName());
            // A timeline with no frames is skipped: nothing is allocated, and the last-frame
            // lookup below would be out of range.
            if (frameCount == 0) continue;
            switch (timelineType) {
                case 0: {
                    AttachmentTimeline* timeline = new (__FILE__, __LINE__) AttachmentTimeline(frameCount);
                    timelines.list.add(timeline);
                    timeline->setSlotIndex((int)slotIndex);
                    for (int f = 0; f < frameCount; ++f) {
                        float time = input.readTime();
                        timeline->setFrame(f, time, String(context.stringRef()));
                    }
                    // Attachment frames hold one time per frame, so the last time is at frameCount
                    // - 1; other kinds store ENTRIES floats per frame with the time first.
                    track(timeline->getFrames()[frameCount - 1]);
                    break;
                }
                case 1: {
                    ColorTimeline* timeline = new (__FILE__, __LINE__) ColorTimeline(frameCount);
                    timelines.list.add(timeline);
                    timeline->setSlotIndex((int)slotIndex);
                    for (int f = 0; f < frameCount; ++f) {
                        float time = input.readTime();
                        uint32_t color = (uint32_t)input.readInt();
                        // RGBA packed with red in the high byte: 0xFF000080 gives r 1, g 0, b 0, a
                        // about 0.502.
                        timeline->setFrame(f, time, ((color >> 24) & 0xff) / 255.0f, ((color >> 16) & 0xff) / 255.0f,
                                           ((color >> 8) & 0xff) / 255.0f, (color & 0xff) / 255.0f);
                        if (f < frameCount - 1) readCurve(context, f, *timeline);
                    }
                    track(timeline->getFrames()[(frameCount - 1) * ColorTimeline::ENTRIES]);
                    break;
                }
                case 2: {
                    TwoColorTimeline* timeline = new (__FILE__, __LINE__) TwoColorTimeline(frameCount);
                    timelines.list.add(timeline);
                    timeline->setSlotIndex((int)slotIndex);
                    for (int f = 0; f < frameCount; ++f) {
                        float time = input.readTime();
                        uint32_t light = (uint32_t)input.readInt();
                        uint32_t dark = (uint32_t)input.readInt();
                        // The dark color uses only the low three bytes; its top byte is ignored.
                        timeline->setFrame(f, time, ((light >> 24) & 0xff) / 255.0f, ((light >> 16) & 0xff) / 255.0f,
                                           ((light >> 8) & 0xff) / 255.0f, (light & 0xff) / 255.0f,
                                           ((dark >> 16) & 0xff) / 255.0f, ((dark >> 8) & 0xff) / 255.0f,
                                           (dark & 0xff) / 255.0f);
                        if (f < frameCount - 1) readCurve(context, f, *timeline);
                    }
                    track(timeline->getFrames()[(frameCount - 1) * TwoColorTimeline::ENTRIES]);
                    break;
                }
            }
        }
    }

    // Bone timelines.
    n = input.count(input.readVarint());
    for (size_t i = 0; i < n; ++i) {
        size_t boneIndex = context.index(data._bones.size(), "bone");
        size_t timelineCount = input.count(input.readVarint());
        for (size_t ii = 0; ii < timelineCount; ++ii) {
            unsigned char timelineType = input.readByte();
            int frameCount = (int)input.count(input.readVarint(), 8);
            if (timelineType > 3) fail("Invalid timeline type for a bone: ", data._bones[boneIndex]->getName());
            if (frameCount == 0) continue;
            if (timelineType == 0) {
                RotateTimeline* timeline = new (__FILE__, __LINE__) RotateTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setBoneIndex((int)boneIndex);
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readTime();
                    float degrees = input.readFloat();
                    timeline->setFrame(f, time, degrees);
                    if (f < frameCount - 1) readCurve(context, f, *timeline);
                }
                track(timeline->getFrames()[(frameCount - 1) * RotateTimeline::ENTRIES]);
                continue;
            }
            // Translate, scale and shear share the two-value TranslateTimeline layout; only
            // translate takes the skeleton scale.
            TranslateTimeline* timeline;
            float timelineScale = 1;
            if (timelineType == 2) {
                timeline = new (__FILE__, __LINE__) ScaleTimeline(frameCount);
            } else if (timelineType == 3) {
                timeline = new (__FILE__, __LINE__) ShearTimeline(frameCount);
            } else {
                // Type 1, translate, falls through to here.
                timeline = new (__FILE__, __LINE__) TranslateTimeline(frameCount);
                timelineScale = scale;
            }
            timelines.list.add(timeline);
            timeline->setBoneIndex((int)boneIndex);
            for (int f = 0; f < frameCount; ++f) {
                float time = input.readTime();
                float x = input.readFloat() * timelineScale;
                float y = input.readFloat() * timelineScale;
                timeline->setFrame(f, time, x, y);
                if (f < frameCount - 1) readCurve(context, f, *timeline);
            }
            track(timeline->getFrames()[(frameCount - 1) * TranslateTimeline::ENTRIES]);
        }
    }

    // IK constraint timelines.
    n = input.count(input.readVarint());
    for (size_t i = 0; i < n; ++i) {
        size_t index = context.index(data._ikConstraints.size(), "ik constraint");
        // The 15-byte floor per key is time, mix and softness floats plus the bend, compress and
        // stretch bytes.
        int frameCount = (int)input.count(input.readVarint(), 15);
        if (frameCount == 0) continue;
        IkConstraintTimeline* timeline = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount);
        timelines.list.add(timeline);
        timeline->setIkConstraintIndex((int)index);
        for (int f = 0; f < frameCount; ++f) {
            float time = input.readTime();
            float mix = input.readFloat();
            float softness = input.readFloat() * scale;
            int bend = input.readSByte();
            bool compress = input.readBoolean();
            bool stretch = input.readBoolean();
            timeline->setFrame(f, time, mix, softness, bend, compress, stretch);
            if (f < frameCount - 1) readCurve(context, f, *timeline);
        }
        track(timeline->getFrames()[(frameCount - 1) * IkConstraintTimeline::ENTRIES]);
    }

    // Transform constraint timelines.
    n = input.count(input.readVarint());
    for (size_t i = 0; i < n; ++i) {
        size_t index = context.index(data._transformConstraints.size(), "transform constraint");
        // The 20-byte floor per key is the time plus four mix floats.
        int frameCount = (int)input.count(input.readVarint(), 20);
        if (frameCount == 0) continue;
        TransformConstraintTimeline* timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount);
        timelines.list.add(timeline);
        timeline->setTransformConstraintIndex((int)index);
        for (int f = 0; f < frameCount; ++f) {
            float time = input.readTime();
            float rotate = input.readFloat(), translate = input.readFloat(), scaleMix = input.readFloat(),
                  shear = input.readFloat();
            timeline->setFrame((size_t)f, time, rotate, translate, scaleMix, shear);
            if (f < frameCount - 1) readCurve(context, f, *timeline);
        }
        track(timeline->getFrames()[(frameCount - 1) * TransformConstraintTimeline::ENTRIES]);
    }

    // Path constraint timelines.
    n = input.count(input.readVarint());
    for (size_t i = 0; i < n; ++i) {
        size_t index = context.index(data._pathConstraints.size(), "path constraint");
        PathConstraintData* constraint = data._pathConstraints[index];
        size_t timelineCount = input.count(input.readVarint());
        for (size_t ii = 0; ii < timelineCount; ++ii) {
            // Read as signed so the negative check below is meaningful.
            signed char timelineType = input.readSByte();
            int frameCount = (int)input.count(input.readVarint(), 8);
            if (timelineType < 0 || timelineType > 2) fail(kBadValue, String("path constraint timeline type"));
            if (frameCount == 0) continue;
            if (timelineType == 2) {
                PathConstraintMixTimeline* timeline = new (__FILE__, __LINE__) PathConstraintMixTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setPathConstraintIndex((int)index);
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readTime();
                    float rotate = input.readFloat(), translate = input.readFloat();
                    timeline->setFrame(f, time, rotate, translate);
                    if (f < frameCount - 1) readCurve(context, f, *timeline);
                }
                track(timeline->getFrames()[(frameCount - 1) * PathConstraintMixTimeline::ENTRIES]);
                continue;
            }
            PathConstraintPositionTimeline* timeline;
            float timelineScale = 1;
            if (timelineType == 1) {
                timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount);
                // Spacing is scaled under the same mode rule as the setup value, so keyed and
                // setup values agree in units.
                if (constraint->_spacingMode == SpacingMode_Length || constraint->_spacingMode == SpacingMode_Fixed)
                    timelineScale = scale;
            } else {
                timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount);
                // Position keys are scaled only in Fixed mode, as in the setup data.
                if (constraint->_positionMode == PositionMode_Fixed) timelineScale = scale;
            }
            timelines.list.add(timeline);
            timeline->setPathConstraintIndex((int)index);
            for (int f = 0; f < frameCount; ++f) {
                float time = input.readTime();
                float value = input.readFloat() * timelineScale;
                timeline->setFrame(f, time, value);
                if (f < frameCount - 1) readCurve(context, f, *timeline);
            }
            track(timeline->getFrames()[(frameCount - 1) * PathConstraintPositionTimeline::ENTRIES]);
        }
    }

    // Deform timelines.
    n = input.count(input.readVarint());
    for (size_t i = 0; i < n; ++i) {
        // Skin indexes count the default skin at 0 when one exists.
        Skin* skin = data._skins[context.index(data._skins.size(), "skin")];
        size_t slotCount = input.count(input.readVarint());
        for (size_t ii = 0; ii < slotCount; ++ii) {
            size_t slotIndex = context.index(data._slots.size(), "slot");
            size_t timelineCount = input.count(input.readVarint());
            for (size_t iii = 0; iii < timelineCount; ++iii) {
                String attachmentName(context.stringRef());
                Attachment* found = skin->getAttachment(slotIndex, attachmentName);
                // The attachment must exist in that skin and slot and carry vertices.
                if (!found || !found->getRTTI().instanceOf(VertexAttachment::rtti))
                    fail("Attachment not found: ", attachmentName);
                VertexAttachment* attachment = static_cast<VertexAttachment*>(found);
                bool weighted = attachment->getBones().size() > 0;
                Vector<float>& vertices = attachment->getVertices();
                // Weighted vertices store x, y, weight triples, so 9 floats give a deform length
                // of 6; unweighted keys match the vertex list.
                size_t deformLength = weighted ? vertices.size() / 3 * 2 : vertices.size();
                int frameCount = (int)input.count(input.readVarint(), 5);
                if (frameCount == 0) continue;
                // Every key is a full copy of the vertex list: bound the total so small data cannot demand huge memory.
                if ((unsigned long long)frameCount * deformLength > (1ull << 26)) fail(kBadValue, String("deform"));
                DeformTimeline* timeline = new (__FILE__, __LINE__) DeformTimeline(frameCount);
                timelines.list.add(timeline);
                timeline->setSlotIndex((int)slotIndex);
                timeline->setAttachment(attachment);
                Vector<float> deform;
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readTime();
                    size_t end = input.readVarint();
                    // An end of 0 means the key equals the setup pose: zero offsets for weighted
                    // data, or a copy of the setup vertices.
                    if (end == 0) {
                        if (weighted) {
                            deform.clear();
                            deform.setSize(deformLength, 0);
                        } else
                            deform.clearAndAddAll(vertices);
                    } else {
                        deform.clear();
                        deform.setSize(deformLength, 0);
                        // Values fill start up to start + end, where end is read as a count.
                        size_t start = input.readVarint();
                        // Written as end > deformLength - start so the sum cannot overflow: with
                        // length 10 and start 4, an end of 6 passes and 7 is refused.
                        if (start > deformLength || end > deformLength - start) fail(kBadValue, String("deform range"));
                        // Confirms the listed floats fit in the data left before reading them.
                        input.count(end, 4);
                        end += start;
                        for (size_t v = start; v < end; ++v) {
                            float value = input.readFloat();
                            deform[v] = scale == 1 ? value : value * scale;
                        }
                        // Unweighted keys are stored as offsets and turned into absolute positions
                        // by adding the setup vertices.
                        if (!weighted)
                            for (size_t v = 0; v < deformLength; ++v) deform[v] += vertices[v];
                    }
                    timeline->setFrame(f, time, deform);
                    if (f < frameCount - 1) readCurve(context, f, *timeline);
                }
                track(timeline->getFrames()[frameCount - 1]);
            }
        }
    }

    // Draw order timeline.
    size_t drawOrderCount = input.count(input.readVarint(), 5);
    // Each key lists moved slots with their offsets; the rest keep their relative order in the
    // gaps.
    if (drawOrderCount > 0) {
        DrawOrderTimeline* timeline = new (__FILE__, __LINE__) DrawOrderTimeline((int)drawOrderCount);
        timelines.list.add(timeline);
        size_t slotCount = data._slots.size();
        for (size_t i = 0; i < drawOrderCount; ++i) {
            float time = input.readTime();
            size_t offsetCount = input.readVarint();
            // More moves than slots cannot be valid, which also keeps slotCount - offsetCount
            // below from wrapping.
            if (offsetCount > slotCount) fail(kBadValue, String("draw order"));
            Vector<int> drawOrder;
            // -1 marks positions not yet filled.
            drawOrder.setSize(slotCount, -1);
            Vector<int> unchanged;
            unchanged.ensureCapacity(slotCount - offsetCount);
            size_t originalIndex = 0;
            for (size_t ii = 0; ii < offsetCount; ++ii) {
                size_t slotIndex = context.index(slotCount, "slot");
                // Moved slots must be listed in ascending order; originalIndex is one past the
                // last one handled.
                if (slotIndex < originalIndex) fail(kBadValue, String("draw order"));
                while (originalIndex != slotIndex) unchanged.add((int)originalIndex++);
                uint32_t offset = input.readVarintBits();
                uint32_t target = (uint32_t)originalIndex + offset;
                // A target must be in range and unused, so two moved slots cannot share a
                // position.
                if (target >= slotCount || drawOrder[target] != -1) fail(kBadValue, String("draw order"));
                drawOrder[target] = (int)originalIndex++;
            }
            while (originalIndex < slotCount) unchanged.add((int)originalIndex++);
            size_t unchangedIndex = unchanged.size();
            // Gaps are filled from the back with unchanged slots taken in reverse, preserving
            // their order. Example: 3 slots with slot 0 moved by 2 gives [-1, -1, 0], then [1, 2,
            // 0].
            for (size_t ii = slotCount; ii > 0; --ii) {
                if (drawOrder[ii - 1] == -1) {
                    if (unchangedIndex == 0) fail(kBadValue, String("draw order"));
                    drawOrder[ii - 1] = unchanged[--unchangedIndex];
                }
            }
            timeline->setFrame(i, time, drawOrder);
        }
        track(timeline->getFrames()[drawOrderCount - 1]);
    }

    // Event timeline.
    size_t eventCount = input.count(input.readVarint(), 6);
    if (eventCount > 0) {
        EventTimeline* timeline = new (__FILE__, __LINE__) EventTimeline((int)eventCount);
        timelines.list.add(timeline);
        for (size_t i = 0; i < eventCount; ++i) {
            float time = input.readTime();
            // Events index the event data read earlier in readSkeleton.
            EventData* eventData = data._events[context.index(data._events.size(), "event")];
            Event* event = new (__FILE__, __LINE__) Event(time, *eventData);
            timeline->setFrame(i, event);
            event->setIntValue(input.readSignedVarint());
            event->setFloatValue(input.readFloat());
            // A key may override the string; otherwise it takes the event data's default.
            bool hasString = input.readBoolean();
            if (hasString)
                event->setStringValue(context.string());
            else
                event->setStringValue(eventData->getStringValue());
            // Whether volume and balance follow depends on the event data's audio path, so events
            // must be parsed before animations.
            if (eventData->getAudioPath().length() > 0) {
                event->setVolume(input.readFloat());
                event->setBalance(input.readFloat());
            }
        }
        track(timeline->getFrames()[eventCount - 1]);
    }

    // The duration is the latest last-key time over all timelines read, or 0 when there are none.
    Animation* animation = new (__FILE__, __LINE__) Animation(name, timelines.list, duration);
    // Emptied so TimelineList's destructor leaves the timelines to the animation.
    timelines.list.clear();
    return animation;
}

}  // namespace spine
