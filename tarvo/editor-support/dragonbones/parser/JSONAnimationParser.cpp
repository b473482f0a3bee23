// Animations, timelines and key frames of skeleton JSON: the records of the
// animation arrays (timeline headers, key-frame records, values, colour
// records, deform descriptors, curve samples) and the frame index runs.
#include <algorithm>
#include <cmath>

#include "editor-support/dragonbones/parser/JSONDataParser.h"

namespace dragonBones {

namespace {

using Value = rapidjson::Value;

// Gives null when raw is not an object or has no such key.
const Value* member(const Value& raw, const char* key) {
    if (!raw.IsObject()) {
        return nullptr;
    }
    auto it = raw.FindMember(key);
    return it == raw.MemberEnd() ? nullptr : &it->value;
}

// Also gives null when the value is not an array, so callers can iterate without testing the type.
const Value* arrayMember(const Value& raw, const char* key) {
    const Value* value = member(raw, key);
    return value != nullptr && value->IsArray() ? value : nullptr;
}

// Integers pass as they are; other numbers are truncated toward zero when they fit int. The bounds
// are exclusive, so 2147483647.9 gives 2147483647 and 2147483648.0 answers false.
bool toInt(const Value& value, int& out) {
    if (value.IsInt()) {
        out = value.GetInt();
        return true;
    }
    if (value.IsNumber()) {
        const double d = value.GetDouble();
        if (d > -2147483649.0 && d < 2147483648.0) {
            out = static_cast<int>(d);
            return true;
        }
    }
    return false;
}

// Anything that is not a number reads as 0.
float toFloat(const Value& value) { return value.IsNumber() ? static_cast<float>(value.GetDouble()) : 0.0f; }

// Saturates to the int16 range and truncates toward zero; NaN, the only value not equal to itself,
// gives 0. For example 40000 gives 32767 and -1.7 gives -1.
int16_t clampInt16(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 32767.0f) {
        return 32767;
    }
    if (value <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(value);
}

// Negative, huge or non-numeric key-frame durations give the default.
unsigned frameDuration(const Value& raw) {
    // Zero passes the checks, giving a key frame with no span of its own.
    const Value* value = member(raw, "duration");
    int duration = 1;
    if (value == nullptr || !toInt(*value, duration) || duration < 0 ||
        duration > static_cast<int>(DataParser::kMaxFrames)) {
        return 1;
    }
    return static_cast<unsigned>(duration);
}

// A colour object counts as present only if it has at least one of these keys.
const char* const kColorKeys[] = {"aM", "rM", "gM", "bM", "aO", "rO", "gO", "bO"};

}  // namespace

// Every key that is present is read and merged, so a frame holding both "event" and "events" adds
// both lists at the same position.
void JSONDataParser::readActionsInFrame(const Value& rawData, unsigned frameStart, const BoneData* bone,
                                        const SlotData* slot) {
    static const std::pair<const char*, int> keys[] = {
        {"event", 10}, {"sound", 11}, {"action", 0}, {"events", 10}, {"actions", 0}};
    for (const auto& key : keys) {
        if (const Value* value = member(rawData, key.first)) {
            mergeActionFrame(*value, frameStart, key.second, bone, slot);
        }
    }
}

// Adds the actions to the armature's action list and records their indices under their frame
// position in actionFrames; readAnimation turns those entries into the action timeline after all
// other timelines.
void JSONDataParser::mergeActionFrame(const Value& rawData, unsigned frameStart, int type, const BoneData* bone,
                                      const SlotData* slot) {
    // Positions past kMaxFrames could not be stored as 16-bit frame positions, so they fail
    // instead.
    if (frameStart > kMaxFrames) {
        fail();
        return;
    }
    // Taken before the actions are added, so the new actions have indices actionOffset,
    // actionOffset + 1 and so on; with 3 existing actions and 2 new ones, 3 and 4 are recorded.
    const unsigned actionOffset = static_cast<unsigned>(currentArmature->actions.size());
    const std::vector<ActionData*> actions = readActions(rawData, type, bone, slot);
    for (ActionData* action : actions) {
        currentArmature->addAction(action, false);
    }
    if (actions.empty()) {
        return;
    }
    // A position-0 entry is always created first, even when it stays empty, so the action timeline
    // starts at frame 0; a first action at frame 5 gives entries at 0 (empty) and 5.
    if (actionFrames.empty()) {
        actionFrames.push_back({0u, {}});
    }
    // Actions at the same position join one entry; entries can arrive in any order and are sorted
    // at the end of readAnimation.
    auto it = std::find_if(actionFrames.begin(), actionFrames.end(),
                           [frameStart](const std::pair<unsigned, std::vector<unsigned>>& f) {
                               return f.first == frameStart;
                           });
    if (it == actionFrames.end()) {
        actionFrames.push_back({frameStart, {}});
        it = actionFrames.end() - 1;
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
        it->second.push_back(actionOffset + static_cast<unsigned>(i));
    }
}

// Appends this animation's timelines to the shared arrays (timeline headers, key records, key
// ints, key floats, frame indices). It records where its data starts, so the offsets stored in its
// headers are relative to these starting points.
AnimationData* JSONDataParser::readAnimation(const Value& rawData) {
    if (!rawData.IsObject()) {
        fail();
        return nullptr;
    }
    auto* animation = BaseObject::borrowObject<AnimationData>();
    int duration = readInteger(rawData, "duration", 1);
    if (duration > static_cast<int>(kMaxFrames)) {
        fail();  // frame counts above 32767 are refused
        duration = 1;
    }
    animation->frameCount = duration <= 0 ? 1u : static_cast<unsigned>(duration);
    animation->playTimes = readUnsigned(rawData, "playTimes", 1);
    animation->duration = static_cast<float>(animation->frameCount) / static_cast<float>(currentArmature->frameRate);
    animation->fadeInTime = readFloat(rawData, "fadeInTime", 0.0f);
    animation->scale = readFloat(rawData, "scale", 1.0f);
    animation->name = readString(rawData, "name", "default");
    if (animation->name.empty()) {
        animation->name = "default";
    }
    // The bases are the array sizes before anything of this animation is added; readTimeline and
    // the frame readers store offsets relative to them, and each offset must fit 16 bits.
    animation->keyIntBase = static_cast<unsigned>(keyInts.size());
    animation->keyFloatBase = static_cast<unsigned>(keyFloats.size());
    animation->keyRecordBase = static_cast<unsigned>(keyRecords.size());
    currentAnimation = animation;

    // The top-level frame list carries only actions, and each frame's position is the sum of the
    // durations before it: durations 3, 2, 4 put the frames at 0, 3 and 5.
    if (const Value* frames = arrayMember(rawData, "frame")) {
        unsigned position = 0;
        for (const Value& raw : frames->GetArray()) {
            if (_failed) {
                break;
            }
            readActionsInFrame(raw, position, nullptr, nullptr);
            position += frameDuration(raw);
        }
    }
    if (const Value* zOrder = member(rawData, "zOrder")) {
        if (zOrder->IsObject() && !_failed) {
            animation->setZOrderTimeline(
                readTimeline(*zOrder, "frame", TimelineType::ZOrder, false, false, 0, &JSONDataParser::readZOrderFrame));
        }
    }
    if (const Value* bones = arrayMember(rawData, "bone")) {
        for (const Value& raw : bones->GetArray()) {
            if (_failed) {
                break;
            }
            readBoneTimeline(raw);
        }
    }
    if (const Value* slots = arrayMember(rawData, "slot")) {
        for (const Value& raw : slots->GetArray()) {
            if (_failed) {
                break;
            }
            readSlotTimeline(raw);
        }
    }
    // A deform timeline is read only for an existing slot whose named display is a mesh with
    // vertex data, because readSlotDeformFrame reads currentSlot and currentMesh; both are reset
    // after each entry.
    if (const Value* ffds = arrayMember(rawData, "ffd")) {
        for (const Value& raw : ffds->GetArray()) {
            if (_failed) {
                break;
            }
            std::string skinName = readString(raw, "skin", "default");
            if (skinName.empty()) {
                skinName = "default";
            }
            const std::string slotName = readString(raw, "slot", "");
            const std::string displayName = readString(raw, "name", "");
            currentSlot = currentArmature->getSlot(slotName);
            currentMesh = currentArmature->getMesh(skinName, slotName, displayName);
            if (currentSlot != nullptr && currentMesh != nullptr &&
                currentMesh->type == static_cast<int>(DisplayType::Mesh) && currentMesh->vertices.data != nullptr) {
                TimelineData* timeline = readTimeline(raw, "frame", TimelineType::SlotDeform, false, true, 0,
                                                      &JSONDataParser::readSlotDeformFrame);
                if (timeline != nullptr) {
                    animation->addSlotTimeline(currentSlot, timeline);
                }
            }
            currentSlot = nullptr;
            currentMesh = nullptr;
        }
    }
    if (const Value* iks = arrayMember(rawData, "ik")) {
        for (const Value& raw : iks->GetArray()) {
            if (_failed) {
                break;
            }
            ConstraintData* constraint = currentArmature->getConstraint(readString(raw, "name", ""));
            if (constraint != nullptr) {
                // IK frames write their two values into the key ints, so the header stores an int
                // offset with a value count of 2.
                TimelineData* timeline = readTimeline(raw, "frame", TimelineType::IKConstraint, true, false, 2,
                                                      &JSONDataParser::readIKConstraintFrame);
                if (timeline != nullptr) {
                    animation->addConstraintTimeline(constraint, timeline);
                }
            }
        }
    }

    // Turns the collected action frames, sorted by position, into one action timeline whose header
    // is written here instead of through readTimeline.
    if (!actionFrames.empty() && !_failed) {
        std::stable_sort(actionFrames.begin(), actionFrames.end(),
                         [](const std::pair<unsigned, std::vector<unsigned>>& a,
                            const std::pair<unsigned, std::vector<unsigned>>& b) { return a.first < b.first; });
        auto* timeline = BaseObject::borrowObject<TimelineData>();
        timeline->type = static_cast<int>(TimelineType::Action);
        // Like readTimeline's headers, this one has five fields and then one record slot per
        // action frame, which the resize below reserves.
        timeline->headerOffset = static_cast<int>(timelineHeaders.size());
        const unsigned count = static_cast<unsigned>(actionFrames.size());
        animation->setActionTimeline(timeline);
        currentTimeline = timeline;
        // Fails when there are more action frames than kMaxFrames or the header array already
        // holds more than 65535 entries.
        if (count > kMaxFrames || timelineHeaders.size() > 65535) {
            fail();
        } else {
            pushHeader(100);
            pushHeader(0);
            pushHeader(count);
            pushHeader(0);
            pushHeader(0);
            timelineHeaders.resize(timelineHeaders.size() + count, 0);
            // A single action frame gets no frame map; its record uses the frame's own position
            // and a span of 0.
            if (count == 1) {
                timeline->frameIndexBase = -1;
                // Record offsets are stored relative to keyRecordBase and must fit a uint16 header
                // slot.
                const unsigned record = writeActionFrame(actionFrames[0]) - animation->keyRecordBase;
                if (record > 65535) {
                    fail();
                }
                timelineHeaders[timeline->headerOffset + 5] = static_cast<uint16_t>(record);
            } else {
                const unsigned frameCount = animation->frameCount;
                auto& frameIndices = currentData->frameIndices;
                timeline->frameIndexBase = static_cast<int>(frameIndices.size());
                frameIndices.resize(frameIndices.size() + frameCount + 1, 0);
                for (unsigned i = 0; i < count; ++i) {
                    const unsigned start = actionFrames[i].first;
                    // Each action frame spans up to the next one's position, and the last one
                    // spans to frameCount; a span that would be negative, such as for an entry
                    // past the animation's end, becomes 0.
                    const unsigned end = i + 1 < count ? actionFrames[i + 1].first : frameCount;
                    const unsigned length = end > start ? end - start : 0;
                    const unsigned record = writeActionFrame(actionFrames[i], start, length) -
                                            animation->keyRecordBase;
                    if (record > 65535) {
                        fail();
                        break;
                    }
                    timelineHeaders[timeline->headerOffset + 5 + i] = static_cast<uint16_t>(record);
                }
                // Each animation frame maps to the last action frame at or before it.
                unsigned current = 0;
                // Action frames at 0 and 5 with frameCount 10 map frames 0 to 4 to entry 0 and
                // frames 5 to 10 to entry 1.
                for (unsigned j = 0; j <= frameCount; ++j) {
                    while (current + 1 < count && actionFrames[current + 1].first <= j) {
                        ++current;
                    }
                    frameIndices[timeline->frameIndexBase + j] = current;
                }
            }
        }
        actionFrames.clear();
        currentTimeline = nullptr;
    }
    // Cleared here as well because the block above is skipped after a failure, and the next
    // animation has to start with no action frames.
    actionFrames.clear();
    currentAnimation = nullptr;
    return animation;
}

// Writes a timeline header: scale and offset times 100 clamped to 0..65535, the key-frame count,
// the value count per frame, and the offset of the first values in key ints or key floats relative
// to the animation's base. One record slot per key frame follows. frameParser is then called once
// for each key frame that is reached and returns the absolute index of its record.
TimelineData* JSONDataParser::readTimeline(const Value& rawData, const char* framesKey, TimelineType type,
                                           bool addIntOffset, bool addFloatOffset, unsigned frameValueCount,
                                           FrameReader frameParser) {
    const Value* frames = arrayMember(rawData, framesKey);
    // A missing or empty frame list gives null without failing, so an absent channel simply adds
    // no timeline.
    if (frames == nullptr || frames->Empty()) {
        return nullptr;
    }
    const unsigned keyFrameCount = frames->Size();
    if (keyFrameCount > kMaxFrames) {
        fail();
        return nullptr;
    }
    auto* timeline = BaseObject::borrowObject<TimelineData>();
    timeline->type = static_cast<int>(type);
    timeline->headerOffset = static_cast<int>(timelineHeaders.size());
    currentTimeline = timeline;
    // For example, scale 1.5 stores 150, a negative scale stores 0, and 700 stores 65535 because
    // 70000 is clamped.
    const float scale = readFloat(rawData, "scale", 1.0f) * 100.0f;
    const float offset = readFloat(rawData, "offset", 0.0f) * 100.0f;
    timelineHeaders.push_back(scale > 0.0f ? (scale < 65535.0f ? static_cast<uint16_t>(scale) : 65535) : 0);
    timelineHeaders.push_back(offset > 0.0f ? (offset < 65535.0f ? static_cast<uint16_t>(offset) : 65535) : 0);
    timelineHeaders.push_back(static_cast<uint16_t>(keyFrameCount));
    timelineHeaders.push_back(static_cast<uint16_t>(frameValueCount));
    // When both flags are set, the int offset is stored.
    if (addIntOffset) {
        pushHeader(static_cast<long long>(keyInts.size()) - currentAnimation->keyIntBase);
    } else if (addFloatOffset) {
        pushHeader(static_cast<long long>(keyFloats.size()) - currentAnimation->keyFloatBase);
    } else {
        pushHeader(0);
    }
    timelineHeaders.resize(timelineHeaders.size() + keyFrameCount, 0);
    const std::size_t headerOffset = static_cast<std::size_t>(timeline->headerOffset);

    // Frame readers return absolute indices into keyRecords; each is stored relative to the
    // animation's keyRecordBase and must fit 16 bits.
    auto storeRecord = [&](unsigned index, unsigned record) {
        const long long relative = static_cast<long long>(record) - currentAnimation->keyRecordBase;
        if (relative < 0 || relative > 65535) {
            fail();
            return;
        }
        timelineHeaders[headerOffset + 5 + index] = static_cast<uint16_t>(relative);
    };

    // A lone key frame is read with start 0 and span 0, so its tween is None and no frame map is
    // built.
    if (keyFrameCount == 1) {
        timeline->frameIndexBase = -1;
        storeRecord(0, (this->*frameParser)((*frames)[0], 0, 0));
    } else {
        auto& frameIndices = currentData->frameIndices;
        const unsigned frameCount = currentAnimation->frameCount;
        const std::size_t base = frameIndices.size();
        timeline->frameIndexBase = static_cast<int>(base);
        frameIndices.resize(base + frameCount + 1, 0);
        unsigned i = 0;
        unsigned start = 0;
        unsigned length = 0;
        // Each key frame starts where the previous span ended, and the last one always runs to
        // frameCount. With frameCount 10 and durations 4, 3, 9, the keys start at 0, 4 and 7, the
        // last spans 3 frames, and the map is 0,0,0,0,1,1,1,2,2,2,2.
        for (unsigned j = 0; j <= frameCount && !_failed; ++j) {
            if (j >= start + length && i < keyFrameCount) {
                const Value& rawFrame = (*frames)[i];
                start = j;
                length = i + 1 == keyFrameCount ? frameCount - j : frameDuration(rawFrame);
                storeRecord(i, (this->*frameParser)(rawFrame, start, length));
                i++;
            }
            frameIndices[base + j] = i - 1;
        }
        if (i < keyFrameCount) {
            // Key frames past the animation's end are never reached: the
            // header counts only those that were read.
            timelineHeaders[headerOffset + 2] = static_cast<uint16_t>(i);
        }
    }
    currentTimeline = nullptr;
    return timeline;
}

// Each channel key that is present gives its own timeline for the bone. The slot with the same
// name as the bone becomes currentSlot, so actions in all-channel frames are bound to both.
void JSONDataParser::readBoneTimeline(const Value& rawData) {
    BoneData* bone = currentArmature->getBone(readString(rawData, "name", ""));
    if (bone == nullptr) {
        return;
    }
    currentBone = bone;
    currentSlot = currentArmature->getSlot(bone->name);
    struct Channel {
        const char* key;
        TimelineType type;
        unsigned values;
        FrameReader reader;
    };
    const Channel channels[] = {
        {"translateFrame", TimelineType::BoneTranslate, 2, &JSONDataParser::readBoneTranslateFrame},
        {"rotateFrame", TimelineType::BoneRotate, 2, &JSONDataParser::readBoneRotateFrame},
        {"scaleFrame", TimelineType::BoneScale, 2, &JSONDataParser::readBoneScaleFrame},
        {"frame", TimelineType::BoneAll, 6, &JSONDataParser::readBoneAllFrame},
    };
    for (const Channel& channel : channels) {
        if (_failed) {
            break;
        }
        if (member(rawData, channel.key) == nullptr) {
            continue;
        }
        TimelineData* timeline =
            readTimeline(rawData, channel.key, channel.type, false, true, channel.values, channel.reader);
        if (timeline != nullptr) {
            currentAnimation->addBoneTimeline(bone, timeline);
        }
    }
    currentBone = nullptr;
    currentSlot = nullptr;
}

// Display and colour frames each fall back to the shared "frame" array when their own key is
// missing, so one frame list can give both timelines.
void JSONDataParser::readSlotTimeline(const Value& rawData) {
    SlotData* slot = currentArmature->getSlot(readString(rawData, "name", ""));
    if (slot == nullptr) {
        return;
    }
    currentSlot = slot;
    const char* displayKey = member(rawData, "displayFrame") != nullptr ? "displayFrame" : "frame";
    TimelineData* displayTimeline = readTimeline(rawData, displayKey, TimelineType::SlotDisplay, false, false, 0,
                                                 &JSONDataParser::readSlotDisplayFrame);
    TimelineData* colorTimeline = nullptr;
    if (!_failed) {
        const char* colorKey = member(rawData, "colorFrame") != nullptr ? "colorFrame" : "frame";
        colorTimeline = readTimeline(rawData, colorKey, TimelineType::SlotColor, true, false, 1,
                                     &JSONDataParser::readSlotColorFrame);
    }
    if (displayTimeline != nullptr) {
        currentAnimation->addSlotTimeline(slot, displayTimeline);
    }
    if (colorTimeline != nullptr) {
        currentAnimation->addSlotTimeline(slot, colorTimeline);
    }
    currentSlot = nullptr;
}

// Every key record starts with its frame position; the returned index is the record's absolute
// position in keyRecords.
unsigned JSONDataParser::readFrame(const Value&, unsigned frameStart, unsigned) {
    const unsigned index = static_cast<unsigned>(keyRecords.size());
    pushSigned(keyRecords, frameStart);
    return index;
}

// After the position, writes a tween type and its parameters; a span of 0, as for a lone or final
// key frame, always gives None.
unsigned JSONDataParser::readTweenFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const unsigned index = readFrame(rawData, frameStart, frameCount);
    if (frameCount == 0) {
        keyRecords.push_back(static_cast<int16_t>(TweenType::None));
        return index;
    }
    if (const Value* rawCurve = member(rawData, "curve")) {
        std::vector<float> curve;
        if (rawCurve->IsArray()) {
            for (const Value& v : rawCurve->GetArray()) {
                curve.push_back(toFloat(v));
            }
        }
        // A curve is sampled at span + 1 points and each y is stored times 10000; a span of 4
        // samples t = 1/6 through 5/6.
        const unsigned sampleCount = frameCount + 1;
        curveSamples.assign(sampleCount, 0.0f);
        if (!sampleCurve(curve, curveSamples)) {
            fail();
            keyRecords.push_back(static_cast<int16_t>(TweenType::None));
            return index;
        }
        keyRecords.push_back(static_cast<int16_t>(TweenType::Curve));
        pushSigned(keyRecords, sampleCount);
        for (float sample : curveSamples) {
            keyRecords.push_back(clampInt16(sample * 10000.0f));
        }
        return index;
    }
    // An absent or non-numeric tweenEasing stays at this sentinel and means no tween.
    const float noTween = -2.0f;
    float tweenEasing = noTween;
    if (const Value* easing = member(rawData, "tweenEasing")) {
        tweenEasing = easing->IsNumber() ? static_cast<float>(easing->GetDouble()) : noTween;
    }
    // NaN fails the self-comparison and is treated like a missing easing.
    if (tweenEasing == noTween || !(tweenEasing == tweenEasing)) {
        keyRecords.push_back(static_cast<int16_t>(TweenType::None));
    } else if (tweenEasing == 0.0f) {
        keyRecords.push_back(static_cast<int16_t>(TweenType::Line));
    } else if (tweenEasing < 0.0f) {
        keyRecords.push_back(static_cast<int16_t>(TweenType::QuadIn));
        keyRecords.push_back(clampInt16(tweenEasing * -100.0f));
    } else if (tweenEasing <= 1.0f) {
        keyRecords.push_back(static_cast<int16_t>(TweenType::QuadOut));
        keyRecords.push_back(clampInt16(tweenEasing * 100.0f));
    } else {
        keyRecords.push_back(static_cast<int16_t>(TweenType::QuadInOut));
        keyRecords.push_back(clampInt16(tweenEasing * 100.0f - 100.0f));
    }
    return index;
}

// An action record holds the position, the action count, then each action index; the one-argument
// form below uses the frame's own position and a span of 0.
unsigned JSONDataParser::writeActionFrame(const std::pair<unsigned, std::vector<unsigned>>& frame,
                                          unsigned frameStart, unsigned) {
    const unsigned index = static_cast<unsigned>(keyRecords.size());
    pushSigned(keyRecords, frameStart);
    pushSigned(keyRecords, static_cast<long long>(frame.second.size()));
    for (unsigned actionIndex : frame.second) {
        pushSigned(keyRecords, actionIndex);
    }
    return index;
}

unsigned JSONDataParser::writeActionFrame(const std::pair<unsigned, std::vector<unsigned>>& frame) {
    return writeActionFrame(frame, frame.first, 0);
}

// The zOrder array lists (slot index, offset) pairs and is turned into a full draw order of
// slotCount entries, in which order[target] names the slot moved there. Slots that are not moved
// fill the remaining places in their original order. The record is the position, slotCount and the
// order; an empty list writes a count of 0.
unsigned JSONDataParser::readZOrderFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const unsigned index = readFrame(rawData, frameStart, frameCount);
    const Value* zOrder = arrayMember(rawData, "zOrder");
    if (zOrder == nullptr || zOrder->Empty()) {
        keyRecords.push_back(0);
        return index;
    }
    const int slotCount = static_cast<int>(currentArmature->sortedSlots.size());
    const unsigned pairCount = zOrder->Size() / 2;
    if (zOrder->Size() % 2 != 0) {
        fail();
        keyRecords.push_back(0);
        return index;
    }
    std::vector<int> order(static_cast<std::size_t>(slotCount), -1);
    std::vector<int> unchanged;
    unchanged.reserve(static_cast<std::size_t>(slotCount));
    int originalIndex = 0;
    int previousSlot = -1;
    for (unsigned i = 0; i < pairCount; ++i) {
        int slotIndex = -1;
        int offset = 0;
        if (!toInt((*zOrder)[i * 2], slotIndex) || !toInt((*zOrder)[i * 2 + 1], offset) || slotIndex < 0 ||
            slotIndex >= slotCount || slotIndex <= previousSlot) {
            fail();  // indices must be ascending slot indices
            keyRecords.push_back(0);
            return index;
        }
        previousSlot = slotIndex;
        // Slots skipped between listed ones keep their original order; with 4 slots and the single
        // pair (1, +2), slot 1 goes to place 3, and unchanged becomes 0, 2, 3.
        while (originalIndex != slotIndex) {
            unchanged.push_back(originalIndex++);
        }
        const long long target = static_cast<long long>(originalIndex) + offset;
        // A target outside the slots is dropped; a later move to the same target replaces an
        // earlier one.
        if (target >= 0 && target < slotCount) {
            order[static_cast<std::size_t>(target)] = originalIndex;
        }
        originalIndex++;
    }
    while (originalIndex < slotCount) {
        unchanged.push_back(originalIndex++);
    }
    std::size_t unchangedIndex = unchanged.size();
    // Empty places are filled from the back with the unmoved slots taken from the end, so the
    // example above gives the order 0, 2, 3, 1; places left once unchanged runs out get 0.
    for (int i = slotCount - 1; i >= 0; --i) {
        if (order[static_cast<std::size_t>(i)] == -1) {
            order[static_cast<std::size_t>(i)] = unchangedIndex > 0 ? unchanged[--unchangedIndex] : 0;
        }
    }
    pushSigned(keyRecords, slotCount);
    for (int value : order) {
        keyRecords.push_back(static_cast<int16_t>(value));
    }
    return index;
}

namespace {
// Rotation unwrapping shared by the all-channel and rotate key frames.
float unwrapRotation(float rotation, unsigned frameStart, int& prevClockwise, float& prevRotation) {
    // The first key frame of a timeline is kept as it is. Without a turn count, the difference
    // from the previous rotation is normalized before being added back. With a count, the rotation
    // gains that many full turns, after the count moves one step toward zero when the rotation
    // already lies on the requested side: previous 0, rotation 1 and count 2 give 1 + 2π.
    if (frameStart != 0) {
        if (prevClockwise == 0) {
            rotation = prevRotation + Transform::normalizeRadian(rotation - prevRotation);
        } else {
            if (prevClockwise > 0 ? rotation >= prevRotation : rotation <= prevRotation) {
                prevClockwise = prevClockwise > 0 ? prevClockwise - 1 : prevClockwise + 1;
            }
            rotation = prevRotation + rotation - prevRotation + Transform::TWO_PI * static_cast<float>(prevClockwise);
        }
    }
    return rotation;
}

// Non-numbers and NaN give 0; other values are clamped to ±1000 turns and truncated, so 2.7 gives
// 2.
int clockwiseKey(const Value& raw, const char* key) {
    const Value* value = member(raw, key);
    if (value == nullptr || !value->IsNumber()) {
        return 0;
    }
    const double turns = value->GetDouble();
    if (!(turns == turns)) {
        return 0;
    }
    return static_cast<int>(std::max(-1000.0, std::min(1000.0, turns)));
}
}  // namespace

// The rotation is unwrapped against the previous key frame before prevClockwise and prevRotation
// are replaced with this frame's values. The six floats written match the 6 values per frame that
// readBoneTimeline declares for this channel.
unsigned JSONDataParser::readBoneAllFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    scratchTransform.identity();
    if (const Value* transform = member(rawData, "transform")) {
        if (transform->IsObject()) {
            readTransform(*transform, scratchTransform, 1.0f);
        }
    }
    float rotation = unwrapRotation(scratchTransform.rotation, frameStart, prevClockwise, prevRotation);
    prevClockwise = clockwiseKey(rawData, "tweenRotate");
    prevRotation = rotation;
    // The record is written after the rotation is unwrapped and before the floats, so its index is
    // the one returned for the header.
    const unsigned index = readTweenFrame(rawData, frameStart, frameCount);
    keyFloats.insert(keyFloats.end(), {scratchTransform.x, scratchTransform.y, rotation, scratchTransform.skew,
                                       scratchTransform.scaleX, scratchTransform.scaleY});
    readActionsInFrame(rawData, frameStart, currentBone, currentSlot);
    return index;
}

unsigned JSONDataParser::readBoneTranslateFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const unsigned index = readTweenFrame(rawData, frameStart, frameCount);
    keyFloats.push_back(readFloat(rawData, "x", 0.0f));
    keyFloats.push_back(readFloat(rawData, "y", 0.0f));
    return index;
}

unsigned JSONDataParser::readBoneRotateFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    // Rotation and skew are given in degrees and stored in radians.
    float rotation = readFloat(rawData, "rotate", 0.0f) * Transform::DEG_TO_RAD;
    rotation = unwrapRotation(rotation, frameStart, prevClockwise, prevRotation);
    prevClockwise = clockwiseKey(rawData, "clockwise");
    prevRotation = rotation;
    const unsigned index = readTweenFrame(rawData, frameStart, frameCount);
    keyFloats.push_back(rotation);
    keyFloats.push_back(readFloat(rawData, "skew", 0.0f) * Transform::DEG_TO_RAD);
    return index;
}

unsigned JSONDataParser::readBoneScaleFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const unsigned index = readTweenFrame(rawData, frameStart, frameCount);
    keyFloats.push_back(readFloat(rawData, "x", 1.0f));
    keyFloats.push_back(readFloat(rawData, "y", 1.0f));
    return index;
}

unsigned JSONDataParser::readSlotDisplayFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const unsigned index = readFrame(rawData, frameStart, frameCount);
    // "value" takes precedence over "displayIndex".
    const int displayIndex = member(rawData, "value") != nullptr ? readInteger(rawData, "value", 0)
                                                                 : readInteger(rawData, "displayIndex", 0);
    keyRecords.push_back(clampInt16(static_cast<float>(displayIndex)));
    // The slot's parent is passed as the bone, so actions in display frames are bound to both.
    readActionsInFrame(rawData, frameStart, currentSlot->parent, currentSlot);
    return index;
}

// A colour is stored once in the static ints as eight int16s, with multipliers times 100 and
// offsets as given; the frame's key int holds its static index. An alpha multiplier of 0.5 is
// stored as 50.
unsigned JSONDataParser::readSlotColorFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const unsigned index = readTweenFrame(rawData, frameStart, frameCount);
    const Value* color = member(rawData, "value");
    if (color == nullptr) {
        color = member(rawData, "color");
    }
    bool hasColor = false;
    if (color != nullptr && color->IsObject()) {
        for (const char* key : kColorKeys) {
            if (member(*color, key) != nullptr) {
                hasColor = true;
                break;
            }
        }
    }
    long long value = 0;
    if (hasColor) {
        readColorTransform(*color, scratchColor);
        value = static_cast<long long>(staticInts.size());
        staticInts.push_back(clampInt16(scratchColor.alphaMultiplier * 100.0f));
        staticInts.push_back(clampInt16(scratchColor.redMultiplier * 100.0f));
        staticInts.push_back(clampInt16(scratchColor.greenMultiplier * 100.0f));
        staticInts.push_back(clampInt16(scratchColor.blueMultiplier * 100.0f));
        staticInts.push_back(clampInt16(static_cast<float>(scratchColor.alphaOffset)));
        staticInts.push_back(clampInt16(static_cast<float>(scratchColor.redOffset)));
        staticInts.push_back(clampInt16(static_cast<float>(scratchColor.greenOffset)));
        staticInts.push_back(clampInt16(static_cast<float>(scratchColor.blueOffset)));
    } else {
        // Frames without any colour key share one default record of multipliers 100 (that is, 1.0)
        // and offsets 0, made the first time one is needed while defaultColorIndex is negative.
        if (defaultColorIndex < 0) {
            defaultColorIndex = static_cast<int>(staticInts.size());
            staticInts.insert(staticInts.end(), {100, 100, 100, 100, 0, 0, 0, 0});
        }
        value = defaultColorIndex;
    }
    pushUnsigned(keyInts, value);
    return index;
}

// Writes this frame's vertex offsets to the key floats. Entry k is read from vertices[k - offset]
// and is 0 outside that array: with offset 4 and two values, only entries 4 and 5 are nonzero.
unsigned JSONDataParser::readSlotDeformFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const std::size_t base = keyFloats.size();
    const unsigned index = readTweenFrame(rawData, frameStart, frameCount);
    const Value* rawVertices = arrayMember(rawData, "vertices");
    const int offset = readInteger(rawData, "offset", 0);
    const unsigned meshOffset = currentMesh->vertices.offset;
    // The mesh header's first int is its vertex count, so four header ints have to exist before it
    // is read.
    if (meshOffset + 4 > staticInts.size()) {
        fail();
        return index;
    }
    const unsigned vertexCount = static_cast<unsigned>(staticInts[meshOffset]);
    const WeightData* weight = currentMesh->vertices.weight;
    auto valueAt = [&](unsigned k) -> float {
        if (rawVertices == nullptr || offset < 0) {
            return 0.0f;
        }
        const long long i = static_cast<long long>(k) - offset;
        return i >= 0 && i < static_cast<long long>(rawVertices->Size()) ? toFloat((*rawVertices)[i]) : 0.0f;
    };
    // An unweighted mesh takes two floats per vertex. A weighted one takes one pair for each
    // (vertex, bone) in the weight table, in the same order as the table.
    if (weight == nullptr) {
        for (unsigned k = 0; k < vertexCount * 2; ++k) {
            keyFloats.push_back(valueAt(k));
        }
    } else {
        auto slotPose = meshSlotPoses.find(meshOffset);
        auto bonePoses = meshBonePoses.find(meshOffset);
        if (slotPose == meshSlotPoses.end() || bonePoses == meshBonePoses.end()) {
            fail();
            return index;
        }
        const Value& rawSlotPose = *slotPose->second;
        const Value& rawBonePoses = *bonePoses->second;
        // The first four entries of the slot pose form its 2x2 part; the translation is cleared
        // before each vertex is transformed.
        scratchMatrix.a = toFloat(rawSlotPose[0]);
        scratchMatrix.b = toFloat(rawSlotPose[1]);
        scratchMatrix.c = toFloat(rawSlotPose[2]);
        scratchMatrix.d = toFloat(rawSlotPose[3]);
        scratchMatrix.tx = 0.0f;
        scratchMatrix.ty = 0.0f;
        const std::size_t boneCount = weight->bones.size();
        std::size_t cursor = weight->offset + 2 + boneCount;
        for (unsigned v = 0; v < vertexCount; ++v) {
            const float x = valueAt(v * 2);
            const float y = valueAt(v * 2 + 1);
            scratchMatrix.transformPoint(x, y, scratchPoint, true);
            const float px = scratchPoint.x;
            const float py = scratchPoint.y;
            const int bones = cursor < staticInts.size() ? staticInts[cursor++] : 0;
            for (int b = 0; b < bones && cursor < staticInts.size(); ++b) {
                const unsigned local = static_cast<unsigned>(staticInts[cursor++]);
                // The bone poses hold 7 entries per bone, and entries 1 to 6 form the matrix that
                // is inverted here.
                const unsigned p = local * 7;
                if (p + 6 >= rawBonePoses.Size()) {
                    fail();
                    return index;
                }
                scratchBoneMatrix.a = toFloat(rawBonePoses[p + 1]);
                scratchBoneMatrix.b = toFloat(rawBonePoses[p + 2]);
                scratchBoneMatrix.c = toFloat(rawBonePoses[p + 3]);
                scratchBoneMatrix.d = toFloat(rawBonePoses[p + 4]);
                scratchBoneMatrix.tx = toFloat(rawBonePoses[p + 5]);
                scratchBoneMatrix.ty = toFloat(rawBonePoses[p + 6]);
                scratchBoneMatrix.invert();
                scratchBoneMatrix.transformPoint(px, py, scratchPoint, true);
                keyFloats.push_back(scratchPoint.x);
                keyFloats.push_back(scratchPoint.y);
            }
        }
    }
    // Only the first key frame writes the deform descriptor in the key ints: the mesh offset, the
    // per-frame float count twice, 0, and the float offset relative to keyFloatBase. The timeline
    // header's field 3 is then pointed at the descriptor.
    if (frameStart == 0) {
        const long long count = static_cast<long long>(keyFloats.size() - base);
        const long long descriptor = static_cast<long long>(keyInts.size());
        pushUnsigned(keyInts, meshOffset);
        pushUnsigned(keyInts, count);
        pushUnsigned(keyInts, count);
        keyInts.push_back(0);
        pushUnsigned(keyInts, static_cast<long long>(base) - currentAnimation->keyFloatBase);
        const long long relative = descriptor - currentAnimation->keyIntBase;
        if (relative < 0 || relative > 65535) {
            fail();
        } else {
            timelineHeaders[static_cast<std::size_t>(currentTimeline->headerOffset) + 3] =
                static_cast<uint16_t>(relative);
        }
    }
    return index;
}

unsigned JSONDataParser::readIKConstraintFrame(const Value& rawData, unsigned frameStart, unsigned frameCount) {
    const unsigned index = readTweenFrame(rawData, frameStart, frameCount);
    // bendPositive is stored as 1 or 0 and the weight times 100, rounded, so 0.756 gives 76.
    keyInts.push_back(readBoolean(rawData, "bendPositive", true) ? 1 : 0);
    keyInts.push_back(clampInt16(std::round(readFloat(rawData, "weight", 1.0f) * 100.0f)));
    return index;
}

// Evaluates a cubic Bezier curve from its four Bernstein weights and writes the point to
// scratchPoint.
void JSONDataParser::bezierPoint(float t, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                 float y4) {
    const float lt = 1.0f - t;
    const float lt2 = lt * lt;
    const float t2 = t * t;
    const float kA = lt * lt2;
    const float kB = 3.0f * t * lt2;
    const float kC = 3.0f * lt * t2;
    const float kD = t * t2;
    scratchPoint.x = kA * x1 + kB * x2 + kC * x3 + kD * x4;
    scratchPoint.y = kA * y1 + kB * y2 + kC * y3 + kD * y4;
}

// The curve holds two control points, then any number of groups of a junction point and two more
// control points, so its length is 4 + 6n. Four values give one segment from (0, 0) to (1, 1); ten
// values give two segments joined at (curve[4], curve[5]).
bool JSONDataParser::sampleCurve(const std::vector<float>& curve, std::vector<float>& samples) {
    const std::size_t length = curve.size();
    if (length < 4 || (length - 4) % 6 != 0) {
        return false;
    }
    const std::size_t count = samples.size();
    long stepIndex = -2;
    for (std::size_t i = 0; i < count; ++i) {
        // The sample x positions are spaced evenly strictly inside 0..1: three samples take t =
        // 0.25, 0.5 and 0.75.
        const float t = static_cast<float>(i + 1) / static_cast<float>(count + 1);
        // Advances through the segments until reaching the one whose end x is at least t; the last
        // segment ends at x = 1.
        while ((stepIndex + 6 < static_cast<long>(length) ? curve[static_cast<std::size_t>(stepIndex + 6)] : 1.0f) <
               t) {
            stepIndex += 6;
            if (stepIndex + 6 >= static_cast<long>(length)) {
                break;
            }
        }
        const std::size_t s = static_cast<std::size_t>(stepIndex);
        // Segments start and end at their adjacent junction points; the
        // curve itself starts at (0, 0) and ends at (1, 1).
        const bool hasStart = stepIndex >= 0;
        const bool hasEnd = stepIndex + 6 < static_cast<long>(length);
        const float x1 = hasStart ? curve[s] : 0.0f;
        const float y1 = hasStart ? curve[s + 1] : 0.0f;
        const float x2 = curve[static_cast<std::size_t>(stepIndex + 2)];
        const float y2 = curve[static_cast<std::size_t>(stepIndex + 3)];
        const float x3 = curve[static_cast<std::size_t>(stepIndex + 4)];
        const float y3 = curve[static_cast<std::size_t>(stepIndex + 5)];
        const float x4 = hasEnd ? curve[static_cast<std::size_t>(stepIndex + 6)] : 1.0f;
        const float y4 = hasEnd ? curve[static_cast<std::size_t>(stepIndex + 7)] : 1.0f;
        // Bisection on x only; y is evaluated once, at the last parameter
        // (the same value the full point evaluation would give).
        float lower = 0.0f;
        float higher = 1.0f;
        float percentage = 0.5f;
        // Halves the parameter interval until it is under 0.0001, which takes 14 steps, keeping
        // the half where the curve's x crosses t.
        while (higher - lower > 0.0001f) {
            percentage = (higher + lower) * 0.5f;
            const float lt = 1.0f - percentage;
            const float lt2 = lt * lt;
            const float p2 = percentage * percentage;
            const float x = lt * lt2 * x1 + 3.0f * percentage * lt2 * x2 + 3.0f * lt * p2 * x3 + percentage * p2 * x4;
            if (t - x > 0.0f) {
                lower = percentage;
            } else {
                higher = percentage;
            }
        }
        bezierPoint(percentage, x1, y1, x2, y2, x3, y3, x4, y4);
        samples[i] = scratchPoint.y;
    }
    return true;
}

}  // namespace dragonBones
